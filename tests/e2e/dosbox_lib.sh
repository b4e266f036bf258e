# Helpers for the DOSBox tests, sourced after lib.sh: skipping without the
# tools, building a test program with nasm, and finding (and, at the end,
# killing) every DOSBox whose configuration lies in this test's temporary
# folder.

# dosbox_need TOOL...: the test skips itself (77) when one is not installed.
dosbox_need() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $(basename "$0"): $tool is not installed (apt-get install ${*,,})"
      exit 77
    fi
  done
}

# dos_build NAME TARGET: assembles tests/e2e/dos/NAME.asm into TARGET.
dos_build() {
  local dos_dir
  dos_dir="$(dirname "${BASH_SOURCE[0]}")/dos"
  nasm -f bin -i "$dos_dir/" -o "$2" "$dos_dir/$1.asm" || e2e_fail "nasm failed on $1.asm"
}

# The pids of this test's DOSBox processes.
dosbox_pids() {
  local proc program cmdline
  for proc in /proc/[0-9]*; do
    program=$({ tr '\0' '\n' <"$proc/cmdline" | head -n 1; } 2>/dev/null) || continue
    [ "${program##*/}" = dosbox ] || continue
    cmdline=$({ tr '\0' ' ' <"$proc/cmdline"; } 2>/dev/null)
    case "$cmdline" in *"$E2E_TMP"*) echo "${proc#/proc/}" ;; esac
  done
}

dosbox_cleanup() {
  local pid
  for pid in $(dosbox_pids); do kill -9 "$pid" 2>/dev/null; done
  e2e_cleanup
}

# dosbox_setup BUILD_DIR: e2e_setup, and every DOSBox of the test killed at
# the end.
dosbox_setup() {
  e2e_setup "$1"
  trap dosbox_cleanup EXIT
}
