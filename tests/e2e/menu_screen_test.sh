#!/usr/bin/env bash
# The menu of a folder on a fixture drive, in an 80 x 25 window: the grid,
# the rule and the status line stand on their rows, the documentation rows
# are black on light grey, and the arrows move the highlight over the first
# 8 columns of a cell (colours read from capture-pane -e).
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/c"
mkdir -p "$drive/TOOLS"
# Nine programs in DOS order: ALPHA .. THETA on row 1, ZETA on row 2.
for name in zeta.bat ALPHA.COM BETA.EXE DELTA.COM EPSILON.EXE ETA.BAT GAMMA.COM IOTA.EXE \
  THETA.BAT README.TXT; do
  printf 'x' >"$drive/TOOLS/$name"
done

status_line=$E2E_STATUS_LINE
cell() { printf '%-10s' "$1"; }
filler="--------  "
grid_row1="$(cell ALPHA)$(cell BETA)$(cell DELTA)$(cell EPSILON)$(cell ETA)$(cell GAMMA)"
grid_row1+="$(cell IOTA)$(cell THETA)"
grid_row2="$(cell ZETA)$filler$filler$filler$filler$filler$filler$filler"
rule=$(printf '%080d' 0 | tr 0 -)


# Columns first..last of 80 in R, the rest N.
colours_with() {
  local i out=""
  for ((i = 1; i <= 80; i++)); do
    if [ "$i" -ge "$1" ] && [ "$i" -le "$2" ]; then out+=R; else out+=N; fi
  done
  printf '%s' "$out"
}
plain=$(colours_with 0 0)
reverse=$(colours_with 1 80)

row_is() { [ "$(e2e_row "$1")" = "$2" ]; }
colours_are() { [ "$(e2e_colour_row "$1")" = "$2" ]; }

# Waits until row $1 has colours $2, or fails showing what it has.
wait_colours() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    if colours_are "$1" "$2"; then return 0; fi
    sleep 0.1
  done
  e2e_fail "row $1 colours: want $2, have $(e2e_colour_row "$1")"
}

# The backslash must reach qx_pgm as one character: single quotes for sh.
e2e_start "QX_DRIVE_C='$drive' '$E2E_BUILD/qx_pgm' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_wait_for "THETA"

row_is 1 "$grid_row1" || e2e_fail "grid row 1: '$(e2e_row 1)'"
row_is 2 "$grid_row2" || e2e_fail "grid row 2: '$(e2e_row 2)'"
row_is 3 "$rule" || e2e_fail "the rule is not on row 3: '$(e2e_row 3)'"
row_is 25 "$(printf '%-80s' "$status_line")" || e2e_fail "status line: '$(e2e_row 25)'"

wait_colours 1 "$(colours_with 1 8)"
colours_are 2 "$plain" || e2e_fail "row 2 colours: $(e2e_colour_row 2)"
colours_are 3 "$plain" || e2e_fail "rule colours: $(e2e_colour_row 3)"
colours_are 25 "$plain" || e2e_fail "status line colours: $(e2e_colour_row 25)"
for row in 4 14 24; do
  colours_are "$row" "$reverse" || e2e_fail "documentation row $row: $(e2e_colour_row "$row")"
done

# (0, 0) to (0, 1): columns 11 to 18.
e2e_keys Right
wait_colours 1 "$(colours_with 11 18)"
# Down onto a FillerCell, highlighted like any other.
e2e_keys Down
wait_colours 2 "$(colours_with 11 18)"
wait_colours 1 "$plain"
# Down on the last row stays; Left then Up come back to (0, 0).
e2e_keys Down Left
wait_colours 2 "$(colours_with 1 8)"
e2e_keys Up
wait_colours 1 "$(colours_with 1 8)"
wait_colours 2 "$plain"
# The grid text is unchanged by the moves.
row_is 1 "$grid_row1" || e2e_fail "grid row 1 after the moves: '$(e2e_row 1)'"
row_is 2 "$grid_row2" || e2e_fail "grid row 2 after the moves: '$(e2e_row 2)'"

e2e_pass
