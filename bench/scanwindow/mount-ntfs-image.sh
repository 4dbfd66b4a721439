#!/usr/bin/env bash
# Mounts an NTFS image read-only through a read-only loop device, so that it shows in the
# source list as an NTFS drive whose volume can be read raw (as root). The image must be a
# full volume, such as tools/make-big-ntfs writes.
#
#   bench/scanwindow/mount-ntfs-image.sh IMAGE MOUNTPOINT
#   bench/scanwindow/mount-ntfs-image.sh -u MOUNTPOINT      (unmounts, frees the loop device)
set -euo pipefail
if [ "${1:-}" = -u ]; then
  mnt=${2:?usage: mount-ntfs-image.sh -u MOUNTPOINT}
  dev=$(findmnt -n -o SOURCE --target "$mnt")
  umount "$mnt"
  case $dev in /dev/loop*) losetup -d "$dev" ;; esac
  exit 0
fi
image=${1:?usage: mount-ntfs-image.sh IMAGE MOUNTPOINT}
mnt=${2:?usage: mount-ntfs-image.sh IMAGE MOUNTPOINT}
mkdir -p "$mnt"
dev=$(losetup -r -f --show "$image")
if ! ntfs-3g -o ro "$dev" "$mnt"; then
  losetup -d "$dev"
  exit 1
fi
echo "$dev on $mnt"
