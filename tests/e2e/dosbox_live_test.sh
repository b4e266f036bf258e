#!/bin/bash
# Without a display, in a terminal, a DOS text program is drawn live and takes
# the terminal's keys: a box in yellow on blue, letters, an arrow, Alt-X and
# F1 echoed in it as they are typed, a note while the terminal is too small, more keys at once than the BIOS buffer holds (none is
# lost), Esc ends it with its exit code, the terminal is given back with the
# last screen in it, and the batch goes on.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/dosbox_lib.sh"
dosbox_need dosbox nasm
dosbox_setup "$1"

c="$E2E_TMP/c"
mkdir -p "$c"
dos_build boxkeys "$c/BOXKEYS.COM"
printf '@ECHO OFF\r\nBOXKEYS\r\nECHO the batch goes on\r\n' > "$c/LIVE.BAT"

e2e_no_drives
unset DISPLAY QX_DOSBOX QX_DOSBOX_TIMEOUT NO_COLOR
export QX_DRIVE_C="$c" QXPATH='C:\' TMPDIR="$E2E_TMP/tmp"
mkdir -p "$TMPDIR"

e2e_start "cd '$c' && '$E2E_BUILD/qx' --batch LIVE.BAT"
e2e_wait_for "QX BOX"
e2e_screen -e | sed -n 7p | grep -qF $'\e[93m\e[44m' ||
  e2e_fail "the box is not yellow on blue: $(e2e_screen -e | sed -n 7p | cat -A)"
e2e_keys a b c Up
e2e_wait_for "abc+a"
# Alt-X (scan code 45) and F1 (59): keys without a character.
e2e_keys M-x F1
e2e_wait_for "abc+a+F+T"
# Too small a terminal: a note, the keys still reach the program, and the
# whole screen is back once the terminal is 80 x 25 again.
tmux -L "$E2E_SOCKET" resize-window -t e2e -x 70 -y 20
e2e_wait_for "the terminal is smaller than 80 x 25"
e2e_keys z
tmux -L "$E2E_SOCKET" resize-window -t e2e -x 80 -y 25
e2e_wait_for "abc+a+F+Tz"
e2e_wait_for "QX BOX"
# Twenty keys in one go: the BIOS buffer holds fifteen, the rest wait.
e2e_keys 0 1 2 3 4 5 6 7 8 9 A B C D E F G H I J
e2e_wait_for "abc+a+F+Tz0123456789ABCDEFGHIJ"
e2e_keys Escape
e2e_wait_for "the batch goes on"
status=$(e2e_wait_exit)
[ "$status" = 7 ] || e2e_fail "the program ended with $status, not 7"
# Back on the normal screen: the last screen stays in it, and no DOSBox.
e2e_wait_for "abc+a+F+Tz0123456789ABCDEFGHIJ"
[ -z "$(dosbox_pids)" ] || e2e_fail "a DOSBox was left running"
e2e_pass
