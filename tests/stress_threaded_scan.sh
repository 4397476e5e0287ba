#!/usr/bin/env bash
# Runs budget_summary's threaded scan over and over: on files whose items
# keep making new keys, so that pacing raises the count of scanning threads
# and then lowers it as their trees grow; on files of distinct items, where
# the scan falls back to one thread; and on ordinary ones. Every count of
# threads, free and pinned to one and to two processors: each run must end
# within its time limit with one thread's status and report.
# Usage: tests/stress_threaded_scan.sh [RUNS]   (RUNS of each case, default
# 10; builds the release preset in build-release/)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
limit=60  # seconds; one thread takes about one on these files
cmake --preset release >/dev/null
cmake --build --preset release --target budget_summary make_ark_data >/dev/null
budget=build-release/budget/budget_summary
make_data=build-release/bench/make_ark_data
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$make_data" --size 40000000 --keys 2500 --new-keys 3 "$work/paced"
"$make_data" --size 20000000 --distinct random "$work/distinct"
"$make_data" --size 40000000 "$work/ordinary"

passed=0
failed=0
for data in paced distinct ordinary; do
    expected_status=0
    ARK_THREADS=1 "$budget" "$work/$data/" "$work/expected" 1 || expected_status=$?
    for threads in 2 3 8 15 64 default; do
        if [ "$threads" = default ]; then
            count=(env -u ARK_THREADS)
        else
            count=(env ARK_THREADS="$threads")
        fi
        for processors in all 0 0,1; do
            pin=()
            if [ "$processors" != all ]; then
                pin=(taskset -c "$processors")
            fi
            for ((run = 1; run <= runs; run++)); do
                status=0
                timeout "$limit" "${pin[@]}" "${count[@]}" "$budget" "$work/$data/" "$work/out" 1 || status=$?
                if [ "$status" -eq "$expected_status" ] && cmp -s "$work/out" "$work/expected"; then
                    passed=$((passed + 1))
                else
                    failed=$((failed + 1))
                    echo "FAILED: $data, $threads threads, processors $processors, run $run:" \
                        "status $status (124: did not end within ${limit} s), one thread's $expected_status"
                fi
            done
        done
    done
done
echo "stress_threaded_scan: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
