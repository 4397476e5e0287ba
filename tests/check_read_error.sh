#!/bin/sh
# Both programs reading a data file from a disk that fails part of the way
# through: an ext2 image on a loop device whose backing file is then cut
# short, so that reads of the file's later blocks fail with EIO. A read
# error must never pass for the end of the file, ark_inspect check says
# which read failed, and its repair tells a read that failed from a write.
#   check_read_error.sh MAKE_ARK_DATA BUDGET_SUMMARY PORTFOLIO_LIST ARK_INSPECT
# Exits with 77 (skipped) where loop devices cannot be set up and mounted.
set -eu
make_data=$1
budget=$2
portfolio=$3
inspect=$4

skip() {
    echo "skipped: $1"
    exit 77
}
[ "$(id -u)" = 0 ] || skip "loop devices and mounts need root"
for tool in losetup mkfs.ext2 debugfs mount umount; do
    command -v "$tool" >/dev/null || skip "$tool is missing"
done

work=$(mktemp -d)
loop=""
cleanup() {
    mountpoint -q "$work/disk" 2>/dev/null && umount "$work/disk"
    [ -n "$loop" ] && losetup -d "$loop"
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/disk" "$work/data"
"$make_data" --size 3000000 "$work/data" >/dev/null

# Puts the files of a directory on a fresh image, mounts it read-only, and
# cuts the image off at the middle of the named file.
failing_disk() {
    source=$1 name=$2
    mountpoint -q "$work/disk" && umount "$work/disk"
    [ -n "$loop" ] && losetup -d "$loop"
    rm -f "$work/image"
    truncate -s 32M "$work/image"
    mkfs.ext2 -q -F -b 1024 "$work/image"
    loop=$(losetup --find --show "$work/image") || skip "no loop device can be attached"
    mount "$loop" "$work/disk" || skip "an ext2 image cannot be mounted here"
    cp "$source"/* "$work/disk/"
    umount "$work/disk"
    blocks=$(( $(stat -c %s "$source/$name") / 1024 ))
    middle=$(debugfs -R "bmap /$name $(( blocks / 2 ))" "$loop" 2>/dev/null)
    mount -o ro "$loop" "$work/disk"
    truncate -s $(( middle * 1024 )) "$work/image"
    losetup -c "$loop"
}

failures=0
expect() {
    what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        echo "FAIL: $what: expected $expected, got $actual"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

# The budget report is not written at all when a read fails, and the status
# names the file: 2 for budget.ark, 4 for bud2.ark.
#   check_budget FLAG STATUS WHICH
check_budget() {
    status=0
    "$budget" "$work/disk/" "$work/report" "$1" || status=$?
    expect "budget_summary, $3 file unreadable halfway: status" "$2" "$status"
    expect "budget_summary, $3 file unreadable halfway: report bytes" 0 "$(wc -c <"$work/report")"
    status=0
    "$inspect" check budget_summary "$work/disk/" "$work/report" "$1" >"$work/check" || status=$?
    expect "ark_inspect check, $3 file unreadable halfway: status" "$2" "$status"
    expect "ark_inspect check, $3 file unreadable halfway: finding" 1 \
        "$(grep -c ': error: a read of the file failed before its end \[unreadable-file\]$' "$work/check")"
}
mkdir "$work/primary" "$work/secondary" "$work/listed"
cp "$work/data/budget.ark" "$work/primary/"
failing_disk "$work/primary" budget.ark
check_budget 0 2 primary
# A repair whose source cannot be read says so and leaves nothing; one into
# the read-only volume says why its destination cannot be made.
status=0
"$inspect" repair "$work/disk/" "$work/copy" >/dev/null 2>"$work/repair" || status=$?
expect "repair, source unreadable halfway: status" 2 "$status"
expect "repair, source unreadable halfway: message" 1 \
    "$(grep -c 'budget.ark: cannot be read: Input/output error$' "$work/repair")"
expect "repair, source unreadable halfway: files left" 0 "$(ls -A "$work/copy" 2>/dev/null | wc -l)"
status=0
"$inspect" repair "$work/primary/" "$work/disk/new" >/dev/null 2>"$work/repair" || status=$?
expect "repair onto a read-only volume: status" 2 "$status"
expect "repair onto a read-only volume: message" 1 \
    "$(grep -c 'disk/new: cannot be made: Read-only file system$' "$work/repair")"
# bud2.ark is a copy of the large generated budget file, behind a small
# intact budget.ark.
printf '\r\n' >"$work/secondary/budget.ark"
cp "$work/data/budget.ark" "$work/secondary/bud2.ark"
failing_disk "$work/secondary" bud2.ark
check_budget 1 4 secondary

# A listing keeps the lines written before the failed read, and no more.
cp "$work/data/portfol.ark" "$work/listed/"
"$portfolio" "$work/listed/" "$work/whole" 0
failing_disk "$work/listed" portfol.ark
status=0
"$portfolio" "$work/disk/" "$work/listing" 0 || status=$?
expect "portfolio_list, file unreadable halfway: status" 2 "$status"
written=$(wc -c <"$work/listing")
whole=$(wc -c <"$work/whole")
if [ "$written" -gt 0 ] && [ "$written" -lt "$whole" ] && cmp -s -n "$written" "$work/listing" "$work/whole"; then
    echo "ok: portfolio_list keeps the $written bytes listed before the failed read"
else
    echo "FAIL: portfolio_list wrote $written of $whole bytes, or other bytes than the whole listing's"
    failures=$((failures + 1))
fi
[ "$failures" = 0 ]
