// The presentation readers: files LibreOffice wrote, hand-built PowerPoint 2007+
// packages and hand-built PowerPoint 97-2003 record streams (edits, outline references,
// encryption marks, damage).
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "package/strict_namespaces.h"
#include "package/zip_writer.h"
#include "platform/byte_cursor.h"
#include "platform/compound_file.h"
#include "platform/compound_file_builder.h"
#include "platform/text_codec.h"
#include "presentation/ppt_reader.h"
#include "presentation/ppt_records.h"
#include "presentation/pptx_reader.h"
#include "presentation/presentation_error.h"
#include "presentation/presentation_loader.h"
#include "test_support.h"
#include "tests/hostile/hostile_documents.h"

namespace lorvane::presentation {
namespace {

std::string dataPath(const std::string& name) {
  return std::string(LORVANE_TEST_DATA) + "/" + name;
}

// Unpacks to a byte string that may hold NULs, which is why append is given the length. gzread
// returns 0 at the end of the data, and that ends the loop.
std::string gunzip(const std::string& path) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  std::string out;
  char buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  gzclose(f);
  return out;
}

// The units of a presentation file, in order.
std::vector<std::string> fileUnits(const std::string& path) {
  std::vector<std::string> out;
  // Returning false from the sink asks the reader to go on, so the whole file is collected. Units
  // are turned into UTF-8 so that the expected texts can be plain literals.
  readPresentationFile(path, [&out](std::u16string_view u) {
    out.push_back(utf16ToUtf8(u));
    return false;
  });
  return out;
}

std::string failureOf(const std::string& path) {
  try {
    fileUnits(path);
  } catch (const PresentationError& e) {
    return e.what();
  }
  // This text contains none of the reasons the tests look for, so a file that unexpectedly reads
  // makes their find() checks fail.
  return "(no failure)";
}

// The units LibreOffice's file of three slides gives, in slide order.
void expectSlidesInOrder(const std::vector<std::string>& u) {
  const std::vector<std::string> inOrder = {"First slide title", "Bullet one",
                                            "Bullet two",        "Second slide title",
                                            "Table cell A1",     "表格单元",
                                            "Table cell B2",     "Speaker notes 讲稿",
                                            "Third slide text",  "Mixed Case Ünïcode ÄÖÜ"};
  // The wanted texts must appear in this order, but other units may stand between them. The
  // position is not moved past a match; the next wanted text differs, so the loop steps on by
  // itself.
  std::size_t at = 0;
  for (const std::string& want : inOrder) {
    while (at < u.size() && u[at] != want) ++at;
    ASSERT_LT(at, u.size()) << "missing or out of order: " << want;
  }
}

TEST(PresentationFiles, LibreOfficePackageAndBinaryFileGiveSlidesInOrder) {
  expectSlidesInOrder(fileUnits(dataPath("slides.pptx")));
  testing::TempDir dir;
  // The binary file is kept gzipped while the reader takes a path, so it is unpacked into the
  // temporary folder first.
  std::string ppt = dir.write("slides.ppt", gunzip(dataPath("slides.ppt.gz")));
  expectSlidesInOrder(fileUnits(ppt));
  // The kind is told by the bytes, not the name: a binary presentation named .pptx.
  expectSlidesInOrder(fileUnits(dir.write("renamed.pptx", gunzip(dataPath("slides.ppt.gz")))));
}

TEST(PresentationFiles, WhatIsNoPresentationFailsWithItsReason) {
  testing::TempDir dir;
  EXPECT_NE(failureOf(dir.write("a.pptx", "just text")).find("not in a presentation format"),
            std::string::npos);
  // The two stream names are those of an encrypted Office package. Their contents are filler, so
  // the password message has to come without a real encryption header.
  testing::CompoundFileBuilder encrypted;
  encrypted.addStream(u"EncryptionInfo", std::vector<std::uint8_t>(64, 1));
  encrypted.addStream(u"EncryptedPackage", std::vector<std::uint8_t>(64, 2));
  auto bytes = encrypted.build().bytes;
  EXPECT_NE(failureOf(dir.write("e.pptx", std::string(bytes.begin(), bytes.end())))
                .find("password-protected"),
            std::string::npos);
  // A sound package whose main part is a workbook: it gets past the format check and must fail
  // with a different reason from plain text.
  test::ZipWriter workbook;
  workbook.add(
      "_rels/.rels",
      R"(<Relationships><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
  workbook.add("xl/workbook.xml", "<workbook/>");
  EXPECT_NE(failureOf(dir.write("w.pptx", workbook.build())).find("without a presentation"),
            std::string::npos);
  EXPECT_NE(failureOf(dir / "missing.pptx").find("could not be read"), std::string::npos);
}

// --- PowerPoint 2007+ packages built by hand ---

const std::string kP =
    R"(xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Callers give just the last word of the relationship type; kRel is put before it. Nothing is
// escaped, so the values must not contain XML special characters.
std::string rels(const std::vector<std::array<std::string, 3>>& items) {
  std::string s =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target] : items)
    s += "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"/>";
  return s + "</Relationships>";
}
// The master and layout parts below are built with this too, so their root element is also p:sld;
// what sets them apart is the relationship type that leads to them.
std::string slide(const std::string& body) {
  return "<p:sld " + kP + "><p:cSld><p:spTree>" + body + "</p:spTree></p:cSld></p:sld>";
}
std::string shape(const std::string& paragraphs) {
  return "<p:sp><p:txBody>" + paragraphs + "</p:txBody></p:sp>";
}

