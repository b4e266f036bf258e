#!/bin/bash
# The options of both programs: -h, -?, /? and --help give the help, -V and
# --version the version, on standard output with status 0; any other
# argument that starts with "-" is an error that names it (status 2), not a
# directory. After --batch FILE such arguments are the batch file's. The
# menu started by qx names itself qx in its messages.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_user_drive

printf '@ECHO OFF\r\nECHO args [%%1] [%%2]\r\n' >"$drive/TOOLS/ARGS.BAT"
unset QX_PROGRAM_NAME
cd "$drive/TOOLS" || e2e_fail "no fixture"

# expect PROGRAM ARGS... -- STATUS OUT ERR: the status, and the first line
# of standard output and of standard error.
expect() {
  local args=() status out err
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  "${args[@]}" </dev/null >"$E2E_TMP/out" 2>"$E2E_TMP/err"
  status=$?
  out=$(head -1 "$E2E_TMP/out")
  err=$(head -1 "$E2E_TMP/err")
  [ "$status" = "$1" ] && [ "$out" = "$2" ] && [ "$err" = "$3" ] ||
    e2e_fail "${args[*]}: status $status, out '$out', err '$err'; expected $1, '$2', '$3'"
}

for program in qx qx_pgm; do
  run="$E2E_BUILD/$program"
  for option in -h -? /? --help; do
    expect "$run" "$option" -- 0 "Usage: $program [DIRECTORY] [/R]" ""
  done
  expect "$run" C:\\TOOLS -h -- 0 "Usage: $program [DIRECTORY] [/R]" ""
  for option in -V --version; do
    expect "$run" "$option" -- 0 "$program 0.1.0" ""
  done
  expect "$run" -x -- 2 "" "$program: unknown option -x (see $program --help)"
  expect "$run" C:\\TOOLS --all -- 2 "" "$program: unknown option --all (see $program --help)"
  expect "$run" - -- 2 "" "$program: unknown option - (see $program --help)"
done
expect "$E2E_BUILD/qx" C:\\TOOLS --batch X.BAT -- 2 "" "qx: --batch comes first (see qx --help)"
expect "$E2E_BUILD/qx" --batch ARGS.BAT -x -h -- 0 "args [-x] [-h]" ""

# Without a terminal: the menu's error names qx, the program that was run.
XDG_DATA_HOME="$drive/fresh" "$E2E_BUILD/qx" C:\\TOOLS </dev/null >"$E2E_TMP/out" 2>"$E2E_TMP/err"
status=$?
[ "$status" = 1 ] || e2e_fail "qx without a terminal ended with status $status"
grep -qx "qx: standard input is not a terminal" "$E2E_TMP/err" ||
  e2e_fail "qx without a terminal: $(cat "$E2E_TMP/err")"
grep -q "qx_pgm" "$E2E_TMP/err" && e2e_fail "the menu named itself qx_pgm: $(cat "$E2E_TMP/err")"
# Refused before the home is set up: nothing is made for a menu that cannot start.
[ -e "$drive/fresh" ] && e2e_fail "qx without a terminal set up a home: $(ls -AR "$drive/fresh")"

e2e_pass
