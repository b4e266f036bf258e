#!/bin/bash
# SIGTERM, SIGHUP and SIGINT while the menu waits for a key: each ends it by
# that signal with the terminal restored (normal screen, cursor shown, echo
# and line editing back) and QX.BAT exactly as it was, to the time stamp.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/c"
mkdir -p "$drive/TOOLS" "$drive/HOME"
: >"$drive/TOOLS/ONE.EXE"
: >"$drive/TOOLS/TWO.COM"
printf '@ECHO OFF\r\nC:\\HOME\\QX_PGM %%1 %%2 %%3\r\n' >"$drive/HOME/QX.BAT"
touch -d '2001-02-03 04:05:06' "$drive/HOME/QX.BAT"
cp -p "$drive/HOME/QX.BAT" "$E2E_TMP/qx.bat.before"

pane() { tmux -L "$E2E_SOCKET" display-message -p -t e2e "$1"; }
alternate_on() { [ "$(pane '#{alternate_on}')" = 1 ]; }
menu_pid() { pgrep -P "$(e2e_pane_pid)" -x qx_pgm; }

for signal in TERM HUP INT; do
  rm -f "$E2E_TMP/status" "$E2E_TMP/qx_status" "$E2E_TMP/stty"
  e2e_start "cd '$drive/TOOLS' && export QX_DRIVE_C='$drive' QXPATH='C:\\HOME\\' &&
    { '$E2E_BUILD/qx_pgm' 'C:\\TOOLS'; echo \$? > '$E2E_TMP/qx_status'; stty -a > '$E2E_TMP/stty'; }"
  e2e_wait_until alternate_on
  e2e_wait_for "Esc=exit"
  pid=$(menu_pid) || e2e_fail "qx_pgm is not running"
  kill -"$signal" "$pid"
  e2e_wait_until test -s "$E2E_TMP/stty"

  number=$(kill -l "$signal")
  status=$(cat "$E2E_TMP/qx_status")
  [ "$status" = $((128 + number)) ] ||
    e2e_fail "qx_pgm ended with status $status after SIG$signal, not $((128 + number))"
  alternate_on && e2e_fail "the alternate screen is still on after SIG$signal"
  [ "$(pane '#{cursor_flag}')" = 1 ] || e2e_fail "the cursor is still hidden after SIG$signal"
  for mode in echo icanon; do
    grep -qE "(^| )$mode( |;|\$)" "$E2E_TMP/stty" ||
      e2e_fail "$mode is off after SIG$signal: $(cat "$E2E_TMP/stty")"
  done
  cmp -s "$drive/HOME/QX.BAT" "$E2E_TMP/qx.bat.before" ||
    e2e_fail "SIG$signal changed the bytes of QX.BAT"
  [ "$(stat -c %Y "$drive/HOME/QX.BAT")" = "$(stat -c %Y "$E2E_TMP/qx.bat.before")" ] ||
    e2e_fail "SIG$signal touched QX.BAT"
done

e2e_pass
