#!/bin/sh
# Both Windows programs with their data directory on a drive letter whose
# volume is full: a small tmpfs, mounted for the test (as root only) and
# given a drive of its own in the wine prefix. The output goes to another
# drive, which has room: the guard asks the drive of the data directory.
#   check_windows_full_drive.sh EMULATOR BUDGET_EXE PORTFOLIO_EXE
# Exits with 77 (skipped) where a tmpfs cannot be mounted.
set -eu
emulator=$1
budget=$2
portfolio=$3

if [ "$(id -u)" != 0 ]; then
    echo "mounting a tmpfs needs root"
    exit 77
fi
"$emulator" --start
drive="$("$emulator" --prefix)/dosdevices/q:"
if [ -e "$drive" ] || [ -L "$drive" ]; then
    echo "drive Q: is taken in the wine prefix"
    exit 77
fi
volume=$(mktemp -d)
scratch=$(mktemp -d)
if ! mount -t tmpfs -o size=64k tmpfs "$volume"; then
    rmdir "$volume" "$scratch"
    echo "mounting a tmpfs is not permitted here"
    exit 77
fi
trap 'rm -f "$drive"; umount "$volume"; rmdir "$volume"; rm -rf "$scratch"' EXIT
ln -s "$volume" "$drive"

# One budget item (amount 1, class Rent, label May) after the twelve fields
# of its record, the title Home in field 1; one portfolio record of 23
# fields, ACME in field 0.
ten_ends='\036\036\036\036\036\036\036\036\036\036'
printf "\r\n\036Home\036${ten_ends}1\036Rent\036\036May\036\r\n" >"$volume/budget.ark"
printf "\r\nACME\036${ten_ends}${ten_ends}\036\036\r\n" >"$volume/portfol.ark"
dd if=/dev/zero of="$volume/filler" bs=4096 2>/dev/null || true

failures=0
check() {  # PROGRAM DRIVE_PREFIX EXPECTED_STATUS EXPECTED_OUTPUT_HEX
    rm -f "$scratch/out"
    status=0
    "$emulator" "$1" "$2" "Z:$scratch/out" 0 || status=$?
    output=$(od -An -v -tx1 "$scratch/out" 2>/dev/null | tr -d ' \n')
    if [ "$status" != "$3" ] || [ "$output" != "$4" ]; then
        echo "FAILED: $(basename "$1") $2: status $status (expected $3), output '$output' (expected '$4')"
        failures=$((failures + 1))
    fi
}
# A full drive: no report line, and a listing of CR LF alone.
check "$budget" 'Q:\' 13 ""
check "$budget" 'q:\' 13 ""
check "$portfolio" 'Q:\' 13 "0d0a"
# With room again, the same runs write everything.
rm "$volume/filler"
report=$(printf 'May%22sRent%16sHome%21s%9s1.00\r\n' '' '' '' '' | od -An -v -tx1 | tr -d ' \n')
listing=$(printf 'ACME%96s\r\n' '' | od -An -v -tx1 | tr -d ' \n')
check "$budget" 'Q:\' 0 "$report"
check "$portfolio" 'q:\' 0 "$listing"
[ "$failures" = 0 ]
