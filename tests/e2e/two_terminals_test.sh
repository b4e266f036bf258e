#!/bin/bash
# Two terminals, one home. In terminal A a program runs and waits at the
# pause; meanwhile terminal B starts qx on a folder of its own and leaves
# with Esc. A key in A then brings A's menu back (B rewrote a QX.BAT of its
# own, not the one A's interpreter reads), and A leaves with status 0. No
# session folder is left behind.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_user_drive

mkdir -p "$drive/OTHER"
e2e_counting_program "$drive/TOOLS/COUNT.EXE"
: > "$drive/OTHER/ONE.EXE"

home="$drive/data/qx"
status_line=$E2E_STATUS_LINE

e2e_start "'$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_run_to_pause

# Terminal B: a second window of the same server, A's staying in front.
tmux -L "$E2E_SOCKET" new-window -d -t e2e -n b -e TERM=xterm-256color -e LANG=C.UTF-8 \
  "cd '$E2E_TMP' && { '$E2E_BUILD/qx' 'C:\\OTHER'; echo \$? > '$E2E_TMP/status_b'; }; exec sleep 1000000" ||
  e2e_fail "could not open terminal B"
b_shows() { tmux -L "$E2E_SOCKET" capture-pane -p -t e2e:b | grep -qF -- "$1"; }
e2e_wait_until b_shows "$status_line"
e2e_wait_until b_shows "ONE"
tmux -L "$E2E_SOCKET" send-keys -t e2e:b Escape
e2e_wait_until test -s "$E2E_TMP/status_b"
[ "$(cat "$E2E_TMP/status_b")" = 0 ] || e2e_fail "B ended with status $(cat "$E2E_TMP/status_b")"

e2e_keys Space
e2e_wait_for "$status_line"
e2e_wait_for "COUNT"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "A ended with status $status"
[ "$(wc -l < "$E2E_TMP/runs")" = 1 ] || e2e_fail "the program ran $(wc -l < "$E2E_TMP/runs") times"
[ "$(cat "$home/QX.BAT")" = "$(e2e_quiet_form)" ] || e2e_fail "the home's QX.BAT is not quiet"
[ -z "$(ls -A "$home/sessions" 2>/dev/null)" ] || e2e_fail "left $(ls -A "$home/sessions")"

e2e_pass
