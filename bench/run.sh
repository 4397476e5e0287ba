#!/usr/bin/env bash
# Measures the programs and ark_inspect on large generated files, each
# against a peer in the same run: budget throughput in one thread against
# wc -l, awk and (where ../shared/perf/ladder.cc is there) the ladder's full
# scan; peak memory; sorted against random key order; keys crafted against
# the hash table against random keys; the budget scan in 1, 2, 4, 8 and all
# threads against one thread and cat on a file of 10^9 bytes; files of
# decoy line breaks, empty records and distinct items in threads against
# one; the portfolio listing rate with the share of time spent in the
# free-space guard; and ark_inspect's check, repair and exports against the
# scan, and the SQL export's loads into SQLite (and PostgreSQL, where its
# server programs are installed) against loading the CSV export.
#
# Every comparison is paired: both commands run once a round, the order
# reversed every other round, and the script prints the median time of
# each and the median of the rounds' ratios, which the machine's drift
# moves far less than either time.
# Usage: bench/run.sh [--tiny]   (builds the release preset in build-release/)
# --tiny makes every file a thousandth of its size: a quick check that the
# script runs and prints its figures, which then mean nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
scale=1
rounds=7
if [ "${1:-}" = --tiny ]; then
    scale=1000
    rounds=3
fi
build=build-release
# One thread, but where the thread counts are measured.
export ARK_THREADS=1
cmake --preset release >/dev/null
cmake --build --preset release --target budget_summary portfolio_list ark_inspect make_ark_data guard_cost lean_writer >/dev/null
budget="$build/budget/budget_summary"
inspect="$build/inspect/ark_inspect"
portfolio="$build/portfolio/portfolio_list"
make_data="$build/bench/make_ark_data"
lean="$build/bench/lean_writer"
work=$(mktemp -d)
postgres_dir=""
cleanup() {
    if [ -n "$postgres_dir" ]; then stop_postgresql; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/filled" "$work/sparse" "$work/keys20000" "$work/sorted" "$work/random" "$work/portfolio" \
    "$work/flood-random" "$work/flood-digest" "$work/flood-hashes"

# The measuring stick of one core's scan, where the shared tree has it and
# this processor runs it: the reference column of the one-thread figures.
ladder=""
ladder_source=../shared/perf/ladder.cc
if [ ! -f "$ladder_source" ]; then
    echo "no ladder line: $(realpath -m "$ladder_source") is not there"
elif ! grep -qw avx2 /proc/cpuinfo 2>/dev/null; then
    echo "no ladder line: this processor has no AVX2, which $ladder_source needs"
elif ! g++ -O3 -std=c++20 -mavx2 -mbmi -mbmi2 -mlzcnt -mpopcnt "$ladder_source" -o "$work/ladder" -lpthread 2>/dev/null; then
    echo "no ladder line: $ladder_source does not build here"
else
    ladder="$work/ladder"
fi

# The wall nanoseconds of one run of the command, its output thrown away.
wall_ns() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(( end - start ))
}

