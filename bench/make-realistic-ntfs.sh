#!/usr/bin/env bash
# Makes an NTFS volume laid out the way a file system lays out a volume in use, for the NTFS
# benchmarks beside the template volume of tools/make-big-ntfs: mkntfs on a sparse file,
# mounted with ntfs-3g and filled by an ordinary file generator (folders and files created
# interleaved from several threads, names of mixed lengths and scripts, mixed sizes, some
# hard links, some files moved into folders made after them, some deleted again so that
# their records are reused), unmounted; then its master-file-table dump.
#
#   bench/make-realistic-ntfs.sh [-f FILES] [-d FOLDERS] [-t THREADS] [DIR]
#
# Defaults: 300000 files in 30000 folders from 8 threads; DIR defaults to
# ${XDG_CACHE_HOME:-~/.cache}/quarnel-bench. Writes DIR/realistic-FILES-FOLDERS.img and
# .mft and prints their paths (image first). Both are kept: a second run with the same
# numbers and the same version of this script only prints them. Deterministic plan (one
# seed); the record order depends on how the threads interleave, as on a real system.
#
# Needs mkntfs, ntfs-3g, FUSE, python3 and the release build (build/bench/scanbench).
# Exit codes: 0 made or reused, 77 skipped (no mkntfs/ntfs-3g/FUSE), 1 failed.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
files=300000 folders=30000 threads=8
while getopts f:d:t: opt; do
  case $opt in
    f) files=$OPTARG ;;
    d) folders=$OPTARG ;;
    t) threads=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
dir=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/quarnel-bench}
export PATH=$PATH:/usr/sbin:/sbin
for tool in mkntfs ntfs-3g fusermount3 python3; do
  command -v "$tool" >/dev/null || { echo "make-realistic-ntfs: skipped: $tool is missing" >&2; exit 77; }
done
[ -c /dev/fuse ] || { echo "make-realistic-ntfs: skipped: /dev/fuse is missing" >&2; exit 77; }
[ -x build/bench/scanbench ] || { echo "make-realistic-ntfs: build/bench/scanbench is missing; build the release build" >&2; exit 1; }