// A stopAfter of 0 reads to the end. Otherwise the sink returns true on that unit, after storing
// it, so a reader that obeys gives exactly that many units, provided the file has them.
std::vector<std::string> packageUnits(const std::string& bytes, int stopAfter = 0) {
  std::vector<std::string> out;
  readPptxUnits(std::make_shared<MemorySource>(bytes), [&](std::u16string_view u) {
    out.push_back(utf16ToUtf8(u));
    return stopAfter > 0 && static_cast<int>(out.size()) == stopAfter;
  });
  return out;
}

std::string handBuiltPackage(bool strict = false) {
  // This add hides the base class's, so parts added through zip have their namespaces rewritten
  // when strict is set. The flag is a member because a local struct cannot use the enclosing
  // function's parameter, and it must be set before the first add.
  struct StrictZip : test::ZipWriter {
    bool strict = false;
    void add(std::string name, std::string data) {
      test::ZipWriter::add(std::move(name), strict ? test::toStrictNamespaces(data) : data);
    }
  } zip;
  zip.strict = strict;
  zip.add("_rels/.rels", rels({{"rId1", "officeDocument", "ppt/presentation.xml"}}));
  // The list order is the reverse of the file names: rId3 is slide2.xml and comes first, then
  // rId2, which is slide1.xml. rId9 names no relationship and must be passed over without an
  // error.
  zip.add("ppt/presentation.xml",
          "<p:presentation " + kP +
              "><p:sldMasterIdLst><p:sldMasterId id=\"1\" r:id=\"rId1\"/></p:sldMasterIdLst>"
              "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId3\"/><p:sldId id=\"257\" r:id=\"rId2\"/>"
              "<p:sldId id=\"258\" r:id=\"rId9\"/></p:sldIdLst></p:presentation>");
  // One slide target is relative to ppt/ and the other starts with a slash, counting from the
  // package root; both forms have to resolve.
  zip.add("ppt/_rels/presentation.xml.rels",
          rels({{"rId1", "slideMaster", "slideMasters/slideMaster1.xml"},
                {"rId2", "slide", "slides/slide1.xml"},
                {"rId3", "slide", "/ppt/slides/slide2.xml"}}));
  // Masters and layouts refer to each other; their placeholder text is no slide text.
  zip.add("ppt/slideMasters/slideMaster1.xml",
          slide(shape("<a:p><a:r><a:t>Click to edit Master title style</a:t></a:r></a:p>")));
  zip.add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
          rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"}}));
  zip.add("ppt/slideLayouts/slideLayout1.xml", slide(""));
  zip.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
          rels({{"rId1", "slideMaster", "../slideMasters/slideMaster1.xml"}}));
  // Covers how units are cut: the two runs of the first paragraph join into one unit, a:br becomes
  // a newline inside its unit, and each table cell's paragraph is a unit of its own.
  zip.add(
      "ppt/slides/slide1.xml",
      slide(
          shape("<a:p><a:r><a:t>Listed second, </a:t></a:r><a:r><a:t>in two runs</a:t></a:r></a:p>"
                "<a:p><a:r><a:t>line</a:t></a:r><a:br/><a:r><a:t>break</a:t></a:r></a:p>") +
          "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody>"
          "<a:p><a:r><a:t>Cell one</a:t></a:r></a:p></a:txBody></a:tc><a:tc><a:txBody>"
          "<a:p><a:r><a:t>Cell two</a:t></a:r></a:p></a:txBody></a:tc></a:tr></a:tbl>"
          "</a:graphicData></a:graphic></p:graphicFrame>"));
  // The layout link leads into the loop between layout and master, while the notes link leads to
  // text that must follow the slide's own units.
  zip.add("ppt/slides/_rels/slide1.xml.rels",
          rels({{"rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"},
                {"rId2", "notesSlide", "../notesSlides/notesSlide1.xml"}}));
  zip.add("ppt/notesSlides/notesSlide1.xml",
          "<p:notes " + kP + "><p:cSld><p:spTree>" +
              shape("<a:p><a:r><a:t>Notes of the second</a:t></a:r></a:p>") +
              "</p:spTree></p:cSld></p:notes>");
  // Choice and Fallback are two versions of the same content. The expected units hold the Choice
  // text alone, so reading both would show up as an extra unit.
  zip.add("ppt/slides/slide2.xml", slide("<mc:AlternateContent><mc:Choice Requires=\"x\">" +
                                         shape("<a:p><a:r><a:t>Listed first</a:t></a:r></a:p>") +
                                         "</mc:Choice><mc:Fallback>" +
                                         shape("<a:p><a:r><a:t>Fallback copy</a:t></a:r></a:p>") +
                                         "</mc:Fallback></mc:AlternateContent>"));
  // Not in the slide list: never read.
  zip.add("ppt/slides/slide3.xml", slide(shape("<a:p><a:r><a:t>Unlisted</a:t></a:r></a:p>")));
  return zip.build();
}

