#!/bin/bash
# Ctrl-C in the menu leaves as Esc does: after a program has run (QX.BAT in
# its launch form), Ctrl-C writes the quiet form, nothing runs again and qx
# ends with status 0. At the parameter prompt Ctrl-C goes back to the menu.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_user_drive

e2e_counting_program "$drive/TOOLS/COUNT.EXE"

status_line=$E2E_STATUS_LINE

e2e_start "'$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_keys Enter
e2e_wait_for "Run COUNT       Paramenters?"
e2e_keys C-c
e2e_wait_for "$status_line"
[ -e "$E2E_TMP/runs" ] && e2e_fail "Ctrl-C at the prompt ran the program"

e2e_run_to_pause
e2e_keys Space
e2e_wait_for "$status_line"
e2e_keys C-c
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx ended with status $status after Ctrl-C, not 0"
[ "$(wc -l < "$E2E_TMP/runs")" = 1 ] || e2e_fail "the program ran again after Ctrl-C"
expected=$(e2e_quiet_form)
[ "$(cat "$drive/data/qx/QX.BAT")" = "$expected" ] || e2e_fail "QX.BAT is not in its quiet form"

e2e_pass
