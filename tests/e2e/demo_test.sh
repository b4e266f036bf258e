#!/bin/bash
# make demo for a new user: nasm installed after the first build is used by
# the next build (the demo's DOS program is then made), and what the demo
# lacks (nasm, DOSBox) is said after the menu ends, where it stays, not
# before the menu clears the screen.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# A PATH of the host's programs without nasm, and a nasm that comes later (a
# stand-in that writes the file it is asked for, so no real one is needed).
mkdir -p "$E2E_TMP/bin" "$E2E_TMP/late"
for program in /usr/local/bin/* /usr/bin/* /bin/*; do
  name=${program##*/}
  [ "$name" = nasm ] || [ -e "$E2E_TMP/bin/$name" ] || ln -s "$program" "$E2E_TMP/bin/$name"
done
printf '#!/bin/sh\nwhile [ "$1" != -o ]; do shift; done\nprintf "\\303" > "$2"\n' > "$E2E_TMP/late/nasm"
chmod 755 "$E2E_TMP/late/nasm"

cmake=$(command -v cmake)
build="$E2E_TMP/build"
dos_program="$build/demo-dos/OLDGAME.COM"
PATH="$E2E_TMP/bin" "$cmake" -S "$source_dir" -B "$build" -DQX_TESTS=OFF >/dev/null ||
  e2e_fail "the configure failed"
PATH="$E2E_TMP/bin" "$cmake" --build "$build" --target qx_demo_dos >/dev/null || e2e_fail "the build failed"
[ ! -e "$dos_program" ] || e2e_fail "OLDGAME.COM was made without nasm"
PATH="$E2E_TMP/late:$E2E_TMP/bin" "$cmake" --build "$build" --target qx_demo_dos >/dev/null ||
  e2e_fail "the build with nasm failed"
[ -s "$dos_program" ] || e2e_fail "nasm installed after the first build was not used by the next"

# The demo on a build folder without the DOS program, and no DOSBox: the
# notes stand on the terminal once the menu has ended.
bare="$E2E_TMP/bare"
mkdir -p "$bare"
ln -s "$E2E_BUILD/qx" "$E2E_BUILD/qx_pgm" "$bare/"
e2e_start "QX_DOSBOX=$E2E_TMP/no-dosbox bash '$source_dir/demo/run.sh' '$bare'"
e2e_wait_for "$E2E_STATUS_LINE"
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "the demo ended with status $status"
for note in "demo: nasm was not there at build time" "demo: DOSBox is not installed"; do
  e2e_screen -J | grep -qF -- "$note" || e2e_fail "not on the terminal after the menu: $note"
done
e2e_pass
