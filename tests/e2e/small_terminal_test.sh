#!/bin/bash
# A window smaller than 80 x 25: the message says how large it must be and
# that Esc leaves. Keys other than Esc (and Ctrl-C) are ignored while it shows: Enter does
# not start a prompt behind it, and a click does not move the highlight; the
# menu comes back as it was when the window grows. Esc while the message
# shows leaves as Esc in the menu does: QX.BAT in its quiet form, status 0.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/c"
mkdir -p "$drive/TOOLS" "$drive/HOME"
: >"$drive/TOOLS/ONE.EXE"
: >"$drive/TOOLS/TWO.COM"
printf '@ECHO OFF\r\nC:\\HOME\\QX_PGM %%1 %%2 %%3\r\nREM stale line\r\n' >"$drive/HOME/QX.BAT"

status_line=$E2E_STATUS_LINE
resize() { tmux -L "$E2E_SOCKET" resize-window -t e2e -x "$1" -y "$2"; }
too_small() { echo "qx needs a terminal of at least 80 x 25; this one is $1 x $2."; }
mouse_on() { [ "$(tmux -L "$E2E_SOCKET" display-message -p -t e2e '#{mouse_sgr_flag}')" = 1 ]; }

e2e_start "cd '$drive/TOOLS' && QX_DRIVE_C='$drive' QXPATH='C:\\HOME\\' '$E2E_BUILD/qx_pgm' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_wait_until mouse_on
first=$(e2e_highlight)
[ -n "$first" ] || e2e_fail "no highlight"

resize 70 20
e2e_wait_for "$(too_small 70 20)"
e2e_wait_for "Esc leaves."
e2e_keys Enter Right
# A click on the second cell, in the SGR form the menu asked for.
tmux -L "$E2E_SOCKET" send-keys -t e2e -H 1b 5b 3c 30 3b 31 35 3b 31 4d
# Another size shown means the keys sent before the resize were read.
resize 72 21
e2e_wait_for "$(too_small 72 21)"
# Narrower than the message: it is broken at blanks, never inside a size.
resize 60 20
e2e_wait_for "60 x 20."
resize 80 25
e2e_wait_for "$status_line"
[ "$(e2e_highlight)" = "$first" ] || e2e_fail "the highlight moved behind the size message"
e2e_screen | grep -qF "Paramenters?" && e2e_fail "Enter started a prompt behind the size message"

resize 80 24
e2e_wait_for "$(too_small 80 24)"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "Esc at the size message ended qx_pgm with status $status"
[ -z "$(sed -n 3p "$drive/HOME/QX.BAT" | tr -d ' \r')" ] ||
  e2e_fail "QX.BAT is not in its quiet form: $(head -4 "$drive/HOME/QX.BAT")"

e2e_pass
