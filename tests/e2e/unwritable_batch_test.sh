#!/bin/bash
# Leaving never runs a program. Under `qx C:\TOOLS` a program runs and a key
# at the pause brings the menu back; then QX.BAT cannot be written: it is
# read-only, or a file-size limit stops the write part-way.
# Enter on the program shows why on the bottom row and a key returns to the
# menu; Esc shows why, and qx ends with status 1 without running the program
# again. QX.BAT, still in the launch form, is byte for byte what it was.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_user_drive

e2e_counting_program "$drive/TOOLS/COUNT.EXE"

home="$drive/data/qx"
status_line=$E2E_STATUS_LINE
qx_pid() { pgrep -P "$(e2e_pane_pid)" -x qx; }

for way in file limit; do
  rm -f "$E2E_TMP/status" "$E2E_TMP/runs"
  e2e_start "'$E2E_BUILD/qx' 'C:\\TOOLS'"
  e2e_wait_for "$status_line"
  e2e_run_to_pause

  case $way in
    file) chmod a-w "$home/QX.BAT"; error="Permission denied: Q:\\QX.BAT" ;;
    limit)
      pid=$(qx_pid) || e2e_fail "qx is not running"
      prlimit --pid "$pid" --fsize=1024: || e2e_fail "prlimit failed"
      error="Disk full: Q:\\QX.BAT" ;;
  esac
  cp "$home/QX.BAT" "$E2E_TMP/before"

  e2e_keys Space
  e2e_wait_for "$status_line"
  e2e_keys Enter
  e2e_wait_for "Run COUNT       Paramenters?"
  e2e_keys Enter
  e2e_wait_for "Cannot write QX.BAT: $error"
  e2e_keys Space
  e2e_wait_for "$status_line"

  e2e_keys Escape
  status=$(e2e_wait_exit)
  [ "$status" = 1 ] || e2e_fail "$way: qx ended with status $status, not 1"
  e2e_wait_for "qx: $error"
  [ "$(wc -l < "$E2E_TMP/runs")" = 1 ] || e2e_fail "$way: the program ran again"
  cmp -s "$home/QX.BAT" "$E2E_TMP/before" || e2e_fail "$way: QX.BAT changed"
  chmod u+w "$home" "$home/QX.BAT"
done

# A home folder that takes no new file, holding a writable QX.BAT: the
# records are written in place, so the program runs and Esc leaves quietly.
rm -f "$E2E_TMP/status" "$E2E_TMP/runs"
e2e_start "'$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
chmod a-w "$home"
e2e_run_to_pause
[ "$(wc -l < "$E2E_TMP/runs")" = 1 ] || e2e_fail "read-only folder: the program did not run"
e2e_keys Space
e2e_wait_for "$status_line"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "read-only folder: qx ended with status $status, not 0"
[ "$(ls -A "$home" | grep -c '^\.qx-')" = 0 ] || e2e_fail "read-only folder: a scratch file is left"
chmod u+w "$home"

e2e_pass
