#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a bounded time,
# all at once in the background, from the seed corpora in fuzz/corpus. Fails when any
# target crashes, leaks, times out or cannot run. Prints executions and coverage per
# target.
#
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_TARGETS  targets to run (default: all that were built)
#   FUZZ_JOBS     targets running at once (default: the number of processors)
#   FUZZ_DIR      build directory (default build-fuzz)
#   FUZZ_BUILD_JOBS  parallel compile jobs (default 4)
#
# The targets talk only to themselves over 127.0.0.1; nothing leaves the machine.
# Crashing inputs land in $FUZZ_DIR/artifacts/<target>/; replay one with
# $FUZZ_DIR/fuzz/fuzz_<target> <file>, and add it to tests/fuzz_regressions/inputs/<target>/
# once the fault is fixed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${FUZZ_SECONDS:-60}
parallel=${FUZZ_JOBS:-$(nproc)}
dir=${FUZZ_DIR:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGENTL_FUZZ=ON \
  "-DGENTL_SANITIZE=address;undefined" -DGENTL_TEST_DIRS=fuzz_regressions >/dev/null
cmake --build "$dir" --target fuzz_targets -j "${FUZZ_BUILD_JOBS:-4}"

targets=${FUZZ_TARGETS:-$(cd "$dir/fuzz" && ls fuzz_* 2>/dev/null | sed 's/^fuzz_//' | sort)}
[ -n "$targets" ] || { echo "no fuzz targets built"; exit 1; }

export GENTL_TRACE_LEVEL=0 GXAPI_TRACE_LEVEL=0 TRACE_LEVEL=0
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

run_one() {
  local t=$1
  local work="$dir/corpus/$t" art="$dir/artifacts/$t/" log="$dir/logs/$t.log"
  mkdir -p "$work" "$art" "$(dirname "$log")" "fuzz/corpus/$t"
  rm -f "$art"*
  # New units go to the first directory; the seeds stay as they are.
  "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$art" "$work" "fuzz/corpus/$t" >"$log" 2>&1
}

declare -A pids
for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  run_one "$t" &
  pids[$t]=$!
done

failed=0
for t in $targets; do
  rc=0
  wait "${pids[$t]}" || rc=$?
  log="$dir/logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
  cov=$( (grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)' "$log" || true) | tail -1 \
    | sed -n 's/.*cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1, ft \2/p')
  artifacts=$(ls "$dir/artifacts/$t/" 2>/dev/null | wc -l)
  if [ "$rc" -ne 0 ] || [ "$artifacts" -ne 0 ]; then
    failed=1
    echo "FAIL $t: exit $rc, artifacts in $dir/artifacts/$t/; log $log"
    grep -E 'ERROR|FUZZ_CHECK|SUMMARY' "$log" | head -5 || true
  else
    echo "ok   $t: ${execs:-?} executions, ${cov:-no coverage figures} in ${seconds}s"
  fi
done
exit $failed
