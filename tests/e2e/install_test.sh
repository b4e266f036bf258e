#!/bin/bash
# An installed qx for a new user with nothing set: no QXPATH, no drive
# letters (C: is the host root), a home folder that has never seen qx. `qx`
# on an absolute host folder sets up its home, shows the menu of that folder,
# runs a program from it, and Esc ends it.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

prefix="$E2E_TMP/prefix"
cmake --install "$E2E_BUILD" --prefix "$prefix" >/dev/null || e2e_fail "cmake --install failed"
for file in bin/qx bin/qx_pgm share/man/man1/qx.1; do
  [ -e "$prefix/$file" ] || e2e_fail "not installed: $file"
done

tools="$E2E_TMP/my tools"
mkdir -p "$tools" "$E2E_TMP/home"
printf '#!/bin/sh\necho "HELLO from $0 with $*"\n' > "$tools/hello.exe"
chmod 755 "$tools/hello.exe"

for letter in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do unset "QX_DRIVE_$letter"; done
unset QXPATH XDG_DATA_HOME
export HOME="$E2E_TMP/home" PATH="$prefix/bin:/usr/bin:/bin"

e2e_start "qx '$tools'"
e2e_wait_for "Esc=exit, Arrows=change pgm, Enter=run pgm, PgUp/PgDn=change help page"
e2e_wait_for "HELLO"
[ -f "$HOME/.local/share/qx/QX.BAT" ] || e2e_fail "no QX.BAT in ~/.local/share/qx"
[ "$(readlink "$HOME/.local/share/qx/QX_PGM.EXE")" = "$prefix/bin/qx_pgm" ] ||
  e2e_fail "QX_PGM.EXE does not link to the installed qx_pgm"

e2e_keys Enter
e2e_wait_for "Run HELLO       Paramenters?"
e2e_text "new user"
e2e_keys Enter
e2e_wait_for "with new user"
e2e_wait_for "Press any key to continue . . ."
e2e_keys Space
e2e_wait_for "Esc=exit, Arrows=change pgm"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx ended with status $status"
e2e_pass