TEST(PptxReader, SlidesInListOrderParagraphsTablesNotesAndNothingElse) {
  EXPECT_EQ(packageUnits(handBuiltPackage()),
            (std::vector<std::string>{"Listed first", "Listed second, in two runs", "line\nbreak",
                                      "Cell one", "Cell two", "Notes of the second"}));
}

// The Strict form of the format reads the same.
TEST(PptxReader, StrictPresentationsReadLikeTransitionalOnes) {
  EXPECT_EQ(packageUnits(handBuiltPackage(true)), packageUnits(handBuiltPackage()));
}

TEST(PptxReader, SlideListAndRelationshipsOfManyEntriesFindTheListedSlideOnce) {
  // Ids naming no relationship, then one naming the slide, among many relationships:
  // each id is looked up, not searched for.
  EXPECT_EQ(packageUnits(test::hostile::pptxDanglingSlideIds(20000, 20000, "NEEDLE")),
            (std::vector<std::string>{"NEEDLE"}));
}

TEST(PptxReader, StopsAtTheUnitTheSinkWanted) {
  // The second unit is in the middle of a slide, with more paragraphs, a table and notes after it,
  // so the stop must work inside a slide and not just between slides.
  EXPECT_EQ(packageUnits(handBuiltPackage(), 2),
            (std::vector<std::string>{"Listed first", "Listed second, in two runs"}));
}

// --- PowerPoint 97-2003 record streams built by hand ---

