#!/usr/bin/env bash
# Times the folder walk against its peers on one tree, warm cache, one run each:
#   scanbench TREE   the engine's walk and roll-up (release build)
#   cwalk TREE       a minimal parallel getdents64 + statx walker that stores nothing
#   gdu -n -p TREE   Debian's gdu, non-interactive, no progress
#   du -s TREE
# and prints seconds, records per second, the ratios and peak memory per record.
#
#   bench/walk-vs-peers.sh TREE      (make one with bench/make-bench-tree.sh)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
tree=${1:?usage: walk-vs-peers.sh TREE}
[ -d "$tree" ] || { echo "walk-vs-peers: $tree is no folder" >&2; exit 2; }

# What the comparison needs beyond the project's own packages.
need=()
command -v gdu >/dev/null || need+=(gdu)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${need[@]}"
fi

. tools/setup.sh
quarnel_install_packages
quarnel_build build -DCMAKE_BUILD_TYPE=Release -DQUARNEL_ENGINE_TESTS=OFF

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# name command...: wall seconds and peak RSS (KiB) of one run into $out/name.
run() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$out/$name.time" "$@" >"$out/$name.out" 2>"$out/$name.err"
}

# Warm the cache (and every program's pages) once.
du -s "$tree" >/dev/null
build/bench/cwalk "$tree" >/dev/null
build/bench/scanbench "$tree" >/dev/null

run scanbench build/bench/scanbench "$tree"
run cwalk build/bench/cwalk "$tree"
run gdu gdu -n -p "$tree"
run du du -s "$tree"

records=$(awk '$1 == "records" {print $2}' "$out/scanbench.out")
walk_s=$(awk '$1 == "seconds" {print $2}' "$out/scanbench.out")
echo "tree: $tree ($records records: $(awk '$1 == "files" {print $2}' "$out/scanbench.out") files," \
  "$(awk '$1 == "folders" {print $2}' "$out/scanbench.out") folders)"
cwalk_s=$(awk '$1 == "seconds" {print $2}' "$out/cwalk.out")
echo "inside the programs: scanbench read ${walk_s} s, cwalk walk ${cwalk_s} s," \
  "ratio $(awk -v a="$walk_s" -v b="$cwalk_s" 'BEGIN {printf "%.2f", a / b}')"
echo "whole runs (start to exit; scanbench also rolls up and frees):"
printf '%-10s %9s %14s %12s %12s %14s\n' program seconds records/s vs_scanbench peak_MiB bytes/record
read -r sb_s sb_kb <"$out/scanbench.time"
for name in scanbench cwalk gdu du; do
  read -r s kb <"$out/$name.time"
  awk -v n="$name" -v s="$s" -v kb="$kb" -v rec="$records" -v sb="$sb_s" 'BEGIN {
    if (s <= 0) s = 0.001
    printf "%-10s %9.3f %14.0f %12.2f %12.1f %14.0f\n", n, s, rec / s, s / sb, kb / 1024, kb * 1024 / rec }'
done
awk -v sb="$sb_s" -v c="$(cut -d' ' -f1 "$out/cwalk.time")" -v g="$(cut -d' ' -f1 "$out/gdu.time")" 'BEGIN {
  printf "scanbench / cwalk: %.2f (goal <= 1.3)   gdu / scanbench: %.2f (goal >= 2.5)\n", sb / c, g / sb }'
