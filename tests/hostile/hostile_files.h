// Builders of crafted workbooks and packages that once made the readers crash, hang
// or run out of memory. Each takes its size as parameters: the tests build small
// ones that show the fault, make_hostile_files writes the full-size ones to measure
// the time and memory a search of them takes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/biff/biff_test_support.h"
#include "tests/package/zip_writer.h"
#include "tests/platform/compound_file_builder.h"
#include "tests/xlsx/workbook_package.h"

namespace lorvane::test::hostile {

inline constexpr const char* kPackageRelNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kContentTypesNs =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// ---- Low-level ZIP pieces ----

inline void put16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// One member as the archive's headers describe it; the data is written by the caller.
struct RawEntry {
  std::string name;
  std::uint16_t method = 8;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint32_t localHeaderOffset = 0;
};

inline std::string localHeader(const RawEntry& e) {
  std::string h;
  put32(h, 0x04034B50);
  put16(h, 20);
  put16(h, 0);
  put16(h, e.method);
  put32(h, 0);
  put32(h, 0);  // CRC-32: not checked by the reader
  put32(h, e.compressedSize);
  put32(h, e.uncompressedSize);
  put16(h, static_cast<std::uint32_t>(e.name.size()));
  put16(h, 0);
  return h + e.name;
}

// The central directory and end record of the entries, appended to out.
inline void finishArchive(std::string& out, const std::vector<RawEntry>& entries) {
  std::string directory;
  for (const RawEntry& e : entries) {
    put32(directory, 0x02014B50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, e.method);
    put32(directory, 0);
    put32(directory, 0);
    put32(directory, e.compressedSize);
    put32(directory, e.uncompressedSize);
    put16(directory, static_cast<std::uint32_t>(e.name.size()));
    put32(directory, 0);  // extra and comment lengths
    put32(directory, 0);  // disk number, internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, e.localHeaderOffset);
    directory += e.name;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054B50);
  put32(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
}

// Raw deflate of what fill produces piece by piece (fill returns false when done),
// without holding the inflated bytes: for members of gigabytes.
inline std::string deflateStream(const std::function<bool(std::string&)>& fill,
                                 std::uint64_t& inflatedSize, int level = 9) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out, piece;
  char buffer[1 << 16];
  inflatedSize = 0;
  bool more = true;
  while (more) {
    piece.clear();
    more = fill(piece);
    inflatedSize += piece.size();
    z.next_in = reinterpret_cast<Bytef*>(piece.data());
    z.avail_in = static_cast<uInt>(piece.size());
    const int flush = more ? Z_NO_FLUSH : Z_FINISH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }
  deflateEnd(&z);
  return out;
}

inline std::string contentTypesXml(const std::string& overrides = "") {
  return std::string("<Types xmlns=\"") + kContentTypesNs + "\">" + overrides + "</Types>";
}
inline std::string relationshipsXml(const std::string& relationships) {
  return std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">" + relationships +
         "</Relationships>";
}
inline std::string relationship(const std::string& id, const std::string& type,
                                const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "/" + type + "\" Target=\"" + target +
         "\"/>";
}
inline std::string rootRelationships() {
  return relationshipsXml(relationship("rId1", "officeDocument", "xl/workbook.xml"));
}
// A workbook part listing sheets named S1.. with the given relationship Ids.
inline std::string workbookXml(const std::vector<std::string>& ids) {
  std::string book =
      std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\"><sheets>";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    book += "<sheet name=\"S" + std::to_string(i + 1) + "\" sheetId=\"" + std::to_string(i + 1) +
            "\" r:id=\"" + ids[i] + "\"/>";
  }
  return book + "</sheets></workbook>";
}
inline std::string inlineTextCell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// ---- 1. BIFF: empty CONTINUE records in the shared string table ----

