#!/bin/bash
# Folders and files of a Linux user, end to end: a folder without programs
# says why its grid is empty and Enter on its empty cell runs nothing; a
# folder that cannot be entered is said on the status line until a key; a
# documentation file written in UTF-8 shows its characters as code page 437
# glyphs, one cell each, and a program's text in code page 437 beside it keeps
# its bytes, a line of it that happens to be valid UTF-8 too; BACKUP.BAT written
# for the shell runs as the script it is; an index build beyond 99 markers
# says so once the menu ends, and only that once.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_user_drive

mkdir -p "$drive/NOTES" "$drive/MANY" "$drive/WORK"
printf 'notes\r\n' >"$drive/NOTES/README.TXT"
cat >"$drive/TOOLS/BACKUP.BAT" <<'SCRIPT'
#!/bin/sh
echo "backup ran with [$*]"
SCRIPT
chmod 755 "$drive/TOOLS/BACKUP.BAT"
{
  printf '@@@BACKUP\r\n'
  printf 'Café über Straße: π ≈ 3.14\r\n'
  printf '┌────────┐\r\n'
  printf '│ Box ═╬ │\r\n'
  printf '\tÉtape\r\n'
  printf '€ 日本 “quoted” — dash\r\n'
  printf '@@@\\\r\n'
  # Code page 437: C9 BB and C8 BC are also valid UTF-8, C9 CD is not.
  printf '@@@OLD\r\n'
  printf '\xc9\xcd\xcd\xbb\r\n'
  printf '\xc9\xbb \xc8\xbc\r\n'
  printf 'caf\x82 \xc4\xc4 (code page 437)\r\n'
  printf '@@@\\\r\n'
} >"$drive/TOOLS/TOOLS.QXD"
printf '#!/bin/sh\n' >"$drive/TOOLS/OLD.BAT"
chmod 755 "$drive/TOOLS/OLD.BAT"
: >"$drive/MANY/ONE.COM"
for k in $(seq 1 120); do printf '@@@P%03d\r\nText of P%03d\r\n@@@\\\r\n' "$k" "$k"; done \
  >"$drive/MANY/MANY.QXD"


status_line=$E2E_STATUS_LINE

expect_row() {
  local got
  got=$(e2e_row "$1")
  [[ "$got" == "$2"* ]] || e2e_fail "row $1 is '$got', expected it to start with '$2'"
}

restart() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
  rm -f "$E2E_TMP/status"
  e2e_start "$1"
}

# A folder without programs: the documentation area says why, in the
# documentation's colours. Enter rings and prompts for nothing, so the Esc
# after it ends the menu (at a prompt it would only end the prompt).
restart "'$E2E_BUILD/qx' 'C:\\NOTES'"
e2e_wait_for "NO PROGRAMS IN THIS FOLDER"
e2e_wait_for "$status_line"
expect_row 3 " * * * * * * * * * * * * NO PROGRAMS IN THIS FOLDER"
e2e_screen | grep -qF "named NAME.COM, NAME.EXE or NAME.BAT" || e2e_fail "the three kinds are not named"
e2e_screen | grep -qF "     C:\\NOTES\\" || e2e_fail "the folder is not named"
e2e_screen | grep -qF "BACKUP.EXE && chmod +x BACKUP.EXE" || e2e_fail "the run bit is not shown"
[ "$(e2e_colour_row 3)" = "$(printf 'R%.0s' $(seq 80))" ] || e2e_fail "row 3 is not in the documentation's colours"
e2e_keys Enter
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx ended with status $status after Enter and Esc"
grep -q CALL "$drive/data/qx/QX.BAT" && e2e_fail "Enter on the empty cell wrote a launch line"

# A folder that cannot be entered: the current one is listed, and the status
# line says so until the first key.
restart "cd '$drive/WORK' && QXPATH='C:\\HOME\\' '$E2E_BUILD/qx_pgm' 'C:\\NOSUCH'"
e2e_wait_for "Cannot enter C:\\NOSUCH; listing C:\\WORK\\"
expect_row 25 "Cannot enter C:\\NOSUCH; listing C:\\WORK\\"
e2e_keys Right
e2e_wait_for "$status_line"
expect_row 25 "$status_line"

# A text in UTF-8, and one in code page 437; then BACKUP.BAT runs on the
# host, pauses, and the menu comes back.
restart "'$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "Café über Straße"
expect_row 3 "Café über Straße: π ≈ 3.14    "
expect_row 4 "┌────────┐ "
expect_row 5 "│ Box ═╬ │ "
expect_row 6 "        Étape "
expect_row 7 '? ?? "quoted" - dash '
for row in 3 4 6 7; do
  [ "$(e2e_colour_row $row)" = "$(printf 'R%.0s' $(seq 80))" ] ||
    e2e_fail "row $row does not cover 80 cells"
done
e2e_keys Right
e2e_wait_for "╔══╗"
expect_row 3 "╔══╗ "
expect_row 4 "╔╗ ╚╝ "
expect_row 5 "café ── (code page 437) "
e2e_keys Left
e2e_wait_for "Café über Straße"
e2e_keys Enter
e2e_wait_for "Run BACKUP      Paramenters?"
e2e_text '-v now'
e2e_keys Enter
e2e_wait_for "backup ran with [-v now]"
e2e_wait_for "Press any key to continue . . ."
e2e_keys Space
e2e_wait_for "Café über Straße"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx ended with status $status"

# 120 markers: the build says, once the menu has ended, how many there are
# and the first one the trailer leaves out; the next start says nothing.
restart "QXPATH='C:\\HOME\\' '$E2E_BUILD/qx_pgm' 'C:\\MANY'"
e2e_wait_for "$status_line"
e2e_keys Escape
e2e_wait_exit >/dev/null
e2e_wait_for "has 120 program markers"
e2e_screen -J | tr -d '\n' | grep -qF "from the next start P100 (marker 100) and the 20 after it show no documentation" ||
  e2e_fail "the notice does not name the first marker left out"
restart "QXPATH='C:\\HOME\\' '$E2E_BUILD/qx_pgm' 'C:\\MANY'"
e2e_wait_for "$status_line"
e2e_keys Escape
e2e_wait_exit >/dev/null
e2e_screen | grep -qF "program markers" && e2e_fail "a start that read the trailer gave the notice again"

e2e_pass
