#!/bin/sh
# Runs a Windows program of the build under wine: quietly, without the
# first-start offers to install Mono and Gecko, and in a wine prefix of its
# own (WINEPREFIX, when set, chooses another).
#   run_under_wine.sh PROGRAM [ARGUMENT...]
#   run_under_wine.sh --start   prepare the prefix and keep a wine server
#                               waiting, so that many short runs start fast
#   run_under_wine.sh --stop    end that server
#   run_under_wine.sh --prefix  print the wine prefix
set -e
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/ark-reports-wine-$(id -u)}"

first_program() {
    for candidate in "$@"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            echo "$candidate"
            return
        fi
    done
    echo "run_under_wine.sh: $1 not found; install the wine64 package" >&2
    exit 127
}
wine=$(first_program /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)")
server=$(first_program /usr/lib/wine/wineserver "$(command -v wineserver || true)")

case "${1-}" in
--start)
    mkdir -p "$WINEPREFIX"
    # A server lingers for a minute after its last program ends.
    "$server" -p60 </dev/null >/dev/null 2>&1 || true
    # The first program of a server starts wine's own background processes,
    # which keep its standard output open until the server ends; that
    # program is started here, with its output going nowhere, and it also
    # makes a new prefix once rather than several programs at once.
    "$wine" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    ;;
--stop)
    "$server" -k </dev/null >/dev/null 2>&1 || true
    ;;
--prefix)
    echo "$WINEPREFIX"
    ;;
*)
    exec "$wine" "$@"
    ;;
esac
