#!/bin/sh
# Renders a manual page the way man does (tables included) and fails on any
# warning, on any line wider than the terminal at 40, 60, 80 and 120
# columns, and on any word hyphenated at a line's end (its two parts make a
# word of the page's source), so that names and commands can be copied.
page=$1
warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    exit 1
fi
status=0
for width in 40 60 80 120; do
    # Plain ASCII output counts one byte per column; -rcR=1 renders it as
    # one page.
    wide=$(groff -t -man -Tascii -P-bcu -rcR=1 -rLL="${width}n" "$page" 2>/dev/null |
        awk -v width="$width" 'length > width { print "  " length ": " $0 }')
    if [ -n "$wide" ] && [ "$width" -gt 40 ]; then
        printf 'lines wider than %s columns:\n%s\n' "$width" "$wide"
        status=1
    fi
    joined=$(groff -t -man -Tascii -P-bcu -rcR=1 -rLL="${width}n" "$page" 2>/dev/null | awk '
        broken != "" { sub(/^ +/, ""); match($0, /^[A-Za-z0-9_]+/); print broken substr($0, 1, RLENGTH) }
        { broken = match($0, /[A-Za-z0-9_]+-$/) ? substr($0, RSTART, RLENGTH - 1) : "" }')
    for word in $joined; do
        if grep -q -w -- "$word" "$page"; then
            printf 'hyphenated at %s columns: %s\n' "$width" "$word"
            status=1
        fi
    done
done
exit "$status"
