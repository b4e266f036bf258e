#!/usr/bin/env bash
# The benchmark suite: bash bench/run.sh BUILD_FOLDER (a Release build with
# QX_BENCH=ON; `make bench` makes it and calls this). Prints one table of
# figures, each a ratio of two things measured side by side in this run, and
# writes it as Markdown to BUILD_FOLDER/bench-table.md.
#
# fzf and dialog, the peers of the terminal runs, are installed with apt-get
# when missing; when that fails their rows show "n/a".
set -u

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/run.sh BUILD_FOLDER}" && pwd) || exit 2
for binary in qx qx_pgm qx_bench qx_gen_docs qx_plain_normaliser; do
  if [ ! -x "$build/$binary" ]; then
    echo "bench: $build/$binary is missing; build with -DQX_BENCH=ON first" >&2
    exit 2
  fi
done
command -v python3 >/dev/null || { echo "bench: python3 is needed for the terminal runs" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qxbench.XXXXXX") || exit 2
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

python3 "$here/ptydrive.py" --self-test || exit 1

# The peers, from the distribution's packages, only when missing.
missing=()
for peer in fzf dialog; do command -v "$peer" >/dev/null || missing+=("$peer"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench: installing ${missing[*]} with apt-get" >&2
  apt=(apt-get)
  [ "$(id -u)" -eq 0 ] || apt=(sudo -n apt-get)
  install_peers() { DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq "${missing[@]}"; }
  if ! install_peers >"$work/apt.log" 2>&1; then
    # The package lists may be stale or absent: refresh them once and retry.
    if ! { "${apt[@]}" update -qq && install_peers; } >>"$work/apt.log" 2>&1; then
      echo "bench: could not install ${missing[*]}; their rows will show n/a:" >&2
      tail -n 3 "$work/apt.log" >&2
    fi
  fi
fi

# The scale folders first, so that they are settled (a folder changed within
# the last two seconds is listed afresh at every use) when the menu starts on
# them.
echo "bench: scale folders of 1,000, 20,000 and 100,000 files" >&2
python3 "$here/suite.py" folders "$work" || exit 1

# In-process figures, five runs of each in random order, medians kept: the
# index build with the copy, then the page loads (a file is indexed again
# whenever the loads switch files, outside the timing).
echo "bench: index build, copy and plain normaliser, then page loads (about 400 MB in $work)" >&2
mkdir -p "$work/inproc"
for part in "build:IndexBuild|PlainCopy|PlainNormaliser:true" "pages:PageLoad|PageDraw:true"; do
  IFS=: read -r name filter interleave <<<"$part"
  QX_BENCH_WORK="$work/inproc" "$build/qx_bench" --benchmark_filter="$filter" \
    --benchmark_repetitions=5 --benchmark_enable_random_interleaving="$interleave" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/inproc-$name.json" --benchmark_out_format=json >&2 ||
    echo "bench: qx_bench ($filter) failed; its rows will show n/a" >&2
done
rm -rf "$work/inproc"

# The terminal runs: 168 programs and a 10 MB documentation file with its
# trailer, the first program's page 1,100 lines long (998 are loaded).
mkdir -p "$work/drive/TOOLS" "$work/drive/UTILS" "$work/preview"
"$build/qx_gen_docs" --out "$work/drive/TOOLS/TOOLS.QXD" --bytes 10000000 \
  --edge-lines 1100 --normalised --trailer --programs 168 \
  --programs-dir "$work/drive/TOOLS" --names-file "$work/names.txt" \
  --preview-dir "$work/preview" >&2 || exit 1
python3 "$here/suite.py" config "$work" "$build" >"$work/terminal-config.json" || exit 1
python3 "$here/ptydrive.py" --config "$work/terminal-config.json" --out "$work/terminal.json" ||
  echo "bench: the terminal runs failed; their rows will show n/a" >&2

# The batch interpreter against dash, ls and (where installed) DOSBox's
# shell, on batch files of its own and folders of 100,000 and 20,000 files.
echo "bench: the batch interpreter against dash, ls and DOSBox's shell" >&2
mkdir -p "$work/shell"
python3 "$here/shell_bench.py" "$work/shell" "$build" "$work/shell.json" ||
  echo "bench: the batch interpreter's runs failed; their rows will show n/a" >&2

echo
python3 "$here/suite.py" table "$build/bench-table.md" "$work/terminal.json" "$work/shell.json" \
  "$work/inproc-build.json" "$work/inproc-pages.json"

# DOS programs in DOSBox: start-up against a bare DOSBox, and a program drawn
# live in a tmux terminal (key to screen, a full-screen change, idle CPU).
echo "bench: DOS programs in DOSBox" >&2
python3 "$here/dosbox_live.py" "$build" | tee -a "$build/bench-table.md"
