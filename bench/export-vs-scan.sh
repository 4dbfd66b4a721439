#!/usr/bin/env bash
# The CSV export of a tree against the scan of it, side by side in one run:
#   exportbench   the row writing alone, one thread (rows per second, ns per row), plain and
#                 with every optional column group;
#   then ROUNDS interleaved rounds of three whole processes, each timed from start to exit:
#   scanbench     the scan and roll-up alone (the reference);
#   batch         quarnel's whole batch run without a display: scan, export, sync, exit;
#   batch-scan    the same batch run asking only for the file-type list (the scan's share).
# Prints each process's median wall time with its spread (lowest to highest), the batch run's
# median over scanbench's, and what the export adds: batch less batch-scan, as a share of
# scanbench's scan (the goal: at most 50 %) and per row.
#
#   bench/export-vs-scan.sh TREE [WORKDIR] [ROUNDS]   (TREE: e.g. made by bench/make-bench-tree.sh)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
tree=${1:?usage: export-vs-scan.sh TREE [WORKDIR] [ROUNDS]}
work=${2:-$(mktemp -d)}
rounds=${3:-7}
mkdir -p "$work"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== exportbench (plain columns)"
build/bench/exportbench "$tree" "$work/plain.csv"
echo "== exportbench (every column group)"
build/bench/exportbench "$tree" "$work/all.csv" --all-columns
rm -f "$work/plain.csv" "$work/all.csv"

# Wall seconds of one command, its output dropped; a failing command ends the run.
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}

declare -A times
for ((i = 1; i <= rounds; i++)); do
  times[scanbench]+="$(wall build/bench/scanbench "$tree") "
  # A new file each time: replacing the last round's output would add the file system's
  # freeing of its blocks (about 10-25 ms for 143 MB on ext4) to the export.
  rm -f "$work/batch.csv" "$work/types.csv"
  times[batch]+="$(wall env QT_QPA_PLATFORM=offscreen build/app/quarnel "$tree" --export="$work/batch.csv") "
  times[batch-scan]+="$(wall env QT_QPA_PLATFORM=offscreen build/app/quarnel "$tree" --exportfiletypes="$work/types.csv") "
done
rows=$(($(wc -l <"$work/batch.csv") - 1))
echo "batch_rows $rows"
echo "batch_bytes $(stat -c %s "$work/batch.csv")"
rm -f "$work/batch.csv" "$work/types.csv"

# median lowest highest of the numbers on stdin
stats() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%.3f %.3f %.3f\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'; }
echo "== $rounds interleaved rounds: median seconds (lowest-highest)"
for name in scanbench batch batch-scan; do
  read -r med lo hi < <(echo "${times[$name]}" | stats)
  printf "%-11s %s (%s-%s)\n" "$name" "$med" "$lo" "$hi"
  declare "median_${name//-/_}=$med"
done
awk -v b="$median_batch" -v s="$median_scanbench" -v c="$median_batch_scan" \
  -v rows="$rows" 'BEGIN {
    printf "ratio batch/scanbench %.2f\nratio batch-scan/scanbench %.2f\n", b / s, c / s
    per_row = rows > 0 ? 1e9 * (b - c) / rows : 0
    printf "export adds %.3f s = %.0f %% of the scan (goal <= 50 %%), %.0f ns a row\n", b - c, 100 * (b - c) / s, per_row
  }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
