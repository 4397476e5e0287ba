#!/bin/sh
# Renders a manual page the way man does (tables included) and fails on any
# warning, and on any line wider than the terminal at 60, 80 and 120 columns.
page=$1
warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    exit 1
fi
status=0
for width in 60 80 120; do
    # Plain ASCII output counts one byte per column; -rcR=1 renders it as
    # one page.
    wide=$(groff -t -man -Tascii -P-bcu -rcR=1 -rLL="${width}n" "$page" 2>/dev/null |
        awk -v width="$width" 'length > width { print "  " length ": " $0 }')
    if [ -n "$wide" ]; then
        printf 'lines wider than %s columns:\n%s\n' "$width" "$wide"
        status=1
    fi
done
exit "$status"
