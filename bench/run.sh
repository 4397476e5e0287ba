#!/usr/bin/env bash
# Measures the programs on large generated files: budget throughput in one
# thread against wc -l, awk and (where ../shared/perf/ladder.cc is there)
# the ladder's full scan, peak memory, sorted against random key
# order, keys crafted against the hash table against random keys, the
# budget scan in 1, 2, 4, 8 and all threads against cat on a file of 10^9
# bytes, files of decoy line breaks, empty records and distinct items in
# threads against one, and the portfolio listing rate with the share of time
# spent in the free-space guard.
# Usage: bench/run.sh [--tiny]   (builds the release preset in build-release/)
# --tiny makes every file a thousandth of its size: a quick check that the
# script runs and prints its figures, which then mean nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
scale=1
if [ "${1:-}" = --tiny ]; then
    scale=1000
fi
build=build-release
# One thread, but where the thread counts are measured.
export ARK_THREADS=1
cmake --preset release >/dev/null
cmake --build --preset release --target budget_summary portfolio_list ark_inspect make_ark_data guard_cost >/dev/null
budget="$build/budget/budget_summary"
inspect="$build/inspect/ark_inspect"
portfolio="$build/portfolio/portfolio_list"
make_data="$build/bench/make_ark_data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/filled" "$work/sparse" "$work/keys20000" "$work/sorted" "$work/random" "$work/portfolio" \
    "$work/flood-random" "$work/flood-digest" "$work/flood-hashes"

# The measuring stick of one core's scan, where the shared tree has it and
# this processor runs it: the reference column of the one-thread figures.
ladder=""
ladder_source=../shared/perf/ladder.cc
if [ -f "$ladder_source" ] && grep -qw avx2 /proc/cpuinfo 2>/dev/null \
        && g++ -O3 -std=c++20 -mavx2 -mbmi -mbmi2 -mlzcnt -mpopcnt "$ladder_source" -o "$work/ladder" -lpthread 2>/dev/null; then
    ladder="$work/ladder"
fi

# Best wall time of three runs, in seconds.
best_of_three() {
    local best=""
    for _ in 1 2 3; do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        local spent=$(( end - start ))
        if [ -z "$best" ] || [ "$spent" -lt "$best" ]; then best=$spent; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

peak_kb() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

sum_with_awk() {
    mawk 'BEGIN { RS = "\r[\n\001]"; FS = "\036" }
          { for (i = 13; i + 3 <= NF; i += 4) { gsub(",", "", $i); total[$(i+3) SUBSEP $(i+1) SUBSEP $2] += $i } }
          END { for (k in total) n++; print n }' "$1"
}

"$make_data" --size $((120000000 / scale)) "$work/filled"
"$make_data" --size $((84000000 / scale)) --sparse "$work/sparse"
"$make_data" --size $((120000000 / scale)) --keys 20000 "$work/keys20000"
"$make_data" --size $((60000000 / scale)) --distinct sorted "$work/sorted"
"$make_data" --size $((60000000 / scale)) --distinct random "$work/random"
"$make_data" --size $((11000000 / scale)) "$work/portfolio"
for kind in random digest hashes; do
    "$make_data" --size $((3500000 / scale)) --flood "$kind" "$work/flood-$kind"
done

# The cost of one free-space query on this volume, which the rules fix at
# one per report line (and 23 per listed portfolio record).
query_ns=$("$build/bench/guard_cost" "$work/portfolio/portfol.ark" $((2000000 / scale)))

# Throughput on about 2*10^6 items with 5*10^3 (keys20000: 2*10^4) distinct
# keys, against wc -l and awk.
measure_repeating() {
    local dir="$work/$1" file="$work/$1/budget.ark"
    local megabytes t_budget t_wc t_awk memory
    megabytes=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
    cat "$file" >/dev/null
    t_budget=$(best_of_three "$budget" "$dir/" "$work/report" 0)
    t_wc=$(best_of_three wc -l "$file")
    t_awk=$(best_of_three sum_with_awk "$file")
    memory=$(peak_kb "$budget" "$dir/" "$work/report" 0)
    local t_ladder=""
    if [ -n "$ladder" ]; then t_ladder=$(best_of_three "$ladder" full "$file"); fi
    echo "$1 budget records: $megabytes MB, $(tr -cd '\036' <"$file" | wc -c) field terminators, $(wc -l <"$work/report") distinct items"
    awk -v mb="$megabytes" -v t="$t_budget" -v wc="$t_wc" -v ak="$t_awk" -v m="$memory" 'BEGIN {
        printf "  budget_summary %s s = %.0f MB/s, peak memory %d KB\n", t, mb / t, m
        printf "  wc -l %s s (%.1fx faster than budget_summary); awk %s s (%.1fx slower)\n",
               wc, t / wc, ak, ak / t }'
    if [ -n "$t_ladder" ]; then
        awk -v t="$t_budget" -v l="$t_ladder" 'BEGIN {
            printf "  ladder full %s s: budget_summary takes %.2fx its time\n", l, t / l }'
    fi
}
measure_repeating filled
measure_repeating sparse
measure_repeating keys20000

# ark_inspect check runs the same steps, watched, on the filled file.
t_budget=$(best_of_three "$budget" "$work/filled/" "$work/report" 0)
t_check=$(best_of_three "$inspect" check budget_summary "$work/filled/" "$work/report" 0)
awk -v b="$t_budget" -v c="$t_check" 'BEGIN {
    printf "ark_inspect check on the filled file: %s s, %.2fx the time of budget_summary\n", c, c / b }'
m_budget=$(peak_kb "$budget" "$work/filled/" "$work/report" 0)

