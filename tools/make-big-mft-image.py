#!/usr/bin/env python3
"""Writes an NTFS image with a large master file table from template records, for benchmarks.

    tools/make-big-mft-image.py IMAGE [--records N] [--files-per-folder K]

The image holds a boot sector, the system records ($MFT, $MFTMirr ... $Extend), the volume's
$UpCase and $Bitmap, and N - 24 user records: folders under the root, each with K - 1 files
(resident data of a few bytes; every 16th file non-resident). The table is one contiguous
run. Only what a master-file-table reader needs is real: there are no directory indexes, so
other NTFS tools will not list the files. The file is sparse where nothing is written.
"""
import argparse
import struct
import sys

R = 1024  # record size
C = 4096  # cluster size
USN = 1


def align8(v):
    return (v + 7) & ~7


def filetime(days_since_1899):
    return int((days_since_1899 + 109205) * 86400 * 10_000_000)


def resident(atype, value, instance):
    voff = 24
    a = bytearray(align8(voff + len(value)))
    struct.pack_into("<IIBBHHHIH", a, 0, atype, len(a), 0, 0, 0, 0, instance, len(value), voff)
    a[voff:voff + len(value)] = value
    return a


def runs(pairs):
    out = bytearray()
    for length, delta in pairs:
        lb = (length.bit_length() + 7) // 8 or 1
        ob = 1
        while not (-(1 << (8 * ob - 1)) <= delta < (1 << (8 * ob - 1))):
            ob += 1
        out.append(lb | (ob << 4))
        out += length.to_bytes(lb, "little")
        out += (delta & ((1 << (8 * ob)) - 1)).to_bytes(ob, "little")
    out.append(0)
    return out


def nonresident(atype, size, pairs, instance):
    mp = runs(pairs)
    a = bytearray(align8(64 + len(mp)))
    clusters = sum(p[0] for p in pairs)
    struct.pack_into("<IIBBHHHQQHHIQQQ", a, 0, atype, len(a), 1, 0, 0, 0, instance, 0, clusters - 1, 64, 0, 0,
                     clusters * C, size, size)
    a[64:64 + len(mp)] = mp
    return a


def std_info(days, attrib):
    t = filetime(days)
    return resident(0x10, struct.pack("<QQQQI", t, t, t, t, attrib) + bytes(36), 0)


def file_name(parent, name, folder):
    n = name.encode("utf-16-le")
    v = struct.pack("<QQQQQQQIIBB", parent | (1 << 48), 0, 0, 0, 0, 0, 0, 0x10000000 if folder else 0x20, 0,
                    len(name), 1) + n
    return resident(0x30, v, 1)


