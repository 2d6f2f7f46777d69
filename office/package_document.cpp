// Word 2007 and later documents: the main document part of the package, read as a
// stream of tags in document order.
#include <memory>
#include <vector>

#include "office/document_loader.h"
#include "office/office_messages.h"
#include "spreadsheet/xlsx/byte_stream.h"
#include "spreadsheet/xlsx/opc_container.h"
#include "spreadsheet/xlsx/xml_tokenizer.h"

namespace lorvane::office {
namespace {

constexpr std::string_view kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kStrictWordNamespace =
    "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMathNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
// Word 2003 XML documents use the same element names in a namespace of their own.
constexpr std::string_view kWord2003Namespace =
    "http://schemas.microsoft.com/office/word/2003/wordml";
constexpr std::string_view kStrictOfficeDocumentType =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

// Elements whose content is never part of the main text: properties, field
// instructions, deleted text, and the fallback copy of content that a newer
// consumer reads from the preferred choice (text boxes are written twice).
constexpr std::string_view kSkipped[] = {
    "w:pPr", "w:rPr", "w:sectPr", "w:tblPr", "w:tblGrid", "w:trPr", "w:tcPr", "w:instrText",
    "w:delText", "w:delInstrText", "w:fldData", "w:sdtPr", "mc:Fallback", "w:footnotePr",
    "w:endnotePr", "m:oMathParaPr", "m:rPr", "m:ctrlPr",
    // Other stories and settings, met when a whole document is one XML file.
    "w:hdr", "w:ftr", "w:footnotes", "w:endnotes", "w:footnote", "w:endnote", "w:comments",
    "w:docPr", "w:styles", "w:fonts", "w:lists", "w:numbering", "w:settings", "w:glossaryDocument",
    "w:docSuppData", "w:bgPict"};

bool skipped(const XmlName& name) {
  for (auto s : kSkipped)
    if (name.is(s)) return true;
  return false;
}

std::u16string mainText(InputStream& part) {
  TXMLTokenizer tok(part);
  tok.setCanonicalPrefix(kWordNamespace, "w");
  tok.setCanonicalPrefix(kStrictWordNamespace, "w");
  tok.setCanonicalPrefix(kWord2003Namespace, "w");
  tok.setCanonicalPrefix(kMathNamespace, "m");
  tok.setCanonicalPrefix(kCompatibilityNamespace, "mc");
  std::u16string out;
  int skipDepth = 0;  // depth of the element being skipped; 0 when none
  // Per open alternative-content element: whether one of its choices was taken.
  std::vector<bool> choiceTaken;
  for (;;) {
    TXMLTokenizer::Token t = tok.next();
    if (t == TXMLTokenizer::Token::End) break;
    const XmlName& name = tok.name();
    if (t == TXMLTokenizer::Token::EndTag) {
      if (skipDepth) {
        if (tok.depth() == skipDepth) skipDepth = 0;
        continue;
      }
      if (name.is("w:p")) {
        out.push_back(u'\r');
      } else if (name.is("w:tc") || name.is("w:tr")) {
        // The end of a cell (or row) is a mark of its own after the last paragraph.
        if (out.empty() || out.back() != u'\r') out.push_back(u'\r');
        out.push_back(u'\a');
      } else if (name.is("mc:AlternateContent") && !choiceTaken.empty()) {
        choiceTaken.pop_back();
      }
      continue;
    }
    if (skipDepth) continue;
    if (skipped(name)) {
      skipDepth = tok.depth();
      continue;
    }
    if (name.is("mc:AlternateContent")) {
      choiceTaken.push_back(false);
      continue;
    }
    if (name.is("mc:Choice")) {
      // Only the first choice of an alternative: the others hold the same content.
      if (!choiceTaken.empty() && choiceTaken.back()) {
        skipDepth = tok.depth();
      } else if (!choiceTaken.empty()) {
        choiceTaken.back() = true;
      }
      continue;
    }
    if (name.is("w:t") || name.is("m:t")) {
      tok.appendText(out);
    } else if (name.is("w:tab") || name.is("w:ptab")) {
      out.push_back(u'\t');
    } else if (name.is("w:br")) {
      const XmlAttribute* type = tok.findAttribute("w:type");
      bool page = type && (type->raw == "page" || type->raw == "column");
      out.push_back(page ? u'\f' : u'\v');
    } else if (name.is("w:cr")) {
      out.push_back(u'\v');
    } else if (name.is("w:noBreakHyphen")) {
      out.push_back(u'\u001E');
    } else if (name.is("w:sym")) {
      if (const XmlAttribute* ch = tok.findAttribute("w:char")) {
        unsigned v = 0;
        bool ok = !ch->raw.empty() && ch->raw.size() <= 4;
        for (char c : ch->raw) {
          int d = (c >= '0' && c <= '9')   ? c - '0'
                  : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                  : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                           : -1;
          if (d < 0) ok = false;
          v = v * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
        }
        if (ok && v != 0) out.push_back(static_cast<char16_t>(v));
      }
    }
  }
  return out;
}

bool isWordContentType(std::string_view type) {
  return type.find("wordprocessingml") != std::string_view::npos ||
         type.find("ms-word") != std::string_view::npos;
}

}  // namespace

bool looksLikeWordXml(std::string_view bytes) {
  std::string_view head = bytes.substr(0, 4096);
  std::size_t p = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (p < head.size() &&
         (head[p] == ' ' || head[p] == '\t' || head[p] == '\r' || head[p] == '\n'))
    ++p;
  if (head.substr(p, 5) != "<?xml") return false;
  return head.find(kWord2003Namespace) != std::string_view::npos ||
         (head.find("http://schemas.microsoft.com/office/2006/xmlPackage") !=
              std::string_view::npos &&
          bytes.find(kWordNamespace) != std::string_view::npos);
}

std::u16string wordXmlText(std::string_view bytes) {
  try {
    MemoryInputStream in(bytes);
    return mainText(in);
  } catch (const EXMLError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what());
  } catch (const EPackageError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what());
  }
}

std::u16string packageDocumentText(std::string_view bytes) {
  try {
    TOPCContainer package;
    package.OpenRead(std::make_shared<MemorySource>(std::string(bytes)));
    TOPCItem* doc = package.FindByType(package.root(), officeRelationshipType("officeDocument"));
    if (!doc) doc = package.FindByType(package.root(), kStrictOfficeDocumentType);
    if (!doc || doc->isExternal()) throw DocumentError(office_messages::kNotAWordPackage);
    std::string contentType = package.contentTypes().Find(doc->AbsoluteTarget());
    if (!isWordContentType(contentType)) throw DocumentError(office_messages::kNotAWordPackage);
    std::unique_ptr<InputStream> part = package.OpenPart(*doc);
    return mainText(*part);
  } catch (const EPackageError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what());
  } catch (const EXMLError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what());
  } catch (const EFileOpenError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what());
  }
}

}  // namespace lorvane::office
