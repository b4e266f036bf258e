#!/bin/bash
# A batch file edited by another process while it loops on SET, IF and GOTO
# alone, which run no program and write no file: once the file has settled
# (unchanged for more than 3 s, when the interpreter reads on from what it
# read without looking at the file after every line), an edit in place and a
# replacement by rename are still read, and each loop leaves as its new line
# says.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/drive"
mkdir -p "$drive"
loop() {  # loop WORD: a batch file that loops while %N% is WORD
  printf '@ECHO OFF\r\nSET N=x\r\n:L\r\nIF "%%N%%"=="%s" GOTO L\r\nECHO left the loop\r\n' "$1"
}
loop x >"$drive/INPLACE.BAT"
loop x >"$drive/RENAMED.BAT"

e2e_no_drives
export QX_DRIVE_C="$drive" QXPATH='C:\'
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; e2e_cleanup' EXIT
for name in INPLACE RENAMED; do
  (cd "$drive" && exec "$E2E_BUILD/qx" --batch "C:\\$name.BAT" >"$E2E_TMP/$name.out" 2>&1) &
  pids+=($!)
done

# Both loops run on settled files.
settled() { [ $(($(date +%s) - $(stat -c %Z "$drive/RENAMED.BAT"))) -ge 5 ]; }
e2e_wait_until settled
for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || e2e_fail "a loop ended before its file was edited"; done

loop y 1<>"$drive/INPLACE.BAT"  # the same length, over the old bytes
loop yz >"$drive/NEW.BAT" && mv "$drive/NEW.BAT" "$drive/RENAMED.BAT"
ended() { ! kill -0 "${pids[0]}" 2>/dev/null && ! kill -0 "${pids[1]}" 2>/dev/null; }
e2e_wait_until ended
for name in INPLACE RENAMED; do
  [ "$(cat "$E2E_TMP/$name.out")" = "left the loop" ] ||
    e2e_fail "$name said: $(cat "$E2E_TMP/$name.out")"
done
e2e_pass
