#!/usr/bin/env bash
# The CSV export of a tree against the scan of it, one run each, side by side:
#   exportbench   the row writing alone (rows per second, ns per row), plain and with every
#                 optional column group;
#   scanbench     the scan and roll-up alone;
#   quarnel       the whole batch run (scan, tree, export) without a display.
#
#   bench/export-vs-scan.sh TREE [WORKDIR]     (TREE: e.g. made by bench/make-bench-tree.sh)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
tree=${1:?usage: export-vs-scan.sh TREE [WORKDIR]}
work=${2:-$(mktemp -d)}
mkdir -p "$work"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== exportbench (plain columns)"
build/bench/exportbench "$tree" "$work/plain.csv"
echo "== exportbench (every column group)"
build/bench/exportbench "$tree" "$work/all.csv" --all-columns
echo "== scanbench"
build/bench/scanbench "$tree" | grep -E '^(records|seconds|rollup_seconds)'
echo "== quarnel batch run: scan + tree + export"
start=$(date +%s.%N)
QT_QPA_PLATFORM=offscreen build/app/quarnel "$tree" --export="$work/batch.csv" 2>/dev/null
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" 'BEGIN { printf "batch_seconds %.3f\n", b - a }'
echo "batch_rows $(($(wc -l < "$work/batch.csv") - 1))"
rm -f "$work/plain.csv" "$work/all.csv" "$work/batch.csv"
