#!/bin/bash
# The menu in a real terminal: it starts on the alternate screen of an 80 x 25
# window, shows a message while the window is too small, keeps running under
# the arrow keys, and SIGTERM ends it with the terminal restored (normal
# screen, cursor shown, echo and canonical input back). Without a terminal on
# standard input or output it refuses with a clear error.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

qx="$E2E_BUILD/qx_pgm"

# Standard input that is not a terminal.
if out=$("$qx" < /dev/null 2>&1); then e2e_fail "qx_pgm < /dev/null succeeded"; fi
grep -qF "standard input is not a terminal" <<< "$out" ||
  e2e_fail "no clear error for standard input: $out"

# A drive C: with a folder of programs; the window starts inside it.
drive="$E2E_TMP/c"
mkdir -p "$drive/TOOLS"
: > "$drive/TOOLS/ONE.EXE"
: > "$drive/TOOLS/TWO.COM"
: > "$drive/TOOLS/THREE.BAT"

# First with standard output redirected (refused), then the menu itself; the
# terminal's modes are taken once it has ended.
e2e_start "cd '$drive/TOOLS' && export QX_DRIVE_C='$drive' &&
  { '$qx' > /dev/null 2> '$E2E_TMP/notty'; echo \$? > '$E2E_TMP/notty_status'; } &&
  { '$qx'; echo \$? > '$E2E_TMP/qx_status'; stty -a > '$E2E_TMP/stty'; }"

pane() { tmux -L "$E2E_SOCKET" display-message -p -t e2e "$1"; }
alternate_on() { [ "$(pane '#{alternate_on}')" = 1 ]; }
menu_pid() { pgrep -P "$(e2e_pane_pid)" -x qx_pgm; }

e2e_wait_until test -s "$E2E_TMP/notty_status"
[ "$(cat "$E2E_TMP/notty_status")" != 0 ] || e2e_fail "qx_pgm > /dev/null succeeded"
grep -qF "standard output is not a terminal" "$E2E_TMP/notty" ||
  e2e_fail "no clear error for standard output: $(cat "$E2E_TMP/notty")"

# The menu is up: on the alternate screen, with its status line.
e2e_wait_until alternate_on
e2e_wait_for "Esc=exit"
pid=$(menu_pid) || e2e_fail "qx_pgm is not running"

# Too small a window gets a message instead of the menu, which comes back,
# redrawn, when the window is big enough again.
tmux -L "$E2E_SOCKET" resize-window -t e2e -x 70 -y 20
e2e_wait_for "qx needs a terminal of at least 80 x 25; this one is 70 x 20."
tmux -L "$E2E_SOCKET" resize-window -t e2e -x 80 -y 25
e2e_wait_for "Esc=exit"

# Right moves the highlight, Left brings it back; Up and Down on the only
# row in use leave it. Through all of it the menu keeps running. The
# highlight is the text of row 1 drawn on a light grey background.
has_highlight() { [ -n "$(e2e_highlight)" ]; }
moved() { has_highlight && [ "$(e2e_highlight)" != "$first" ]; }
back() { [ "$(e2e_highlight)" = "$first" ]; }
e2e_wait_until has_highlight
first=$(e2e_highlight)
e2e_keys Right
e2e_wait_until moved
e2e_keys Down Up Left
e2e_wait_until back
kill -0 "$pid" 2> /dev/null || e2e_fail "qx_pgm ended under the arrow keys"
alternate_on || e2e_fail "qx_pgm left the alternate screen under the arrow keys"

# SIGTERM: the process ends with status 128 + 15 and the terminal restored.
kill -TERM "$pid"
e2e_wait_until test -s "$E2E_TMP/stty"
status=$(cat "$E2E_TMP/qx_status")
[ "$status" = 143 ] || e2e_fail "qx_pgm ended with status $status after SIGTERM, not 143"
alternate_on && e2e_fail "the alternate screen is still on after SIGTERM"
[ "$(pane '#{cursor_flag}')" = 1 ] || e2e_fail "the cursor is still hidden after SIGTERM"
for mode in echo icanon; do
  grep -qE "(^| )$mode( |;|\$)" "$E2E_TMP/stty" ||
    e2e_fail "$mode is off after SIGTERM: $(cat "$E2E_TMP/stty")"
done

e2e_pass
