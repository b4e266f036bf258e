#!/bin/bash
# Stopping and going on, as in any full-screen terminal program, under a
# shell with job control. Ctrl-Z stops the menu's whole job (qx and the menu
# it runs) with the terminal given back: normal screen, cursor shown, mouse
# off, and the shell's prompt; `fg` brings the menu back, redrawn, in raw
# mode again (an arrow moves the highlight) and with the mouse on. SIGTSTP
# sent to the menu from outside stops it the same way and SIGCONT brings it
# back, a key typed meanwhile not lost; after SIGSTOP, which cannot be
# caught, SIGCONT draws the screen again. Ctrl-L redraws a screen spoilt
# from outside.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_user_drive
command -v bash >/dev/null || exit 77

: >"$drive/TOOLS/ONE.EXE"
: >"$drive/TOOLS/TWO.COM"

status_line=$E2E_STATUS_LINE
prompt='qx-test-shell$'

pane() { tmux -L "$E2E_SOCKET" display-message -p -t e2e "$1"; }
alternate_on() { [ "$(pane '#{alternate_on}')" = 1 ]; }
alternate_off() { [ "$(pane '#{alternate_on}')" = 0 ]; }
mouse_on() { [ "$(pane '#{mouse_standard_flag}#{mouse_sgr_flag}')" = 11 ]; }
mouse_off() { [ "$(pane '#{mouse_standard_flag}#{mouse_sgr_flag}')" = 00 ]; }
menu_pid() { pgrep -t "$(pane '#{pane_tty}' | sed 's|^/dev/||')" -x 'qx_pgm|QX_PGM.EXE'; }
stopped() { ps -o stat= -p "$pid" | grep -q '^T'; }
given_back() {
  alternate_off && mouse_off && [ "$(pane '#{cursor_flag}')" = 1 ]
}
# The menu is drawn and reads keys in raw mode: Right moves the highlight
# away from where it started (or has moved it, when typed ahead while the
# menu was stopped: "typed_ahead"), Left brings it back. The highlight is
# read afresh at every try of a wait.
menu_works() {
  e2e_wait_until alternate_on
  e2e_wait_for "$status_line"
  e2e_wait_until mouse_on
  if [ "${1:-}" != typed_ahead ]; then
    e2e_wait_until back
    e2e_keys Right
  fi
  e2e_wait_until moved
  e2e_keys Left
  e2e_wait_until back
}
has_highlight() { [ -n "$(e2e_highlight)" ]; }
moved() { has_highlight && [ "$(e2e_highlight)" != "$first" ]; }
back() { [ "$(e2e_highlight)" = "$first" ]; }

e2e_start "env PS1='$prompt ' bash --norc --noprofile -i"
e2e_wait_for "$prompt"
e2e_text "'$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_keys Enter
e2e_wait_until has_highlight
first=$(e2e_highlight)
menu_works
pid=$(menu_pid) || e2e_fail "qx_pgm is not running"

# Ctrl-L.
e2e_ctrl_l_redraws

# Ctrl-Z, then fg.
e2e_keys C-z
e2e_wait_for "Stopped"
e2e_wait_until given_back
e2e_wait_until stopped
e2e_text "fg"
e2e_keys Enter
menu_works

# SIGTSTP from outside, a key typed while the menu is stopped (echoed in the
# normal modes, which are back), then SIGCONT: the key is not lost.
kill -TSTP "$pid"
e2e_wait_until given_back
e2e_wait_until stopped
e2e_keys Right
e2e_wait_for "^[[C"
kill -CONT "$pid"
menu_works typed_ahead

# SIGSTOP, the screen spoilt while the menu is stopped, then SIGCONT.
kill -STOP "$pid"
e2e_wait_until stopped
e2e_spoil
kill -CONT "$pid"
e2e_wait_until e2e_redrawn
menu_works

# Esc still leaves, and qx ends with status 0 and the mouse off.
e2e_keys Escape
e2e_wait_gone "$status_line"
e2e_wait_until alternate_off
e2e_wait_until mouse_off
e2e_text 'echo "status=$?"'
e2e_keys Enter
e2e_wait_for "status=0"

e2e_pass
