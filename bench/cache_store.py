#!/usr/bin/env python3
"""Chooses the text cache's store and compressor: SQLite in WAL mode against LMDB, zstd
against LZ4, on the documents of a benchmark tree.

  python3 bench/cache_store.py TREE [--rounds 3]

The documents' text is taken once with public tools (pdftotext, docx2txt, catdoc,
xlsx2csv, xlrd), as UTF-16 like the cache keeps it, one entry per document. Then, for
each store and compressor: writing every entry in one run (a first search), reading every
entry (a second search), and the bytes on disk against the text's bytes. Timings are the
median of the rounds, all in this process, so each pair is measured on the same machine
at the same time.

Needs: poppler-utils docx2txt catdoc xlsx2csv python3-xlrd python3-lmdb python3-zstandard
python3-lz4 (Debian).
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

import lmdb
import lz4.frame
import zstandard

TEXT_KINDS = {".pdf", ".docx", ".doc", ".xlsx", ".xls"}


def extract(path):
    ext = os.path.splitext(path)[1].lower()
    try:
        if ext == ".pdf":
            out = subprocess.run(["pdftotext", "-q", path, "-"], capture_output=True, timeout=60).stdout
        elif ext == ".docx":
            out = subprocess.run(["docx2txt", path, "-"], capture_output=True, timeout=60).stdout
        elif ext == ".doc":
            out = subprocess.run(["catdoc", "-d", "utf-8", path], capture_output=True, timeout=60).stdout
        elif ext == ".xlsx":
            out = subprocess.run(["xlsx2csv", "-a", path], capture_output=True, timeout=60).stdout
        elif ext == ".xls":
            import xlrd
            book = xlrd.open_workbook(path)
            cells = []
            for sheet in book.sheets():
                for r in range(sheet.nrows):
                    cells.extend(str(v) for v in sheet.row_values(r))
            out = "\n".join(cells).encode()
        else:
            return None
    except Exception:
        return None
    return out.decode("utf-8", "replace").encode("utf-16-le")


def documents(tree):
    docs = []
    for root, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(root, name)
            if os.path.splitext(name)[1].lower() in TEXT_KINDS:
                text = extract(path)
                if text is not None:
                    docs.append((path.encode("utf-8", "surrogateescape"), text))
    return docs


COMPRESSORS = {
    "zstd-1": (zstandard.ZstdCompressor(level=1).compress, zstandard.ZstdDecompressor().decompress),
    "zstd-3": (zstandard.ZstdCompressor(level=3).compress, zstandard.ZstdDecompressor().decompress),
    "lz4": (lz4.frame.compress, lz4.frame.decompress),
}


def entry(text, compress):
    packed = compress(text)
    return packed, zlib.crc32(packed)


class SqliteStore:
    name = "sqlite-wal"

    def __init__(self, folder):
        self.db = sqlite3.connect(os.path.join(folder, "c.sqlite"), isolation_level=None)
        self.db.execute("PRAGMA journal_mode=WAL")
        self.db.execute("PRAGMA synchronous=NORMAL")
        self.db.execute("CREATE TABLE e(path BLOB PRIMARY KEY, meta INTEGER, crc INTEGER, payload BLOB)")
        self.folder = folder

    def write(self, items):
        # One transaction per entry, as a search that stores each file when it is read.
        for path, packed, crc in items:
            self.db.execute("INSERT OR REPLACE INTO e VALUES(?,?,?,?)", (path, 1, crc, packed))

    def read(self, paths):
        got = []
        for path in paths:
            row = self.db.execute("SELECT crc, payload FROM e WHERE path=?", (path,)).fetchone()
            got.append(row[1])
        return got

    def close(self):
        self.db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        self.db.close()


class LmdbStore:
    name = "lmdb"

    def __init__(self, folder):
        self.env = lmdb.open(folder, map_size=4 << 30, sync=False)
        self.folder = folder

    def write(self, items):
        for path, packed, crc in items:
            with self.env.begin(write=True) as txn:
                txn.put(path, crc.to_bytes(4, "little") + packed)

    def read(self, paths):
        got = []
        with self.env.begin() as txn:
            for path in paths:
                got.append(txn.get(path)[4:])
        return got

    def close(self):
        self.env.sync()
        self.env.close()


def disk_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tree")
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()
    t0 = time.perf_counter()
    docs = documents(args.tree)
    text_bytes = sum(len(t) for _, t in docs)
    print(f"{len(docs)} documents, {text_bytes / 1e6:.1f} MB of UTF-16 text "
          f"(extracted in {time.perf_counter() - t0:.0f} s)")
    print(f"{'store':<11} {'codec':<7} {'compress s':>10} {'write s':>8} {'read s':>7} "
          f"{'decomp s':>8} {'disk MB':>8} {'disk/text':>9}")
    for codec, (compress, decompress) in COMPRESSORS.items():
        for store_class in (SqliteStore, LmdbStore):
            c_times, w_times, r_times, d_times, sizes = [], [], [], [], []
            for _ in range(args.rounds):
                folder = tempfile.mkdtemp(prefix="cache-bench-")
                try:
                    t = time.perf_counter()
                    items = [(p, *entry(text, compress)) for p, text in docs]
                    c_times.append(time.perf_counter() - t)
                    store = store_class(folder)
                    t = time.perf_counter()
                    store.write(items)
                    w_times.append(time.perf_counter() - t)
                    t = time.perf_counter()
                    packed = store.read([p for p, _ in docs])
                    r_times.append(time.perf_counter() - t)
                    t = time.perf_counter()
                    for blob in packed:
                        decompress(bytes(blob))
                    d_times.append(time.perf_counter() - t)
                    store.close()
                    sizes.append(disk_bytes(folder))
                finally:
                    shutil.rmtree(folder, ignore_errors=True)
            med = statistics.median
            print(f"{store_class.name:<11} {codec:<7} {med(c_times):>10.3f} {med(w_times):>8.3f} "
                  f"{med(r_times):>7.3f} {med(d_times):>8.3f} {med(sizes) / 1e6:>8.1f} "
                  f"{med(sizes) / text_bytes:>9.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
