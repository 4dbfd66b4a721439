#!/usr/bin/env bash
# Scan to a loaded window against the read alone, for one source, interleaved run by run so
# that a busy machine weighs on both alike. Prints every run, the medians and the window's
# extra time.
#
#   bench/scanwindow/window-vs-read.sh [-n RUNS] [-b BUILD] [-o OTHER] SOURCE [WINDOW ARGS...]
#
# scanbench reads SOURCE; scanwindowbench gets WINDOW ARGS, or SOURCE when there are none.
# For an NTFS image: SOURCE is the image (or its loop device) and WINDOW ARGS are its mount
# point and --drive (see mount-ntfs-image.sh). With -o, OTHER (another build's scanwindowbench,
# an older one say) runs in the same rounds, beside this build's window.
set -euo pipefail
runs=7
build=build
other=
while getopts n:b:o: opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    o) other=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
src=${1:?usage: window-vs-read.sh [-n RUNS] [-b BUILD] [-o OTHER] SOURCE [WINDOW ARGS...]}
shift
if [ $# -eq 0 ]; then set -- "$src"; fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
window() { "$@" 2>/dev/null | awk '/^seconds/{print $2}'; }
reads=() rollups=() windows=() others=()
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((k = 0; k < runs; k++)); do
  out=$("$build/bench/scanbench" "$src")
  reads+=("$(awk '/^seconds/{print $2}' <<<"$out")")
  rollups+=("$(awk '/^rollup_seconds/{print $2}' <<<"$out")")
  # The two windows take turns at going first.
  if [ -n "$other" ] && ((k % 2)); then others+=("$(window "$other" "$@")"); fi
  windows+=("$(window "$build/bench/scanwindowbench" "$@")")
  if [ -n "$other" ] && ! ((k % 2)); then others+=("$(window "$other" "$@")"); fi
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
range() { printf '%s\n' "$@" | sort -g | awk 'NR==1{lo=$1} {hi=$1} END{printf "%s-%s", lo, hi}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
read_s=$(median "${reads[@]}")
rollup_s=$(median "${rollups[@]}")
window_s=$(median "${windows[@]}")
echo "read_seconds ${reads[*]}"
echo "rollup_seconds ${rollups[*]}"
echo "window_seconds ${windows[*]}"
echo "ranges: read $(range "${reads[@]}")  window $(range "${windows[@]}")"
awk -v r="$read_s" -v u="$rollup_s" -v w="$window_s" -v n="$runs" 'BEGIN{
  printf "medians of %d: read %.3f  read+rollup %.3f  window %.3f\n", n, r, r+u, w;
  printf "window adds %+.0f %% to the read, %+.0f %% to read+rollup\n", (w/r-1)*100, (w/(r+u)-1)*100 }'
if [ -n "$other" ]; then
  other_s=$(median "${others[@]}")
  echo "other_seconds ${others[*]}"
  echo "ranges: other $(range "${others[@]}")"
  awk -v r="$read_s" -v u="$rollup_s" -v w="$other_s" 'BEGIN{
    printf "other window %.3f: adds %+.0f %% to the read, %+.0f %% to read+rollup\n", w, (w/r-1)*100, (w/(r+u)-1)*100 }'
fi