// A workbook stream whose SST holds `strings` strings "s0", "s1", ... followed by
// needle, cut into CONTINUE records every `perRecord` strings with an empty CONTINUE
// record at each cut and after the last string. Cell A1 of the one sheet refers to
// needle, cell A2 to the string before it. With endsInSst, the SST claims far more
// strings than it holds and the stream ends with its one empty CONTINUE record.
inline std::vector<std::uint8_t> sstWithEmptyContinues(std::size_t strings, std::size_t perRecord,
                                                       const std::string& needle,
                                                       bool endsInSst = false) {
  using lorvane::testing::BiffStream;
  using lorvane::testing::Bytes;
  BiffStream s;
  s.bof(0x0005).boundSheet("Sheet1");
  Bytes body;
  const auto count = endsInSst ? 0xFFFFFFFFu : static_cast<std::uint32_t>(strings + 1);
  body.u32(count).u32(count);
  std::uint16_t id = 0x00FC;
  auto flush = [&](bool empty) {
    s.record(id, body);
    if (empty) s.record(0x003C, Bytes());  // the empty CONTINUE record
    body = Bytes();
    id = 0x003C;
  };
  for (std::size_t i = 0; i < strings; ++i) {
    std::string text = "s";
    text += std::to_string(i);
    body.u16(static_cast<std::uint16_t>(text.size())).u8(0).ascii(text);
    if ((i + 1) % perRecord == 0) flush(!endsInSst);
  }
  body.u16(static_cast<std::uint16_t>(needle.size())).u8(0).ascii(needle);
  flush(true);
  if (endsInSst) return s.bytes();
  s.eof().bof(0x0010);
  s.labelSst(0, 0, static_cast<std::uint32_t>(strings));
  if (strings > 0) s.labelSst(1, 0, static_cast<std::uint32_t>(strings - 1));
  s.eof();
  return s.bytes();
}

// A workbook stream whose SST record says it is `declared` bytes long but the stream
// ends after its strings: "s0", "s1", ... (`strings` of them) and needle.
inline std::vector<std::uint8_t> sstPastTheEnd(std::size_t strings, std::uint16_t declared,
                                               const std::string& needle) {
  using lorvane::testing::BiffStream;
  using lorvane::testing::Bytes;
  BiffStream s;
  s.bof(0x0005).boundSheet("Sheet1");
  Bytes body;
  body.u32(static_cast<std::uint32_t>(strings + 1)).u32(static_cast<std::uint32_t>(strings + 1));
  for (std::size_t i = 0; i < strings; ++i) {
    std::string text = "s";
    text += std::to_string(i);
    body.u16(static_cast<std::uint16_t>(text.size())).u8(0).ascii(text);
  }
  body.u16(static_cast<std::uint16_t>(needle.size())).u8(0).ascii(needle);
  std::vector<std::uint8_t> out = s.bytes();
  Bytes header;
  header.u16(0x00FC).u16(
      std::max<std::uint16_t>(declared, static_cast<std::uint16_t>(body.data.size() + 1)));
  out.insert(out.end(), header.data.begin(), header.data.end());
  out.insert(out.end(), body.data.begin(), body.data.end());
  return out;
}

inline std::string compoundWorkbook(const std::vector<std::uint8_t>& stream) {
  lorvane::testing::CompoundFileBuilder builder;
  builder.addStream(u"Workbook", stream);
  const std::vector<std::uint8_t> bytes = builder.build().bytes;
  return std::string(bytes.begin(), bytes.end());
}

// ---- 2. UTF-16 parts ----

// The part's text (ASCII markup, UTF-8 text) as UTF-16, little- or big-endian, with
// or without a byte-order mark.
inline std::string toUtf16(const std::string& utf8, bool bigEndian, bool bom) {
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp;
    std::size_t n;
    if (c < 0x80) {
      cp = c, n = 1;
    } else if (c < 0xE0) {
      cp = c & 0x1F, n = 2;
    } else if (c < 0xF0) {
      cp = c & 0x0F, n = 3;
    } else {
      cp = c & 0x07, n = 4;
    }
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  std::string out;
  if (bom) units.insert(units.begin(), u'\xFEFF');
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// A workbook whose parts are UTF-16 (all of them, or only the workbook's own parts
// when the package parts stay UTF-8): one sheet with needle in a shared string.
inline std::string utf16Workbook(const std::string& needle, bool bigEndian, bool bom,
                                 bool declaration, bool packagePartsToo = true) {
  const std::string decl =
      declaration ? "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\r\n" : "";
  auto part = [&](const std::string& xml) { return toUtf16(decl + xml, bigEndian, bom); };
  auto packagePart = [&](const std::string& xml) { return packagePartsToo ? part(xml) : xml; };
  WorkbookPackage pkg;
  pkg.sst = sharedStrings("<si><t>first</t></si><si><t>" + needle + "</t></si>");
  pkg.sheets.push_back(
      {"S", worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v>"
                      "</c></row>")});
  ZipWriter w;
  w.add("[Content_Types].xml", packagePart(contentTypesXml()));
  w.add("_rels/.rels", packagePart(rootRelationships()));
  w.add("xl/workbook.xml", part(workbookXml({"rId1"})));
  w.add("xl/_rels/workbook.xml.rels",
        packagePart(relationshipsXml(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                                     relationship("rId2", "sharedStrings", "sharedStrings.xml"))));
  w.add("xl/worksheets/sheet1.xml", part(pkg.sheets[0].xml));
  w.add("xl/sharedStrings.xml", part(pkg.sst));
  return w.build();
}

