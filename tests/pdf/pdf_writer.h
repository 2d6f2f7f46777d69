// A tiny PDF writer for test and benchmark documents: text pages in Helvetica.
#pragma once

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane::testing {

// Where a page's lines go: font size, the first line's position, the distance
// from one line to the next (points).
struct PdfTextLayout {
  int fontSize = 12;
  int x = 72;
  int y = 720;
  int leading = 14;
};

// A PDF file of the given objects, numbered from 1 (object 1 the catalog), with its
// cross-reference table.
inline std::string pdfFromObjects(const std::vector<std::string>& objects) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A one-page PDF showing one line in the CJK font STSong-Light, not embedded, so
// that PDFium takes a system font in its place. hexUtf16be: the text as UTF-16BE
// code units in hexadecimal (encoding UniGB-UCS2-H), e.g. "54085408" for 合合.
inline std::string makeSystemFontPdf(const std::string& hexUtf16be) {
  std::string content = "BT /F1 12 Tf 72 720 Td <" + hexUtf16be + "> Tj ET\n";
  return pdfFromObjects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
      "/Resources << /Font << /F1 4 0 R >> >> /Contents 7 0 R >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
      "/DescendantFonts [5 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
      "/FontDescriptor 6 0 R /DW 1000 >>",
      "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
      "/FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
      "/CapHeight 880 /StemV 93 >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  });
}

// A PDF whose pages each show their lines in Helvetica (WinAnsi: ASCII here),
// one line under the other. No pages gives a document whose page tree is empty.
inline std::string makePdf(const std::vector<std::vector<std::string>>& pages,
                           const PdfTextLayout& layout = {}) {
  std::vector<std::string> objects;
  std::string kids;
  const std::size_t firstPage = 4;  // 1 catalog, 2 page tree, 3 font
  for (std::size_t i = 0; i < pages.size(); ++i)
    kids += std::to_string(firstPage + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                    " >>");
  objects.push_back(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::string content = "BT /F1 " + std::to_string(layout.fontSize) + " Tf " +
                          std::to_string(layout.x) + " " + std::to_string(layout.y) + " Td " +
                          std::to_string(layout.leading) + " TL\n";
    for (const std::string& line : pages[i]) {
      std::string escaped;
      for (char c : line) {
        if (c == '(' || c == ')' || c == '\\') escaped += '\\';
        escaped += c;
      }
      content += "(" + escaped + ") Tj T*\n";
    }
    content += "ET\n";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        "/Resources << /Font << /F1 3 0 R >> >> /Contents " +
        std::to_string(firstPage + 2 * i + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
  }
  return pdfFromObjects(objects);
}

// One page of makeRichPdf.
struct RichPdfPage {
  // Lines of text in any characters (UTF-8), those beyond U+FFFF among them: each
  // distinct character gets a one-byte code of its own, which the font's ToUnicode
  // map turns back into the character (UTF-16BE, a surrogate pair where needed).
  std::vector<std::string> lines;
  enum class Picture { kNone, kOnPage, kInForm } picture = Picture::kNone;
  // Annotations: subtype (Text, FreeText, Highlight, Link, Popup ...) and /Contents
  // (UTF-8, written as a UTF-16BE string with its byte-order mark).
  std::vector<std::pair<std::string, std::string>> annotations;
};

inline std::u32string utf8ToCodePoints(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < s.size(); ++k)
      v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(v);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

inline std::string utf16beHex(char32_t c) {
  char buf[16];
  if (c < 0x10000) {
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
  } else {
    unsigned v = static_cast<unsigned>(c) - 0x10000;
    std::snprintf(buf, sizeof buf, "%04X%04X", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
  }
  return buf;
}

// A PDF of pages with text in any characters, pictures (a 2 x 2 grey image, drawn
// straight on the page or inside a form object) and annotations.
inline std::string makeRichPdf(const std::vector<RichPdfPage>& pages) {
  std::map<char32_t, int> codes;
  for (const RichPdfPage& page : pages)
    for (const std::string& line : page.lines)
      for (char32_t c : utf8ToCodePoints(line))
        if (!codes.count(c)) codes.emplace(c, 0x21 + static_cast<int>(codes.size()));
  if (codes.size() > 0xDE) throw std::runtime_error("makeRichPdf: too many distinct characters");
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  if (!codes.empty()) {
    cmap += std::to_string(codes.size()) + " beginbfchar\n";
    for (auto [c, code] : codes) {
      char head[8];
      std::snprintf(head, sizeof head, "<%02X> <", code);
      cmap += head + utf16beHex(c) + ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

  // 1 catalog, 2 page tree, 3 font, 4 its ToUnicode map, 5 the image, 6 a form
  // drawing it; then per page: the page, its content, its annotations.
  std::vector<std::string> objects(6);
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 4 0 R >>";
  objects[3] = "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "endstream";
  objects[4] =
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Length 4 >>\nstream\n\x10\x80\x80\xF0\nendstream";
  const std::string formContent = "q 1 0 0 1 0 0 cm /Im1 Do Q\n";
  objects[5] =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 5 0 R "
      ">> >> /Length " +
      std::to_string(formContent.size()) + " >>\nstream\n" + formContent + "endstream";
  std::string kids;
  for (const RichPdfPage& page : pages) {
    const std::size_t pageObject = objects.size() + 1;
    kids += std::to_string(pageObject) + " 0 R ";
    std::string content;
    if (page.picture == RichPdfPage::Picture::kOnPage)
      content += "q 400 0 0 400 100 300 cm /Im1 Do Q\n";
    if (page.picture == RichPdfPage::Picture::kInForm)
      content += "q 400 0 0 400 100 300 cm /Fm1 Do Q\n";
    if (!page.lines.empty()) {
      content += "BT /F1 12 Tf 72 720 Td 14 TL\n";
      for (const std::string& line : page.lines) {
        std::string hex;
        for (char32_t c : utf8ToCodePoints(line)) {
          char b[4];
          std::snprintf(b, sizeof b, "%02X", codes[c]);
          hex += b;
        }
        content += "<" + hex + "> Tj T*\n";
      }
      content += "ET\n";
    }
    std::string annots;
    for (std::size_t a = 0; a < page.annotations.size(); ++a)
      annots += std::to_string(pageObject + 2 + a) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F1 3 0 R >> /XObject << /Im1 5 0 R /Fm1 6 0 R >> >> /Contents " +
        std::to_string(pageObject + 1) + " 0 R" +
        (annots.empty() ? "" : " /Annots [" + annots + "]") + " >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
    for (const auto& [subtype, text] : page.annotations) {
      std::string hex = "FEFF";
      for (char32_t c : utf8ToCodePoints(text)) hex += utf16beHex(c);
      objects.push_back("<< /Type /Annot /Subtype /" + subtype +
                        " /Rect [100 100 200 150] /Contents <" + hex + "> >>");
    }
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] =
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return pdfFromObjects(objects);
}

}  // namespace lorvane::testing