std::string u16(std::uint16_t v) {
  // Low byte first, as the binary format stores its numbers; u32 builds on this by writing its low
  // half first.
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string u32(std::uint32_t v) {
  return u16(static_cast<std::uint16_t>(v)) + u16(static_cast<std::uint16_t>(v >> 16));
}
std::string record(std::uint16_t type, const std::string& body, std::uint16_t instance = 0,
                   bool container = false) {
  // The 8-byte header is a word with the instance in its upper 12 bits and 0xF in the low 4 for a
  // container, then the type, then the body length without the header. A container of instance 1
  // starts with (1 << 4) | 0xF = 0x1F. Instances of 4096 or more would lose bits in the cast.
  return u16(static_cast<std::uint16_t>((instance << 4) | (container ? 0xF : 0))) + u16(type) +
         u32(static_cast<std::uint32_t>(body.size())) + body;
}
std::string container(std::uint16_t type, const std::string& body, std::uint16_t instance = 0) {
  return record(type, body, instance, true);
}
std::string charsAtom(std::u16string_view text) {
  std::string b;
  for (char16_t c : text) b += u16(c);
  return record(kRtTextCharsAtom, b);
}
// The persist id is the key under which the persist directory gives the object's offset. The slide
// id is a separate number, by which slides and notes pages refer to each other.
std::string persistAtom(std::uint32_t persistId, std::uint32_t slideId) {
  return record(kRtSlidePersistAtom, u32(persistId) + u32(0) + u32(0) + u32(slideId) + u32(0));
}
// A drawing of one text box per given content, nested as OfficeArt nests them.
std::string drawing(const std::vector<std::string>& boxes) {
  std::string shapes;
  for (const std::string& b : boxes)
    shapes += container(0xF004, container(0xF00D, record(kRtTextHeaderAtom, u32(4)) + b));
  return container(kRtDrawing, container(0xF002, container(0xF003, shapes)));
}
std::string slideAtom(std::uint32_t notesId) {
  // The notes id lies at byte 16 of the body, after 4 + 8 + 4 bytes. It names the slide id of a
  // notes page in the notes list; 0 means the slide has none.
  return record(kRtSlideAtom, u32(0) + std::string(8, '\0') + u32(0) + u32(notesId) + u32(0));
}

// With the defaults the file is sound; each flag brings in one condition that must make reading
// fail.
struct PptOptions {
  bool encryptedEdit = false;
  bool encryptedToken = false;
  bool loop = false;
};

// Two saved edits: the first holds every object, the second a new version of slide B.
std::string pptFile(const PptOptions& o = {}) {
  // The stream is built in order of dependence: objects first, then the directory holding their
  // offsets, then the edit pointing at the directory. Reading runs the other way, from Current
  // User to the newest edit, then to its directory and the older edit.
  std::string stream;
  auto place = [&stream](const std::string& rec) {
    std::uint32_t at = static_cast<std::uint32_t>(stream.size());
    stream += rec;
    return at;
  };
  // Slide A is persist id 2 with two outline texts after it; slide B is persist id 3 with none.
  // The \r splits the first text into two paragraphs, which are expected as two units. The notes
  // page is persist id 4 with slide id 300.
  std::uint32_t doc = place(container(
      kRtDocument,
      container(kRtSlideListWithText,
                persistAtom(2, 256) + record(kRtTextHeaderAtom, u32(0)) +
                    charsAtom(u"Listed title\rListed second") + record(kRtTextHeaderAtom, u32(1)) +
                    charsAtom(u"Listed, never drawn") + persistAtom(3, 257),
                kSlideList) +
          container(kRtSlideListWithText, persistAtom(4, 300), kNotesList)));
  // The first box holds no text but refers to outline text 0 in the slide list. No box refers to
  // text 1, so it is expected after the drawn texts. In the second box, byte E9 must become é and
  // 0B a newline.
  std::uint32_t slideA = place(container(
      kRtSlide,
      slideAtom(300) + drawing({record(kRtOutlineTextRefAtom, u32(0)),
                                record(kRtTextBytesAtom, "Caf\xE9 bytes\x0Bnext line")})));
  std::uint32_t oldB =
      place(container(kRtSlide, slideAtom(0) + drawing({charsAtom(u"Old version")})));
  std::uint32_t notes = place(container(
      kRtNotes, record(0x03F1, u32(256) + u32(0)) + drawing({charsAtom(u"Speaker note")})));
  // The first word packs the starting persist id into the low 20 bits and the count into the upper
  // 12: 1 | (4 << 20) = 0x00400001 announces four offsets for ids 1 to 4. Their order must
  // therefore match the ids used in the document's lists.
  std::uint32_t dir1 =
      place(record(kRtPersistDirectoryAtom,
                   u32(1 | (4u << 20)) + u32(doc) + u32(slideA) + u32(oldB) + u32(notes)));
  // The body is 28 bytes: the previous edit's offset at 8, the directory's at 12 and the
  // document's persist id at 16. A previous offset of 0 ends the chain. The encrypted form differs
  // by one more 4-byte field at the end.
  auto edit = [](std::uint32_t last, std::uint32_t dir, bool encrypted) {
    std::string body = u32(0) + u16(0) + std::string(2, '\0') + u32(last) + u32(dir) + u32(1) +
                       u32(5) + u16(1) + u16(0);
    if (encrypted) body += u32(5);
    return record(kRtUserEditAtom, body);
  };
  std::uint32_t newB =
      place(container(kRtSlide, slideAtom(0) + drawing({charsAtom(u"Second slide")})));
  // One offset for id 3, which replaces oldB from the first directory. Taking the older entry
  // instead would give "Old version".
  std::uint32_t dir2 = place(record(kRtPersistDirectoryAtom, u32(3 | (1u << 20)) + u32(newB)));
  // The first edit comes after the objects it lists; a loop points it at the second.
  std::uint32_t firstEdit = place(edit(0, dir1, false));
  // Taken before the edit is appended, so it is the offset where that edit will start. The loop
  // patch and the Current User record both need it.
  std::uint32_t secondEdit = static_cast<std::uint32_t>(stream.size());
  place(edit(firstEdit, dir2, o.encryptedEdit));
  // 16 is the 8-byte record header plus the 8 body bytes before the previous-edit field. Four
  // bytes replace four, so no offset recorded earlier moves.
  if (o.loop) stream.replace(firstEdit + 16, 4, u32(secondEdit));

  // The token after the length tells a plain file from an encrypted one, and the offset after it
  // is where reading starts, at the newest edit. The length field of 20 counts the whole body:
  // three 4-byte and four 2-byte numbers.
  std::string user =
      record(kRtCurrentUserAtom, u32(20) + u32(o.encryptedToken ? 0xF3D1C4DF : 0xE391C05F) +
                                     u32(secondEdit) + u16(0) + u16(0x3F4) + u16(3) + u16(0));
  testing::CompoundFileBuilder cfb;
  cfb.addStream(u"Current User", std::vector<std::uint8_t>(user.begin(), user.end()));
  cfb.addStream(u"PowerPoint Document", std::vector<std::uint8_t>(stream.begin(), stream.end()));
  auto bytes = cfb.build().bytes;
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> binaryUnits(const std::string& bytes) {
  // Opens the bytes directly instead of going through the loader, so errors from the compound file
  // layer reach the caller under their own type.
  CompoundFile file =
      CompoundFile::openBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  std::vector<std::string> out;
  readPptUnits(file, [&out](std::u16string_view u) {
    out.push_back(utf16ToUtf8(u));
    return false;
  });
  return out;
}

TEST(PptReader, LatestEditsSlideOrderOutlineTextsBytesAndNotes) {
  EXPECT_EQ(binaryUnits(pptFile()),
            (std::vector<std::string>{"Listed title", "Listed second", "Café bytes\nnext line",
                                      "Listed, never drawn", "Speaker note", "Second slide"}));
}

TEST(PptReader, EditsSharingOneDirectoryAndNotesIdsMatchingNoPage) {
  // Every edit of the chain names the one directory of many objects: it is read once.
  EXPECT_EQ(binaryUnits(test::hostile::pptSharedPersistDirectory(4095, 200000, "NEEDLE")),
            (std::vector<std::string>{"NEEDLE"}));
  // Slides whose notes ids match none of the notes pages: each id is looked up once.
  std::vector<std::string> units =
      binaryUnits(test::hostile::pptUnmatchedNotes(20000, 20000, "NEEDLE"));
  // An assert, since front() and back() on an empty vector would be undefined. Finding the needle
  // in the last unit shows that reading went on to the final slide.
  ASSERT_EQ(units.size(), 20000u);
  EXPECT_EQ(units.front(), "slide 0");
  EXPECT_EQ(units.back(), "NEEDLE");
}

TEST(PptReader, EncryptionAndDamageFailWithTheirReasons) {
  struct Case {
    PptOptions options;
    const char* reason;
  } cases[] = {
      {{.encryptedEdit = true}, "password-protected"},
      {{.encryptedToken = true}, "password-protected"},
      {{.loop = true}, "loops"},
  };
  for (const Case& c : cases) {
    try {
      binaryUnits(pptFile(c.options));
      // Reached only when no exception was thrown; without it, a reader that accepted the file
      // would pass unnoticed.
      ADD_FAILURE() << "no failure for " << c.reason;
    } catch (const PresentationError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // Every truncation of a sound file fails cleanly or reads: never more.
  std::string whole = pptFile();
  // Cuts start at the empty file. As 509 is 3 less than 512, successive cuts drift against
  // 512-byte boundaries: 509, then 506 bytes into the second block, and so on. An exception of a
  // type not caught below fails the test.
  for (std::size_t cut = 0; cut < whole.size(); cut += 509) {
    try {
      binaryUnits(whole.substr(0, cut));
    } catch (const PresentationError&) {
    } catch (const CompoundFileError&) {
    } catch (const TruncatedDataError&) {
    }
  }
}

}  // namespace
}  // namespace lorvane::presentation