// A Word document whose main part is UTF-16 (with a byte-order mark), holding needle.
inline std::string utf16Document(const std::string& needle, bool bigEndian) {
  const std::string word = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\r\n"
      "<w:document xmlns:w=\"" +
      word + "\"><w:body><w:p><w:r><w:t>" + needle + "</w:t></w:r></w:p></w:body></w:document>";
  ZipWriter w;
  w.add(
      "[Content_Types].xml",
      contentTypesXml("<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"));
  w.add("_rels/.rels",
        relationshipsXml(relationship("rId1", "officeDocument", "word/document.xml")));
  w.add("word/document.xml", toUtf16(doc, bigEndian, true));
  return w.build();
}

// ---- 3. A shared string part that inflates to inflatedBytes ----

// Tiny shared strings, each a table entry of its own; the one sheet refers to the
// first. Declared sizes are honest (up to the 32-bit limit).
inline std::string sharedStringBomb(std::uint64_t inflatedBytes) {
  std::string head = sharedStrings("");
  head.resize(head.size() - 6);  // without "</sst>"
  std::string chunk;
  for (int i = 0; i < 4096; ++i) chunk += "<si><t>a</t></si>";
  std::uint64_t written = 0, size = 0;
  bool headDone = false;
  const std::string data = deflateStream(
      [&](std::string& piece) {
        if (!headDone) {
          piece = head;
          headDone = true;
        } else if (written + chunk.size() < inflatedBytes) {
          piece = chunk;
        } else {
          piece = "</sst>";
          return false;
        }
        written += piece.size();
        return true;
      },
      size);
  ZipWriter w;
  w.add("[Content_Types].xml", contentTypesXml());
  w.add("_rels/.rels", rootRelationships());
  w.add("xl/workbook.xml", workbookXml({"rId1"}));
  w.add("xl/_rels/workbook.xml.rels",
        relationshipsXml(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                         relationship("rId2", "sharedStrings", "sharedStrings.xml")));
  w.add("xl/worksheets/sheet1.xml",
        worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"));
  ZipMember sst("xl/sharedStrings.xml", data, 8, false,
                static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)));
  sst.precompressed = true;
  w.add(sst);
  return w.build();
}

// A worksheet part that inflates to inflatedBytes of one empty row written again and
// again: nothing for the model to hold, only bytes to inflate and read.
inline std::string worksheetBomb(std::uint64_t inflatedBytes) {
  std::string head = worksheet("");
  const std::string tail = head.substr(head.find("</sheetData>"));
  head.resize(head.size() - tail.size());
  std::string chunk;
  for (int i = 0; i < 4096; ++i) chunk += "<row r=\"1\"/>";
  std::uint64_t written = 0, size = 0;
  bool headDone = false;
  const std::string data = deflateStream(
      [&](std::string& piece) {
        if (!headDone) {
          piece = head;
          headDone = true;
        } else if (written + chunk.size() < inflatedBytes) {
          piece = chunk;
        } else {
          piece = tail;
          return false;
        }
        written += piece.size();
        return true;
      },
      size);
  ZipWriter w;
  w.add("[Content_Types].xml", contentTypesXml());
  w.add("_rels/.rels", rootRelationships());
  w.add("xl/workbook.xml", workbookXml({"rId1"}));
  w.add("xl/_rels/workbook.xml.rels",
        relationshipsXml(relationship("rId1", "worksheet", "worksheets/sheet1.xml")));
  ZipMember sheet("xl/worksheets/sheet1.xml", data, 8, false,
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFFu)));
  sheet.precompressed = true;
  w.add(sheet);
  return w.build();
}

