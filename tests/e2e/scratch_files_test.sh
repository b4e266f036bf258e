#!/bin/bash
# What a COPY cut off leaves behind. qx copies a large (sparse) file and is
# stopped the moment its scratch file .qx-copy-PID-N appears; then Ctrl-C,
# SIGTERM or SIGHUP, and it goes on: it ends by that signal, the scratch
# file is gone, the old destination is whole and the batch went no further.
# After a SIGKILL the scratch file stays, DIR does not show it, and the next
# COPY into that folder (by another qx) removes it. Such files in the home
# and in the listed folder go when the menu starts.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/c"
mkdir -p "$drive/DATA"
truncate -s 4G "$drive/DATA/BIG.DAT"
printf 'old' > "$drive/DATA/OUT.DAT"
printf '@ECHO OFF\r\nCOPY C:\\DATA\\BIG.DAT C:\\DATA\\OUT.DAT\r\nECHO after> C:\\DATA\\AFTER.TXT\r\n' \
  > "$drive/COPY.BAT"
printf '@ECHO OFF\r\nDIR /B C:\\DATA\r\nECHO new> C:\\DATA\\NEW.TXT\r\nCOPY C:\\DATA\\NEW.TXT C:\\DATA\\OUT.DAT\r\n' \
  > "$drive/AGAIN.BAT"
e2e_no_drives
unset QXPATH

scratch_files() { ls -A "$drive/DATA" | grep '^\.qx-copy-'; }

# run_copy: qx runs COPY.BAT in the window, and a watcher started before it
# stops it the moment its scratch file appears; the pid is in $pid. The
# shell in the window catches SIGINT (so that it lives on to write the
# status) without ignoring it, which qx would inherit; a file-size limit
# bounds the copy should the stop come late.
run_copy() {
  rm -f "$E2E_TMP/status" "$E2E_TMP/stopped" "$E2E_TMP/watching"
  python3 - "$drive/DATA" "$E2E_TIMEOUT" "$E2E_TMP" <<'PY' &
import os, re, signal, sys, time
folder, deadline, tmp = sys.argv[1], time.time() + float(sys.argv[2]), sys.argv[3]
open(os.path.join(tmp, "watching"), "w").close()
while time.time() < deadline:
    for name in os.listdir(folder):
        m = re.fullmatch(r"\.qx-copy-(\d+)-\d+", name)
        if m:
            os.kill(int(m.group(1)), signal.SIGSTOP)
            with open(os.path.join(tmp, "stopped.new"), "w") as f:
                f.write(m.group(1))
            os.rename(os.path.join(tmp, "stopped.new"), os.path.join(tmp, "stopped"))
            sys.exit(0)
PY
  e2e_wait_until test -e "$E2E_TMP/watching"
  e2e_start "trap : INT; cd '$drive' && ulimit -f 262144 && QX_DRIVE_C='$drive' '$E2E_BUILD/qx' --batch C:\\\\COPY.BAT"
  e2e_wait_until test -s "$E2E_TMP/stopped"
  pid=$(cat "$E2E_TMP/stopped")
}

for way in C-c TERM HUP; do
  run_copy
  [ -n "$(scratch_files)" ] || e2e_fail "$way: the scratch file is gone before the signal"
  if [ "$way" = C-c ]; then e2e_keys C-c; number=2; else kill -"$way" "$pid"; number=$(kill -l "$way"); fi
  kill -CONT "$pid"
  status=$(e2e_wait_exit)
  [ "$status" = $((128 + number)) ] || e2e_fail "$way: qx ended with status $status"
  [ -z "$(scratch_files)" ] || e2e_fail "$way: left $(scratch_files)"
  [ "$(cat "$drive/DATA/OUT.DAT")" = old ] || e2e_fail "$way: the destination changed"
  [ -e "$drive/DATA/AFTER.TXT" ] && e2e_fail "$way: the batch went on"
done

run_copy
kill -KILL "$pid"
e2e_wait_exit >/dev/null
left=$(scratch_files)
[ -n "$left" ] || e2e_fail "SIGKILL: no scratch file was left to clear"
listing=$(cd "$drive" && QX_DRIVE_C="$drive" "$E2E_BUILD/qx" --batch 'C:\AGAIN.BAT')
echo "$listing" | grep -qi "qx-copy" && e2e_fail "DIR showed the scratch file: $listing"
echo "$listing" | grep -q "BIG.DAT" || e2e_fail "DIR did not list the folder: $listing"
[ -z "$(scratch_files)" ] || e2e_fail "the next COPY left $(scratch_files)"
grep -q "^new" "$drive/DATA/OUT.DAT" || e2e_fail "the next COPY did not take place"

# A start of the menu clears the home and the folder it lists.
sh -c 'exit 0' & gone=$!
wait "$gone"
mkdir -p "$drive/TOOLS" "$drive/data/qx" "$drive/home"
: > "$drive/TOOLS/ONE.EXE"
: > "$drive/TOOLS/.qx-copy-$gone-0"
: > "$drive/data/qx/.qx-bat-$gone-0"
rm -f "$E2E_TMP/status"
e2e_start "cd '$drive' && QX_DRIVE_C='$drive' XDG_DATA_HOME='$drive/data' HOME='$drive/home' '$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "$E2E_STATUS_LINE"
[ -z "$(ls -A "$drive/TOOLS" "$drive/data/qx" | grep '^\.qx-')" ] ||
  e2e_fail "a start left $(ls -A "$drive/TOOLS" "$drive/data/qx" | grep '^\.qx-')"
e2e_keys Escape
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "the menu did not end with status 0"

e2e_pass
