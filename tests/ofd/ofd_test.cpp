// The OFD reader over packages built here after GB/T 33190: the entry file, document
// roots, page lists, template pages in drawing order, locations, and damage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofd/ofd_reader.h"
#include "package/zip_writer.h"
#include "platform/text_codec.h"
#include "tests/hostile/hostile_documents.h"

namespace lorvane::ofd {
namespace {

// Builds OFD packages in memory and checks what the reader makes of them. entry, document and page
// write the three levels of XML, each naming the next by its location, and a test must add every
// part to the zip under the name its location resolves to. unitsOf collects the texts readOfdUnits
// passes to its sink, and failureOf turns an OfdError into its message. The last test checks
// resolveLocation by itself.
const std::string kNs = R"( xmlns:ofd="http://www.ofdspec.org/2016")";

std::string entry(const std::vector<std::string>& roots) {
  // kNs starts with a blank, so it can directly follow an element's name.
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD" + kNs +
                  " Version=\"1.0\" DocType=\"OFD\">";
  // Each root gets a DocBody of its own, and no roots give an entry file that names no document.
  // The title is bait: no test expects it among the units, so a reader taking text from the entry
  // file would fail.
  for (const std::string& r : roots)
    s += "<ofd:DocBody><ofd:DocInfo><ofd:DocID>x</ofd:DocID><ofd:Title>Not page text</ofd:Title>"
         "</ofd:DocInfo><ofd:DocRoot>" +
         r + "</ofd:DocRoot></ofd:DocBody>";
  return s + "</ofd:OFD>";
}

// Starts with a UTF-8 byte order mark, which the entry file lacks, so the reader meets both forms.
// The order of the Page elements is the reading order, whatever the parts are called.
std::string document(const std::string& templates, const std::string& pages) {
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document" + kNs +
         "><ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID>" + templates +
         "</ofd:CommonData><ofd:Pages>" + pages + "</ofd:Pages></ofd:Document>";
}

// A page content file: templates it draws on, then one layer of text objects, each a
// list of text codes.
std::string page(const std::string& templates,
                 const std::vector<std::vector<std::string>>& objects) {
  std::string s = "<ofd:Page" + kNs +
                  "><ofd:Area><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:Area>" +
                  templates + "<ofd:Content><ofd:Layer ID=\"1\">";
  int id = 10;
  for (const auto& codes : objects) {
    // The codes go in as raw XML, so a caller must escape them: "&amp;amp;" would be needed to
    // read "&amp;", and "&amp;" reads as "&". The codes of one object are joined into one unit,
    // even with a FillColor between them.
    s += "<ofd:TextObject ID=\"" + std::to_string(id++) +
         "\" Boundary=\"0 0 10 10\" Font=\"1\" Size=\"3\">";
    for (const std::string& c : codes)
      s += "<ofd:FillColor Value=\"0 0 0\"/><ofd:TextCode X=\"0\" Y=\"3\" DeltaX=\"g 3 1.5\">" + c +
           "</ofd:TextCode>";
    s += "</ofd:TextObject>";
  }
  // The path's drawing data is character content as well, and must not come out as a unit.
  return s +
         "<ofd:PathObject ID=\"99\" Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>M 0 0 L 1 "
         "1</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer></ofd:Content></ofd:Page>";
}

std::vector<std::string> unitsOf(const std::string& bytes, int stopAfter = 0) {
  std::vector<std::string> out;
  // Returning true ends the reading. The unit is stored before the count is compared, so stopAfter
  // 2 gives exactly two units; 0 reads to the end.
  readOfdUnits(std::make_shared<MemorySource>(bytes), [&](std::u16string_view u) {
    out.push_back(utf16ToUtf8(u));
    return stopAfter > 0 && static_cast<int>(out.size()) == stopAfter;
  });
  return out;
}

// The text for a reading without error holds none of the reasons looked for, so such a case fails
// its check. Exceptions of other types pass through.
std::string failureOf(const std::string& bytes) {
  try {
    unitsOf(bytes);
  } catch (const OfdError& e) {
    return e.what();
  }
  return "(no failure)";
}

// Two pages listed out of file-name order; the second draws on a background and a
// foreground template, the first on the background one again; a page and a template
// the document does not list exist in the package.
std::string invoice() {
  test::ZipWriter zip;
  zip.add("OFD.xml", entry({"Doc_0/Document.xml"}));
  // The locations take different forms on purpose: relative to Doc_0, from the package root with a
  // leading slash, and with dot segments, where "./Pages/Page_0/../Page_0/Content.xml" must lead
  // to Doc_0/Pages/Page_0/Content.xml.
  zip.add("Doc_0/Document.xml",
          document("<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/>"
                   "<ofd:TemplatePage ID=\"3\" BaseLoc=\"/Doc_0/Tpls/Tpl_1/Content.xml\"/>"
                   "<ofd:TemplatePage ID=\"4\" BaseLoc=\"Tpls/Unused.xml\"/>",
                   "<ofd:Page ID=\"5\" BaseLoc=\"Pages/Page_1/Content.xml\"/>"
                   "<ofd:Page ID=\"6\" BaseLoc=\"./Pages/Page_0/../Page_0/Content.xml\"/>"));
  zip.add("Doc_0/Tpls/Tpl_0/Content.xml", page("", {{"Background label"}}));
  zip.add("Doc_0/Tpls/Tpl_1/Content.xml", page("", {{"Foreground stamp"}}));
  zip.add("Doc_0/Tpls/Unused.xml", page("", {{"Unused template"}}));
  // The foreground template is named first and must still come after the page's own text. Template
  // 2 has no ZOrder here and counts as background.
  zip.add(
      "Doc_0/Pages/Page_1/Content.xml",
      page("<ofd:Template TemplateID=\"3\" ZOrder=\"Foreground\"/><ofd:Template TemplateID=\"2\"/>",
           {{"北京市海淀区", "颐和园西路"}, {"壹万零陆佰圆整"}}));
  zip.add(
      "Doc_0/Pages/Page_0/Content.xml",
      page("<ofd:Template TemplateID=\"2\" ZOrder=\"Background\"/>", {{"Second page &amp; last"}}));
  zip.add("Doc_0/Pages/Page_9/Content.xml", page("", {{"Unlisted page"}}));
  return zip.build();
}

TEST(OfdReader, TextObjectsPageByPageWithTemplatesInDrawingOrder) {
  // Both pages draw on template 2, but its label comes once, since a part already read is not read
  // again.
  EXPECT_EQ(unitsOf(invoice()),
            (std::vector<std::string>{"Background label", "北京市海淀区颐和园西路",
                                      "壹万零陆佰圆整", "Foreground stamp", "Second page & last"}));
}

TEST(OfdReader, StopsAtTheUnitTheSinkWanted) {
  EXPECT_EQ(unitsOf(invoice(), 2).size(), 2u);
}

TEST(OfdReader, EveryDocumentOfTheEntryFileIsRead) {
  test::ZipWriter zip;
  zip.add("OFD.xml", entry({"/A/Document.xml", "B/Doc.xml"}));
  // Both documents use page ID 1, so an ID counts only within its document; pages told apart by ID
  // alone would lose the second text.
  zip.add("A/Document.xml", document("", "<ofd:Page ID=\"1\" BaseLoc=\"P/1.xml\"/>"));
  zip.add("A/P/1.xml", page("", {{"first document"}}));
  zip.add("B/Doc.xml", document("", "<ofd:Page ID=\"1\" BaseLoc=\"../B/p.xml\"/>"));
  zip.add("B/p.xml", page("", {{"second document"}}));
  EXPECT_EQ(unitsOf(zip.build()), (std::vector<std::string>{"first document", "second document"}));
}

TEST(OfdReader, DocumentsAndPagesNamedAgainAreReadOnce) {
  // Many roots naming one document of many entries for one empty page, then a
  // document with the text: each distinct document and page is read once.
  EXPECT_EQ(unitsOf(test::hostile::ofdSharedDocument(255, 99999, "NEEDLE")),
            (std::vector<std::string>{"NEEDLE"}));
  // A template page drawn on by pages of two documents is read once too.
  test::ZipWriter zip;
  zip.add("OFD.xml", entry({"A/Document.xml", "B/Document.xml"}));
  for (const char* doc : {"A", "B"}) {
    // "../T.xml" leads to the same part T.xml from A and from B, while "P.xml" leads to A/P.xml
    // and B/P.xml. Only the shared part is left out the second time.
    zip.add(std::string(doc) + "/Document.xml",
            document("<ofd:TemplatePage ID=\"7\" BaseLoc=\"../T.xml\"/>",
                     "<ofd:Page ID=\"1\" BaseLoc=\"P.xml\"/>"));
    zip.add(std::string(doc) + "/P.xml",
            page("<ofd:Template TemplateID=\"7\"/>", {{std::string("page of ") + doc}}));
  }
  zip.add("T.xml", page("", {{"shared template"}}));
  EXPECT_EQ(unitsOf(zip.build()),
            (std::vector<std::string>{"shared template", "page of A", "page of B"}));
}

TEST(OfdReader, LocalHeadersWithTheZip64MarkAreReadFromTheDirectory) {
  std::string bytes = invoice();
  // Put the mark into every local header's size fields, as some OFD writers do.
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
       at = bytes.find("PK\x03\x04", at + 4))
    bytes.replace(at + 18, 8, std::string(8, '\xFF'));
  EXPECT_EQ(unitsOf(bytes).size(), 5u);
}

TEST(OfdReader, WhatCannotBeReadFailsWithItsReason) {
  // Any name but Doc_0/Document.xml leaves the document named by the entry file missing.
  auto with = [](const std::string& name, const std::string& data) {
    test::ZipWriter zip;
    zip.add("OFD.xml", entry({"Doc_0/Document.xml"}));
    zip.add(name, data);
    return zip.build();
  };
  test::ZipWriter encrypted;
  encrypted.add("OFD.xml", entry({"Doc_0/Document.xml"}));
  // The document part is missing here too, so the encryption must be noticed first for the reason
  // to be the password.
  encrypted.add("Encryptions.xml", "<Encryptions/>");
  test::ZipWriter noRoot;
  noRoot.add("OFD.xml", entry({}));
  std::string whole = invoice();
  // The reason is only a piece of the message. Cutting 30 bytes from the end takes away the zip's
  // end record, 22 bytes without a comment, while the local headers at the start remain; that is
  // told as damage, unlike bytes that never were a package.
  struct Case {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"not a package", "not an OFD document"},
      {with("other.xml", "<x/>"), "no part Doc_0/Document.xml"},
      {with("Doc_0/Document.xml", document("", "<ofd:Page ID=\"1\" BaseLoc=\"Pages/P.xml\"/>")),
       "no part Doc_0/Pages/P.xml"},
      {with("Doc_0/Document.xml", document("", "<ofd:Page ID=\"1\" BaseLoc=\"../../x.xml\"/>")),
       "leaves the package"},
      {with("Doc_0/Document.xml", "<ofd:Document><ofd:Pages><ofd:Page BaseLoc=\"P.xml"), "damaged"},
      {encrypted.build(), "password-protected"},
      {noRoot.build(), "names no document"},
      {whole.substr(0, whole.size() - 30), "damaged"},
  };
  for (const Case& c : cases)
    EXPECT_NE(failureOf(c.bytes).find(c.reason), std::string::npos)
        << c.reason << ": " << failureOf(c.bytes);
}

