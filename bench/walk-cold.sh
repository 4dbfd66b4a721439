#!/usr/bin/env bash
# The folder walk on a cold cache against the C walker at several thread counts: every run
# starts after the page, dentry and inode caches are dropped, in interleaved rounds, and the
# medians (with the lowest and highest) of the programs' own walk seconds are printed with
# the load average. Needs root (drop_caches); it slows every other reader of the disk a
# little while it runs.
#
#   bench/walk-cold.sh TREE [ROUNDS] [CWALK_THREADS...]   (defaults: 5 rounds; 15 64 128)
#
# WARM=1 keeps the caches (warmed once before the rounds) to check the warm walk the same
# way; OTHER_SCANBENCH=PATH adds another build's scanbench (say, before a change) to the rounds.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
tree=${1:?usage: walk-cold.sh TREE [ROUNDS] [CWALK_THREADS...]}
rounds=${2:-5}
shift $(($# < 2 ? $# : 2))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(15 64 128)
warm=${WARM:-0}
other=${OTHER_SCANBENCH:-}
[ "$warm" = 1 ] || [ -w /proc/sys/vm/drop_caches ] || {
  echo "walk-cold: needs root to drop the caches" >&2
  exit 2
}
[ -x build/bench/scanbench ] && [ -x build/bench/cwalk ] || {
  echo "walk-cold: build the release tree first (build/bench/scanbench, build/bench/cwalk)" >&2
  exit 2
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
[ "$warm" = 1 ] && build/bench/scanbench "$tree" >/dev/null && build/bench/cwalk "$tree" >/dev/null

cold() {
  [ "$warm" = 1 ] && return
  sync
  echo 3 >/proc/sys/vm/drop_caches
}
names=(scanbench)
[ -n "$other" ] && names+=(scanbench-other)
for j in "${threads[@]}"; do names+=("cwalk-j$j"); done
for ((r = 1; r <= rounds; r++)); do
  for name in "${names[@]}"; do
    cold
    case $name in
      scanbench) build/bench/scanbench "$tree" >"$out/run" ;;
      scanbench-other) "$other" "$tree" >"$out/run" ;;
      *) build/bench/cwalk -j "${name#cwalk-j}" "$tree" >"$out/run" ;;
    esac
    awk '$1 == "seconds" {print $2}' "$out/run" >>"$out/$name"
  done
done
echo "$([ "$warm" = 1 ] && echo warm || echo cold) walk of $tree, $rounds interleaved rounds;" \
  "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %8s %8s %8s\n' program median lowest highest
best=""
for name in "${names[@]}"; do
  sort -g "$out/$name" >"$out/$name.sorted"
  med=$(awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}' "$out/$name.sorted")
  printf '%-12s %8.3f %8.3f %8.3f\n' "$name" "$med" "$(head -1 "$out/$name.sorted")" "$(tail -1 "$out/$name.sorted")"
  echo "$name $med" >>"$out/medians"
done
awk '$1 == "scanbench" {s = $2} $1 == "scanbench-other" {o = $2}
     $1 ~ /^cwalk/ && (b == "" || $2 < b) {b = $2; n = $1}
     END {printf "scanbench / best C walker (%s): %.2f\n", n, s / b
          if (o != "") printf "other scanbench / best C walker: %.2f\n", o / b}' "$out/medians"
