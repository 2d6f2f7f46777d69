#!/usr/bin/env python3
"""Writes the small old-format files of tests/data/formats/ (and the matching fuzz
seeds) byte by byte from the published descriptions of the formats: Excel 2.x, 3.0
and 4.0 record streams (BIFF2, BIFF3, BIFF4, and an Excel 4.0 workbook with bundled
sheets), Word 6.0/95 documents with the Far East file identifiers, a Works 4
word-processor document, and Strict Open XML packages. No office program at hand
writes these formats, so the files are built here; LibreOffice reads them, which is
how they were checked. Run once; the results are committed.
    python3 tests/data/make_format_fixtures.py
"""
import io
import os
import struct
import zipfile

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


# --- compound files ---------------------------------------------------------------

def compound_file(streams):
    """A version 3 compound file (512-byte sectors) of streams in the root storage:
    those under 4096 bytes in the mini stream, the others in sectors of their own."""
    SS, MSS, END, FREE, FATSECT = 512, 64, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    names = list(streams)
    mini, minifat, starts = b"", [], {}
    for n in names:
        data = streams[n]
        if len(data) < 4096:
            count = (len(data) + MSS - 1) // MSS
            starts[n] = len(minifat) if count else END
            for k in range(count):
                minifat.append(len(minifat) + 1 if k < count - 1 else END)
            mini += data + b"\0" * (count * MSS - len(data))
    pad = lambda b: b + b"\0" * ((-len(b)) % SS)
    big = [n for n in names if len(streams[n]) >= 4096]
    minifat_bytes = pad(b"".join(struct.pack("<I", v) for v in minifat)) if minifat else b""
    mini = pad(mini)
    entries = 1 + len(names)
    dir_bytes_len = ((entries * 128 + SS - 1) // SS) * SS
    layout = [("dir", dir_bytes_len // SS), ("minifat", len(minifat_bytes) // SS),
              ("mini", len(mini) // SS)] + [(n, (len(streams[n]) + SS - 1) // SS) for n in big]
    body_sectors = sum(c for _, c in layout)
    nfat = 1
    while nfat * 128 < body_sectors + nfat:
        nfat += 1
    fat = [FATSECT] * nfat
    first = {}
    for name, count in layout:
        first[name] = len(fat) if count else END
        for k in range(count):
            fat.append(len(fat) + 1 if k < count - 1 else END)
    fat += [FREE] * (nfat * 128 - len(fat))
    for n in big:
        starts[n] = first[n]

    # The directory: the root, then the streams as a tree of right siblings in the
    # order the format sorts names (shorter first, then by upper-case code units).
    order = sorted(names, key=lambda n: (len(n), n.upper()))

    def entry(name, kind, child, right, start, size):
        raw = name.encode("utf-16le") + b"\0\0"
        return (raw + b"\0" * (64 - len(raw)) + struct.pack("<HBB", len(raw), kind, 1) +
                struct.pack("<III", 0xFFFFFFFF, right, child) + b"\0" * 36 +
                struct.pack("<IQ", start, size))

    ids = {n: i + 1 for i, n in enumerate(order)}
    dirs = entry("Root Entry", 5, ids[order[0]] if order else 0xFFFFFFFF, 0xFFFFFFFF,
                 first["mini"] if mini else END, len(mini) and sum(
                     ((len(streams[n]) + MSS - 1) // MSS) * MSS for n in names
                     if len(streams[n]) < 4096))
    for i, n in enumerate(order):
        right = ids[order[i + 1]] if i + 1 < len(order) else 0xFFFFFFFF
        dirs += entry(n, 2, 0xFFFFFFFF, right, starts[n], len(streams[n]))
    dirs += b"\0" * (dir_bytes_len - len(dirs))

    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, nfat, first["dir"], 0, 4096,
                          first["minifat"] if minifat_bytes else END,
                          len(minifat_bytes) // SS, END, 0))
    difat = list(range(nfat)) + [FREE] * (109 - nfat)
    header += b"".join(struct.pack("<I", v) for v in difat)
    out = header + b"".join(struct.pack("<I", v) for v in fat) + dirs + minifat_bytes + mini
    for n in big:
        out += pad(streams[n])
    return out


# --- Word 6.0/95, Far East --------------------------------------------------------

def word6_far_east(ident, nfib, lid, text, charset, font):
    """A WordDocument stream: the Word 6 file information block (identifier, version,
    language, fcMin, fcMac, ccpText, and the font table's place), the text right after
    it at 0x300, then the font table: its size, then one FFN (its size less one, the
    family byte, the weight, the character set, the alternate name's place, the name)."""
    fib = bytearray(0x300)
    struct.pack_into("<HHHH", fib, 0, ident, nfib, 0x65, lid)
    struct.pack_into("<II", fib, 0x18, 0x300, 0x300 + len(text))
    struct.pack_into("<I", fib, 0x34, len(text))
    ffn = bytes([0x02]) + struct.pack("<H", 400) + bytes([charset, 0]) + font + b"\0"
    fonts = bytes([len(ffn)]) + ffn
    fonts = struct.pack("<H", len(fonts) + 2) + fonts
    struct.pack_into("<II", fib, 0x58 + 15 * 8, 0x300 + len(text), len(fonts))
    return compound_file({"WordDocument": bytes(fib) + text + fonts})


# --- Works 4 -----------------------------------------------------------------------

def works4(text):
    """The MN0 stream: a 256-byte header whose 0x22 and 0x26 give where the text
    starts (0x100) and ends, the text in code page 1252 with CR LF paragraph ends."""
    head = bytearray(0x100)
    struct.pack_into("<HH", head, 0, 0xFE06, 0x5001)
    struct.pack_into("<II", head, 0x22, 0x100, 0x100 + len(text))
    mn0 = bytes(head) + text + b"\0" * 128
    return compound_file({"MM": bytes([0x4E, 0x44, 0, 0, 1]) + b"\0" * 9, "MN0": mn0})


# --- Strict Open XML ---------------------------------------------------------------

S_REL = "http://purl.oclc.org/ooxml/officeDocument/relationships"
P_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def package(parts, main_type, main_part):
    """A package of parts (name -> XML), the root relationship pointing at the main
    part by the Strict officeDocument type."""
    buf = io.BytesIO()

    class Zip(zipfile.ZipFile):
        # A fixed time stamp: the same bytes on every run.
        def writestr(self, name, data):
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            super().writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)

    with Zip(buf, "w") as z:
        z.writestr("[Content_Types].xml", XML + (
            f'<Types xmlns="{CT}"><Default Extension="rels" ContentType="application/'
            'vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
            f'ContentType="application/xml"/><Override PartName="/{main_part}" '
            f'ContentType="{main_type}"/>' + "".join(
                f'<Override PartName="/{n}" ContentType="{t}"/>' for n, (t, _) in parts.items()
                if t) + "</Types>"))
        z.writestr("_rels/.rels", XML + f'<Relationships xmlns="{P_REL}"><Relationship Id="rId1" '
                   f'Type="{S_REL}/officeDocument" Target="{main_part}"/></Relationships>')
        for name, (_, xml) in parts.items():
            z.writestr(name, XML + xml)
    return buf.getvalue()


def strict_workbook():
    ns = "http://purl.oclc.org/ooxml/spreadsheetml/main"
    ct = "application/vnd.openxmlformats-officedocument.spreadsheetml."
    parts = {
        "xl/workbook.xml": (None, f'<workbook xmlns="{ns}" xmlns:r="{S_REL}" conformance="strict">'
                            '<sheets><sheet name="Budget" sheetId="1" r:id="rId1"/></sheets>'
                            "</workbook>"),
        "xl/_rels/workbook.xml.rels": (None, f'<Relationships xmlns="{P_REL}">'
                                       f'<Relationship Id="rId1" Type="{S_REL}/worksheet" '
                                       'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" '
                                       f'Type="{S_REL}/sharedStrings" Target="sharedStrings.xml"/>'
                                       "</Relationships>"),
        "xl/worksheets/sheet1.xml": (ct + "worksheet+xml", f'<worksheet xmlns="{ns}"><sheetData>'
                                     '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>2024.5</v>'
                                     '</c></row><row r="2"><c r="A2" t="inlineStr"><is><t>Strict '
                                     'inline cell</t></is></c></row></sheetData></worksheet>'),
        "xl/sharedStrings.xml": (ct + "sharedStrings+xml", f'<sst xmlns="{ns}" count="1" '
                                 'uniqueCount="1"><si><t>Strict shared string</t></si></sst>'),
    }
    return package(parts, ct + "sheet.main+xml", "xl/workbook.xml")


def strict_document():
    ns = "http://purl.oclc.org/ooxml/wordprocessingml/main"
    body = ('<w:p><w:r><w:t>Strict Word paragraph</w:t></w:r></w:p>'
            '<w:p><w:r><w:t xml:space="preserve">second </w:t></w:r><w:r><w:t>run 严格</w:t>'
            '</w:r></w:p>')
    parts = {"word/document.xml": (None, f'<w:document xmlns:w="{ns}" w:conformance="strict">'
                                   f"<w:body>{body}</w:body></w:document>")}
    return package(parts, "application/vnd.openxmlformats-officedocument.wordprocessingml."
                   "document.main+xml", "word/document.xml")


def strict_presentation():
    p_ns = "http://purl.oclc.org/ooxml/presentationml/main"
    a_ns = "http://purl.oclc.org/ooxml/drawingml/main"
    ct = "application/vnd.openxmlformats-officedocument.presentationml."
    nss = f'xmlns:p="{p_ns}" xmlns:a="{a_ns}" xmlns:r="{S_REL}"'
    slide = (f"<p:sld {nss}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/>"
             "<p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/><p:sp><p:nvSpPr>"
             "<p:cNvPr id=\"2\" name=\"Title\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>"
             "<p:txBody><a:bodyPr/><a:p><a:r><a:t>Strict slide title</a:t></a:r></a:p>"
             "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>")
    parts = {
        "ppt/presentation.xml": (None, f"<p:presentation {nss}><p:sldIdLst><p:sldId id=\"256\" "
                                 'r:id="rId2"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>'
                                 '<p:notesSz cx="6858000" cy="9144000"/></p:presentation>'),
        "ppt/_rels/presentation.xml.rels": (None, f'<Relationships xmlns="{P_REL}">'
                                            f'<Relationship Id="rId2" Type="{S_REL}/slide" '
                                            'Target="slides/slide1.xml"/></Relationships>'),
        "ppt/slides/slide1.xml": (ct + "slide+xml", slide),
    }
    return package(parts, ct + "presentation.main+xml", "ppt/presentation.xml")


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
    documents = {
        "doc/word6_far_east_chinese.doc": word6_far_east(
            0xA697, 0x0065, 0x0804, "中文文档测试 Word 6.0\r第二段落\r".encode("gbk"), 134,
            "SimSun".encode()),
        "doc/word95_far_east_japanese.doc": word6_far_east(
            0xA699, 0x0068, 0x0411, "日本語の文書です Word 95\r".encode("shift_jis"), 128,
            "MS Mincho".encode()),
    }
    for name, data in documents.items():
        write(os.path.join(OUT, name), data)
        write(os.path.join(ROOT, "fuzz", "doc", os.path.basename(name).rsplit(".", 1)[0]), data)
    packages = {
        "xlsx/strict_workbook.xlsx": (strict_workbook(), "spreadsheetml"),
        "docx/strict_document.docx": (strict_document(), "docx"),
        "pptx/strict_presentation.pptx": (strict_presentation(), "pptx"),
    }
    for name, (data, seeds) in packages.items():
        write(os.path.join(OUT, name), data)
        write(os.path.join(ROOT, "fuzz", seeds, os.path.basename(name).rsplit(".", 1)[0]), data)
    # Works 4: only a fuzz seed (the tests build their own, and read a real one of the
    # shared corpus).
    write(os.path.join(ROOT, "fuzz", "doc", "works4_document"), works4(
        "Minutes of the annual meeting\r\nCaf\xe9 budget \u2013 approved\r\n".encode("cp1252")))


if __name__ == "__main__":
    main()
