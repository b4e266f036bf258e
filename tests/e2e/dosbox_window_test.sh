#!/bin/bash
# With a display (here a private Xvfb), a DOS program runs in a DOSBox
# window: the terminal says so while it waits, the window appears, a key
# sent to it with xdotool reaches the program (its code comes back as the
# exit code), its last screen is shown in the terminal once the window has
# closed, and the batch goes on.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/dosbox_lib.sh"
dosbox_need dosbox nasm Xvfb xdotool
dosbox_setup "$1"

xvfb_cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  dosbox_cleanup
}
trap xvfb_cleanup EXIT

c="$E2E_TMP/c"
mkdir -p "$c"
dos_build keywait "$c/KEYWAIT.COM"
printf '@ECHO OFF\r\nKEYWAIT\r\nECHO the batch goes on\r\n' > "$c/KEY.BAT"

# -noreset: by default the server resets whenever its last client leaves
# (each xdotool call below), and a DOSBox that connects during a reset is
# refused ("Couldn't open X11 display").
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$E2E_TMP/display" >"$E2E_TMP/xvfb.log" 2>&1 &
xvfb_pid=$!
e2e_wait_until test -s "$E2E_TMP/display"
export DISPLAY=":$(head -n 1 "$E2E_TMP/display")"

e2e_no_drives
unset QX_DOSBOX QX_DOSBOX_TIMEOUT
export QX_DRIVE_C="$c" QXPATH='C:\' TMPDIR="$E2E_TMP/tmp"
mkdir -p "$TMPDIR"

e2e_start "'$E2E_BUILD/qx' --batch KEY.BAT"
e2e_wait_for "(C:\\KEYWAIT.COM runs in a DOSBox window; the batch goes on when it ends)"
# DOSBox names the running program in its window's title.
window_of_program() { xdotool search --name 'DOSBox.*KEYWAIT' 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_of_program)" ]; }
e2e_wait_until has_window
window=$(window_of_program)
# Until the program has taken a key and ended (a key sent before it reads
# one waits in the keyboard buffer).
key_taken() {
  xdotool windowfocus "$window" key x 2>/dev/null
  test -s "$E2E_TMP/status"
}
e2e_wait_until key_taken
e2e_wait_for "the batch goes on"
e2e_wait_for "Waiting for a key"
status=$(e2e_wait_exit)
[ "$status" = 120 ] || e2e_fail "the program ended with $status, not the code of x (120)"
[ -z "$(dosbox_pids)" ] || e2e_fail "a DOSBox was left running"
e2e_pass
