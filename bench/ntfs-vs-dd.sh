#!/usr/bin/env bash
# The NTFS reader against reading the same $MFT bytes from a warm page cache, on two
# volumes: a template volume of tools/make-big-ntfs (records laid out in order) and a
# volume filled through ntfs-3g (bench/make-realistic-ntfs.sh, laid out as a volume in use),
# each read as an image and as a dump. Rounds are interleaved (each round reads every source
# once, its reference just before it) so that a busy machine weighs on both alike.
#
#   bench/ntfs-vs-dd.sh [-n ROUNDS] [-r RECORDS] [-o SCANBENCH] [-s SECONDS] [WORKDIR]
#
# Defaults: 9 rounds, a template of 1000000 records, WORKDIR
# ${XDG_CACHE_HOME:-~/.cache}/quarnel-bench (images and dumps are kept there and reused
# while the tools that make them are unchanged).
#
# Each source's pages are dropped from the cache first and read in again by the warm-up, so
# the reference is the fastest copy the cache gives (see below).
#
# Per source: the reference (dd of the table's extents from the image, cat of the dump), the
# whole scanbench run (start-up, read, roll-up and freeing: the process's wall time), its
# read alone (its "seconds" line) and the CPUs it kept busy (user + system over wall), as
# medians over the rounds with the lowest and highest round; ratios are taken per round and
# then summarised the same way. Then what the run spends beyond its read (its roll-up, its
# freeing and the rest: process start and exit), and the ratio the run would have with a read
# that took no longer than the reference: the part of the gap the read cannot close, and how
# long the read may take, beside the rest of the run, for a whole run of 1.5 x the reference.
# The load average is printed before and after. -o names a second scanbench (an earlier
# build's) measured in the same rounds, each run after a reference of its own. -s pauses
# that long before each reference and run: a run right after another reuses the memory the
# other just freed, while a user's first scan finds memory as an idle machine keeps it (a
# virtual machine that hands free memory back to its host takes it back slowly: 3 seconds
# are enough here).
#
# Needs the release build (build/): ./run or ./test builds it.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
rounds=9 records=1000000 other="" pause=0
while getopts n:r:o:s: opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    r) records=$OPTARG ;;
    o) other=$OPTARG ;;
    s) pause=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
work=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/quarnel-bench}
for p in build/tools/make-big-ntfs build/bench/scanbench; do
  [ -x "$p" ] || { echo "ntfs-vs-dd: $p is missing; build the release build first" >&2; exit 1; }
done
mkdir -p "$work"
scan=build/bench/scanbench

# The template volume and its dump, made again only when make-big-ntfs changed.
template=$work/template-$records.img tdump=$work/template-$records.mft
key="$(sha256sum build/tools/make-big-ntfs | cut -c1-16) $records"
if [ ! -s "$template" ] || [ ! -s "$tdump" ] || [ "$(cat "$work/template-$records.stamp" 2>/dev/null)" != "$key" ]; then
  build/tools/make-big-ntfs "$template" "$records" >/dev/null
  "$scan" "$template" --write-dump "$tdump" >/dev/null
  echo "$key" >"$work/template-$records.stamp"
fi
{ read -r realistic; read -r rdump; } < <(bench/make-realistic-ntfs.sh "$work")

# The reference for an image: dd of each piece of its table; for a dump: cat of the file.
declare -A extents
for img in "$template" "$realistic"; do extents[$img]=$("$scan" "$img" --mft-extents); done
reference() {
  case $1 in
    *.mft) cat "$1" >/dev/null ;;
    *)
      while read -r _ at bytes; do
        dd if="$1" iflag=skip_bytes,count_bytes skip="$at" count="$bytes" bs=2M of=/dev/null status=none
      done <<<"${extents[$1]}"
      ;;
  esac
}
# Each interval is timed in the shell itself (EPOCHREALTIME, the time keyword): a `date`, a
# subshell or /usr/bin/time around a run would add a process start or two to what is timed.
export LC_ALL=C
TIMEFORMAT='cpu %U %S'
outfile=$(mktemp) timefile=$(mktemp)
trap 'rm -f "$outfile" "$timefile"' EXIT

