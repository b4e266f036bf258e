#!/bin/bash
# Real DOS programs (tiny ones made with nasm from tests/e2e/dos/) run in
# DOSBox without a display. Batch runs at once: the command tail arrives
# byte for byte (<, >, | between quotes, a %), exit codes 0, 3 and 255 come
# back as qx's status, files written from DOS appear in the host folders (a
# lower-case folder, a long-named drive folder, a long-named current folder
# and a long program name), the current directory is the DOS one; a program
# that waits for a key is stopped at the time limit and leaves its screen
# and the message; a program that calls DOSBox's MOUNT to reach a folder
# outside the drives is refused and writes nothing there, and one that
# writes, deletes, renames or makes a folder where the owner-write bit is
# clear is refused as qx's own commands are, for root too; a program in a
# folder of colliding long names sees the menu's aliases (its current
# directory, its own path, and the file it writes through an alias is the
# one the menu names so, whatever order the folder is read in); a variable
# SET in the batch and PATH (as DOS paths) reach a DOS program, which is
# redirected (>, >>, <, NUL) and piped through files, with ERRORLEVEL after
# each. qx killed outright takes DOSBox with it. The last screen of a
# program that paints video memory arrives in the terminal row for row with
# its colours. Then the menu road in the terminal: a key-waiting program
# chosen from the menu is drawn live, Ctrl-] stops DOSBox and asks the batch
# question, no DOSBox is left; the next program's screen is shown before the
# pause, and the menu comes back.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/dosbox_lib.sh"
dosbox_need dosbox nasm
dosbox_setup "$1"

c="$E2E_TMP/c"
long="$E2E_TMP/My Long Drive Folder"
mkdir -p "$c/work" "$c/Long Folder Name" "$c/TOOLS" "$long" "$E2E_TMP/home"
dos_build args "$c/ARGS.COM"
dos_build args "$long/verylongname.com"
dos_build keywait "$c/KEYWAIT.COM"
cp "$c/ARGS.COM" "$c/KEYWAIT.COM" "$c/TOOLS/"
printf '@ECHO OFF\r\nC:\\ARGS 3 "a<b>c|d" 100%%%% "q > r" ~\r\nECHO after\r\n' > "$c/work/TAIL.BAT"
printf '@ECHO OFF\r\nVERYLO~1 255\r\n' > "$long/CODE.BAT"
printf '@ECHO OFF\r\nC:\\ARGS 0\r\n' > "$c/Long Folder Name/ZERO.BAT"
printf '@ECHO OFF\r\nC:\\KEYWAIT\r\nECHO after the limit\r\n' > "$c/work/WAIT.BAT"
collide="$c/Alias Collide Folder"
mkdir -p "$collide"
for x in f c a e b d; do echo "$x" > "$collide/reportnumber$x.txt"; done
dos_build putfile "$collide/putfilelongname.com"
# The menu numbers the aliases in byte order (REPORT~1.TXT is
# reportnumbera.txt); DOSBox alone numbers them in the order the folder is
# read. The alias written through is one where the two differ, when any does.
sorted=$(cd "$collide" && ls reportnumber*.txt)
read_order=$(cd "$collide" && ls -U reportnumber*.txt)
alias_n=1
for n in 1 2 3 4 5 6; do
  if [ "$(echo "$sorted" | sed -n ${n}p)" != "$(echo "$read_order" | sed -n ${n}p)" ]; then alias_n=$n; break; fi
done
[ "$sorted" != "$read_order" ] || echo "NOTE: the folder reads in byte order here, so DOSBox's own aliases would agree"
target=$(echo "$sorted" | sed -n ${alias_n}p)
printf '@ECHO OFF\r\nPUTFIL~1 REPORT~%s.TXT\r\n' "$alias_n" > "$collide/ALIAS.BAT"
dos_build getvar "$c/GETVAR.COM"
dos_build upcase "$c/UPCASE.COM"
printf '%s\r\n' '@ECHO OFF' 'SET INCLUDE=C:\INC' 'C:\GETVAR INCLUDE > VAR.TXT' \
  'IF ERRORLEVEL 1 ECHO getvar failed' 'ECHO hello dos> IN.TXT' \
  'C:\UPCASE 4 < IN.TXT > UP.TXT' 'IF ERRORLEVEL 4 ECHO four' \
  'C:\UPCASE 0 < IN.TXT > NUL' 'IF NOT ERRORLEVEL 1 ECHO zero' \
  'TYPE IN.TXT | C:\UPCASE 2 | C:\UPCASE 3 >> UP.TXT' 'IF ERRORLEVEL 3 ECHO three' \
  'C:\GETVAR NOSUCH' 'IF ERRORLEVEL 1 ECHO one' 'C:\GETVAR PATH' > "$c/work/REDIR.BAT"
