#!/usr/bin/env bash
# The CSV import of a large export against `wc -l` of the same bytes, in interleaved
# rounds: the median and spread of each, their ratio, the load average before and after,
# and the import's peak memory.
#
#   bench/csv-vs-wc.sh [ROWS] [ROUNDS] [WORKDIR]     (defaults: 1000000, 9, a fresh temp folder)
#   BASELINE=path/to/other/scanbench bench/csv-vs-wc.sh ...   also times that build, interleaved
#
# The file (tools/make-big-csv.py) is kept in WORKDIR for the next run. scanbench's
# "seconds" is the import alone; wc is timed whole, start-up included.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
rows=${1:-1000000}
rounds=${2:-9}
work=${3:-$(mktemp -d)}
mkdir -p "$work"
file="$work/big-$rows.csv"
[ -s "$file" ] || tools/make-big-csv.py "$file" --rows "$rows"
cat "$file" > /dev/null  # in the page cache for both
echo "rows $rows bytes $(stat -c %s "$file") rounds $rounds"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
import=() wc=() base=() importRss=() baseRss=()
# scanbench's "seconds" into the first array, its peak_rss_kb into the second.
run() {
  local -n seconds=$2 rss=$3
  local out
  out=$("$1" "$file")
  seconds+=("$(awk '$1 == "seconds" { print $2 }' <<<"$out")")
  rss+=("$(awk '$1 == "peak_rss_kb" { print $2 }' <<<"$out")")
}
for ((r = 0; r < rounds; ++r)); do
  start=$(date +%s.%N)
  wc -l "$file" > /dev/null
  end=$(date +%s.%N)
  wc+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  run build/bench/scanbench import importRss
  [ -z "${BASELINE:-}" ] || run "$BASELINE" base baseRss
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "median %.4f min %.4f max %.4f", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
echo "import_seconds $(stats "${import[@]}")"
echo "wc_seconds     $(stats "${wc[@]}")"
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
awk -v a="$(median "${import[@]}")" -v b="$(median "${wc[@]}")" 'BEGIN { printf "ratio_import_to_wc %.1f\n", a / b }'
echo "import_peak_rss_kb median $(median "${importRss[@]}")"
if [ -n "${BASELINE:-}" ]; then
  echo "baseline_seconds $(stats "${base[@]}")"
  awk -v a="$(median "${base[@]}")" -v b="$(median "${wc[@]}")" 'BEGIN { printf "ratio_baseline_to_wc %.1f\n", a / b }'
  echo "baseline_peak_rss_kb median $(median "${baseRss[@]}")"
fi
