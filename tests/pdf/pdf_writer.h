// A tiny PDF writer for test and benchmark documents: text pages in Helvetica.
#pragma once

#include <cstdio>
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

}  // namespace lorvane::testing
