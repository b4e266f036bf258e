#!/bin/bash
# The README's set-up on a fresh copy of the repository, with GoogleTest
# hidden from CMake as on a machine without libgtest-dev: a configure that
# fails leaves a build folder that the next make configures again; without
# GoogleTest the programs build, the configure says in one line that the
# tests are left out and `make test` fails naming the package; `make demo`
# brings up the menu, and what its first start indexed is said as it ends.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

src=$(cd "$(dirname "$0")/../.." && pwd)
command -v git >/dev/null && git -C "$src" rev-parse --git-dir >/dev/null 2>&1 || {
  echo "SKIP: the sources are not a git checkout"
  exit 77
}
clone="$E2E_TMP/clone"
mkdir -p "$clone"
# The tracked files as they are in the working tree (edits not yet committed
# included), nothing of the build folders.
git -C "$src" ls-files -z | (cd "$src" && tar --null -T - -cf -) | tar -xf - -C "$clone" ||
  e2e_fail "could not copy the sources"
cd "$clone"
# Run from make test: the outer make's flags, jobserver and variables
# (BUILD, CMAKE_FLAGS of make test-asan) are not this one's.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES BUILD CMAKE_FLAGS ASAN_BUILD

# A configure that fails, as with a package missing: it leaves a cache.
hidden="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
if make build CMAKE_FLAGS="-DQX_TESTS=ON $hidden" >"$E2E_TMP/first.log" 2>&1; then
  e2e_fail "the configure that needs the missing GoogleTest succeeded"
fi
[ -f build/CMakeCache.txt ] || e2e_fail "the failed configure left no cache (nothing to test)"

# The next make configures again (here told to build the tests only when
# GoogleTest is found, which stays hidden) and builds the programs.
make build CMAKE_FLAGS="-DQX_TESTS=AUTO" >"$E2E_TMP/second.log" 2>&1 ||
  { tail -20 "$E2E_TMP/second.log" >&2; e2e_fail "make did not configure the failed build folder again"; }
notices=$(grep -c "GoogleTest not found, so the tests are not built" "$E2E_TMP/second.log")
[ "$notices" = 1 ] || e2e_fail "the skipped tests were announced $notices times, not once"
for program in qx qx_pgm; do
  [ -x "build/$program" ] || e2e_fail "build/$program was not built"
done
[ ! -e build/qx_tests ] || e2e_fail "the tests were built without GoogleTest"

if make test >"$E2E_TMP/test.log" 2>&1; then e2e_fail "make test succeeded without GoogleTest"; fi
grep -qF "apt-get install libgtest-dev" "$E2E_TMP/test.log" ||
  { tail -5 "$E2E_TMP/test.log" >&2; e2e_fail "make test did not name the package it needs"; }

e2e_start "cd '$clone' && make demo"
e2e_wait_for "$E2E_STATUS_LINE" 120
e2e_keys Escape
status=$(e2e_wait_exit)
[ "$status" = 0 ] || e2e_fail "make demo ended with status $status"
joined_has() { e2e_screen -J | grep -qF -- "$1"; }
e2e_wait_until joined_has "qx: indexed C:\\TOOLS\\TOOLS.QXD ("
e2e_pass
