#!/usr/bin/env bash
# Times the reader on a 1,000,000-record NTFS image against dd reading the same $MFT bytes
# from a warm page cache, in one run, and prints the ratio; then the same for a dump of the
# image (written with scanbench --write-dump).
#
#   bench/ntfs-vs-dd.sh [RECORDS] [WORKDIR]     (defaults: 1000000, a temporary folder)
#
# REUSE=1 keeps an image and dump already in WORKDIR (made by an earlier run with the same
# RECORDS) instead of making them again.
#
# Needs the release build (build/): ./run or ./test builds it.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
records=${1:-1000000}
work=${2:-}
for p in build/tools/make-big-ntfs build/bench/scanbench; do
  [ -x "$p" ] || { echo "ntfs-vs-dd: $p is missing; build the release build first" >&2; exit 1; }
done
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/ntfs-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
image=$work/big.img
dump=$work/big.mft

start=$(date +%s.%N)
reuse=0
[ "${REUSE:-0}" = 1 ] && [ -s "$image" ] && [ -s "$dump" ] && reuse=1
[ "$reuse" = 1 ] || build/tools/make-big-ntfs "$image" "$records" >/dev/null
made=$(date +%s.%N)

# Where the table lies: the boot sector's cluster size and $MFT cluster; records of 1 KiB.
bps=$(od -An -j11 -N2 -tu2 "$image" | tr -d ' ')
spc=$(od -An -j13 -N1 -tu1 "$image" | tr -d ' ')
mftlcn=$(od -An -j48 -N8 -tu8 "$image" | tr -d ' ')
offset=$((mftlcn * bps * spc))
bytes=$((records * 1024))

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
dd_read() { dd if="$image" iflag=skip_bytes,count_bytes skip="$offset" count="$bytes" bs=2M of=/dev/null status=none; }

# Warm the cache: the bytes of the table, and the boot and system records the reader opens first.
dd_read
dd if="$image" bs=1M count=64 of=/dev/null status=none
t0=$(date +%s.%N)
dd_read
t1=$(date +%s.%N)
dd_s=$(seconds "$t0" "$t1")

out=$(build/bench/scanbench "$image")
scan_s=$(awk '$1 == "seconds" { print $2 }' <<<"$out")
scan_n=$(awk '$1 == "records" { print $2 }' <<<"$out")

[ "$reuse" = 1 ] || build/bench/scanbench "$image" --write-dump "$dump" >/dev/null
cat "$dump" >/dev/null
dout=$(build/bench/scanbench "$dump")
dump_s=$(awk '$1 == "seconds" { print $2 }' <<<"$dout")
dump_n=$(awk '$1 == "records" { print $2 }' <<<"$dout")

echo "image: $records records, $([ "$reuse" = 1 ] && echo "reused" || echo "made in $(seconds "$start" "$made") s"); \$MFT $bytes bytes at byte $offset"
echo "dd of the \$MFT bytes (warm cache): $dd_s s"
awk -v n="$scan_n" -v s="$scan_s" -v d="$dd_s" 'BEGIN {
  printf "scanbench image: %d records in %.3f s = %.0f records/s; ratio to dd %.2f\n", n, s, n / s, s / d }'
awk -v n="$dump_n" -v s="$dump_s" -v d="$dd_s" 'BEGIN {
  printf "scanbench dump:  %d records in %.3f s = %.0f records/s; ratio to dd %.2f\n", n, s, n / s, s / d }'
