#!/bin/bash
# Without a display, a DOS text program is live in the terminal: its
# coloured box shows while it runs, keys typed at the terminal reach it
# (letters, function and editing keys, Alt-x, Ctrl-C, Ctrl, Alt or Shift with
# an arrow or a function key, as the PC gives them, each shown
# by the program as its BIOS word), keys typed before it reads them are
# kept (those typed while DOSBox starts too, never echoed), a terminal too
# small gets the size message, saying how to stop the program, while keys
# still reach it, and it is drawn whole again once the terminal is large enough,
# Esc ends it with its exit code, and its last screen stays after it.
# Ctrl-L and Ctrl-Z (then `fg`) are the terminal's, as in the menu.
# A program in a graphics mode gets a note naming it, and keys all the same;
# QX_DOSBOX_TIMEOUT still stops a live program.
# Ctrl-] stops a program from the terminal.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/dosbox_lib.sh"
dosbox_need dosbox nasm
dosbox_setup "$1"

c="$E2E_TMP/c"
mkdir -p "$c"
dos_build livebox "$c/LIVEBOX.COM"
dos_build graphics "$c/GRAPHICS.COM"
printf '@ECHO OFF\r\nC:\\GRAPHICS\r\nIF ERRORLEVEL 5 ECHO graphics ended with five\r\n' > "$c/GRAPH.BAT"
printf '@ECHO OFF\r\nC:\\LIVEBOX\r\nIF ERRORLEVEL 7 ECHO box ended with seven\r\n' > "$c/LIVE.BAT"
e2e_no_drives
unset DISPLAY QX_DOSBOX QX_DOSBOX_TIMEOUT
export QX_DRIVE_C="$c" QXPATH='C:\' TMPDIR="$E2E_TMP/tmp"
mkdir -p "$TMPDIR"

e2e_start "cd '$c' && TERM=screen '$E2E_BUILD/qx' --batch LIVE.BAT"
# Keys typed while DOSBox starts, before the screen is live, are kept for the
# program and never echoed on the terminal's normal screen.
dosbox_running() { [ -n "$(dosbox_pids)" ]; }
e2e_wait_until dosbox_running
e2e_text "ab"
e2e_wait_for "LIVE BOX"
# The box's edge in yellow on blue, its title in bright white on blue.
box_colours() { e2e_screen -e | sed -n 3p | grep -qF $'\e[33;44m' || e2e_screen -e | sed -n 3p | grep -q $'\e\\[[0-9;]*44m'; }
box_colours || e2e_fail "the box is not drawn on blue: $(e2e_screen -e | sed -n 3p | cat -v)"

key_shows() {  # key_shows WORD: the program's row 6 names WORD
  e2e_row 6 | grep -qF "key $1"
}
e2e_wait_for "ab"
e2e_wait_until key_shows 3062
# key name sent, BIOS word the program must show
for pair in "F5 3F00" "Up 4800" "PageDown 5100" "Home 4700" "Delete 5300" "F12 8600" \
  "M-x 2D00" "C-c 2E03" "C-a 1E01" "C-Left 7300" "M-Up 9800" "S-F1 5400" "C-F12 8A00" \
  "Enter 1C0D"; do
  e2e_keys ${pair% *}
  e2e_wait_until key_shows "${pair#* }"
done
# Too small a terminal: the size message, the keys still reach the program,
# and the whole screen is back once the terminal is 80 x 25 again.
tmux -L "$E2E_SOCKET" resize-window -t e2e -x 70 -y 20
e2e_wait_for "needs a terminal of at least 80"
# Esc is the program's here: the message says how to stop it instead.
e2e_wait_for "Keys still reach C:\\LIVEBOX.COM; Ctrl-] stops it."
e2e_text "z"
tmux -L "$E2E_SOCKET" resize-window -t e2e -x 80 -y 25
e2e_wait_for "abz"
e2e_wait_for "LIVE BOX"
# Type-ahead: many keys at once are all read, in order.
e2e_text "0123456789qwertyuiopQWERTY"
e2e_wait_for "abz0123456789qwertyuiopQWERTY"
[ "$(e2e_screen | grep -c 'LIVE BOX')" = 1 ] || e2e_fail "the box is drawn more than once"
e2e_keys Escape
e2e_wait_for "box ended with seven"
status=$(e2e_wait_exit)
[ "$status" = 7 ] || e2e_fail "qx ended with status $status, not the program's 7"
# The last screen stays in the terminal, the box in it.
e2e_screen | grep -qF "abz0123456789qwertyuiopQWERTY" || e2e_fail "the last screen is not kept"
# The keys typed early are not echoed ahead of it.
! e2e_screen -S - | grep -qx 'ab *' || e2e_fail "keys typed before the screen was live were echoed"

e2e_start "cd '$c' && TERM=screen '$E2E_BUILD/qx' --batch GRAPH.BAT"
e2e_wait_for "C:\\GRAPHICS.COM is in graphics mode 13h, which a terminal cannot show."
e2e_keys Space
e2e_wait_for "graphics ended with five"
e2e_screen | grep -qF "(C:\\GRAPHICS.COM used a graphics mode, which a terminal cannot show" ||
  e2e_fail "no note on the graphics mode after the run"

# Under a shell with job control: Ctrl-L draws a screen spoilt from outside
# again, and Ctrl-Z stops the job with the terminal given back, until `fg`
# brings the program back, drawn again and still taking keys.
prompt='qx-live-shell$'
pane() { tmux -L "$E2E_SOCKET" display-message -p -t e2e "$1"; }
alternate_on() { [ "$(pane '#{alternate_on}')" = 1 ]; }
alternate_off() { [ "$(pane '#{alternate_on}')" = 0 ]; }
e2e_start "env PS1='$prompt ' bash --norc --noprofile -i"
e2e_wait_for "$prompt"
e2e_text "cd '$c' && TERM=screen '$E2E_BUILD/qx' --batch LIVE.BAT"
e2e_keys Enter
e2e_wait_for "LIVE BOX"
e2e_text "L"
e2e_wait_until key_shows 264C
e2e_ctrl_l_redraws
e2e_keys C-z
e2e_wait_for "Stopped"
e2e_wait_until alternate_off
e2e_text "fg"
e2e_keys Enter
e2e_wait_until alternate_on
e2e_wait_for "LIVE BOX"
e2e_text "Z"
e2e_wait_until key_shows 2C5A
e2e_wait_for "LZ"
e2e_keys Escape
e2e_wait_for "box ended with seven"
e2e_text 'echo "status=$?"'
e2e_keys Enter
e2e_wait_for "status=7"

# A limit asked for still holds for a live program, and says so.
e2e_start "cd '$c' && TERM=screen QX_DOSBOX_TIMEOUT=2 '$E2E_BUILD/qx' --batch LIVE.BAT"
e2e_wait_for "C:\\LIVEBOX.COM was stopped after 2 s, the limit QX_DOSBOX_TIMEOUT sets"
e2e_wait_for "LIVE BOX"

# Ctrl-] stops the program as Ctrl-C stops a program without a screen: the
# batch asks whether to go on.
e2e_start "cd '$c' && TERM=screen '$E2E_BUILD/qx' --batch LIVE.BAT; echo after=\$?"
e2e_wait_for "LIVE BOX"
e2e_keys C-]
e2e_wait_for "Terminate batch job (Y/N)?"
e2e_text "y"
e2e_wait_for "after="
[ -z "$(dosbox_pids)" ] || e2e_fail "DOSBox is still running after Ctrl-]"
e2e_pass
