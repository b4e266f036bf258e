#!/bin/bash
# What the menu leaves on the terminal's normal screen: it draws on the
# alternate screen, and the screen it clears on its way out must be the one
# that stays. After Enter the program's output starts at the top, below
# nothing of the shell's lines from before `qx`; after Esc the screen is
# clean but for the notice of what the first run set up; the scroll-back
# keeps both. An error on the way out stays readable.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_user_drive

printf '#!/bin/sh\necho "SHOW ran"\n' > "$drive/TOOLS/SHOW.EXE"
chmod 755 "$drive/TOOLS/SHOW.EXE"


status_line=$E2E_STATUS_LINE
# One row without its trailing blanks.
row_text() { e2e_row "$1" | sed 's/ *$//'; }

# True when rows N to 25 are all blank.
rows_blank_from() {
  local row
  for row in $(seq "$1" 25); do
    [ -z "$(row_text "$row")" ] || return 1
  done
}

e2e_start "echo OLD-SHELL-LINE; '$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_keys Enter
e2e_wait_for "Run SHOW        Paramenters?"
e2e_keys Enter

# The program's output on row 1, the pause under it, nothing else.
e2e_wait_for "Press any key to continue . . ."
[ "$(row_text 1)" = "SHOW ran" ] || e2e_fail "the program's output is not on row 1"
[ "$(row_text 2)" = "Press any key to continue . . ." ] ||
  e2e_fail "the pause is not on row 2"
rows_blank_from 3 || e2e_fail "lines from before the program are still on the screen"

e2e_keys Space
e2e_wait_for "$status_line"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx ended with status $status"
# Clean but for what this first run set up, said after the clear.
[ "$(row_text 1)" = "qx: set up QX.BAT and QX_PGM.EXE in $drive/data/qx (Q:\\)" ] ||
  e2e_fail "the set-up notice is not on row 1 after Esc"
rows_blank_from 2 || e2e_fail "Esc did not leave a clean screen"
history=$(e2e_screen -S -100)
grep -qF "OLD-SHELL-LINE" <<<"$history" || e2e_fail "the scroll-back lost the shell's lines"
grep -qF "SHOW ran" <<<"$history" || e2e_fail "the scroll-back lost the program's output"

# A QX.BAT that cannot be written: the message printed on the way out shows.
rm -f "$E2E_TMP/status"
chmod u-w "$drive/data/qx/QX.BAT"
e2e_start "'$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" != 0 ] || e2e_fail "qx ended with status 0 after a failed write"
e2e_wait_for "Permission denied"

e2e_pass