t_sorted=$(best_of_three "$budget" "$work/sorted/" "$work/report" 0)
t_random=$(best_of_three "$budget" "$work/random/" "$work/report" 0)
m_sorted=$(peak_kb "$budget" "$work/sorted/" "$work/report" 0)
lines=$(wc -l <"$work/report")
awk -v s="$t_sorted" -v r="$t_random" -v m="$m_sorted" -v base="$m_budget" -v q="$query_ns" -v n="$lines" 'BEGIN {
    printf "about 10^6 distinct items: sorted key order %s s, random order %s s (ratio %.2f)\n", s, r, s / r
    queries = n * q / 1e9
    printf "  besides %d free-space queries (%.2f s): sorted %.2f s, random %.2f s\n", n, queries, s - queries, r - queries
    printf "  peak memory %d KB, about %.0f bytes per distinct item\n", m, (m - base) * 1024 / 1e6 }'

# About 10^5 distinct keys crafted against the hash table: all sharing one
# digest of its former unseeded hash, or all sharing the three running-sum
# hashes and the lengths (what a lookup compares first), against random keys
# of the same shape.
t_flood_random=$(best_of_three "$budget" "$work/flood-random/" "$work/report" 0)
t_flood_digest=$(best_of_three "$budget" "$work/flood-digest/" "$work/report" 0)
t_flood_hashes=$(best_of_three "$budget" "$work/flood-hashes/" "$work/report" 0)
awk -v r="$t_flood_random" -v d="$t_flood_digest" -v h="$t_flood_hashes" 'BEGIN {
    printf "about 10^5 crafted keys: random %s s; one former digest %s s (%.2fx); equal hashes %s s (%.2fx)\n",
           r, d, d / r, h, h / r }'

# The scan in threads on about 10^9 bytes: each count against cat of the
# same file in the same run, and against one thread.
"$make_data" --size $((1000000000 / scale)) "$work/large"
rm "$work/large/port2.ark" "$work/large/portfol.ark"
file="$work/large/budget.ark"
t_cat=$(best_of_three cat "$file")
t_one=""
for threads in 1 2 4 8 all; do
    if [ "$threads" = all ]; then
        t=$(best_of_three env -u ARK_THREADS "$budget" "$work/large/" "$work/report" 0)
        m=$(peak_kb env -u ARK_THREADS "$budget" "$work/large/" "$work/report" 0)
        threads="all $(nproc)"
    else
        t=$(best_of_three env ARK_THREADS="$threads" "$budget" "$work/large/" "$work/report" 0)
        m=$(peak_kb env ARK_THREADS="$threads" "$budget" "$work/large/" "$work/report" 0)
    fi
    t_one=${t_one:-$t}
    awk -v n="$threads" -v t="$t" -v one="$t_one" -v c="$t_cat" -v m="$m" -v b="$(stat -c %s "$file")" 'BEGIN {
        printf "budget_summary, %s threads, %.0f MB: %s s = %.2f GB/s, %.2fx one thread, %.1fx the time of cat; peak memory %d KB\n",
               n, b / 1e6, t, b / t / 1e9, one / t, t / c, m }'
done
rm -r "$work/large"

# Files on which threads find few chunk starts or gain little, each at 1, 2,
# 8 and the default count of threads, as ratios to one thread in the same
# run: a field 9 of short lines near every chunk boundary or over the whole
# file, empty records, and every item distinct.
"$make_data" --size $((64000000 / scale)) --memo-runs 64 "$work/memo-runs"
"$make_data" --size $((16000000 / scale)) --memo 1024 "$work/memo1024"
"$make_data" --size $((16000000 / scale)) --memo 64 "$work/memo64"
"$make_data" --size $((10000000 / scale)) --memo 8 "$work/memo8"
"$make_data" --size $((9400000 / scale)) --empty "$work/empty"
for kind in memo-runs memo1024 memo64 memo8 empty random; do
    dir="$work/$kind"
    t_one=$(best_of_three env ARK_THREADS=1 "$budget" "$dir/" "$work/report" 0)
    m_one=$(peak_kb env ARK_THREADS=1 "$budget" "$dir/" "$work/report" 0)
    line="$kind ($(stat -c %s "$dir/budget.ark") bytes): 1 thread $t_one s, $m_one KB"
    for threads in 2 8 default; do
        if [ "$threads" = default ]; then set -- env -u ARK_THREADS; else set -- env ARK_THREADS="$threads"; fi
        t=$(best_of_three "$@" "$budget" "$dir/" "$work/report" 0)
        m=$(peak_kb "$@" "$budget" "$dir/" "$work/report" 0)
        line="$line; $threads: $(awk -v t="$t" -v one="$t_one" 'BEGIN { printf "%.2fx the time", t / one }'), $m KB"
    done
    echo "$line"
done

file="$work/portfolio/portfol.ark"
cat "$file" >/dev/null
t_list=$(best_of_three "$portfolio" "$work/portfolio/" "$work/listing" 0)
listed=$(( $(wc -c <"$work/listing") / 102 ))
records=$(tr -cd '\r' <"$file" | wc -c)
awk -v t="$t_list" -v n="$listed" -v r="$records" -v q="$query_ns" 'BEGIN {
    printf "portfolio file: %d records, %d listed\n", r, n
    share = 100 * n * 23 * q / 1e9 / t  # the query cost comes from another run, so cap it
    printf "  portfolio_list %s s = %.0f records/s; %.0f ns per free-space query, %d queries: %.0f%% of the time\n",
           t, r / t, q, n * 23, (share > 100 ? 100 : share) }'
