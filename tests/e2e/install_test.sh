#!/bin/bash
# An installed qx for a new user with nothing set: no QXPATH, no drive
# letters (C: is the host root), a home folder that has never seen qx. `qx`
# on an absolute host folder sets up its home, shows the menu of that folder,
# runs a program from it, and Esc ends it, saying what it set up. Once that
# install is gone, another one's qx puts the home's link right and says that
# it indexed the documentation; uninstall removes what install put in place,
# and the Debian package holds the programs and the man page. An install
# into ~/.local is found after `. ~/.profile`, as the README says, and so is
# its bash completion; the package and the man pages pass lintian and
# mandoc, where they are installed.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# Installed as the one component every rule is in, so the list of what was
# installed goes to install_manifest_Unspecified.txt, not over the
# install_manifest.txt of an install of the user's own from this build.
install_to() {
  cmake --install "$E2E_BUILD" --prefix "$1" --component Unspecified >/dev/null ||
    e2e_fail "cmake --install failed"
}
prefix="$E2E_TMP/prefix"
install_to "$prefix"
installed_files="bin/qx bin/qx_pgm share/man/man1/qx.1.gz share/man/man1/qx_pgm.1.gz
  share/man/man5/qxd.5.gz share/bash-completion/completions/qx share/doc/qx/copyright
  share/doc/qx/changelog.gz"
for file in $installed_files; do
  [ -e "$prefix/$file" ] || e2e_fail "not installed: $file"
done
if command -v mandoc >/dev/null; then
  for page in man1/qx.1.gz man5/qxd.5.gz; do
    lint=$(mandoc -Tlint "$prefix/share/man/$page" 2>&1) || e2e_fail "mandoc -Tlint on $page: $lint"
  done
fi
for program in qx qx_pgm; do
  nm "$prefix/bin/$program" 2>&1 | grep -q "no symbols" || e2e_fail "installed $program is not stripped"
done

# The screen, wrapped lines joined, holds TEXT.
screen_has() { e2e_screen -J | grep -qF -- "$1"; }

tools="$E2E_TMP/my tools"
mkdir -p "$tools" "$E2E_TMP/home"
printf '#!/bin/sh\nprintf "HELLO from $0 with"; printf " [%%s]" "$@"; echo\n' > "$tools/hello.exe"
chmod 755 "$tools/hello.exe"

e2e_no_drives
unset QXPATH XDG_DATA_HOME
export HOME="$E2E_TMP/home" PATH="$prefix/bin:/usr/bin:/bin"

e2e_start "qx '$tools'"
e2e_wait_for "$E2E_STATUS_LINE"
e2e_wait_for "HELLO"
[ -f "$HOME/.local/share/qx/QX.BAT" ] || e2e_fail "no QX.BAT in ~/.local/share/qx"
[ "$(readlink "$HOME/.local/share/qx/QX_PGM.EXE")" = "$prefix/bin/qx_pgm" ] ||
  e2e_fail "QX_PGM.EXE does not link to the installed qx_pgm"

e2e_keys Enter
e2e_wait_for "Run HELLO       Paramenters?"
# Quoted text typed at the prompt is one argument, without its quotes.
e2e_text '"new user" again'
e2e_keys Enter
e2e_wait_for "with [new user] [again]"
e2e_wait_for "Press any key to continue . . ."
e2e_keys Space
e2e_wait_for "Esc=exit, Arrows=change pgm"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "qx ended with status $status"
e2e_wait_until screen_has "qx: set up QX.BAT and QX_PGM.EXE in $HOME/.local/share/qx (Q:\\)"

# So is quoted text in a batch line.
printf '@ECHO OFF\r\nHELLO "in a batch" line\r\n' > "$tools/RUNHELLO.BAT"
said=$(cd "$tools" && qx --batch RUNHELLO.BAT)
[[ $said == *"with [in a batch] [line]" ]] || e2e_fail "the batch line's program got: $said"

# A folder that is not there is named as the user gave it (it used to be
# upper-cased: /TMP/...).
e2e_start "qx '$E2E_TMP/Missing'"
e2e_wait_for "Cannot enter $E2E_TMP/Missing"
e2e_keys Escape
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "qx on a missing folder did not end with status 0"

# The first install removed, another one's qx: the link that led into it is
# pointed at the new qx_pgm (it used to fail with "File already exists"), and
# the documentation file it indexes is named as the menu ends.
other="$E2E_TMP/other"
install_to "$other"
rm -rf "$prefix"
docs="$E2E_TMP/docs"
mkdir -p "$docs"
cp "$tools/hello.exe" "$docs/HELLO.EXE"
printf '@@@HELLO\r\nSays hello.\r\n' > "$docs/DOCS.QXD"
tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
rm -f "$E2E_TMP/status"
e2e_start "'$other/bin/qx' '$docs'"
e2e_wait_for "Says hello."
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "the second install's qx ended with status $status"
e2e_wait_until screen_has "QX_PGM.EXE in $HOME/.local/share/qx (Q:\\) linked to $prefix/bin/qx_pgm, which is gone; it now links to $other/bin/qx_pgm"
e2e_wait_until screen_has "\\DOCS\\DOCS.QXD (1 program); its previous version is kept as"
[ "$(readlink "$HOME/.local/share/qx/QX_PGM.EXE")" = "$other/bin/qx_pgm" ] ||
  e2e_fail "QX_PGM.EXE was not pointed at the second install"
