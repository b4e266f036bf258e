#!/usr/bin/env bash
# The documentation of a directory, end to end: the first start normalises
# and indexes TOOLS.QXD (which has no trailer) and shows the first program's
# first page under the grid; PgDn, PgUp and Home change the page; later
# starts read the trailer and leave the file and its backup as they were.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

tools="$E2E_TMP/c/TOOLS"
mkdir -p "$tools"
: >"$tools/LIST.COM"
: >"$tools/SORT.EXE"
{
  printf '@@@LIST\r\n'
  # Blanks that the normaliser trims, so the file changes on the first start.
  for i in $(seq -w 1 50); do printf 'LIST line %s   \r\n' "$i"; done
  printf '@@@\\\r\n@@@SORT\r\nSorts its input.\r\n'
} >"$tools/TOOLS.QXD"
cp "$tools/TOOLS.QXD" "$E2E_TMP/original.qxd"

# With one row of programs the documentation fills rows 3 to 24, 22 lines
# to a page.
start_menu() {
  rm -f "$E2E_TMP/status"
  e2e_start "QX_DRIVE_C='$E2E_TMP/c' '$E2E_BUILD/qx_pgm' 'C:\\TOOLS'"
  e2e_wait_for "LIST line 01"
}

expect_row() {
  local got
  got=$(e2e_row "$1")
  [[ "$got" == "$2"* ]] || e2e_fail "row $1 is '$got', expected it to start with '$2'"
}

# Ends the menu with SIGTERM, by the pid of the one qx_pgm the window runs.
stop_menu() {
  local pid
  pid=$(pgrep -P "$(e2e_pane_pid)" -x qx_pgm) || e2e_fail "qx_pgm is not running"
  kill -TERM "$pid"
  e2e_wait_exit >/dev/null
}

start_menu
expect_row 3 "LIST line 01"
expect_row 24 "LIST line 22"
e2e_keys PageDown
e2e_wait_for "LIST line 23"
expect_row 3 "LIST line 23"
e2e_keys PageDown
e2e_wait_for "LIST line 45"
expect_row 3 "LIST line 45"
expect_row 8 "LIST line 50"
expect_row 11 "      **************** END OF DOCUMENTATION"
e2e_keys PageUp
e2e_wait_for "LIST line 23"
expect_row 3 "LIST line 23"
e2e_keys Home
e2e_wait_for "LIST line 01"
expect_row 3 "LIST line 01"
stop_menu

# The first start kept the original as the backup and appended a trailer.
cmp -s "$tools/TOOLS.BAK" "$E2E_TMP/original.qxd" || e2e_fail "TOOLS.BAK is not the original file"
[ "$(tail -c 2004 "$tools/TOOLS.QXD" | head -c 14)" = '@@@\PGMS  LIST' ] ||
  e2e_fail "TOOLS.QXD does not end with the index trailer"
grep -q 'LIST line 01   ' "$tools/TOOLS.QXD" && e2e_fail "TOOLS.QXD was not normalised"
cp "$tools/TOOLS.QXD" "$E2E_TMP/indexed.qxd"

# Later starts take the index from the trailer: nothing is written.
for run in 2 3; do
  start_menu
  e2e_keys Right
  e2e_wait_for "Sorts its input."
  expect_row 3 "Sorts its input."
  stop_menu
  cmp -s "$tools/TOOLS.QXD" "$E2E_TMP/indexed.qxd" || e2e_fail "start $run changed TOOLS.QXD"
  cmp -s "$tools/TOOLS.BAK" "$E2E_TMP/original.qxd" || e2e_fail "start $run changed TOOLS.BAK"
done

e2e_pass
