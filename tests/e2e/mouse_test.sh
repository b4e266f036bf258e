#!/bin/bash
# The mouse in a real terminal. The menu turns mouse reporting on (so the
# wheel reaches it rather than scrolling the terminal's scroll-back) and off
# again when it ends. The wheel turns the help pages; a click moves the
# highlight to the cell under it, in the SGR form and in the classic X10
# form; a double click runs that cell's program (the prompt names it).
# tmux sends the mouse's bytes only from a real mouse, so the reports are
# sent as the bytes a terminal sends for them.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/c"
tools="$drive/TOOLS"
mkdir -p "$tools" "$drive/HOME"
: >"$tools/ONE.EXE"
: >"$tools/TWO.COM"
: >"$tools/THREE.BAT"
{
  printf '@@@ONE\r\n'
  for i in $(seq -w 1 30); do printf 'ONE line %s\r\n' "$i"; done
  printf '@@@\\\r\n'
} >"$tools/TOOLS.QXD"
printf '@ECHO OFF\r\nC:\\HOME\\QX_PGM %%1 %%2 %%3\r\n' >"$drive/HOME/QX.BAT"

status_line=$E2E_STATUS_LINE
flags() { tmux -L "$E2E_SOCKET" display-message -p -t e2e '#{mouse_standard_flag}#{mouse_sgr_flag}'; }
mouse_on() { [ "$(flags)" = 11 ]; }
mouse_off() { [ "$(flags)" = 00 ]; }
highlight_is() { [[ "$(e2e_highlight)" == "47m$1 "* ]]; }
# sgr BUTTON COLUMN ROW [m]: an SGR report (M a press, m a release).
sgr() { printf '\033[<%s;%s;%s%s' "$1" "$2" "$3" "${4:-M}"; }
# Sends bytes as they are.
send_bytes() { tmux -L "$E2E_SOCKET" send-keys -t e2e -H $(printf '%s' "$1" | od -An -tx1); }

# The window's first shell line stays in its scroll-back under the menu.
e2e_start "cd '$tools' && QX_DRIVE_C='$drive' QXPATH='C:\\HOME\\' '$E2E_BUILD/qx_pgm' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_wait_until mouse_on
e2e_wait_until highlight_is "ONE"
e2e_wait_for "ONE line 01"

# The wheel, anywhere on the screen: down a page (22 lines with one row of
# programs), up again.
send_bytes "$(sgr 65 40 12)"
e2e_wait_for "ONE line 23"
e2e_wait_gone "ONE line 01"
send_bytes "$(sgr 64 3 3)"
e2e_wait_for "ONE line 01"

# A click (press and release) on THREE, then an X10 click on TWO: column 25,
# row 1 as bytes 32 + 25 and 32 + 1.
send_bytes "$(sgr 0 15 1)$(sgr 0 15 1 m)"
e2e_wait_until highlight_is "THREE"
send_bytes $'\033[M 9!'
e2e_wait_until highlight_is "TWO"
# A click under the grid changes nothing (the wheel after it, to TWO's empty
# second page, shows that it was read).
e2e_wait_for "NO DOCUMENTATION"
send_bytes "$(sgr 0 15 10)$(sgr 65 40 12)"
e2e_wait_gone "NO DOCUMENTATION"
highlight_is "TWO" || e2e_fail "a click under the grid moved the highlight"

# A double click on ONE runs it: the prompt names ONE; Esc there goes back.
send_bytes "$(sgr 0 5 1)$(sgr 0 5 1 m)$(sgr 0 5 1)$(sgr 0 5 1 m)"
e2e_wait_for "Run ONE         Paramenters?"
e2e_keys Escape
e2e_wait_for "$status_line"

e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx_pgm ended with status $status"
mouse_off || e2e_fail "mouse reporting is still on after the menu ended: $(flags)"

e2e_pass