outside="$E2E_TMP/outside"
mkdir -p "$outside"
dos_build escape "$c/ESCAPE.COM"
printf '@ECHO OFF\r\nC:\\ESCAPE X %s\r\n' "$outside" > "$c/work/ESCAPE.BAT"
# Read-only as qx's commands see it (owner-write bit clear), for root too:
# each change a DOS program tries is refused and leaves everything as it was.
dos_build change "$c/CHANGE.COM"
mkdir -p "$c/SHUT"
echo kept > "$c/SHUT/KEEP.TXT"
echo kept > "$c/LOCKED.TXT"
chmod a-w "$c/LOCKED.TXT" "$c/SHUT"
locked_changes=('W C:\LOCKED.TXT' 'D C:\LOCKED.TXT' 'W C:\SHUT\NEW.TXT' 'D C:\SHUT\KEEP.TXT'
  'M C:\SHUT\SUB' 'N C:\SHUT\KEEP.TXT C:\SHUT\MOVED.TXT' 'N C:\SHUT\KEEP.TXT C:\MOVED.TXT')
{
  printf '@ECHO OFF\r\n'
  for change in "${locked_changes[@]}"; do
    printf 'C:\\CHANGE %s\r\nIF ERRORLEVEL 1 ECHO refused: %s\r\n' "$change" "$change"
  done
  printf 'C:\\CHANGE W C:\\work\\OPEN.TXT\r\n'
} > "$c/work/LOCKED.BAT"

e2e_no_drives
unset DISPLAY QX_DOSBOX QX_DOSBOX_TIMEOUT
export QX_DRIVE_C="$c" QX_DRIVE_D="$long" QXPATH='C:\' LC_ALL=C.UTF-8 TMPDIR="$E2E_TMP/tmp"
mkdir -p "$TMPDIR"

run() {  # run NAME FOLDER BATCH: qx --batch in FOLDER, output and status kept
  (cd "$2" && "$E2E_BUILD/qx" --batch "$3" >"$E2E_TMP/$1.out" 2>&1; echo $? >"$E2E_TMP/$1.status") &
}
run tail "$c/work" TAIL.BAT
run code "$long" CODE.BAT
run zero "$c/Long Folder Name" ZERO.BAT
QX_DOSBOX_TIMEOUT=2 run wait "$c/work" WAIT.BAT
run escape "$c/work" ESCAPE.BAT
run locked "$c/work" LOCKED.BAT
run alias "$collide" ALIAS.BAT
PATH="$c/TOOLS:$PATH" run redirect "$c/work" REDIR.BAT
wait

expect_run() {  # expect_run NAME STATUS TEXT...: its status, and each TEXT as a line
  local name=$1 status=$2
  shift 2
  [ "$(cat "$E2E_TMP/$name.status")" = "$status" ] ||
    e2e_fail "$name: status $(cat "$E2E_TMP/$name.status"), not $status; it said: $(cat "$E2E_TMP/$name.out")"
  for line in "$@"; do
    grep -qxF -- "$line" "$E2E_TMP/$name.out" || e2e_fail "$name: no line \"$line\" in: $(cat "$E2E_TMP/$name.out")"
  done
}
expect_run tail 3 '[ 3 "a<b>c|d" 100% "q > r" ~]' BIOS after
expect_run code 255 '[ 255]'
expect_run zero 0 '[ 0]'
expect_run wait 1 'Waiting for a key' 'after the limit' \
  'C:\KEYWAIT.COM was stopped after 2 s: without a display DOSBox has no keyboard, so a program that waits for a key never ends (QX_DOSBOX_TIMEOUT sets the limit)'
