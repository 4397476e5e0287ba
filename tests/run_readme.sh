#!/usr/bin/env bash
# Runs the commands that sections of the README show, as a user types them,
# so that a command the build no longer takes fails CI. A command is a line
# of a section's text indented by four spaces; what follows " # " on it is a
# comment; "sudo " is dropped where we are root already.
#   tests/run_readme.sh SECTION...
set -euo pipefail
cd "$(dirname "$0")/.."
for section in "$@"; do
    commands=$(awk -v title="## $section" '
        /^## / { inside = ($0 == title) }
        inside && /^    [^ ]/ { sub(/^    /, ""); sub(/ +# .*$/, ""); print }' README.md)
    if [ -z "$commands" ]; then
        echo "README.md: no commands in the section \"$section\"" >&2
        exit 1
    fi
    while IFS= read -r command; do
        if [ "$(id -u)" = 0 ]; then
            command=${command#sudo }
        fi
        echo "+ $command"
        bash -c "set -euo pipefail; $command"
    done <<<"$commands"
done
