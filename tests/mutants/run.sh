#!/usr/bin/env bash
# Puts each change listed in mutants.txt into a scratch copy of the tree,
# one at a time, builds it (a debug build, so that assertions hold), runs
# the whole suite with a time limit, and prints whether the suite caught the
# change. For reading, like the coverage report: no threshold, not in CI.
# Usage: tests/mutants/run.sh [N ...]   (the changes to try, numbered from 1
# in the order of the list; all by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
list=tests/mutants/mutants.txt
limit=1800  # seconds for one run of the suite
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The tree as it stands, committed or not.
git ls-files -co --exclude-standard | tar -cf - -T - | tar -xf - -C "$scratch"
cmake -S "$scratch" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$scratch/build" -j "$(nproc)" >/dev/null

files=() befores=() afters=() breaks=()
while IFS= read -r line; do
    case "$line" in
    "file: "*) files+=("${line#file: }") ;;
    "before: "*) befores+=("${line#before: }") ;;
    "after:"*) after="${line#after:}"; afters+=("${after# }") ;;
    "breaks: "*) breaks+=("${line#breaks: }") ;;
    esac
done <"$list"

chosen=("$@")
if [ "${#chosen[@]}" -eq 0 ]; then
    chosen=($(seq 1 "${#files[@]}"))
fi

caught=0
tried=0
for number in "${chosen[@]}"; do
    i=$((number - 1))
    file="$scratch/${files[$i]}"
    before="${befores[$i]}"
    original=$(<"$file")
    rest="${original#*"$before"}"
    if [ "$rest" = "$original" ] || [[ "$rest" == *"$before"* ]]; then
        echo "$number: the text before is not found exactly once in ${files[$i]}"
        continue
    fi
    cp "$file" "$file.kept"
    printf '%s\n' "${original/"$before"/"${afters[$i]}"}" >"$file"
    outcome="MISSED"
    if ! cmake --build "$scratch/build" -j "$(nproc)" >"$scratch/build.log" 2>&1; then
        outcome="does not build"
    elif ! timeout "$limit" ctest --test-dir "$scratch/build" -j "$(nproc)" >"$scratch/test.log" 2>&1; then
        outcome="caught by $(grep -cE '\((Failed|Timeout|Subprocess aborted|SEGFAULT|Not Run)\)' "$scratch/test.log" || true) tests:"
        outcome+=$(grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|Subprocess aborted|SEGFAULT)\)' "$scratch/test.log" \
            | head -3 | sed -E 's/^\s+[0-9]+ - / /; s/ +(#|\().*//' | tr '\n' ' ')
        caught=$((caught + 1))
    fi
    [ "$outcome" = "does not build" ] || tried=$((tried + 1))
    echo "$number: $outcome  (${files[$i]}: ${breaks[$i]})"
    mv "$file.kept" "$file"
    touch "$file"  # newer than what the change built, so that it is built again
done
cmake --build "$scratch/build" -j "$(nproc)" >/dev/null
echo "caught $caught of the $tried changes that build"