mkdir -p "$dir"
base=$dir/realistic-$files-$folders
image=$base.img dump=$base.mft stamp=$base.stamp
key="$(sha256sum "$0" | cut -c1-16) $files $folders $threads"
if [ -s "$image" ] && [ -s "$dump" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$key" ]; then
  echo "$image"
  echo "$dump"
  exit 0
fi
rm -f "$image" "$dump" "$stamp"

mnt=$(mktemp -d "${TMPDIR:-/tmp}/ntfs-real.XXXXXX")
mounted=""
cleanup() {
  if [ -n "$mounted" ]; then umount "$mnt" 2>/dev/null || fusermount3 -u "$mnt" 2>/dev/null || true; fi
  rmdir "$mnt" 2>/dev/null || true
}
trap cleanup EXIT

# Room for the data (mostly small files) with a good margin; the file stays sparse.
truncate -s 16G "$image"
mkntfs -F -q -f -T -L realistic "$image" >/dev/null 2>&1
ntfs-3g -o big_writes "$image" "$mnt" || { echo "make-realistic-ntfs: skipped: cannot mount with ntfs-3g" >&2; rm -f "$image"; exit 77; }
mounted=1

python3 - "$mnt" "$files" "$folders" "$threads" <<'EOF'
import os, random, sys, threading

root, nfiles, nfolders, nthreads = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(20270102)

# Pieces of names in several scripts; a name joins a few of them.
words = {
    "latin": ["report", "data", "final", "backup", "image", "project", "notes", "build", "cache", "index",
              "module", "config", "setup", "library", "photo", "music", "invoice", "draft", "v2", "old"],
    "accents": ["résumé", "café", "Übersicht", "año", "naïve", "façade", "Größe", "smörgåsbord", "déjà"],
    "cyrillic": ["документ", "отчёт", "фото", "проект", "данные", "музыка"],
    "greek": ["έγγραφο", "αρχείο", "φωτογραφία", "δεδομένα"],
    "cjk": ["文件", "報告書", "写真", "データ", "프로젝트", "音楽", "新しいフォルダー"],
    "arabic": ["ملف", "تقرير", "صورة"],
    "emoji": ["😀", "📁", "🎵", "✓"],
}
scripts = list(words)
weights = [70, 8, 6, 3, 8, 3, 2]
exts = [".txt", ".jpg", ".png", ".dll", ".exe", ".h", ".cpp", ".cs", ".js", ".json", ".xml", ".log",
        ".pdf", ".docx", ".mp3", ".dat", ".ini", ".manifest", ".mui", ""]

def name(folder):
    parts = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3, 4, 6])):
        w = rng.choice(words[rng.choices(scripts, weights)[0]])
        if rng.random() < 0.3:
            w += str(rng.randrange(100000))
        parts.append(w)
    s = rng.choice([" ", "_", "-", "."]).join(parts)
    if rng.random() < 0.02:  # a long name
        s = (s + "-") * (1 + 120 // (len(s) + 1))
    s = s[:200]
    return s if folder else s + rng.choice(exts)

def size():
    r = rng.random()
    if r < 0.62:
        return rng.randrange(0, 700)          # resident data
    if r < 0.985:
        return rng.randrange(700, 24000)      # a few clusters
    return rng.randrange(24000, 200000)

# The plan: each thread builds a branch of its own; within a branch folders and files come
# in the order a program writes them (a folder, some files, a sub-folder ...).
class Branch:
    def __init__(self, t):
        self.ops = []         # ("d", path) | ("f", path, size) | ("l", src, dst) | ("x", path)
        self.folders = [f"t{t}"]
        self.ops.append(("d", self.folders[0]))

branches = [Branch(t) for t in range(nthreads)]
taken = set()

def unique(p):
    # Generated names repeat now and then: a path is used once (in any case).
    q, i = p, 1
    while q.lower() in taken:
        i += 1
        q = f"{p} ({i})"
    taken.add(q.lower())
    return q

made = [0] * nthreads
temp = []
for k in range(nfolders - nthreads + nfiles):
    b = k % nthreads
    br = branches[b]
    if rng.random() < (nfolders - nthreads) / (nfolders - nthreads + nfiles):
        # Deeper folders are likelier parents: real trees run a dozen levels deep.
        parent = br.folders[min(len(br.folders) - 1, int(len(br.folders) * (1 - rng.random() ** 3)))]
        p = unique(f"{parent}/{name(True)}")
        br.folders.append(p)
        br.ops.append(("d", p))
    else:
        folder = br.folders[min(len(br.folders) - 1, int(len(br.folders) * (1 - rng.random() ** 2)))]
        p = unique(f"{folder}/{name(False)}")
        br.ops.append(("f", p, size()))
        if rng.random() < 0.005:
            br.ops.append(("l", p, unique(f"{rng.choice(br.folders)}/{name(False)}")))
        if rng.random() < 0.05:
            t = f"{folder}/~tmp{k}.tmp"
            br.ops.append(("f", t, rng.randrange(0, 5000)))
            temp.append((b, t))
    # Now and then some earlier temporary files go, freeing records for what comes next.
    if k % 5000 == 4999:
        for tb, t in temp:
            branches[tb].ops.append(("x", t))
        temp = []
# Files moved into folders made after them, as an installer or a user does.
moves = []
for b, br in enumerate(branches):
    fs = [op[1] for op in br.ops if op[0] == "f" and "~tmp" not in op[1]]
    for p in rng.sample(fs, len(fs) // 50):
        moves.append((p, unique(f"{br.folders[-1 - rng.randrange(len(br.folders) // 4)]}/{os.path.basename(p)}")))

buf = b"quarnel" * 60000
failed = []

def run(br):
    try:
        for op in br.ops:
            kind = op[0]
            if kind == "d":
                os.mkdir(f"{root}/{op[1]}")
            elif kind == "f":
                fd = os.open(f"{root}/{op[1]}", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                if op[2]:
                    os.write(fd, buf[:op[2]])
                os.close(fd)
            elif kind == "l":
                os.link(f"{root}/{op[1]}", f"{root}/{op[2]}")
            else:
                os.unlink(f"{root}/{op[1]}")
    except Exception as e:
        failed.append(repr(e))

ts = [threading.Thread(target=run, args=(br,)) for br in branches]
for t in ts:
    t.start()
for t in ts:
    t.join()
for src, dst in moves:
    os.rename(f"{root}/{src}", f"{root}/{dst}")
if failed:
    sys.exit("make-realistic-ntfs: " + failed[0])
EOF

sync
umount "$mnt" 2>/dev/null || fusermount3 -u "$mnt"
mounted=""
build/bench/scanbench "$image" --write-dump "$dump" >/dev/null
echo "$key" >"$stamp"
echo "$image"
echo "$dump"
