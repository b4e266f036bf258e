#!/usr/bin/env bash
# make fuzz: builds the libFuzzer targets with clang++ and runs each one for a
# set time, then prints the executions per second and the corpus size of each.
#
#   bash tests/fuzz/run.sh [TARGET...]     (default: every folder of corpus/)
#
# FUZZ_SECONDS  time per target (default 60)
# FUZZ_JOBS     targets run at once (default 1)
# FUZZ_BUILD    build folder (default build-fuzz)
# FUZZ_MERGE=1  afterwards, replace each committed corpus by a small set of
#               inputs that reaches every code edge the committed corpus and
#               the run's corpus reach together (edges, not hit counts, so it
#               stays a few dozen files; crash-*, leak-*, timeout-* and oom-*
#               files are always kept)
#
# Each run starts from the committed corpus, tests/fuzz/corpus/<target>/, and
# grows its own copy in the build folder. An input that breaks a promise,
# crashes, leaks or hangs is written into the committed corpus folder, where
# `make test` runs it from then on: fix the fault, keep the file.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD:-build-fuzz}
# Absolute paths: each target works in a scratch folder of its own.
corpus_root=$PWD/tests/fuzz/corpus

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is needed (Debian: apt-get install clang)" >&2
  exit 1
fi
cmake -S . -B "$build" -DQX_FUZZ=ON -DQX_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
build=$(cd "$build" && pwd)

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in "$corpus_root"/*/; do targets+=("$(basename "$dir")"); done
fi

mkdir -p "$build/logs"
run_one() {
  local target=$1 work="$build/corpus/$1"
  mkdir -p "$work"
  # libFuzzer ends with status 0 when the time is up and nothing was found.
  if "$build/fuzz_$target" "$work" "$corpus_root/$target" \
    -max_total_time="$seconds" -max_len=8192 -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$corpus_root/$target/" -print_final_stats=1 \
    >"$build/logs/$target.log" 2>&1; then
    echo ok >"$build/logs/$target.status"
  else
    echo FOUND >"$build/logs/$target.status"
  fi
}

running=0
for target in "${targets[@]}"; do
  [ -x "$build/fuzz_$target" ] || { echo "fuzz: no target $target" >&2; exit 1; }
  echo "fuzz: $target for ${seconds}s"
  run_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

if [ "${FUZZ_MERGE:-0}" = 1 ]; then
  for target in "${targets[@]}"; do
    merged=$(mktemp -d)
    "$build/fuzz_$target" -set_cover_merge=1 -use_counters=0 -max_len=8192 -timeout=30 "$merged" \
      "$corpus_root/$target" "$build/corpus/$target" >"$build/logs/$target.merge.log" 2>&1
    find "$corpus_root/$target" -type f ! -name 'crash-*' ! -name 'leak-*' \
      ! -name 'timeout-*' ! -name 'oom-*' -delete
    cp "$merged"/* "$corpus_root/$target/" 2>/dev/null || true
    rm -rf "$merged"
  done
fi

failed=0
printf '%-12s %8s %12s %10s %s\n' target seconds execs/s corpus result
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  size=$(find "$build/corpus/$target" -type f | wc -l)
  status=$(cat "$build/logs/$target.status")
  printf '%-12s %8s %12s %10s %s\n' "$target" "$seconds" "${rate:-?}" "$size" "$status"
  if [ "$status" != ok ]; then
    failed=1
    grep -m3 -E 'ERROR|broken promise|SUMMARY|Test unit written' "$log" | sed 's/^/    /'
  fi
done
exit "$failed"