sources=("$template" "$tdump" "$realistic" "$rdump")
programs=("$scan")
[ -z "$other" ] || programs+=("$other")
declare -A rows
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# The cache is filled afresh, by reads: pages a tool wrote (the maker, --write-dump) stay in
# the cache as it took them, in small pieces, and copying from those took cat 2-3 times as
# long here as from pages read in, which would flatter every ratio.
for s in "${sources[@]}"; do dd if="$s" iflag=nocache count=0 status=none; done
for s in "${sources[@]}"; do reference "$s"; "$scan" "$s" >/dev/null; done  # warm the cache
for ((k = 1; k <= rounds; k++)); do
  for s in "${sources[@]}"; do
    for p in "${programs[@]}"; do
      [ "$pause" = 0 ] || sleep "$pause"
      t0=$EPOCHREALTIME
      reference "$s"
      t1=$EPOCHREALTIME
      { time "$p" "$s" >"$outfile" 2>&1; } 2>"$timefile"
      t2=$EPOCHREALTIME
      out=$(cat "$outfile" "$timefile")
      read_s=$(awk '$1 == "seconds" { print $2 }' <<<"$out")
      rollup_s=$(awk '$1 == "rollup_seconds" { print $2 }' <<<"$out")
      free_s=$(awk '$1 == "free_seconds" { print $2 }' <<<"$out")
      cpu=$(awk '$1 == "cpu" { print $2 + $3 }' <<<"$out")
      rows[$p $s]+="$(awk -v a="$t0" -v b="$t1" -v c="$t2" -v r="$read_s" -v u="$cpu" -v o="$rollup_s" \
        -v f="$free_s" 'BEGIN { printf "%.4f %.4f %.4f %.4f %.4f %.4f", b - a, c - b, r, u, o, f }')"$'\n'
    done
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "rounds $rounds, pause $pause s; load average before: $load_before; after: $load_after; $(nproc) processors"
for s in "${sources[@]}"; do
  for p in "${programs[@]}"; do
    n=$(awk '$1 == "records" { print $2 }' <<<"$("$p" "$s")")
    printf '%s (%s records) with %s\n' "$s" "$n" "$p"
    awk -v n="$n" '
      function med(a, k,   i, j, t) {
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        lo = a[1]; hi = a[k]
        return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
      }
      NF == 6 { k++; ref[k] = $1; run[k] = $2; rd[k] = $3; cpu[k] = $4
                r1[k] = $2 / $1; r2[k] = $3 / $1; c[k] = $4 / $2
                ru[k] = $5; fr[k] = $6; rest[k] = $2 - $3 - $5 - $6; r3[k] = ($1 + $2 - $3) / $1
                r4[k] = 1.5 - ($2 - $3) / $1 }
      END {
        m = med(ref, k); printf "  reference    %.3f s (%.3f-%.3f)\n", m, lo, hi
        m = med(run, k); printf "  whole run    %.3f s (%.3f-%.3f) = %.2f M records/s\n", m, lo, hi, n / m / 1e6
        m = med(rd, k);  printf "  read alone   %.3f s (%.3f-%.3f)\n", m, lo, hi
        m = med(r1, k);  printf "  ratio whole run / reference  %.2f (%.2f-%.2f)\n", m, lo, hi
        m = med(r2, k);  printf "  ratio read alone / reference %.2f (%.2f-%.2f)\n", m, lo, hi
        m = med(c, k);   printf "  CPUs busy during the run     %.2f (%.2f-%.2f)\n", m, lo, hi
        m = med(ru, k);  printf "  beyond the read: roll-up %.3f s (%.3f-%.3f)", m, lo, hi
        m = med(fr, k);  printf ", freeing %.3f s (%.3f-%.3f)", m, lo, hi
        m = med(rest, k); printf ", the rest (process start and exit) %.3f s (%.3f-%.3f)\n", m, lo, hi
        m = med(r3, k);  printf "  ratio were the read as fast as the reference  %.2f (%.2f-%.2f)\n", m, lo, hi
        m = med(r4, k);  printf "  for a whole run of 1.5 x the reference the read may take  %.2f (%.2f-%.2f) x the reference\n", m, lo, hi
      }' <<<"${rows[$p $s]}"
  done
done