# Runs the commands in the two arrays named first and second once a round
# for $rounds rounds, the second first in every other round, and sets
# t_a, t_b (median seconds) and ratio (the median of the rounds' t_a / t_b).
paired() {
    local -n command_a=$1 command_b=$2
    local times="" round a b
    for ((round = 0; round < rounds; round++)); do
        if ((round % 2 == 0)); then
            a=$(wall_ns "${command_a[@]}")
            b=$(wall_ns "${command_b[@]}")
        else
            b=$(wall_ns "${command_b[@]}")
            a=$(wall_ns "${command_a[@]}")
        fi
        times="$times$a $b"$'\n'
    done
    read -r t_a t_b ratio < <(printf '%s' "$times" | awk '
        function median(v, n,   i, j, t) {
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2 }
        { n++; a[n] = $1 / 1e9; b[n] = $2 / 1e9; r[n] = $1 / ($2 > 0 ? $2 : 1) }
        END { printf "%.3f %.3f %.3f\n", median(a, n), median(b, n), median(r, n) }')
}

# Runs the command in the array named first $rounds times, and sets t_a to
# the median seconds.
alone() {
    local -n command_a=$1
    local times="" round
    for ((round = 0; round < rounds; round++)); do
        times="$times$(wall_ns "${command_a[@]}")"$'\n'
    done
    t_a=$(printf '%s' "$times" | sort -n | awk '{ v[NR] = $1 / 1e9 }
        END { printf "%.3f\n", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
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

echo "every figure: medians of $rounds paired rounds, wall time, page cache warm"

# Throughput on about 2*10^6 items with 5*10^3 (keys20000: 2*10^4) distinct
# keys, against wc -l, awk and the ladder.
measure_repeating() {
    local dir="$work/$1" file="$work/$1/budget.ark"
    local megabytes memory
    megabytes=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
    cat "$file" >/dev/null
    local scan=("$budget" "$dir/" "$work/report" 0) count=(wc -l "$file") summed=(sum_with_awk "$file")
    memory=$(peak_kb "${scan[@]}")
    echo "$1 budget records: $megabytes MB, $(tr -cd '\036' <"$file" | wc -c) field terminators, $(wc -l <"$work/report") distinct items"
    paired scan count
    awk -v mb="$megabytes" -v t="$t_a" -v wc="$t_b" -v r="$ratio" -v m="$memory" 'BEGIN {
        printf "  budget_summary %s s = %.0f MB/s, peak memory %d KB; %.2fx the time of wc -l (%s s)\n",
               t, mb / t, m, r, wc }'
    paired summed scan
    echo "  awk summing the same items: $t_a s, ${ratio}x the time of budget_summary"
    if [ -n "$ladder" ]; then
        local full=("$ladder" full "$file")
        paired scan full
        echo "  ladder full $t_b s: budget_summary takes ${ratio}x its time"
    fi
}
measure_repeating filled
measure_repeating sparse
measure_repeating keys20000

# ark_inspect on the filled file, against the scan it explains: its check,
# its repair (which also writes, syncs and checks the copy) against the
# check of a directory that holds the file alone, which repair ends with,
# and each export format.
scan=("$budget" "$work/filled/" "$work/report" 0)
checked=("$inspect" check budget_summary "$work/filled/" "$work/report" 0)
paired checked scan
echo "ark_inspect check on the filled file: $t_a s, ${ratio}x the time of budget_summary ($t_b s)"
mkdir "$work/alone"
ln "$work/filled/budget.ark" "$work/alone/budget.ark"
repair_alone() {
    rm -rf "$work/copy"
    "$inspect" repair "$work/alone/" "$work/copy"
}
repaired=(repair_alone) checked_alone=("$inspect" check "$work/alone/")
paired repaired checked_alone
echo "ark_inspect repair of the filled budget file: $t_a s, ${ratio}x the time of the check of its directory ($t_b s)"
for format in csv json sql; do
    exported=("$inspect" records --format "$format" "$work/filled/budget.ark")
    paired exported scan
    echo "ark_inspect records --format $format: $t_a s, ${ratio}x the time of budget_summary"
done
# The CSV and JSON exports against a lean writer of the same bytes
# (bench/lean_writer.cc, a bound for such files), once the bytes are seen
# to be the same.
for format in csv json; do
    exported=("$inspect" records --format "$format" "$work/filled/budget.ark")
    leanly=("$lean" "$format" "$work/filled/budget.ark")
    if cmp -s <("${exported[@]}") <("${leanly[@]}"); then
        paired exported leanly
        echo "ark_inspect records --format $format: ${ratio}x the time of a lean writer of the same bytes ($t_b s)"
        paired leanly scan
        echo "  the lean writer: ${ratio}x the time of budget_summary"
    else
        echo "no lean writer line for $format: its output is not the export's byte for byte"
    fi
done
rm -rf "$work/copy"

# The SQL export loaded into a database, against the CSV export loaded by
# the database's own bulk reader, into a fresh database each time.
"$inspect" records --format csv "$work/filled/budget.ark" >"$work/filled.csv"
"$inspect" records --format sql "$work/filled/budget.ark" >"$work/filled.sqlite.sql"
sqlite_script() {
    rm -f "$work/db"
    sqlite3 -bail "$work/db" <"$work/filled.sqlite.sql"
}
sqlite_import() {
    rm -f "$work/db"
    sqlite3 "$work/db" ".import --csv $work/filled.csv items"
}
if command -v sqlite3 >/dev/null; then
    loaded=(sqlite_script) imported=(sqlite_import)
    paired loaded imported
    echo "SQLite: loading the SQL export $t_a s, ${ratio}x the time of .import of the CSV export ($t_b s)"
    rm -f "$work/db"
else
    echo "no SQLite line: sqlite3 is not installed"
fi

# A PostgreSQL server of the benchmark's own, on a socket in the work
# folder, as the user postgres where this runs as root, which initdb refuses.
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
as_postgres() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
start_postgresql() {
    postgres_dir="$work/postgresql"
    mkdir -p "$postgres_dir"
    if [ "$(id -u)" = 0 ]; then chown postgres "$postgres_dir"; chmod a+rx "$work"; fi
    as_postgres "$pg_bin/initdb" -D "$postgres_dir/data" -A trust >/dev/null
    as_postgres "$pg_bin/pg_ctl" -D "$postgres_dir/data" -o "-k $postgres_dir -c listen_addresses=''" \
        -l "$postgres_dir/log" -w start >/dev/null
}
stop_postgresql() {
    as_postgres "$pg_bin/pg_ctl" -D "$postgres_dir/data" -m fast stop >/dev/null || true
}
psql_in() {
    local database=$1
    shift
    PGOPTIONS="-c client_min_messages=warning" psql -X -q -h "$postgres_dir" -U "$(as_postgres whoami)" \
        -d "$database" -v ON_ERROR_STOP=1 "$@" >/dev/null
}
fresh_database() {
    psql_in postgres -c "DROP DATABASE IF EXISTS bench" -c "CREATE DATABASE bench"
}
# The CSV rows go into one table of the same types and key as the export's.
postgresql_copy() {
    fresh_database
    psql_in bench -c "CREATE TABLE items (file TEXT NOT NULL, record BIGINT NOT NULL, byte_offset BIGINT NOT NULL,
        mark TEXT NOT NULL, field_0 TEXT, title TEXT, field_2 TEXT, field_3 TEXT, field_4 TEXT, field_5 TEXT,
        field_6 TEXT, field_7 TEXT, field_8 TEXT, field_9 TEXT, field_10 TEXT, field_11 TEXT, field BIGINT,
        amount_text TEXT, amount NUMERIC, single NUMERIC, class TEXT, unread TEXT, label TEXT, counted TEXT,
        reason TEXT, PRIMARY KEY (file, record, field))" -c "\\copy items FROM '$work/filled.csv' CSV HEADER"
}
postgresql_script() {
    fresh_database
    psql_in bench -f "$work/filled.pg.sql"
}
if [ -n "$pg_bin" ] && command -v psql >/dev/null; then
    "$inspect" records --sql postgresql "$work/filled/budget.ark" >"$work/filled.pg.sql"
    start_postgresql
    loaded=(postgresql_script) copied=(postgresql_copy)
    paired loaded copied
    echo "PostgreSQL: loading the SQL export $t_a s, ${ratio}x the time of COPY of the CSV export ($t_b s)"
else
    echo "no PostgreSQL line: its server programs (/usr/lib/postgresql/*/bin) or psql are not installed"
fi
rm -f "$work"/filled.*

memory_one=$(peak_kb "$budget" "$work/filled/" "$work/report" 0)
sorted=("$budget" "$work/sorted/" "$work/report" 0)
random=("$budget" "$work/random/" "$work/report" 0)
paired sorted random
m_sorted=$(peak_kb "${sorted[@]}")
lines=$(wc -l <"$work/report")
awk -v s="$t_a" -v r="$t_b" -v ratio="$ratio" -v m="$m_sorted" -v base="$memory_one" -v q="$query_ns" -v n="$lines" 'BEGIN {
    printf "about 10^6 distinct items: sorted key order %s s, random order %s s (ratio %s)\n", s, r, ratio
    queries = n * q / 1e9
    printf "  besides %d free-space queries (%.2f s): sorted %.2f s, random %.2f s\n", n, queries, s - queries, r - queries
    printf "  peak memory %d KB, about %.0f bytes per distinct item\n", m, (m - base) * 1024 / 1e6 }'

# About 10^5 distinct keys crafted against the hash table: all sharing one
# digest of its former unseeded hash, or all sharing the three running-sum
# hashes and the lengths (what a lookup compares first), against random keys
# of the same shape.
flood_random=("$budget" "$work/flood-random/" "$work/report" 0)
flood_digest=("$budget" "$work/flood-digest/" "$work/report" 0)
flood_hashes=("$budget" "$work/flood-hashes/" "$work/report" 0)
paired flood_digest flood_random
line="about 10^5 crafted keys: random $t_b s; one former digest $t_a s (${ratio}x)"
paired flood_hashes flood_random
echo "$line; equal hashes $t_a s (${ratio}x)"

# The scan in threads on about 10^9 bytes: each count against one thread
# and against cat of the same file, each pair in rounds of its own.
"$make_data" --size $((1000000000 / scale)) "$work/large"
rm "$work/large/port2.ark" "$work/large/portfol.ark"
file="$work/large/budget.ark"
one=(env ARK_THREADS=1 "$budget" "$work/large/" "$work/report" 0)
whole=(cat "$file")
for threads in 1 2 4 8 all; do
    if [ "$threads" = all ]; then
        counted=(env -u ARK_THREADS "$budget" "$work/large/" "$work/report" 0)
        label="all $(nproc)"
    else
        counted=(env ARK_THREADS="$threads" "$budget" "$work/large/" "$work/report" 0)
        label=$threads
    fi
    m=$(peak_kb "${counted[@]}")
    paired counted one
    t=$t_a
    gain=$(awk -v r="$ratio" 'BEGIN { printf "%.2f", 1 / r }')
    paired counted whole
    awk -v n="$label" -v t="$t" -v g="$gain" -v r="$ratio" -v m="$m" -v b="$(stat -c %s "$file")" 'BEGIN {
        printf "budget_summary, %s threads, %.0f MB: %s s = %.2f GB/s, %sx the speed of one thread, %sx the time of cat; peak memory %d KB\n",
               n, b / 1e6, t, b / t / 1e9, g, r, m }'