[ -f "$docs/DOCS.BAK" ] || e2e_fail "no DOCS.BAK beside the indexed DOCS.QXD"

# The way back: uninstall (what `make uninstall` runs, on this install's
# list) removes what the last install put there.
cmake -DMANIFEST="$E2E_BUILD/install_manifest_Unspecified.txt" \
  -P "$(dirname "$0")/../../cmake/uninstall.cmake" >/dev/null || e2e_fail "uninstall failed"
left=$(find "$other" -type f -o -type l)
[ -z "$left" ] || e2e_fail "uninstall left: $left"

# A new user's install into ~/.local: Debian's ~/.profile puts ~/.local/bin
# on PATH only when it exists at login, so the shell of that login finds no
# qx until it reads ~/.profile again, as the README says to.
newuser="$E2E_TMP/newuser"
mkdir -p "$newuser"
install_to "$newuser/.local"
login_path=/usr/bin:/bin
if [ -f /etc/skel/.profile ]; then
  cp /etc/skel/.profile "$newuser/.profile"
  found=$(env -i HOME="$newuser" PATH="$login_path" bash -c 'command -v qx')
  [ -z "$found" ] || e2e_fail "qx was on PATH before ~/.profile was read: $found"
  found=$(env -i HOME="$newuser" PATH="$login_path" bash -c '. ~/.profile; command -v qx')
  [ "$found" = "$newuser/.local/bin/qx" ] || e2e_fail "after . ~/.profile, qx is '$found'"
fi

# The bash completion, loaded by bash-completion from ~/.local as it loads a
# command's completion at its first Tab.
bash_completion=/usr/share/bash-completion/bash_completion
if [ -f "$bash_completion" ]; then
  mkdir -p "$E2E_TMP/complete/my tools" "$E2E_TMP/complete/sub"
  touch "$E2E_TMP/complete/RUN.BAT" "$E2E_TMP/complete/x.bat" "$E2E_TMP/complete/notes.txt"
  # Words before | the word being completed | what is offered, sorted.
  while IFS='|' read -r words current expected; do
    offered=$(cd "$E2E_TMP/complete" && env -i HOME="$newuser" PATH="$newuser/.local/bin:$login_path" \
      bash -c 'source "$1"; shift; __load_completion qx || exit 1
               COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qx
               printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd,' _ "$bash_completion" $words "$current")
    [ "$offered" = "$expected" ] ||
      e2e_fail "completing '$current' after '$words': offered '$offered', expected '$expected'"
  done <<'CASES'
qx||/R,my tools,sub
qx|m|my tools
qx|-|--batch,--help,--version,-V,-h
qx sub|-|--help,--version,-V,-h
qx sub|/R|/R
qx /R||my tools,sub
qx|--b|--batch
qx --batch||RUN.BAT,my tools,sub,x.bat
qx --batch RUN.BAT||RUN.BAT,my tools,notes.txt,sub,x.bat
CASES
  # And with a real Tab in an interactive bash.
  e2e_start "cd '$E2E_TMP/complete' && env -i HOME='$newuser' TERM=screen PATH='$newuser/.local/bin:$login_path' bash --norc --noprofile"
  e2e_text "source $bash_completion; PS1='ready> '"
  e2e_keys Enter
  e2e_wait_for "ready> "
  e2e_text "qx my"
  e2e_keys Tab
  e2e_wait_for "ready> qx my\ tools/"
  e2e_keys C-u
  e2e_text "qx --ba"
  e2e_keys Tab
  e2e_wait_for "ready> qx --batch "
fi

# The Debian package, built where the tests may write, holds both programs,
# the man pages and the completion, and lintian finds nothing to say.
if command -v dpkg-deb >/dev/null; then
  cpack --config "$E2E_BUILD/CPackConfig.cmake" -B "$E2E_TMP/package" >/dev/null ||
    e2e_fail "cpack failed"
  deb=$(ls "$E2E_TMP"/package/qx_*.deb) || e2e_fail "no Debian package was made"
  contents=$(dpkg-deb -c "$deb")
  for file in $installed_files; do
    grep -qF " ./usr/$file" <<<"$contents" || e2e_fail "the package lacks /usr/$file"
  done
  if command -v lintian >/dev/null; then
    said=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges')
    [ -z "$said" ] || e2e_fail "lintian on the package: $said"
  fi
fi
e2e_pass
