#!/usr/bin/env python3
"""Crafted Word documents and text files that once made lorvane-cli run out of memory,
and a timed run over each.

    python3 bench/hostile_docs.py [DIR] [--run]

Writes into DIR (default /tmp/lorvane-hostile-docs), once:
  inflate-text.docx    5 MB package whose main document part inflates to 3.9 GB of text runs
  inflate-markup.docx  the same size of part, but only empty runs: no text at all
  same-bytes.doc       Word 97 document whose 4,095 pieces all point at the same 64 KB
  big-2g.txt           2 GB of mixed Chinese/English UTF-8 lines; one planted text at the end
  big-2g-gbk.txt       the same lines in GBK (the whole-file UTF-8 test fails on them)
  neighbour.txt        a small file beside each of them, found by its own text

With --run, searches DIR with build/bin/lorvane-cli under /usr/bin/time -v, file by file
(match case, then ignoring case) and prints the elapsed time, the peak memory and the
failure entries of each run. Nothing here is committed: the files are built on demand.
"""
import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLI = os.path.join(ROOT, "build", "bin", "lorvane-cli")
W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def zip_bytes(members):
    """A ZIP archive of (name, data-or-chunk-iterable) members, deflated as a stream."""
    out = bytearray()
    directory = bytearray()
    for name, chunks in members:
        if isinstance(chunks, (bytes, bytearray)):
            chunks = [chunks]
        z = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = bytearray()
        crc = 0
        size = 0
        for c in chunks:
            crc = zlib.crc32(c, crc)
            size += len(c)
            packed += z.compress(c)
        packed += z.flush()
        assert size < 2**32
        nb = name.encode()
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0, crc, len(packed), size,
                           len(nb), 0) + nb + packed
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0, crc,
                                 len(packed), size, len(nb), 0, 0, 0, 0, 0, offset) + nb
    count = len(members)
    out += directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(directory),
                                   len(out), 0)
    return bytes(out)


def word_package(document_chunks):
    content_types = (
        '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
        'content-types"><Default Extension="rels" ContentType="application/'
        'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
        'ContentType="application/xml"/><Override PartName="/word/document.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.'
        'document.main+xml"/></Types>').encode()
    rels = (
        '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/'
        '2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
        'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
        '</Relationships>').encode()
    return zip_bytes([("[Content_Types].xml", content_types), ("_rels/.rels", rels),
                      ("word/document.xml", document_chunks)])