done
rm -r "$work/large"

# Files on which threads find few chunk starts or gain little, each at 2, 8
# and the default count of threads, as paired ratios to one thread: a field
# 9 of short lines near every chunk boundary or over the whole file, empty
# records, and every item distinct.
"$make_data" --size $((64000000 / scale)) --memo-runs 64 "$work/memo-runs"
"$make_data" --size $((16000000 / scale)) --memo 1024 "$work/memo1024"
"$make_data" --size $((16000000 / scale)) --memo 64 "$work/memo64"
"$make_data" --size $((10000000 / scale)) --memo 8 "$work/memo8"
"$make_data" --size $((9400000 / scale)) --empty "$work/empty"
for kind in memo-runs memo1024 memo64 memo8 empty random; do
    dir="$work/$kind"
    one=(env ARK_THREADS=1 "$budget" "$dir/" "$work/report" 0)
    m_one=$(peak_kb "${one[@]}")
    line="$kind ($(stat -c %s "$dir/budget.ark") bytes): 1 thread $m_one KB"
    for threads in 2 8 default; do
        if [ "$threads" = default ]; then
            counted=(env -u ARK_THREADS "$budget" "$dir/" "$work/report" 0)
        else
            counted=(env ARK_THREADS="$threads" "$budget" "$dir/" "$work/report" 0)
        fi
        m=$(peak_kb "${counted[@]}")
        paired counted one
        line="$line; $threads: ${ratio}x the time of one thread ($t_a s against $t_b s), $m KB"
    done
    echo "$line"
done

file="$work/portfolio/portfol.ark"
cat "$file" >/dev/null
listing=("$portfolio" "$work/portfolio/" "$work/listing" 0)
alone listing
t_list=$t_a
listed=$(( $(wc -c <"$work/listing") / 102 ))
records=$(tr -cd '\r' <"$file" | wc -c)
awk -v t="$t_list" -v n="$listed" -v r="$records" -v q="$query_ns" 'BEGIN {
    printf "portfolio file: %d records, %d listed\n", r, n
    share = 100 * n * 23 * q / 1e9 / t  # the query cost comes from another run, so cap it
    printf "  portfolio_list %s s = %.0f records/s; %.0f ns per free-space query, %d queries: %.0f%% of the time\n",
           t, r / t, q, n * 23, (share > 100 ? 100 : share) }'
