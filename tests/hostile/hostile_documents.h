// Builders of crafted presentations, OFD and OpenDocument files and workbooks that
// once made a reader take minutes or lose text without a word. Each takes its size as
// parameters: the tests build small ones that show the fault, make_hostile_files
// writes the full-size ones to measure a search of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presentation/ppt_records.h"
#include "tests/package/zip_writer.h"
#include "tests/platform/compound_file_builder.h"

namespace lorvane::test::hostile {

inline constexpr const char* kPresentationNs =
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
inline constexpr const char* kOfficeRelTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// ---- Presentations ----

// A package whose slide list holds `dangling` ids that name no relationship and then
// one that names the slide with needle; the presentation's relationship part lists
// `relationships` slide relationships (all but the last to a slide that is not listed).
inline std::string pptxDanglingSlideIds(int dangling, int relationships,
                                        const std::string& needle) {
  ZipWriter zip;
  zip.add("_rels/.rels", std::string("<Relationships><Relationship Id=\"rId1\" Type=\"") +
                             kOfficeRelTypes +
                             "officeDocument\" Target=\"ppt/presentation.xml\"/></Relationships>");
  std::string list = std::string("<p:presentation") + kPresentationNs + "><p:sldIdLst>";
  for (int i = 0; i < dangling; ++i)
    list += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"x" + std::to_string(i) + "\"/>";
  list += "<p:sldId id=\"1\" r:id=\"s" + std::to_string(relationships - 1) + "\"/>";
  zip.add("ppt/presentation.xml", list + "</p:sldIdLst></p:presentation>");
  std::string rels = "<Relationships>";
  for (int i = 0; i < relationships; ++i)
    rels += "<Relationship Id=\"s" + std::to_string(i) + "\" Type=\"" + kOfficeRelTypes +
            "slide\" Target=\"slides/slide" + (i + 1 == relationships ? "1" : "2") + ".xml\"/>";
  zip.add("ppt/_rels/presentation.xml.rels", rels + "</Relationships>");
  auto slide = [](const std::string& text) {
    return std::string("<p:sld") + kPresentationNs +
           "><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + text +
           "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
  };
  zip.add("ppt/slides/slide1.xml", slide(needle));
  zip.add("ppt/slides/slide2.xml", slide("not listed"));
  return zip.build();
}

namespace ppt {

using namespace lorvane::presentation;

inline std::string u16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string u32(std::uint32_t v) {
  return u16(static_cast<std::uint16_t>(v)) + u16(static_cast<std::uint16_t>(v >> 16));
}
inline std::string record(std::uint16_t type, const std::string& body, std::uint16_t instance = 0,
                          bool container = false) {
  return u16(static_cast<std::uint16_t>((instance << 4) | (container ? 0xF : 0))) + u16(type) +
         u32(static_cast<std::uint32_t>(body.size())) + body;
}
inline std::string container(std::uint16_t type, const std::string& body,
                             std::uint16_t instance = 0) {
  return record(type, body, instance, true);
}
inline std::string bytesAtom(const std::string& text) {
  return record(kRtTextBytesAtom, text);
}
inline std::string persistAtom(std::uint32_t persistId, std::uint32_t slideId) {
  return record(kRtSlidePersistAtom, u32(persistId) + u32(0) + u32(0) + u32(slideId) + u32(0));
}
inline std::string slide(std::uint32_t notesId, const std::string& text) {
  std::string atom =
      record(kRtSlideAtom, u32(0) + std::string(8, '\0') + u32(0) + u32(notesId) + u32(0));
  std::string box =
      container(0xF004, container(0xF00D, record(kRtTextHeaderAtom, u32(4)) + bytesAtom(text)));
  return container(kRtSlide,
                   atom + container(kRtDrawing, container(0xF002, container(0xF003, box))));
}
inline std::string userEdit(std::uint32_t lastEdit, std::uint32_t directory) {
  return record(kRtUserEditAtom, u32(0) + u16(0) + std::string(2, '\0') + u32(lastEdit) +
                                     u32(directory) + u32(1) + u32(5) + u16(1) + u16(0));
}
// The compound file of a record stream whose current edit is at currentEdit.
inline std::string file(const std::string& stream, std::uint32_t currentEdit) {
  std::string user = record(kRtCurrentUserAtom, u32(20) + u32(0xE391C05F) + u32(currentEdit) +
                                                    u16(0) + u16(0x3F4) + u16(3) + u16(0));
  lorvane::testing::CompoundFileBuilder cfb;
  cfb.addStream(u"Current User", std::vector<std::uint8_t>(user.begin(), user.end()));
  cfb.addStream(u"PowerPoint Document", std::vector<std::uint8_t>(stream.begin(), stream.end()));
  auto bytes = cfb.build().bytes;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace ppt

// A binary presentation of one slide with needle whose `edits` saved edits, chained by
// their last-edit offsets, name `directories` persist directories (in turn) of
// `offsets` objects each.
inline std::string pptSharedPersistDirectory(int edits, std::uint32_t offsets,
                                             const std::string& needle, int directories = 1) {
  using namespace ppt;
  using namespace lorvane::presentation;
  std::string stream;
  std::uint32_t document = 0;
  stream +=
      container(kRtDocument, container(kRtSlideListWithText, persistAtom(2, 256), kSlideList));
  std::uint32_t slideAt = static_cast<std::uint32_t>(stream.size());
  stream += slide(0, needle);
  // Objects 1 (the document) and 2 (the slide), then the rest pointing at the slide.
  std::string dir;
  std::uint32_t id = 1;
  for (std::uint32_t left = offsets; left > 0;) {
    std::uint32_t n = std::min<std::uint32_t>(left, 4095);
    dir += u32(id | (n << 20));
    for (std::uint32_t k = 0; k < n; ++k) dir += u32(id + k == 1 ? document : slideAt);
    id += n;
    left -= n;
  }
  std::vector<std::uint32_t> dirAt;
  for (int d = 0; d < directories; ++d) {
    dirAt.push_back(static_cast<std::uint32_t>(stream.size()));
    stream += record(kRtPersistDirectoryAtom, dir);
  }
  std::uint32_t last = 0;
  for (int e = 0; e < edits; ++e) {
    std::uint32_t at = static_cast<std::uint32_t>(stream.size());
    stream += userEdit(last, dirAt[static_cast<std::size_t>(e % directories)]);
    last = at;
  }
  return file(stream, last);
}

// A binary presentation of `slides` slides whose notes ids match none of the `notes`
// notes pages; the last slide holds needle.
inline std::string pptUnmatchedNotes(std::uint32_t slides, std::uint32_t notes,
                                     const std::string& needle) {
  using namespace ppt;
  using namespace lorvane::presentation;
  std::string slideList, notesList;
  for (std::uint32_t i = 0; i < slides; ++i) slideList += persistAtom(2 + i, 256 + i);
  for (std::uint32_t i = 0; i < notes; ++i) notesList += persistAtom(2 + slides, 0x10000000 + i);
  std::string stream =
      container(kRtDocument, container(kRtSlideListWithText, slideList, kSlideList) +
                                 container(kRtSlideListWithText, notesList, kNotesList));
  std::vector<std::uint32_t> at{0};
  for (std::uint32_t i = 0; i < slides; ++i) {
    at.push_back(static_cast<std::uint32_t>(stream.size()));
    stream += slide(0x20000000 + i, i + 1 == slides ? needle : "slide " + std::to_string(i));
  }
  at.push_back(at[1]);  // the notes pages' object: never read
  std::string dir;
  for (std::uint32_t first = 1; first < at.size() + 1; first += 4095) {
    std::uint32_t n =
        std::min<std::uint32_t>(4095, static_cast<std::uint32_t>(at.size()) + 1 - first);
    dir += u32(first | (n << 20));
    for (std::uint32_t k = 0; k < n; ++k) dir += u32(at[first - 1 + k]);
  }
  std::uint32_t dirAt = static_cast<std::uint32_t>(stream.size());
  stream += record(kRtPersistDirectoryAtom, dir);
  std::uint32_t editAt = static_cast<std::uint32_t>(stream.size());
  stream += userEdit(0, dirAt);
  return file(stream, editAt);
}

// ---- OFD ----

// `roots` document roots naming one Document.xml whose `pages` pages all name one
// empty page; a second document lists one page with needle.
inline std::string ofdSharedDocument(int roots, int pages, const std::string& needle) {
  const std::string ns = R"( xmlns:ofd="http://www.ofdspec.org/2016")";
  std::string entry = "<ofd:OFD" + ns + " Version=\"1.0\" DocType=\"OFD\">";
  for (int i = 0; i < roots; ++i)
    entry += "<ofd:DocBody><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>";
  entry += "<ofd:DocBody><ofd:DocRoot>Doc_1/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
  std::string document = "<ofd:Document" + ns + "><ofd:Pages>";
  for (int i = 0; i < pages; ++i)
    document += "<ofd:Page ID=\"" + std::to_string(i + 1) + "\" BaseLoc=\"Pages/P/Content.xml\"/>";
  document += "</ofd:Pages></ofd:Document>";
  ZipWriter zip;
  zip.add("OFD.xml", entry);
  zip.add("Doc_0/Document.xml", document);
  zip.add("Doc_0/Pages/P/Content.xml", "<ofd:Page" + ns + "><ofd:Content/></ofd:Page>");
  zip.add("Doc_1/Document.xml",
          "<ofd:Document" + ns +
              "><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/P/Content.xml\"/>"
              "</ofd:Pages></ofd:Document>");
  zip.add("Doc_1/Pages/P/Content.xml",
          "<ofd:Page" + ns + "><ofd:Content><ofd:Layer><ofd:TextObject ID=\"2\"><ofd:TextCode>" +
              needle + "</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content></ofd:Page>");
  return zip.build();
}

// ---- OpenDocument ----

inline constexpr const char* kOdfNs =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")";

// An OpenDocument package of the given media type ("text", "spreadsheet", ...) whose
// content.xml has this body and, before its root, `prolog` (a DOCTYPE, say).
inline std::string odfPackage(const std::string& mediaType, const std::string& body,
                              const std::string& prolog = "") {
  ZipWriter zip;
  zip.add("mimetype", "application/vnd.oasis.opendocument." + mediaType, 0);
  zip.add("content.xml", "<?xml version=\"1.0\"?>" + prolog + "<office:document-content" + kOdfNs +
                             "><office:body>" + body + "</office:body></office:document-content>");
  return zip.build();
}

// A flat OpenDocument file (UTF-8) with this body and prolog.
inline std::string flatOdf(const std::string& mimeType, const std::string& body,
                           const std::string& prolog = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog + "<office:document" + kOdfNs +
         " office:mimetype=\"application/vnd.oasis.opendocument." + mimeType + "\"><office:body>" +
         body + "</office:body></office:document>";
}

// A text document whose one paragraph is needle and then `runBytes` letters, all
// directly after the paragraph's start tag.
inline std::string odtLongRun(std::size_t runBytes, const std::string& needle) {
  return odfPackage("text", "<office:text><text:p>" + needle + std::string(runBytes, 'x') +
                                "</text:p></office:text>");
}

// A spreadsheet whose first row is repeated up to the last row of a worksheet; the
// row after it holds needle.
inline std::string odsRowsPastTheLastRow(const std::string& needle, bool flat = false) {
  std::string body =
      "<office:spreadsheet><table:table table:name=\"S\">"
      "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell/>"
      "</table:table-row><table:table-row><table:table-cell office:value-type=\"string\">"
      "<text:p>" +
      needle + "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>";
  return flat ? flatOdf("spreadsheet", body) : odfPackage("spreadsheet", body);
}

}  // namespace lorvane::test::hostile
