#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, starting from its seed corpus
# and dictionary. Fails when any target finds a fault; the reproducer is kept
# in fuzz/findings/ (replay it with the target, or add it to the corpus).
# Usage: fuzz/run.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
mkdir -p fuzz/findings
failed=0
for target in budget portfolio amount inspect; do
    corpus=$(mktemp -d)
    cp fuzz/corpus/"$target"/* "$corpus"/
    echo "fuzzing $target for $seconds s"
    dictionary=fuzz/"$target".dict
    [ -f "$dictionary" ] || dictionary=fuzz/budget.dict
    if ! build-fuzz/fuzz/"$target"_fuzz "$corpus" -dict="$dictionary" \
            -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
            -artifact_prefix=fuzz/findings/"$target"- 2>fuzz/findings/"$target".log; then
        tail -n 40 fuzz/findings/"$target".log
        echo "fuzz target $target found a fault; the reproducer is in fuzz/findings/"
        failed=1
    else
        grep -E '^stat::number_of_executed_units|^Done' fuzz/findings/"$target".log || true
        rm -f fuzz/findings/"$target".log
    fi
    rm -rf "$corpus"
done
exit "$failed"
