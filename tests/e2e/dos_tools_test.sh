#!/bin/bash
# DOS's own tools at a real terminal: a game's batch file asks with CHOICE
# (one key, no Enter), installs with XCOPY and tests ERRORLEVEL, then loops
# on a CHOICE menu; the manual goes through MORE with a key between screens,
# and a last CHOICE /T takes its default when nobody answers.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/drive"
mkdir -p "$drive/FLOPPY/DATA"
printf 'level 1\r\n' > "$drive/FLOPPY/DATA/LEVEL1.DAT"
for i in $(seq 1 40); do printf 'Manual line %d\r\n' "$i"; done > "$drive/FLOPPY/MANUAL.TXT"
sed 's/$/\r/' > "$drive/GAME.BAT" <<'BAT'
@ECHO OFF
CHOICE /C:YN Install the game
IF ERRORLEVEL 2 GOTO menu
XCOPY C:\FLOPPY C:\GAME\ /S > NUL
IF ERRORLEVEL 1 GOTO failed
ECHO Installed.
:menu
CHOICE /C:123 /N 1 Play, 2 Manual, 3 Quit:
IF ERRORLEVEL 3 GOTO quit
IF ERRORLEVEL 2 GOTO manual
ECHO Playing level 1
GOTO menu
:manual
TYPE C:\GAME\MANUAL.TXT | MORE
GOTO menu
:quit
CHOICE /C:YN /T:Y,01 Really quit
IF ERRORLEVEL 2 GOTO menu
ECHO Bye.
:failed
BAT

e2e_no_drives
export QX_DRIVE_C="$drive"
e2e_start "cd '$drive' && '$E2E_BUILD/qx' --batch GAME.BAT"
e2e_wait_for "Install the game [Y,N]?"
e2e_keys y
e2e_wait_for "Installed."
e2e_wait_for "3 Quit:"
[ "$(cat "$drive/GAME/DATA/LEVEL1.DAT")" = $'level 1\r' ] || e2e_fail "XCOPY /S did not copy DATA"
e2e_keys 1
e2e_wait_for "Playing level 1"
e2e_keys 2
e2e_wait_for "-- More --"
e2e_screen | grep -q "Manual line 25" && e2e_fail "MORE showed more than a screen"
e2e_keys Space
e2e_wait_for "Manual line 40"
e2e_keys 3
e2e_wait_for "Really quit [Y,N]?Y"
e2e_wait_for "Bye."
status=$(e2e_wait_exit)
[ "$status" = 1 ] || e2e_fail "qx ended with status $status, not CHOICE's 1"
e2e_pass