expect_run alias 0 'CWD=C:\ALIASC~1' 'SELF=C:\ALIASC~1\PUTFIL~1.COM'
for file in $sorted; do
  want=${file#reportnumber}
  want=${want%.txt}
  [ "$file" = "$target" ] && want="from DOS"
  [ "$(cat "$collide/$file")" = "$want" ] || e2e_fail "writing REPORT~$alias_n.TXT left $file holding $(cat "$collide/$file")"
done
# Of PATH only the folder on a drive is left.
expect_run redirect 0 four zero three 'NOSUCH unset' one 'PATH=C:\TOOLS'
[ "$(cat "$c/work/VAR.TXT")" = $'INCLUDE=C:\\INC\r' ] || e2e_fail "VAR.TXT holds $(cat -A "$c/work/VAR.TXT")"
[ "$(cat "$c/work/UP.TXT")" = $'HELLO DOS\r\nHELLO DOS\r' ] || e2e_fail "UP.TXT holds $(cat -A "$c/work/UP.TXT")"
expect_run escape 2 'This operation is not permitted in secure mode.' 'No file outside the drives'
expect_run locked 0 "${locked_changes[@]/#/refused: }"
[ "$(cat "$c/LOCKED.TXT") $(ls "$c/SHUT") $(cat "$c/SHUT/KEEP.TXT") $(cat "$c/work/OPEN.TXT")" = 'kept KEEP.TXT kept dos' ] ||
  e2e_fail "DOS programs changed read-only files: $(ls -lR "$c/LOCKED.TXT" "$c/SHUT" "$c"/MOVED.TXT 2>&1)"
[ -z "$(ls -A "$outside")" ] || e2e_fail "a DOS program wrote outside the drives: $(ls -A "$outside")"
[ "$(cat "$c/work/HERE.TXT")" = ' 3 "a<b>c|d" 100% "q > r" ~' ] || e2e_fail "HERE.TXT in work holds $(cat "$c/work/HERE.TXT")"
[ "$(cat "$long/HERE.TXT")" = ' 255' ] || e2e_fail "no HERE.TXT in the long-named drive folder"
[ "$(cat "$c/Long Folder Name/HERE.TXT")" = ' 0' ] || e2e_fail "no HERE.TXT in the long-named current folder"
[ -z "$(ls -A "$TMPDIR")" ] || e2e_fail "runs left files behind: $(ls -A "$TMPDIR")"
[ -z "$(dosbox_pids)" ] || e2e_fail "a DOSBox was left running"

# qx killed outright: DOSBox goes too, and the next run removes what was left.
(cd "$c/work" && exec "$E2E_BUILD/qx" --batch WAIT.BAT >/dev/null 2>&1) &
qx_pid=$!
has_dosbox() { [ -n "$(dosbox_pids)" ]; }
no_dosbox() { [ -z "$(dosbox_pids)" ]; }
e2e_wait_until has_dosbox
{ kill -KILL "$qx_pid" && wait "$qx_pid"; } 2>/dev/null
e2e_wait_until no_dosbox
[ -n "$(ls -A "$TMPDIR")" ] || e2e_fail "the killed run's folder is already gone"

# The last screen in the terminal, cell by cell: every row down to the last
# that shows anything, a tab, a line feed, an Esc and a NUL each one glyph on
# its row, and the colours of bright white on blue.
dos_build paint "$c/PAINT.COM"
printf '@ECHO OFF\r\nC:\\PAINT\r\nECHO after\r\n' > "$c/work/PAINT.BAT"
e2e_start "cd '$c/work' && '$E2E_BUILD/qx' --batch PAINT.BAT"
e2e_wait_for "after"
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "PAINT.BAT ended with status $(cat "$E2E_TMP/status")"
rm -f "$E2E_TMP/status"
expected_rows=(Hello "" "" "a○b◙c← d" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "" "  BLUE" after)
for row in "${!expected_rows[@]}"; do
  got=$(e2e_row $((row + 1)) | sed 's/ *$//')
  [ "$got" = "${expected_rows[$row]}" ] || e2e_fail "row $((row + 1)) of the last screen is \"$got\", not \"${expected_rows[$row]}\""
done
e2e_screen -e | sed -n 21p | grep -qF $'\e[97m\e[44mBLUE' || e2e_fail "row 21 is not bright white on blue: $(e2e_screen -e | sed -n 21p | cat -A)"

# The menu road.
status_line=$E2E_STATUS_LINE
e2e_start "'$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_wait_for "KEYWAIT"
e2e_keys Right Enter
e2e_wait_for "Run KEYWAIT"
e2e_keys Enter
# In a terminal the program is drawn live.
e2e_wait_for "Waiting for a key"
[ -n "$(dosbox_pids)" ] || e2e_fail "no DOSBox runs the program"
e2e_keys C-]
e2e_wait_for "Terminate batch job (Y/N)?"
[ -z "$(dosbox_pids)" ] || e2e_fail "Ctrl-] left DOSBox running"
e2e_keys n
e2e_wait_for "Press any key to continue . . ."
e2e_keys Space
e2e_wait_for "$status_line"
e2e_keys Enter
e2e_wait_for "Run ARGS"
e2e_text '7 50% <x>'
e2e_keys Enter
e2e_wait_for "Press any key to continue . . ."
e2e_wait_for "7 50% <x>]"
e2e_wait_for "BIOS"
e2e_keys Space
e2e_wait_for "$status_line"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx ended with status $status"
[ -z "$(dosbox_pids)" ] || e2e_fail "a DOSBox was left running"
[ -z "$(ls -A "$TMPDIR")" ] || e2e_fail "runs left files behind: $(ls -A "$TMPDIR")"
e2e_pass
