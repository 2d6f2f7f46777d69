#!/usr/bin/env python3
"""Writes the small old-format files of tests/data/formats/ (and the matching fuzz
seeds) byte by byte from the published descriptions of the formats: Excel 2.x, 3.0
and 4.0 record streams (BIFF2, BIFF3, BIFF4, and an Excel 4.0 workbook with bundled
sheets). No office program writes these formats any more, so the files are built
here; LibreOffice reads them, which is how they were checked. Run once; the results
are committed.
    python3 tests/data/make_format_fixtures.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(HERE, "formats")


def rec(rid, body=b""):
    return struct.pack("<HH", rid, len(body)) + body


def bof(rid, dt):
    version = {0x0009: 0x0002, 0x0209: 0x0300, 0x0409: 0x0400}[rid]
    body = struct.pack("<HH", version, dt)
    if rid != 0x0009:
        body += struct.pack("<H", 0)
    return rec(rid, body)


EOF_ = rec(0x000A)


def codepage(cp):
    return rec(0x0042, struct.pack("<H", cp))


# BIFF2 cells: row, column, 3 bytes of cell attributes.
def cell2(row, col):
    return struct.pack("<HH", row, col) + b"\0\0\0"


# BIFF3/BIFF4 cells: row, column, format index.
def cell3(row, col):
    return struct.pack("<HHH", row, col, 15)


def label2(row, col, data):
    return rec(0x0004, cell2(row, col) + bytes([len(data)]) + data)


def label3(row, col, data, rid=0x0204):
    body = cell3(row, col) + struct.pack("<H", len(data)) + data
    if rid == 0x00D6:  # RSTRING: formatting runs follow the text
        body += bytes([1, 0, 1])
    return rec(rid, body)


TEXT_RESULT = bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])


# The tokens of a formula that is one text constant (ptgStr, a byte string with an
# 8-bit length), so that a reader that computes formulas gets the cached text too.
def str_tokens(text):
    return bytes([0x17, len(text)]) + text


def formula2(row, col, text):
    tokens = str_tokens(text)
    return rec(0x0006, cell2(row, col) + TEXT_RESULT + bytes([0, len(tokens)]) + tokens) + \
        rec(0x0007, bytes([len(text)]) + text)


def formula3(rid, row, col, text):
    tokens = str_tokens(text)
    return rec(rid, cell3(row, col) + TEXT_RESULT + struct.pack("<HH", 0, len(tokens)) + tokens) + \
        rec(0x0207, struct.pack("<H", len(text)) + text)


def biff2_sheet():
    s = bof(0x0009, 0x0010) + codepage(0x8001)
    s += label2(0, 0, "Quarterly caf\xe9 report".encode("cp1252"))
    s += rec(0x0002, cell2(1, 0) + struct.pack("<H", 4711))          # INTEGER
    s += rec(0x0003, cell2(1, 1) + struct.pack("<d", 3.25))          # NUMBER
    s += formula2(2, 0, b"formula result")                           # FORMULA, STRING
    return s + EOF_


def biff3_sheet():
    s = bof(0x0209, 0x0010) + codepage(1251)
    s += label3(0, 0, "Отчёт за квартал".encode("cp1251"))
    s += label3(1, 0, b"Excel three label")
    s += rec(0x027E, cell3(2, 0) + struct.pack("<I", (86420 << 2) | 2))  # RK
    s += formula3(0x0206, 3, 0, b"three from string")
    return s + EOF_


def biff4_sheet():
    s = bof(0x0409, 0x0010) + codepage(936)
    s += label3(0, 0, "季度销售报告".encode("gbk"))
    s += label3(1, 0, b"excel four label")
    s += rec(0x0203, cell3(2, 0) + struct.pack("<d", 1234.5))
    s += formula3(0x0406, 3, 0, b"four from string")
    return s + EOF_


# The header before each bundled sheet: the size of the sheet's substream (its BOF
# to its EOF), then the sheet name as a byte string.
def sheet_header(name, substream):
    return rec(0x008F, struct.pack("<I", len(substream)) + bytes([len(name)]) + name) + substream


def biff4_workbook():
    sheets = [
        (b"Sales", bof(0x0409, 0x0010) + label3(0, 0, b"first bundled sheet") + EOF_),
        (b"Chart1", bof(0x0409, 0x0020) + EOF_),
        (b"Costs", bof(0x0409, 0x0010) + label3(4, 2, "second sheet na\xefve".encode("cp1252")) +
         EOF_),
    ]
    head = bof(0x0409, 0x0100) + codepage(0x8001)
    # SHEETSOFFSET: the stream position of the first sheet header, right after it. The
    # sheets lie inside the workbook's own substream, which the last EOF ends.
    s = head + rec(0x008E, struct.pack("<I", len(head) + 8))
    for name, substream in sheets:
        s += sheet_header(name, substream)
    return s + EOF_


def chart_only():
    return bof(0x0409, 0x0020) + EOF_


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    files = {
        "xls/biff2_worksheet.xls": biff2_sheet(),
        "xls/biff3_worksheet.xls": biff3_sheet(),
        "xls/biff4_worksheet.xls": biff4_sheet(),
        "xls/biff4_workbook.xls": biff4_workbook(),
        "xls/biff4_chart.xls": chart_only(),
    }
    for name, data in files.items():
        write(os.path.join(OUT, name), data)
        # The BIFF fuzz target reads its input after one byte that picks the version.
        seed = os.path.join(ROOT, "fuzz", "biff", "early_" + os.path.basename(name)[:-4])
        write(seed, b"\0" + data)


if __name__ == "__main__":
    main()
