#!/bin/bash
# The whole road of a launch, as a user meets it: `qx C:\TOOLS` on a fixture
# drive (a new user: the home is set up on the way), a move, Enter, the
# parameters, Enter; the program runs with exactly those parameters; the
# pause; a key; the menu again on the same folder; Esc; qx ends with the
# terminal back in its normal screen.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
e2e_user_drive

printf '@ECHO OFF\r\nECHO first\r\n' > "$drive/TOOLS/FIRST.BAT"
cat > "$drive/TOOLS/WRITEARG.EXE" <<SCRIPT
#!/bin/sh
printf '[%s]' "\$@" > '$E2E_TMP/args'
echo "WRITEARG ran"
SCRIPT
chmod 755 "$drive/TOOLS/WRITEARG.EXE"


status_line=$E2E_STATUS_LINE

e2e_start "'$E2E_BUILD/qx' 'C:\\TOOLS'"
e2e_wait_for "$status_line"
e2e_wait_for "WRITEARG"
[ -L "$drive/data/qx/QX_PGM.EXE" ] || e2e_fail "the home was not set up with QX_PGM.EXE"

e2e_keys Right
e2e_keys Enter
e2e_wait_for "Run WRITEARG    Paramenters?"
e2e_text 'one  two a;b $HOME 50% *'
e2e_wait_for 'Paramenters? one  two a;b $HOME 50% *'
e2e_keys Enter

e2e_wait_for "Press any key to continue . . ."
e2e_wait_for "WRITEARG ran"
args=$(cat "$E2E_TMP/args" 2>/dev/null)
[ "$args" = '[one][two][a;b][$HOME][50%][*]' ] || e2e_fail "the program got $args"

e2e_keys Space
e2e_wait_for "$status_line"
e2e_wait_for "FIRST"
e2e_wait_for "WRITEARG"

e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx ended with status $status"
alternate=$(tmux -L "$E2E_SOCKET" display-message -p -t e2e '#{alternate_on}')
[ "$alternate" = 0 ] || e2e_fail "the terminal was left on the alternate screen"

# The Esc road left QX.BAT in its quiet form: nothing after the menu's line.
expected=$(e2e_quiet_form)
actual=$(cat "$drive/data/qx/QX.BAT")
[ "$actual" = "$expected" ] || e2e_fail "QX.BAT is not in its quiet form"

e2e_pass
