#!/usr/bin/env python3
"""Writes a large export-shaped CSV or TSV file (by the name's extension), for benchmarks.

    tools/make-big-csv.py FILE [--rows N] [--files-per-folder K] [--linux]

UTF-8 with byte-order mark, CR LF, the seven standard columns and the drive-capacity block on
the root row. The rows are a drive root, then folders each followed by K - 1 files, two
levels deep, in export order (each folder before its contents). Dates vary by row so that
the local-time conversion is exercised.
"""
import argparse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("file")
    ap.add_argument("--rows", type=int, default=1_000_000)
    ap.add_argument("--files-per-folder", type=int, default=50)
    ap.add_argument("--linux", action="store_true", help="'/' paths instead of a drive letter")
    a = ap.parse_args()
    sep = "\t" if a.file.lower().endswith(".tsv") else ","
    slash = "/" if a.linux else "\\"
    root = "/" if a.linux else "C:\\"
    header = ["File Name", "Size", "Allocated", "Modified", "Attributes", "Files", "Folders",
              "DRIVECAPACITY", "FREESPACE", "USEDSPACE", "RESERVEDSPACE"]
    k = max(2, a.files_per_folder)
    with open(a.file, "w", encoding="utf-8-sig", newline="") as out:
        out.write(sep.join(header) + "\r\n")
        out.write(sep.join([f'"{root}"', "0", "0", "2020/01/01 00:00:00", "16", "0", "0",
                            "1000000000000", "400000000000", "600000000000", "0"]) + "\r\n")
        rows = 1
        folder = 0
        while rows < a.rows:
            top = f"{root}top{folder // 100}"
            if folder % 100 == 0:
                out.write(sep.join([f'"{top}{slash}"', "0", "0", "2020/01/01 00:00:00", "16", "0", "0"]) + "\r\n")
                rows += 1
            path = f"{top}{slash}dir{folder}"
            out.write(sep.join([f'"{path}{slash}"', "0", "0", "2020/02/01 12:00:00", "16", "0", "0"]) + "\r\n")
            rows += 1
            for i in range(k - 1):
                if rows >= a.rows:
                    break
                month = 1 + (rows % 12)
                hour = rows % 24
                size = (rows * 7919) % 10_000_000
                out.write(sep.join([f'"{path}{slash}file{i}.dat"', str(size), str((size + 4095) // 4096 * 4096),
                                    f"2021/{month:02d}/15 {hour:02d}:30:00", "32", "0", "0"]) + "\r\n")
                rows += 1
            folder += 1


if __name__ == "__main__":
    main()
