#!/bin/bash
# Starts the menu on a fresh copy of the sample drive: `make demo` runs
# `bash demo/run.sh build`. The copy lives in the build folder, so running the
# demo never changes the repository; it is made anew every time, so the
# first start builds the index of C:\TOOLS\TOOLS.QXD and sets up the home.
# What the demo lacks (nasm, DOSBox) is said after the menu has ended, where
# it stays on the terminal; said before, the menu would clear it away.
set -eu

build=$(cd "${1:?usage: demo/run.sh BUILD_FOLDER}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
drive="$build/demo"

for program in qx qx_pgm; do
  if [ ! -x "$build/$program" ]; then
    echo "demo: $build/$program is missing; build first (make build)" >&2
    exit 1
  fi
done

rm -rf "$drive"
cp -R "$here/drive" "$drive"
notes=()
# The real DOS program, when the build could make it (it needs nasm).
if [ -f "$build/demo-dos/OLDGAME.COM" ]; then
  cp "$build/demo-dos/OLDGAME.COM" "$drive/TOOLS/"
else
  notes+=("demo: nasm was not there at build time, so C:\TOOLS\OLDGAME.COM (a real DOS program) is left out (apt-get install nasm, then make demo again)")
fi
if ! command -v "${QX_DOSBOX:-dosbox}" >/dev/null; then
  notes+=("demo: DOSBox is not installed, so a DOS program is refused (apt-get install dosbox)")
fi

# Only drive C: exists, and it is the copy; the home is C:\QXHOME\.
for letter in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
  unset "QX_DRIVE_$letter"
done
export QX_DRIVE_C="$drive"
export QXPATH='C:\QXHOME\'

cd "$drive"
status=0
"$build/qx" 'C:\TOOLS' || status=$?
if [ ${#notes[@]} -gt 0 ]; then printf '%s\n' "${notes[@]}" >&2; fi
exit "$status"
