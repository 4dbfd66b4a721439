#!/usr/bin/env bash
# Makes real NTFS images for the engine's NTFS tests: mkntfs on a sparse file, mounted with
# ntfs-3g, populated, unmounted.
#
#   tools/make-ntfs-images.sh OUTDIR [IMAGE...]
#
# IMAGE is one of main, frag, c64k, c256k (default: all). Each becomes OUTDIR/IMAGE.img.
#   main   4 KiB clusters: folders, hard links (one file with 41 names), alternate data
#          streams, a short DOS name, sparse and compressed files, non-ASCII names, a name
#          holding lone surrogates (patched in after unmount), pinned dates, a 300-deep chain.
#   frag   4 KiB clusters, a heavily fragmented $MFT (its runs spill into an extension record).
#   c64k   64 KiB clusters, a small tree.
#   c256k  256 KiB clusters, the same tree and 60 more files in the root (its index in a block).
# The tests in tests/engine/ntfs/ know these contents: change both together.
#
# Exit codes: 0 made, 77 skipped (no mkntfs/ntfs-3g/FUSE, or the mount failed), 1 failed.
set -euo pipefail

SKIP=77
out=${1:?usage: make-ntfs-images.sh OUTDIR [main|frag|c64k|c256k]...}
shift
images=("$@")
[ ${#images[@]} -gt 0 ] || images=(main frag c64k c256k)

skip() {
  echo "make-ntfs-images: skipped: $*" >&2
  exit $SKIP
}

for tool in mkntfs ntfs-3g fusermount3 setfattr python3; do
  command -v "$tool" >/dev/null 2>&1 || PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null 2>&1 ||
    skip "$tool is not installed (tools/setup.sh installs it)"
done
export PATH=$PATH:/usr/sbin:/sbin
[ -c /dev/fuse ] || skip "/dev/fuse is missing (FUSE unavailable)"

mkdir -p "$out"
mnt=$(mktemp -d "${TMPDIR:-/tmp}/ntfs-mnt.XXXXXX")
mounted=""
cleanup() {
  if [ -n "$mounted" ]; then umount "$mnt" 2>/dev/null || fusermount3 -u "$mnt" 2>/dev/null || true; fi
  rmdir "$mnt" 2>/dev/null || true
}
trap cleanup EXIT

# new_image FILE SIZE CLUSTER: formats FILE and mounts it on $mnt.
new_image() {
  local file=$1 size=$2 cluster=$3
  rm -f "$file"
  truncate -s "$size" "$file"
  # -T: fixed times for everything mkntfs writes; -f: no zeroing of the sparse file.
  mkntfs -F -q -f -T -c "$cluster" -L quarnel "$file" >/dev/null 2>&1 || {
    echo "make-ntfs-images: mkntfs failed for $file" >&2
    exit 1
  }
  ntfs-3g -o streams_interface=windows "$file" "$mnt" 2>/dev/null || skip "cannot mount $file with ntfs-3g"
  mounted=1
}

finish_image() {
  sync
  umount "$mnt" 2>/dev/null || fusermount3 -u "$mnt"
  mounted=""
}

# bytes N FILE: N bytes of a repeating text (compressible), no forks.
text_bytes() {
  local n=$1 file=$2 line="The quick brown fox jumps over the lazy dog 0123456789."$'\n' s=""
  while [ ${#s} -lt "$n" ]; do s+=$line; done
  printf '%s' "${s:0:$n}" >"$file"
}

# random_bytes N FILE: N incompressible bytes.
random_bytes() { head -c "$1" /dev/urandom >"$2"; }

# pin PATH CREATED MODIFIED ACCESSED ("YYYY-MM-DD HH:MM:SS.mmm", UTC): sets the three times of
# $STANDARD_INFORMATION through ntfs-3g's system.ntfs_times (creation, modification, access as
# NTFS times, 100 ns since 1601). Plain utimensat changes did not survive the unmount.
pin() {
  local hex
  hex=$(python3 -c '
import sys, datetime, struct
e = datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)
out = b""
for a in sys.argv[1:]:
    d = datetime.datetime.strptime(a, "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=datetime.timezone.utc)
    delta = d - e
    out += struct.pack("<Q", (delta.days * 86400 + delta.seconds) * 10**7 + delta.microseconds * 10)
print("0x" + out.hex())' "$2" "$3" "$4")
  setfattr -h -n system.ntfs_times -v "$hex" "$1"
}

populate_main() {
  local m=$mnt i
  mkdir -p "$m/docs/empty" "$m/streams" "$m/sparse" "$m/compressed" "$m/names/raw" "$m/dates" \
    "$m/links/a" "$m/links/b"
  text_bytes 300 "$m/docs/readme.txt"       # resident data
  random_bytes 100000 "$m/docs/report.pdf"  # 25 clusters
  : >"$m/docs/empty.txt"
  text_bytes 5000 "$m/docs/Long File Name Example.txt"
  setfattr -n system.ntfs_dos_name -v "LONGFI~1.TXT" "$m/docs/Long File Name Example.txt"
  text_bytes 10 "$m/docs/Case.txt"
  text_bytes 20 "$m/docs/case.txt"

  # Streams: the unnamed data, a resident stream and a non-resident one.
  random_bytes 20000 "$m/streams/withads.bin"
  text_bytes 40 "$m/streams/withads.bin:meta"
  random_bytes 50000 "$m/streams/withads.bin:big"
  : >"$m/streams/onlyads.txt"
  random_bytes 9000 "$m/streams/onlyads.txt:payload"

  # Sparse: 20 MiB with two small written pieces.
  truncate -s 20M "$m/sparse/holes.bin"
  printf x | dd of="$m/sparse/holes.bin" bs=1 seek=5000000 conv=notrunc status=none
  random_bytes 8192 /dev/stdout | dd of="$m/sparse/holes.bin" bs=4096 seek=2560 conv=notrunc status=none
  truncate -s 3M "$m/sparse/allholes.bin"

  # Compressed: files created in a folder carrying the compressed attribute.
  setfattr -n system.ntfs_attrib_be -v 0x00000810 "$m/compressed"
  text_bytes 200000 "$m/compressed/text.txt"
  random_bytes 50000 "$m/compressed/random.bin"
  text_bytes 100 "$m/compressed/tiny.txt"

  # Names: accents, CJK, a character outside the BMP, mojibake that looks like bad UTF-8.
  text_bytes 11 "$m/names/café.txt"
  text_bytes 12 "$m/names/日本語のファイル.txt"
  text_bytes 13 "$m/names/emoji-😀.txt"
  text_bytes 14 "$m/names/Ünïcödé Ÿÿ.txt"
  text_bytes 15 "$m/names/Ã©Ã¨ mojibake.txt"
  text_bytes 16 "$m/names/name with spaces and #%&;'.txt"
  # Its last two units become U+DCFF U+DC80 after unmount (lone surrogates: invalid UTF-8 bytes
  # 0xFF 0x80 on Linux).
  text_bytes 17 "$m/names/raw/badname-QZQZ.txt"

  # Hard links: one file with 41 names (extension records, non-resident attribute list) and
  # one with 2 names in different folders.
  random_bytes 10000 "$m/links/shared.dat"
  for i in $(seq -w 1 20); do ln "$m/links/shared.dat" "$m/links/a/hard-link-name-number-$i.dat"; done
  for i in $(seq -w 21 40); do ln "$m/links/shared.dat" "$m/links/b/hard-link-name-number-$i.dat"; done
  ln "$m/docs/report.pdf" "$m/links/report-link.pdf"

  # A chain of 300 folders with a file at the bottom.
  local deep=$m/deep
  for i in $(seq 1 300); do deep+=/d; done
  mkdir -p "$deep"
  text_bytes 18 "$deep/leaf.txt"

  # Pinned dates last: creating names above changes the times of their folders.
  text_bytes 19 "$m/dates/pinned.txt"
  text_bytes 20 "$m/dates/old.txt"
  mkdir "$m/dates/folder"
  pin "$m/dates/pinned.txt" "2001-02-03 04:05:06.789" "2010-11-12 13:14:15.678" "2020-01-02 03:04:05.432"
  pin "$m/dates/old.txt" "1950-06-15 12:00:00.123" "1960-07-16 13:30:30.500" "1970-01-01 00:00:00.000"
  pin "$m/dates/folder" "1999-12-31 23:59:59.999" "2000-01-01 00:00:00.001" "2038-01-19 03:14:08.000"
}

# Overwrites UTF-16LE text FROM with TO in the image wherever it occurs (the MFT record and the
# folder's index entry); both must have the same length. Fails when FROM is not found twice.
patch_name() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys
path, old, new = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
with open(path, "r+b") as f:
    data = f.read()
    hits = []
    pos = data.find(old)
    while pos >= 0:
        hits.append(pos)
        pos = data.find(old, pos + len(old))
    if len(hits) != 2:
        sys.exit(f"patch_name: found {len(hits)} copies, expected 2")
    # Write only the changed bytes so the image stays sparse.
    for pos in hits:
        f.seek(pos)
        f.write(new)
EOF
}

populate_frag() {
  # One big file takes all but the last 10 MiB; one-cluster files fill the rest and every
  # other one is freed; then empty files are created until the volume is full, so each growth
  # of the $MFT lands in one-cluster holes. Folders of 64 entries keep ntfs-3g's index updates
  # cheap.
  local m=$mnt i k pad avail
  printf -v pad '%4096s' ''
  mkdir "$m/fill" "$m/many"
  avail=$(df -B1 --output=avail "$m" | tail -1)
  head -c $((avail - 10 * 1024 * 1024)) /dev/zero >"$m/filler.bin"
  i=0
  while :; do
    ((i % 64)) || mkdir "$m/fill/$((i / 64))" || break
    printf '%s' "$pad" >"$m/fill/$((i / 64))/$i" || break
    i=$((i + 1))
  done
  rm -f "$m/fill/$((i / 64))/$i"
  for ((k = 1; k < i; k += 2)); do rm "$m/fill/$((k / 64))/$k"; done
  k=0
  while :; do
    ((k % 64)) || mkdir "$m/many/$((k / 64))" || break
    : >"$m/many/$((k / 64))/$k" || break
    k=$((k + 1))
  done
  rm -f "$m/many/$((k / 64))/$k"
  # Leave room for the test's own view of the volume.
  for ((k = 0; k < i; k += 8)); do rm -f "$m/fill/$((k / 64))/$k"; done
} 2>/dev/null

# populate_small [ROOTFILES]: a small tree; ROOTFILES more files in the root push its index
# out of the record (fsntfsinfo then lists nothing below the root of a large-cluster volume).
populate_small() {
  local m=$mnt i
  for ((i = 1; i <= ${1:-0}; i++)); do text_bytes "$i" "$m/root-file-number-$i.txt"; done
  mkdir -p "$m/a/b/c" "$m/empty"
  : >"$m/zero.txt"
  text_bytes 1 "$m/one.txt"
  text_bytes 700 "$m/a/resident.txt"
  random_bytes 70000 "$m/a/b/seventy.bin"
  random_bytes 300000 "$m/a/b/c/threehundred.bin"
  random_bytes 1000000 "$m/a/million.bin"
  ln "$m/a/b/seventy.bin" "$m/a/b/c/seventy-link.bin"
  random_bytes 100000 "$m/a/resident.txt:stream"
  truncate -s 10M "$m/sparse.bin"
  printf x | dd of="$m/sparse.bin" bs=1 seek=3000000 conv=notrunc status=none
}

for image in "${images[@]}"; do
  file=$out/$image.img
  case $image in
    main)
      new_image "$file" 48M 4096
      populate_main
      finish_image
      # "QZQZ" -> U+DCFF U+DC80 U+DCFF U+DC80
      patch_name "$file" "$(printf 'badname-QZQZ' | iconv -t UTF-16LE | od -An -tx1 | tr -d ' \n')" \
        "$(printf 'badname-' | iconv -t UTF-16LE | od -An -tx1 | tr -d ' \n')ffdc80dcffdc80dc"
      ;;
    frag)
      new_image "$file" 24M 4096
      populate_frag
      finish_image
      ;;
    c64k)
      new_image "$file" 96M 65536
      populate_small
      finish_image
      ;;
    c256k)
      new_image "$file" 192M 262144
      populate_small 60
      finish_image
      ;;
    *)
      echo "make-ntfs-images: unknown image $image" >&2
      exit 1
      ;;
  esac
  echo "$file"
done