// ---- 4. Work without end ----

// A worksheet part of about `bytes` bytes of number rows.
inline std::string numberRows(std::size_t bytes) {
  std::string rows;
  for (int r = 1; rows.size() < bytes; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
            "\"><v>1</v></c></row>";
  }
  return worksheet(rows);
}

// `sheets` worksheet members whose data all run on into one shared deflate stream: the
// data of member k is a stored deflate block quoting the local header of member k+1,
// then the data of member k+1; the last member's data is the worksheet itself. Every
// member inflates to the headers it quotes and the worksheet of `sheetBytes` bytes.
inline std::string overlappingMembers(int sheets, std::size_t sheetBytes) {
  std::uint64_t kernelSize = 0;
  bool done = false;
  const std::string sheet = numberRows(sheetBytes);
  const std::string kernel = deflateStream(
      [&](std::string& piece) {
        if (!done) piece = sheet;
        done = true;
        return false;
      },
      kernelSize, 6);

  std::vector<RawEntry> entries(static_cast<std::size_t>(sheets));
  for (int k = 0; k < sheets; ++k)
    entries[static_cast<std::size_t>(k)].name =
        "xl/worksheets/sheet" + std::to_string(k + 1) + ".xml";
  // Sizes from the last member back: member k = quote(header k+1) + member k+1.
  std::uint64_t compressed = kernel.size(), inflated = kernelSize;
  for (int k = sheets - 1; k >= 0; --k) {
    RawEntry& e = entries[static_cast<std::size_t>(k)];
    e.compressedSize = static_cast<std::uint32_t>(compressed);
    e.uncompressedSize = static_cast<std::uint32_t>(inflated);
    const std::size_t headerSize = localHeader(e).size();
    compressed += 5 + headerSize;
    inflated += headerSize;
  }
  // Other parts first, then the chain of headers, then the kernel.
  std::string out;
  std::vector<RawEntry> all;
  auto addStored = [&](const std::string& name, const std::string& data) {
    RawEntry e{name, 0, static_cast<std::uint32_t>(data.size()),
               static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(out.size())};
    out += localHeader(e) + data;
    all.push_back(e);
  };
  std::vector<std::string> ids;
  std::string rels;
  for (int k = 0; k < sheets; ++k) {
    ids.push_back("rId" + std::to_string(k + 1));
    rels +=
        relationship(ids.back(), "worksheet", "worksheets/sheet" + std::to_string(k + 1) + ".xml");
  }
  addStored("[Content_Types].xml", contentTypesXml());
  addStored("_rels/.rels", rootRelationships());
  addStored("xl/workbook.xml", workbookXml(ids));
  addStored("xl/_rels/workbook.xml.rels", relationshipsXml(rels));
  for (int k = 0; k < sheets; ++k) {
    RawEntry& e = entries[static_cast<std::size_t>(k)];
    e.localHeaderOffset = static_cast<std::uint32_t>(out.size());
    out += localHeader(e);
    if (k + 1 < sheets) {
      // A stored, non-final deflate block holding the next member's local header.
      const std::size_t n = localHeader(entries[static_cast<std::size_t>(k) + 1]).size();
      out.push_back('\0');
      put16(out, static_cast<std::uint32_t>(n));
      put16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
    }
    all.push_back(e);
  }
  out += kernel;
  finishArchive(out, all);
  return out;
}

// `sheets` sheets of the workbook, each with its own relationship, all of whose
// targets are one worksheet part of `sheetBytes` bytes.
inline std::string sheetsSharingOnePart(int sheets, std::size_t sheetBytes,
                                        const std::string& needle) {
  std::vector<std::string> ids;
  std::string rels;
  for (int k = 0; k < sheets; ++k) {
    ids.push_back("rId" + std::to_string(k + 1));
    rels += relationship(ids.back(), "worksheet", "worksheets/sheet1.xml");
  }
  std::string sheet = numberRows(sheetBytes);
  sheet.insert(sheet.rfind("</sheetData>"),
               "<row r=\"1048576\">" + inlineTextCell("A1048576", needle) + "</row>");
  ZipWriter w;
  w.add("[Content_Types].xml", contentTypesXml());
  w.add("_rels/.rels", rootRelationships());
  w.add("xl/workbook.xml", workbookXml(ids));
  w.add("xl/_rels/workbook.xml.rels", relationshipsXml(rels));
  w.add("xl/worksheets/sheet1.xml", sheet);
  return w.build();
}