def record(recno, attrs, folder):
    r = bytearray(R)
    r[0:4] = b"FILE"
    first = align8(48 + 2 * 3)
    struct.pack_into("<HHQHHHHII", r, 4, 48, 3, 0, 1, 1, first, 3 if folder else 1, 0, R)
    struct.pack_into("<I", r, 44, recno)
    at = first
    for a in attrs:
        r[at:at + len(a)] = a
        at += len(a)
    struct.pack_into("<I", r, at, 0xFFFFFFFF)
    struct.pack_into("<I", r, 24, at + 8)
    struct.pack_into("<H", r, 48, USN)
    for i in (1, 2):
        r[48 + 2 * i:50 + 2 * i] = r[i * 512 - 2:i * 512]
        struct.pack_into("<H", r, i * 512 - 2, USN)
    return r


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("image")
    ap.add_argument("--records", type=int, default=1_000_000)
    ap.add_argument("--files-per-folder", type=int, default=1000)
    a = ap.parse_args()
    n = max(64, a.records)
    mft_clusters = (n * R + C - 1) // C
    upcase_lcn, bitmap_lcn, mft_lcn = 16, 64, 1024
    clusters = mft_lcn + mft_clusters + 1024
    bitmap_bytes = (clusters + 7) // 8
    bitmap_clusters = (bitmap_bytes + C - 1) // C
    assert bitmap_lcn + bitmap_clusters <= mft_lcn

    with open(a.image, "wb") as f:
        f.truncate(clusters * C)
        boot = bytearray(512)
        boot[3:11] = b"NTFS    "
        struct.pack_into("<HB", boot, 0x0B, 512, C // 512)
        struct.pack_into("<QQQb", boot, 0x28, clusters * (C // 512) - 1, mft_lcn, 2, -10)
        struct.pack_into("<Q", boot, 0x48, 0x5155524E454C0001)
        boot[510:512] = b"\x55\xaa"
        f.seek(0)
        f.write(boot)

        upcase = bytearray(131072)
        for u in range(65536):
            c = chr(u).upper() if not 0xD800 <= u < 0xE000 else chr(u)
            struct.pack_into("<H", upcase, 2 * u, ord(c) if len(c) == 1 and ord(c) < 0x10000 else u)
        f.seek(upcase_lcn * C)
        f.write(upcase)
        used = bytearray(bitmap_bytes)
        for c in list(range(0, bitmap_lcn + bitmap_clusters)) + list(range(mft_lcn, mft_lcn + mft_clusters)):
            used[c // 8] |= 1 << (c % 8)
        f.seek(bitmap_lcn * C)
        f.write(used)

        day = 45000.5
        system = {
            0: ("$MFT", [nonresident(0x80, n * R, [(mft_clusters, mft_lcn)], 2)], False),
            1: ("$MFTMirr", [nonresident(0x80, 4096, [(1, 2)], 2)], False),
            2: ("$LogFile", [resident(0x80, b"", 2)], False),
            3: ("$Volume", [resident(0x80, b"", 2)], False),
            4: ("$AttrDef", [resident(0x80, b"", 2)], False),
            5: (".", [], True),
            6: ("$Bitmap", [nonresident(0x80, bitmap_bytes, [(bitmap_clusters, bitmap_lcn)], 2)], False),
            7: ("$Boot", [nonresident(0x80, 8192, [(2, 0)], 2)], False),
            8: ("$BadClus", [resident(0x80, b"", 2)], False),
            9: ("$Secure", [resident(0x80, b"", 2)], False),
            10: ("$UpCase", [nonresident(0x80, 131072, [(131072 // C, upcase_lcn)], 2)], False),
            11: ("$Extend", [], True),
        }
        f.seek(mft_lcn * C)
        out = bytearray()
        for recno in range(24):
            if recno in system:
                name, extra, folder = system[recno]
                out += record(recno, [std_info(day, 6), file_name(5, name, folder)] + extra, folder)
            else:
                out += bytes(R)  # reserved, not in use
        f.write(out)

        # User records from two templates: the name's digits and the parent change per record.
        per = max(2, a.files_per_folder)
        tdir = record(0, [std_info(day, 0x10), file_name(5, "d%07d" % 0, True)], True)
        tfile = record(0, [std_info(day, 0x20), file_name(5, "f%07d.dat" % 0, False), resident(0x80, b"x" * 40, 2)],
                       False)
        tbig = record(0, [std_info(day, 0x20), file_name(5, "f%07d.dat" % 0, False),
                          nonresident(0x80, 100000, [(25, mft_lcn + mft_clusters + 8)], 2)], False)
        name_at = 56 + 72 + 24 + 24 + 66  # header, $STANDARD_INFORMATION, $FILE_NAME header, value up to the name
        parent_at = 56 + 72 + 24 + 24
        chunk = bytearray()
        folder = 5
        for recno in range(24, n):
            k = (recno - 24) % per
            if k == 0:
                r = bytearray(tdir)
                folder_parent = 5
                struct.pack_into("<Q", r, parent_at, folder_parent | (1 << 48))
                r[name_at:name_at + 16] = ("d%07d" % recno).encode("utf-16-le")
                folder = recno
            else:
                r = bytearray(tbig if k % 16 == 0 else tfile)
                struct.pack_into("<Q", r, parent_at, folder | (1 << 48))
                r[name_at + 2:name_at + 16] = ("%07d" % recno).encode("utf-16-le")
            struct.pack_into("<I", r, 44, recno)
            chunk += r
            if len(chunk) >= 4 << 20:
                f.write(chunk)
                chunk = bytearray()
        f.write(chunk)
    print("%s: %d records, $MFT at byte %d, %d bytes long" % (a.image, n, mft_lcn * C, n * R))


if __name__ == "__main__":
    sys.exit(main())
