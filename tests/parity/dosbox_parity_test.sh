#!/usr/bin/env bash
# The parity table (cases.txt) against DOSBox's shell: every case runs once
# under DOSBox, all of them in one DOSBox run, and once under qx --batch, each
# on its own copy of the same drive; what each printed and the files each left
# must agree, after the documented differences are normalised.
#
#   bash tests/parity/dosbox_parity_test.sh BUILD_DIR [CASE...]
#
# Without dosbox or nasm it says so and ends with status 77, which ctest
# shows as a skipped test. PARITY_KEEP=1 keeps the scratch folder (printed
# at the end) to look into.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: dosbox_parity_test.sh BUILD_DIR [CASE...]}" && pwd)
shift
qx="$build/qx"

for tool in dosbox nasm; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: the DOSBox parity table needs $tool (Debian: apt-get install dosbox nasm)"
    exit 77
  fi
done
[ -x "$qx" ] || { echo "parity: no $qx (build first)"; exit 1; }

work=$(mktemp -d)
[ -n "${PARITY_KEEP:-}" ] || trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

trim() {
  local text=$1
  text=${text#"${text%%[![:space:]]*}"}
  echo "${text%"${text##*[![:space:]]}"}"
}

# The table: name, how DOSBox runs it, how outputs compare, arguments.
names=() runs=() compares=() arguments=()
while IFS='|' read -r name run compare args _; do
  name=$(trim "$name")
  case "$name" in '' | '#'*) continue ;; esac
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  names+=("$name")
  runs+=("$(trim "$run")")
  compares+=("$(trim "$compare")")
  arguments+=("$(trim "$args")")
done <"$here/cases.txt"
[ ${#names[@]} -gt 0 ] || { echo "parity: no case to run"; exit 1; }

# Drive C: for each side: the DOS test programs, or host scripts that do the
# same, and C:\OUT for DOSBox's screen captures.
mkdir -p "$work/dosc/BIN" "$work/dosc/OUT" "$work/qxc/BIN"
for program in ret tail upper scr; do
  nasm -f bin -o "$work/dosc/BIN/${program^^}.COM" "$here/tools/$program.asm"
done
printf '#!/bin/sh\nexit "$1"\n' >"$work/qxc/BIN/RET.COM"
printf '#!/bin/sh\nprintf "%%s\\r\\n" "$*"\n' >"$work/qxc/BIN/TAIL.COM"
printf '#!/bin/sh\nexec tr a-z A-Z\n' >"$work/qxc/BIN/UPPER.COM"
chmod +x "$work/qxc/BIN/"*.COM

# Drive D: for each case and side: the fixture, then the case's own files
# with DOS line ends.
fixture() {
  local dir=$1
  mkdir -p "$dir/SUB"
  printf 'hello\r\n' >"$dir/A.TXT"
  printf 'b1\r\nb2\r\n' >"$dir/B.TXT"
  printf 'z1\r\n\032hidden\r\n' >"$dir/Z.TXT"
  printf 'x\r\n' >"$dir/SUB/X.TXT"
  for file in "$here/cases/$2"/*; do
    sed 's/\r*$/\r/' "$file" >"$dir/$(basename "$file")"
  done
}

# One DOSBox run for every case, its autoexec mounting each case's folder in
# turn as D:, and putting back DOSBox's own PATH (Z:\, where MOUNT is) that
# a case may have changed. "call" keeps a CALL inside the case working (DOSBox's
# "command /c" ends at the first batch file that returns); a case that EXITs
# runs in "command /c", which EXIT leaves.
conf="$work/dosbox.conf"
{
  printf '[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncycles=max\n'
  printf '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\n@echo off\n'
  printf 'mount c "%s"\n' "$work/dosc"
  for i in "${!names[@]}"; do
    name=${names[$i]}
    fixture "$work/dos/$name" "$name"
    fixture "$work/qx/$name" "$name"
    runner=call
    [ "${runs[$i]}" = command ] && runner="command /c"
    printf 'mount d "%s"\nd:\nc:\\bin\\scr c\n%s RUN.BAT %s\nc:\\bin\\scr w c:\\out\\%s.TXT\nset PATH=Z:\\\nc:\nmount -u d\n' \
      "$work/dos/$name" "$runner" "${arguments[$i]}" "$name"
  done
  printf 'exit\n'
} >"$conf"
# DOSBox does not always end on SIGTERM: killed 10 s after. A case that
# writes without end stops at 64 MiB (SIGXFSZ ends DOSBox) rather than
# filling the disk.
(
  ulimit -f 65536
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 10 120 dosbox -conf "$conf" \
    >"$work/dosbox.log" 2>&1
) || true

# What DOSBox printed, in DOS's words (see cases.txt).
normalise_dosbox() {
  sed -e 's/\r$//' -e 's/[ \t]*$//' \
    -e 's/^Illegal command: .*\.$/Bad command or file name/' \
    -e 's/^GOTO: Label .* not found\.$/Label not found/' \
    -e 's/^File \(.*\) not found\.$/File not found - \1/' \
    -e 's/^Unable to change to: .*\.$/Invalid directory/' \
    -e 's/^Unable to make: .*\.$/Unable to create directory/' \
    -e 's/^Unable to remove: .*\.$/Invalid path, not directory,\nor directory not empty/' \
    -e 's/^Required parameter missing\.$/Required parameter missing/' \
    -e 's/^The syntax of the command is incorrect\.$/Syntax error/' \
    -e 's/^\(ECHO is o[nf]*\)\.$/\1/' \
    -e 's/^ \([A-Z0-9_~$-]\{1,8\}\(\.[A-Z0-9_~$-]\{1,3\}\)\{0,1\}\)$/\1/' |
    awk '/^ *[0-9]+ File\(s\) copied\.$/ { printf "%9d file(s) copied\n", $1; next } { print }'
}
normalise_qx() { sed -e 's/\r$//' -e 's/[ \t]*$//'; }
# Trailing blank lines go on both sides; "sorted" compares the lines as a set.
finish() {
  awk '{ lines[NR] = $0 } END { n = NR; while (n > 0 && lines[n] == "") n--; for (i = 1; i <= n; i++) print lines[i] }' |
    if [ "$1" = sorted ]; then LC_ALL=C sort; else cat; fi
}
# Every file (by its upper-cased path, with a digest of its bytes) and folder.
tree() {
  (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while read -r entry; do
    upper=$(echo "${entry#./}" | tr a-z A-Z)
    if [ -d "$entry" ]; then echo "$upper/"; else echo "$upper $(md5sum <"$entry" | cut -c1-32)"; fi
  done | LC_ALL=C sort)
}

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  capture="$work/dosc/OUT/$name.TXT"
  if [ ! -f "$capture" ]; then
    echo "FAIL $name: DOSBox left no capture (the end of its log below)"
    tail -5 "$work/dosbox.log"
    failed=1
    continue
  fi
  if [ "$(wc -l <"$capture")" -ge 49 ]; then
    echo "FAIL $name: the case prints more than one 50-row screen can hold"
    failed=1
    continue
  fi
  case_failed=0
  # shellcheck disable=SC2086  # the arguments are words
  # The same bounds as DOSBox's: a case that runs away under qx too ends.
  (cd "$work/qx/$name" && ulimit -f 65536 &&
    env QX_DRIVE_C="$work/qxc" QX_DRIVE_D="$work/qx/$name" QXPATH='C:\' timeout -k 10 120 \
    "$qx" --batch 'D:\RUN.BAT' ${arguments[$i]} >"$work/$name.qx" 2>"$work/$name.err" </dev/null) || true
  normalise_dosbox <"$capture" | finish "${compares[$i]}" >"$work/$name.want"
  normalise_qx <"$work/$name.qx" | finish "${compares[$i]}" >"$work/$name.got"
  if [ -s "$work/$name.err" ]; then
    echo "FAIL $name: qx wrote to standard error:"
    sed 's/^/    /' "$work/$name.err"
    case_failed=1
  fi
  if ! diff -u --label "DOSBox $name" --label "qx $name" "$work/$name.want" "$work/$name.got"; then
    echo "FAIL $name: the output differs (above)"
    case_failed=1
  fi
  if ! diff -u --label "DOSBox $name files" --label "qx $name files" \
    <(tree "$work/dos/$name") <(tree "$work/qx/$name"); then
    echo "FAIL $name: the files left differ (above)"
    case_failed=1
  fi
  if [ "$case_failed" = 0 ]; then echo "ok   $name"; else failed=1; fi
done
[ -n "${PARITY_KEEP:-}" ] && echo "parity: the scratch folder is $work"
exit "$failed"