// Below the workbook, `levels` levels of two parts each; the relationships of every
// part of a level lead to both parts of the next level, so the number of paths
// doubles with each level. Each relationship part carries `padding` bytes of comment.
inline std::string relationshipDiamond(int levels, std::size_t padding, const std::string& needle) {
  const std::string pad = "<!--" + std::string(padding, 'x') + "-->";
  auto twoParts = [&](int level) {
    if (level > levels) return std::string();
    const std::string l = std::to_string(level);
    return relationship("rA" + l, "customXml", "/xl/parts/p" + l + "a.xml") +
           relationship("rB" + l, "customXml", "/xl/parts/p" + l + "b.xml");
  };
  ZipWriter w;
  w.add("[Content_Types].xml", contentTypesXml());
  w.add("_rels/.rels", rootRelationships());
  w.add("xl/workbook.xml", workbookXml({"rId1"}));
  w.add("xl/_rels/workbook.xml.rels",
        relationshipsXml(relationship("rId1", "worksheet", "worksheets/sheet1.xml") + pad +
                         twoParts(1)));
  w.add("xl/worksheets/sheet1.xml",
        worksheet("<row r=\"1\">" + inlineTextCell("A1", needle) + "</row>"));
  for (int level = 1; level <= levels; ++level) {
    for (const char* side : {"a", "b"}) {
      std::string name = "p";
      name += std::to_string(level) + side + ".xml";
      w.add("xl/parts/" + name, "<p/>");
      w.add("xl/parts/_rels/" + name + ".rels", relationshipsXml(pad + twoParts(level + 1)));
    }
  }
  return w.build();
}

// A content-types part with `count` overrides of distinct part names.
inline std::string manyContentTypeOverrides(int count, const std::string& needle) {
  std::string overrides;
  for (int i = 0; i < count; ++i) {
    overrides += "<Override PartName=\"/xl/p" + std::to_string(i) +
                 ".xml\" ContentType=\"application/xml\"/>";
  }
  ZipWriter w;
  w.add("[Content_Types].xml", contentTypesXml(overrides));
  w.add("_rels/.rels", rootRelationships());
  w.add("xl/workbook.xml", workbookXml({"rId1"}));
  w.add("xl/_rels/workbook.xml.rels",
        relationshipsXml(relationship("rId1", "worksheet", "worksheets/sheet1.xml")));
  w.add("xl/worksheets/sheet1.xml",
        worksheet("<row r=\"1\">" + inlineTextCell("A1", needle) + "</row>"));
  return w.build();
}

// ---- 5. Cells ----

// A formula cell of type s with an empty value, beside needle in an inline string.
inline WorkbookPackage emptySharedStringFormula(const std::string& needle) {
  WorkbookPackage pkg;
  pkg.sheets.push_back({"S", worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><f>B1</f><v></v></c>" +
                                       inlineTextCell("B1", needle) + "</row>")});
  return pkg;
}

// One row of `count` single-cell array formulas, then needle.
inline WorkbookPackage arrayAreasInOneRow(int count, const std::string& needle) {
  std::string row = "<row r=\"1\">";
  for (int c = 0; c < count; ++c) {
    std::string ref;
    for (int n = c + 1; n > 0; n = (n - 1) / 26) ref.insert(ref.begin(), char('A' + (n - 1) % 26));
    ref += "1";
    row += "<c r=\"" + ref + "\"><f t=\"array\" ref=\"" + ref + "\">1</f><v>1</v></c>";
  }
  row += "</row><row r=\"2\">" + inlineTextCell("A2", needle) + "</row>";
  WorkbookPackage pkg;
  pkg.sheets.push_back({"S", worksheet(row)});
  return pkg;
}

}  // namespace lorvane::test::hostile
