#!/bin/bash
# NO_COLOR: set to anything but the empty text, the menu uses no colours; the
# highlight and the documentation rows, blanks included, are in reverse
# video, as on a terminal without colours. Set but empty, it changes
# nothing. TERM=screen, so that blank cells are drawn, not erased.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/c"
mkdir -p "$drive/TOOLS"
: >"$drive/TOOLS/ONE.EXE"
: >"$drive/TOOLS/TWO.COM"
status_line=$E2E_STATUS_LINE

# Row 1: the highlighted cell's 8 columns reversed, nothing else.
plain_highlight() {
  local row
  row=$(e2e_colour_row 1)
  [[ "$row" == RRRRRRRRN* && "${row:8}" != *R* ]]
}

start() {
  e2e_start "cd '$drive/TOOLS' && TERM=screen QX_DRIVE_C='$drive' $1 '$E2E_BUILD/qx_pgm'"
  e2e_wait_for "$status_line"
}

start "NO_COLOR=1"
e2e_wait_until plain_highlight
for row in 3 12 24; do
  [ "$(e2e_colour_row "$row")" = "$(printf 'R%.0s' $(seq 80))" ] ||
    e2e_fail "documentation row $row is not all in reverse video: $(e2e_colour_row "$row")"
done
[[ "$(e2e_colour_row 25)" != *R* ]] || e2e_fail "the status line is not plain"
e2e_uses_colours && e2e_fail "colours are used with NO_COLOR=1: $(e2e_screen -e | head -3 | cat -v)"

start "NO_COLOR="
e2e_wait_until plain_highlight
e2e_uses_colours || e2e_fail "no colours with NO_COLOR empty"

e2e_pass
