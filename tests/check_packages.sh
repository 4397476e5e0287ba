#!/bin/sh
# Checks the packages as a user meets them (as root, on a Debian machine):
# the Debian package passes lintian, installs with dpkg, its programs run on
# the example data from a directory outside the source tree, man finds their
# pages, and removing it leaves nothing behind; the .tar.gz holds the same
# programs; the Windows .zip unpacks, and its programs run from it under
# wine. Run after the workflow presets package and package-windows.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(ark_reports VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deb="$root/build-package/ark-reports_${version}_amd64.deb"
tarball="$root/build-package/ark-reports-${version}-linux-x86_64.tar.gz"
zip="$root/build-package-windows/ark-reports-${version}-windows-x86_64.zip"
work=$(mktemp -d)
# A check that fails half way does not leave the package installed.
trap 'dpkg -s ark-reports >/dev/null 2>&1 && dpkg -r ark-reports >/dev/null; rm -rf "$work"' EXIT
cp -r "$root/examples/data" "$work/data"

echo "lintian $(basename "$deb"):"
lintian --tag-display-limit 0 --display-info "$deb" 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1

dpkg -i "$deb" >/dev/null
installed=$(dpkg -L ark-reports)
cd "$work"
budget_summary data/ report.txt 1
portfolio_list data/ listing.txt 1
test -s report.txt && test -s listing.txt
ark_inspect check budget_summary data/ report.txt 1 | tail -n 1 | grep -q 'status 0'
ark_inspect --version | grep -qx "ark_inspect $version"
for page in budget_summary portfolio_list ark_inspect; do
    man -w "$page" | grep -q "^/usr/share/man/man1/$page.1.gz$"
done
test -f /usr/share/doc/ark-reports/file-formats.md
dpkg -r ark-reports >/dev/null
for path in $installed; do
    if [ -f "$path" ] || [ -L "$path" ]; then
        echo "left behind by dpkg -r: $path" >&2
        exit 1
    fi
done
echo "the Debian package installs, runs and is removed whole"

mkdir tarball
tar -xzf "$tarball" -C tarball
tarball/*/bin/budget_summary data/ tar-report.txt 1
cmp report.txt tar-report.txt

mkdir zip
unzip -q "$zip" -d zip
windows="zip/ark-reports-${version}-windows-x86_64"
for text in README.txt file-formats.txt CHANGELOG.txt; do
    grep -q "$(printf '\r')$" "$windows/$text"
done
wine="$root/cmake/run_under_wine.sh"
"$wine" --start
"$wine" "$windows/bin/budget_summary.exe" 'data\' windows-report.txt 1
"$wine" "$windows/bin/portfolio_list.exe" 'data\' windows-listing.txt 1
cmp report.txt windows-report.txt
cmp listing.txt windows-listing.txt
"$wine" "$windows/bin/ark_inspect.exe" --version | tr -d '\r' | grep -qx "ark_inspect $version"
"$wine" --stop
echo "the Windows programs run from the .zip and give the same bytes"
