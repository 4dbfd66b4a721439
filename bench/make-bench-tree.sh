#!/usr/bin/env bash
# Makes the walk benchmark's tree once: about 1,000,000 files in 100,000 folders, depth up
# to 12, heavy-tailed sizes made with truncate (sparse: no data is written), some names
# outside ASCII. The same seed gives the same tree. A finished tree is left alone.
#
#   bench/make-bench-tree.sh TREE [FILES] [FOLDERS]
set -euo pipefail
tree=${1:?usage: make-bench-tree.sh TREE [FILES] [FOLDERS]}
files=${2:-1000000}
folders=${3:-100000}
if [ -e "$tree/.bench-tree-done" ]; then
  echo "make-bench-tree: $tree already made" >&2
  exit 0
fi
mkdir -p "$tree"
perl - "$tree" "$files" "$folders" <<'PERL'
use strict;
use warnings;
use utf8;
use Fcntl qw(O_CREAT O_WRONLY O_EXCL);
my ($tree, $nfiles, $nfolders) = @ARGV;
srand(20261221);
my @special = ("Grüße", "café", "日本語", "Ελληνικά", "naïve", "résumé", "Привет", "año");
my @ext = qw(txt jpg png mp4 pdf docx c h cpp o so log json xml zip gz iso mp3 wav dat);
sub pick_name {
  my ($base, $i) = @_;
  my $n = rand() < 0.05 ? $special[int(rand(@special))] . "_$i" : "${base}_$i";
  utf8::encode($n);
  return $n;
}
# Folders: each new folder hangs below an earlier one; half of them below the first 1,000,
# which keeps the top wide and the rest deep, never deeper than 12 levels.
my @path = ($tree);
my @depth = (0);
my @eligible = (0);
for my $i (1 .. $nfolders - 1) {
  my $parent;
  do {
    $parent = rand() < 0.5 ? $eligible[int(rand(@eligible < 1000 ? @eligible : 1000))]
                           : $eligible[int(rand(@eligible))];
  } while (!defined $parent);
  my $p = $path[$parent] . "/" . pick_name("dir", $i);
  mkdir $p or die "mkdir $p: $!";
  push @path, $p;
  push @depth, $depth[$parent] + 1;
  push @eligible, $i if $depth[$parent] + 1 < 12;
}
# Files: folders get Pareto weights, so a few hold thousands and most a handful.
my @cum;
my $sum = 0;
for my $i (0 .. $nfolders - 1) {
  $sum += 1 / (rand() ** (1 / 1.1) + 1e-9) ** 0.9;
  push @cum, $sum;
}
for my $f (1 .. $nfiles) {
  my $x = rand() * $sum;
  my ($lo, $hi) = (0, $nfolders - 1);
  while ($lo < $hi) {
    my $mid = int(($lo + $hi) / 2);
    if ($cum[$mid] < $x) { $lo = $mid + 1 } else { $hi = $mid }
  }
  my $name = pick_name("file", $f) . "." . $ext[int(rand(@ext))];
  my $p = "$path[$lo]/$name";
  # Log-normal sizes (median about 3 KiB, long tail up to tens of GiB), a few empty files.
  my $size = 0;
  if (rand() >= 0.03) {
    my $g = sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand());
    $size = int(exp(8 + 2.6 * $g));
    $size = 64 << 30 if $size > (64 << 30);
  }
  sysopen(my $fh, $p, O_CREAT | O_WRONLY | O_EXCL) or die "create $p: $!";
  truncate($fh, $size) or die "truncate $p: $!";
  close $fh;
}
PERL
touch "$tree/.bench-tree-done"
echo "make-bench-tree: made $files files in $folders folders under $tree" >&2