TEST(OfdReader, TemplatesOnTemplatesAreNotFollowed) {
  // A template page that names itself as its template would otherwise never end.
  test::ZipWriter zip;
  zip.add("OFD.xml", entry({"D/Document.xml"}));
  zip.add("D/Document.xml", document("<ofd:TemplatePage ID=\"1\" BaseLoc=\"T.xml\"/>",
                                     "<ofd:Page ID=\"2\" BaseLoc=\"P.xml\"/>"));
  zip.add("D/T.xml", page("<ofd:Template TemplateID=\"1\"/>", {{"template"}}));
  // The page names the template twice and the template names itself, yet its text comes once,
  // before the page's.
  zip.add("D/P.xml",
          page("<ofd:Template TemplateID=\"1\"/><ofd:Template TemplateID=\"1\"/>", {{"page"}}));
  EXPECT_EQ(unitsOf(zip.build()), (std::vector<std::string>{"template", "page"}));
}

// The base is a folder and the result a part name without a leading slash; an empty result means
// that no part is named. From Doc_0, one ".." reaches the package root and a second would leave
// it. Backslashes count as slashes, and blanks around the location are dropped.
TEST(ResolveLocation, RelativeAbsoluteAndEscaping) {
  struct Case {
    const char* base;
    const char* location;
    const char* part;
  } cases[] = {
      {"Doc_0", "Pages/Page_0/Content.xml", "Doc_0/Pages/Page_0/Content.xml"},
      {"Doc_0", "/Doc_1/Res.xml", "Doc_1/Res.xml"},
      {"Doc_0", "./a/../b.xml", "Doc_0/b.xml"},
      {"Doc_0", "..\\x.xml", "x.xml"},
      {"", " OFD.xml\n", "OFD.xml"},
      {"Doc_0", "../../x.xml", ""},
      {"Doc_0", "", ""},
      {"Doc_0", "/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveLocation(c.base, c.location), c.part) << c.location;
}

}  // namespace
}  // namespace lorvane::ofd
