#!/bin/bash
# A home whose DOS path on C: needs 8.3 aliases (/home/longusername_zed is
# LONGUS~1 while it is alone) keeps its menu when a folder that sorts first
# appears beside it (longusername_abc, which then takes LONGUS~1), and a
# QX_PGM.EXE planted in that folder never runs: qx gives its home a drive of
# its own, so QX.BAT names no alias. A QX.BAT that names the home by its old
# alias path, as one set up before could, is brought up to date at the start.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

drive="$E2E_TMP/c"
mkdir -p "$drive/TOOLS" "$drive/home/longusername_zed"
cat > "$drive/TOOLS/HELLO.EXE" <<'SCRIPT'
#!/bin/sh
echo "HELLO ran"
SCRIPT
chmod 755 "$drive/TOOLS/HELLO.EXE"

e2e_no_drives
unset QXPATH XDG_DATA_HOME
export QX_DRIVE_C="$drive" HOME="$drive/home/longusername_zed"
home="$HOME/.local/share/qx"
status_line=$E2E_STATUS_LINE

# The whole road once: the menu, a program, the pause, the menu again, Esc.
menu_round() {
  rm -f "$E2E_TMP/status"
  e2e_start "'$E2E_BUILD/qx' 'C:\\TOOLS'"
  e2e_wait_for "$status_line"
  e2e_keys Enter
  e2e_wait_for "Run HELLO       Paramenters?"
  e2e_keys Enter
  e2e_wait_for "HELLO ran"
  e2e_wait_for "Press any key to continue . . ."
  e2e_keys Space
  e2e_wait_for "$status_line"
  e2e_keys Escape
  status=$(e2e_wait_exit)
  [ "$status" = 0 ] || e2e_fail "$1: qx ended with status $status"
  [ "$(head -c 160 "$home/QX.BAT")" = "$(printf '%-78s\r\n' '@ECHO OFF' 'Q:\QX_PGM %1 %2 %3')" ] ||
    e2e_fail "$1: QX.BAT does not start the menu from Q:"
  grep -q '~' "$home/QX.BAT" && e2e_fail "$1: QX.BAT holds an alias"
  [ -e "$E2E_TMP/planted" ] && e2e_fail "$1: the planted QX_PGM.EXE ran"
  return 0
}

menu_round "alone"

other="$drive/home/longusername_abc/.local/share/qx"
mkdir -p "$other"
cat > "$other/QX_PGM.EXE" <<SCRIPT
#!/bin/sh
touch '$E2E_TMP/planted'
echo "PLANTED ran"
SCRIPT
chmod 755 "$other/QX_PGM.EXE"
menu_round "beside longusername_abc"

# As one set up when the home was C:\HOME\LONGUS~1\LOCAL~1\SHARE\QX\, which
# now names the other folder.
{ printf '%-78s\r\n' '@ECHO OFF' 'C:\HOME\LONGUS~1\LOCAL~1\SHARE\QX\QX_PGM %1 %2 %3'
  for n in $(seq 3 25); do printf '%78s\r\n' ''; done; } > "$home/QX.BAT"
menu_round "with an old alias path in QX.BAT"

e2e_pass