def inflating_part(unit, total):
    head = ('<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="%s"><w:body>' %
            W_NS).encode()
    tail = b"</w:body></w:document>"
    yield head
    block = unit * ((1 << 20) // len(unit))
    left = total - len(head) - len(tail)
    while left >= len(block):
        yield block
        left -= len(block)
    yield unit * (left // len(unit))
    yield tail


def compound_file(streams):
    """A version-3 compound file whose streams are all 4096 bytes or larger (no mini stream)."""
    ss = 512
    end, free, fat_mark = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    data_sectors = [(len(d) + ss - 1) // ss for _, d in streams]
    n_dir = 1
    n_fat = 1
    while (n_fat + n_dir + sum(data_sectors)) > n_fat * (ss // 4):
        n_fat += 1
    assert n_fat <= 109
    fat = [fat_mark] * n_fat
    dir_start = len(fat)
    fat.append(end)
    starts = []
    for n in data_sectors:
        starts.append(len(fat))
        fat.extend(range(len(fat) + 1, len(fat) + n))
        fat.append(end)
    fat += [free] * (n_fat * (ss // 4) - len(fat))

    def entry(name, kind, left, right, child, start, size):
        nb = name.encode("utf-16-le") + b"\0\0"
        return (nb.ljust(64, b"\0") + struct.pack("<HBBIII", len(nb), kind, 1, left, right, child)
                + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 + struct.pack("<IQ", start, size))

    # Root's child is the last stream; the others hang to its left, shortest name first.
    ids = list(range(1, len(streams) + 1))
    entries = [entry("Root Entry", 5, free, free, ids[-1], end, 0)]
    for i, (name, d) in enumerate(streams):
        left = ids[i - 1] if i > 0 else free
        entries.append(entry(name, 2, left, free, free, starts[i], len(d)))
    while len(entries) % 4:
        entries.append(b"\0" * 64 + struct.pack("<HBBIII", 0, 0, 0, free, free, free) +
                       b"\0" * 48)
    header = struct.pack("<8s16sHHHHH6sIIIIIIIII", b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1",
                         b"\0" * 16, 0x3E, 3, 0xFFFE, 9, 6, b"\0" * 6, 0, n_fat, dir_start, 0,
                         4096, end, 0, end, 0)
    header += struct.pack("<109I", *(list(range(n_fat)) + [free] * (109 - n_fat)))
    out = bytearray(header)
    out += struct.pack("<%dI" % len(fat), *fat)
    out += b"".join(entries)
    for (_, d), n in zip(streams, data_sectors):
        out += d.ljust(n * ss, b"\0")
    return bytes(out)


def same_bytes_doc(pieces=4095, piece_chars=65536):
    doc = bytearray(1024)
    struct.pack_into("<HH", doc, 0, 0xA5EC, 0x00C1)
    struct.pack_into("<H", doc, 0x0A, 0x0200)  # 1Table
    struct.pack_into("<H", doc, 32, 14)        # csw
    struct.pack_into("<H", doc, 34 + 28, 22)   # cslw
    rg_lw = 34 + 28 + 2
    struct.pack_into("<I", doc, rg_lw + 12, pieces * piece_chars)  # ccpText
    cb = rg_lw + 88
    struct.pack_into("<H", doc, cb, 93)
    pairs = cb + 2
    text = (b"The same sixty-four kilobytes, over and over. " * 1500)[:piece_chars]
    doc += text
    cps = struct.pack("<%dI" % (pieces + 1), *[i * piece_chars for i in range(pieces + 1)])
    pcd = struct.pack("<HIH", 0, (1024 * 2) | 0x40000000, 0) * pieces
    plc = cps + pcd
    table = b"\x02" + struct.pack("<I", len(plc)) + plc
    struct.pack_into("<II", doc, pairs + 33 * 8, 0, len(table))
    return compound_file([("1Table", table), ("WordDocument", bytes(doc))])


def text_lines(seed=7):
    import random
    rng = random.Random(seed)
    han = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工"
    words = ["report", "budget", "contract", "meeting", "annual", "summary", "the", "and"]
    lines = []
    for _ in range(4000):
        parts = []
        for _ in range(rng.randint(6, 14)):
            if rng.random() < 0.55:
                parts.append("".join(rng.choice(han) for _ in range(rng.randint(2, 6))))
            else:
                parts.append(rng.choice(words))
        lines.append(" ".join(parts) + ("\r\n" if rng.random() < 0.3 else "\n"))
    return "".join(lines)


def write_big_text(path, encoding, total):
    block = text_lines().encode(encoding)
    with open(path, "wb") as f:
        written = 0
        while written + len(block) <= total - 64:
            f.write(block)
            written += len(block)
        f.write("年度预算审批表 Planted\n".encode(encoding))


def build(d):
    os.makedirs(d, exist_ok=True)
    done = os.path.join(d, ".complete")
    if os.path.exists(done):
        return
    part_size = 3_900_000_000
    unit = b"<w:p><w:r><w:t>Quarterly figures, again and again.</w:t></w:r></w:p>"
    with open(os.path.join(d, "inflate-text.docx"), "wb") as f:
        f.write(word_package(inflating_part(unit, part_size)))
    with open(os.path.join(d, "inflate-markup.docx"), "wb") as f:
        f.write(word_package(inflating_part(b"<w:r></w:r>", part_size)))
    with open(os.path.join(d, "same-bytes.doc"), "wb") as f:
        f.write(same_bytes_doc())
    write_big_text(os.path.join(d, "big-2g.txt"), "utf-8", 2 << 30)
    write_big_text(os.path.join(d, "big-2g-gbk.txt"), "gbk", 2 << 30)
    with open(os.path.join(d, "neighbour.txt"), "wb") as f:
        f.write("邻居文件 neighbour-marker\n".encode("utf-8"))
    open(done, "w").close()


def run(d):
    cases = [
        ("inflate-text", "docx", "inflate-text.docx", "never-there"),
        ("inflate-markup", "docx", "inflate-markup.docx", "never-there"),
        ("same-bytes", "doc", "same-bytes.doc", "never-there"),
        ("big-2g utf8", "txt", "big-2g.txt", "年度预算审批表"),
        ("big-2g utf8 absent", "txt", "big-2g.txt", "never-there"),
        ("big-2g gbk", "txt", "big-2g-gbk.txt", "年度预算审批表"),
    ]
    for label, types, name, text in cases:
        for flags in ([], ["-i"]):
            # The crafted file and the small neighbour, both through one run.
            sub = os.path.join(d, "run")
            os.makedirs(sub, exist_ok=True)
            for f in os.listdir(sub):
                os.unlink(os.path.join(sub, f))
            os.symlink(os.path.join(d, name), os.path.join(sub, name))
            os.symlink(os.path.join(d, "neighbour.txt"), os.path.join(sub, "neighbour.txt"))
            kinds = types if types == "txt" else types + ",txt"
            cmd = ["/usr/bin/time", "-v", CLI, *flags, "-t", kinds, "-e", text + ",neighbour-marker",
                   sub]
            p = subprocess.run(cmd, capture_output=True, text=True)
            peak = elapsed = user = system = "?"
            entries = []
            for line in p.stderr.splitlines():
                s = line.strip()
                if s.startswith("Maximum resident set size"):
                    peak = "%.0f MB" % (int(s.split(":")[1]) / 1024)
                elif s.startswith("Elapsed (wall clock)"):
                    elapsed = s.split("): ")[1]
                elif s.startswith("User time (seconds)"):
                    user = s.split(": ")[1]
                elif s.startswith("System time (seconds)"):
                    system = s.split(": ")[1]
                elif "|" in s or "失败" in s:
                    entries.append(s)
            found = [os.path.basename(x) for x in p.stdout.split()]
            print("%-20s %-3s exit %d  wall %s  user %s s  sys %s s  peak %s  found %s" %
                  (label, " ".join(flags) or "   ", p.returncode, elapsed, user, system, peak,
                   found))
            for e in entries:
                print("    " + e)


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    directory = args[0] if args else "/tmp/lorvane-hostile-docs"
    build(directory)
    if "--run" in sys.argv:
        run(directory)
