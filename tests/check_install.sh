#!/bin/sh
# Installs the build into a scratch prefix and runs the installed programs
# from another directory on the example data.
set -eu
build=$1
examples=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$prefix"
for page in budget_summary portfolio_list ark_inspect; do
    test -f "share/man/man1/$page.1.gz"
done
bin/budget_summary "$examples/" budget-report.txt 1
bin/portfolio_list "$examples/" portfolio-listing.txt 1
test -s budget-report.txt
test -s portfolio-listing.txt
# The companion predicts the status and leaves the report as it was.
cp budget-report.txt report-before.txt
bin/ark_inspect check budget_summary "$examples/" budget-report.txt 1 | grep -q 'status 0'
cmp budget-report.txt report-before.txt
bin/ark_inspect records --format csv "$examples/portfol.ark" | grep -q '^file,record,offset,mark,'

