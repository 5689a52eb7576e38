#!/usr/bin/env bash
# Makes every allocation of a range fail in turn, one whole-filter run each
# (ThreadFaultTest.cpp, ThreadFault.DISABLED_EveryPoint), split over
# several processes. Outside ctest: a full sweep takes thousands of runs.
#
#   tests/faults/sweep.sh BUILD MATCH FIRST LAST [STEP] [JOBS]
#
# BUILD is a build folder (build, build-sanitize); MATCH names the threads
# as VEXA_FAULT_THREAD does ("first-thread", ":" for every thread). Each
# process's log is BUILD/sweep-<n>.log; the summary counts the runs by
# outcome and lists the failed checks.
set -uo pipefail
build=$(cd "$1" && pwd)
match=$2
first=$3
last=$4
step=${5:-1}
jobs=${6:-4}
test=$build/tests/thread_fault_test
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
pids=()
for ((j = 0; j < jobs; ++j)); do
  # Process j takes every jobs-th point of the range.
  from=$((first + j * step))
  THREAD_FAULT_SWEEP="$match $from $last $((step * jobs))" \
    "$test" --gtest_also_run_disabled_tests --gtest_filter='ThreadFault.DISABLED_EveryPoint' \
    > "$build/sweep-$j.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid"
done
cat "$build"/sweep-*.log | grep -E '^\[ FAULT' | sed -E 's/allocation [0-9]+ of [0-9]+: //' | sort | uniq -c
echo "checks failed:"
cat "$build"/sweep-*.log | grep -B1 -A12 'Failure$' | grep -E 'allocation [0-9]+$|Failure|Expected|Which is|Actual|signal|ERROR:' | head -200
