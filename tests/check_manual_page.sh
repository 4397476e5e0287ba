#!/bin/sh
# Renders a manual page the way man does (tables included) and fails on any
# warning.
warnings=$(groff -t -man -Tutf8 -ww -z "$1" 2>&1)
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    exit 1
fi
