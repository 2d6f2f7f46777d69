// Word 2007 and later documents: the main document part of the package, read as a
// stream of tags in document order.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "office/document_loader.h"
#include "office/field_codes.h"
#include "office/office_messages.h"
#include "package/byte_stream.h"
#include "package/opc_container.h"
#include "package/xml_tokenizer.h"

namespace lorvane::office {
namespace {

constexpr std::string_view kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kStrictWordNamespace =
    "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view kMathNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/math";
constexpr std::string_view kStrictMathNamespace = "http://purl.oclc.org/ooxml/officeDocument/math";
constexpr std::string_view kCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
// Word 2003 XML documents use the same element names in a namespace of their own.
constexpr std::string_view kWord2003Namespace =
    "http://schemas.microsoft.com/office/word/2003/wordml";
constexpr std::string_view kStrictRelationships =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/";
constexpr std::string_view kStrictOfficeDocumentType =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";

// Elements whose content is never part of the main text: properties, field
// instructions, deleted text, and the fallback copy of content that a newer
// consumer reads from the preferred choice (text boxes are written twice).
constexpr std::string_view kSkipped[] = {
    "w:pPr", "w:rPr", "w:sectPr", "w:tblPr", "w:tblGrid", "w:trPr", "w:tcPr", "w:delText",
    "w:delInstrText", "w:fldData", "w:sdtPr", "mc:Fallback", "w:footnotePr", "w:endnotePr",
    "m:oMathParaPr", "m:rPr", "m:ctrlPr",
    // Other stories and settings, met when a whole document is one XML file.
    "w:hdr", "w:ftr", "w:footnotes", "w:endnotes", "w:footnote", "w:endnote", "w:comments",
    "w:comment", "w:docPr", "w:styles", "w:fonts", "w:lists", "w:numbering", "w:settings",
    "w:glossaryDocument", "w:docSuppData", "w:bgPict"};

// What an element of the main text stands for.
enum class Role {
  kNone,
  kSkipped,         // one of kSkipped: its content is left out
  kParagraph,       // w:p, ended by "\r"
  kCell,            // w:tc and w:tr, ended by "\r\a"
  kAlternative,     // mc:AlternateContent
  kChoice,          // mc:Choice
  kText,            // w:t and m:t
  kTab,             // w:tab and w:ptab
  kBreak,           // w:br
  kCarriageReturn,  // w:cr
  kNoBreakHyphen,   // w:noBreakHyphen
  kSymbol,          // w:sym
  kFieldChar,       // w:fldChar: a field's begin, separator or end
  kInstruction,     // w:instrText: a field's instruction, read for EQ fields
  kSimpleField,     // w:fldSimple: a field with its instruction in an attribute
};

// Looked up once per tag by its canonical prefix and local name in a small hash table
// of its own: a part has millions of tags, and comparing each with every name above
// cost more than the rest of reading it.
class RoleTable {
 public:
  RoleTable() {
    for (std::string_view q : kSkipped) add(q, Role::kSkipped);
    const std::pair<std::string_view, Role> roles[] = {
        {"w:p", Role::kParagraph},
        {"w:tc", Role::kCell},
        {"w:tr", Role::kCell},
        {"w:t", Role::kText},
        {"m:t", Role::kText},
        {"w:tab", Role::kTab},
        {"w:ptab", Role::kTab},
        {"w:br", Role::kBreak},
        {"w:cr", Role::kCarriageReturn},
        {"w:noBreakHyphen", Role::kNoBreakHyphen},
        {"w:sym", Role::kSymbol},
        {"w:fldChar", Role::kFieldChar},
        {"w:instrText", Role::kInstruction},
        {"w:fldSimple", Role::kSimpleField},
        {"mc:AlternateContent", Role::kAlternative},
        {"mc:Choice", Role::kChoice},
    };
    for (auto [q, role] : roles) add(q, role);
  }

  Role find(const XmlName& name) const {
    if (name.prefix.empty() || name.local.empty()) return Role::kNone;
    for (const Entry& e : buckets_[bucket(name.prefix, name.local)])
      if (e.local == name.local && e.prefix == name.prefix) return e.role;
    return Role::kNone;
  }

 private:
  struct Entry {
    std::string_view prefix, local;
    Role role;
  };
  static constexpr std::size_t kBuckets = 64;

  static std::size_t bucket(std::string_view prefix, std::string_view local) {
    auto c = [](std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); };
    return (local.size() * 7 + c(local, 0) * 3 + c(local, local.size() - 1) + prefix.size()) %
           kBuckets;
  }
  void add(std::string_view qualified, Role role) {
    std::size_t colon = qualified.find(':');
    Entry e{qualified.substr(0, colon), qualified.substr(colon + 1), role};
    buckets_[bucket(e.prefix, e.local)].push_back(e);
  }

  std::array<std::vector<Entry>, kBuckets> buckets_;
};

Role roleOf(const XmlName& name) {
  static const RoleTable table;
  return table.find(name);
}

// The inflated bytes of a main document part read at most. Markup around the most
// text a document may hold (kMaxMainTextChars) takes a few hundred megabytes in the
// largest real documents; a part that inflates to more is a bomb that holds no text,
// and reading it would take minutes.
constexpr std::uint64_t kMaxPartBytes = std::uint64_t{1} << 30;

// A part's stream that refuses to read past kMaxPartBytes.
class BoundedStream : public InputStream {
 public:
  explicit BoundedStream(InputStream& in) : in_(in) {}
  std::size_t read(void* buffer, std::size_t n) override {
    std::size_t got = in_.read(buffer, n);
    read_ += got;
    if (read_ > kMaxPartBytes)
      throw DocumentError(office_messages::kPartTooLarge, FailureKind::kTooLarge);
    return got;
  }

 private:
  InputStream& in_;
  std::uint64_t read_ = 0;
};

// A part other than the main document, read for its story: a header or footer is one
// piece; notes and comments each start a piece of their own, numbered for notes.
struct StoryPart {
  Story story = Story::kMain;
  StoryMarks* marks = nullptr;
  std::int32_t count = 0;
};

bool isOneOf(const XmlName& name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (name.is(n)) return true;
  return false;
}

// Appends the text of a Word part to out: the main document's, or with story the
// story part's.
void readWordPart(InputStream& input, std::u16string& out, StoryPart* story) {
  BoundedStream part(input);
  TXMLTokenizer tok(part);
  tok.setCanonicalPrefix(kWordNamespace, "w");
  tok.setCanonicalPrefix(kStrictWordNamespace, "w");
  tok.setCanonicalPrefix(kWord2003Namespace, "w");
  tok.setCanonicalPrefix(kMathNamespace, "m");
  tok.setCanonicalPrefix(kStrictMathNamespace, "m");
  tok.setCanonicalPrefix(kCompatibilityNamespace, "mc");
  int skipDepth = 0;  // depth of the element being skipped; 0 when none
  // Per open alternative-content element: whether one of its choices was taken.
  std::vector<bool> choiceTaken;
  // Per open field (w:fldChar begin to end): its instruction, and whether its result
  // has begun. A field that ends without a result shows its EQ text.
  struct OpenField {
    std::u16string instruction;
    bool separated = false;
  };
  std::vector<OpenField> fields;
  constexpr std::size_t kMaxOpenFields = 64;
  // Per open w:fldSimple: its EQ text (empty for other fields) and where its result
  // begins in the text.
  std::vector<std::pair<std::u16string, std::size_t>> simpleFields;
  for (;;) {
    // A part may inflate to gigabytes of text; the tokenizer holds a bounded stretch
    // of it, and the text stops at its own bound.
    requireMainTextFits(out.size());
    TXMLTokenizer::Token t = tok.next();
    if (t == TXMLTokenizer::Token::End) break;
    if (t == TXMLTokenizer::Token::EndTag) {
      if (skipDepth) {
        if (tok.depth() == skipDepth) skipDepth = 0;
        continue;
      }
      switch (roleOf(tok.name())) {
        case Role::kParagraph:
          out.push_back(u'\r');
          break;
        case Role::kCell:
          // The end of a cell (or row) is a mark of its own after the last paragraph.
          if (out.empty() || out.back() != u'\r') out.push_back(u'\r');
          out.push_back(u'\a');
          break;
        case Role::kAlternative:
          if (!choiceTaken.empty()) choiceTaken.pop_back();
          break;
        case Role::kSimpleField:
          if (!simpleFields.empty()) {
            if (out.size() == simpleFields.back().second) out += simpleFields.back().first;
            simpleFields.pop_back();
          }
          break;
        default:
          break;
      }
      continue;
    }
    if (skipDepth) continue;
    switch (roleOf(tok.name())) {
      case Role::kSkipped:
        if (story &&
            isOneOf(tok.name(), {"w:hdr", "w:ftr", "w:footnotes", "w:endnotes", "w:comments"}))
          break;  // the root of the story's part
        if (story && isOneOf(tok.name(), {"w:footnote", "w:endnote", "w:comment"})) {
          // Separators between the main text and its notes are no notes.
          const XmlAttribute* type = tok.findAttribute("w:type");
          if (!type || type->raw == "normal") {
            if (!out.empty() && out.back() != u'\r') out.push_back(u'\r');
            const bool numbered = story->story != Story::kComment;
            story->marks->push_back(
                {out.size(), story->story, numbered ? ++story->count : std::int32_t{0}});
            break;
          }
        }
        skipDepth = tok.depth();
        break;
      case Role::kAlternative:
        choiceTaken.push_back(false);
        break;
      case Role::kChoice:
        // Only the first choice of an alternative: the others hold the same content.
        if (!choiceTaken.empty() && choiceTaken.back()) {
          skipDepth = tok.depth();
        } else if (!choiceTaken.empty()) {
          choiceTaken.back() = true;
        }
        break;
      case Role::kText:
        tok.appendText(out);
        break;
      case Role::kFieldChar: {
        const XmlAttribute* type = tok.findAttribute("w:fldCharType");
        std::string_view t = type ? type->raw : std::string_view();
        if (t == "begin") {
          if (fields.size() < kMaxOpenFields) fields.emplace_back();
        } else if (t == "separate") {
          if (!fields.empty()) fields.back().separated = true;
        } else if (t == "end" && !fields.empty()) {
          OpenField field = std::move(fields.back());
          fields.pop_back();
          if (!field.separated && isEqField(field.instruction))
            out += eqFieldText(field.instruction);
        }
        break;
      }
      case Role::kInstruction:
        if (!fields.empty() && !fields.back().separated &&
            fields.back().instruction.size() < kMaxFieldInstructionChars) {
          tok.appendText(fields.back().instruction);
          if (fields.back().instruction.size() > kMaxFieldInstructionChars)
            fields.back().instruction.resize(kMaxFieldInstructionChars);
        }
        break;
      case Role::kSimpleField: {
        // Nested no deeper than the tokenizer lets elements nest.
        const XmlAttribute* instr = tok.findAttribute("w:instr");
        std::u16string instruction = instr && instr->raw.size() <= kMaxFieldInstructionChars
                                         ? xmlAttributeValue(instr->raw)
                                         : std::u16string();
        simpleFields.emplace_back(eqFieldText(instruction), out.size());
        break;
      }
      case Role::kTab:
        out.push_back(u'\t');
        break;
      case Role::kBreak: {
        const XmlAttribute* type = tok.findAttribute("w:type");
        bool page = type && (type->raw == "page" || type->raw == "column");
        out.push_back(page ? u'\f' : u'\v');
        break;
      }
      case Role::kCarriageReturn:
        out.push_back(u'\v');
        break;
      case Role::kNoBreakHyphen:
        out.push_back(u'\u001E');
        break;
      case Role::kSymbol:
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
        break;
      default:
        break;
    }
  }
}

std::u16string mainText(InputStream& input) {
  std::u16string out;
  readWordPart(input, out, nullptr);
  return out;
}

// The stories of the main document part doc that lie in parts of their own, appended
// to out: headers, footers, footnotes, endnotes, comments (text boxes are in the main
// text already). A story part that is missing or cannot be read leaves its story out;
// the main text stands.
void appendStoryParts(TOPCContainer& package, TOPCItem& doc, std::u16string& out,
                      StoryMarks& marks) {
  const std::pair<const char*, Story> kinds[] = {{"header", Story::kHeader},
                                                 {"footer", Story::kFooter},
                                                 {"footnotes", Story::kFootnote},
                                                 {"endnotes", Story::kEndnote},
                                                 {"comments", Story::kComment}};
  for (const auto& [suffix, kind] : kinds) {
    StoryPart story{kind, &marks, 0};
    for (const std::string& type :
         {officeRelationshipType(suffix), std::string(kStrictRelationships) + suffix}) {
      for (TOPCItem* item : package.findAllByType(doc, type)) {
        if (item->isExternal()) continue;
        const std::size_t before = out.size();
        const std::size_t marksBefore = marks.size();
        try {
          std::unique_ptr<InputStream> part = package.openPart(*item);
          if (!out.empty() && out.back() != u'\r') out.push_back(u'\r');
          if (kind == Story::kHeader || kind == Story::kFooter)
            marks.push_back({out.size(), kind, 0});
          readWordPart(*part, out, &story);
        } catch (const PackageError&) {
          out.resize(before);
          marks.resize(marksBefore);
        } catch (const XmlError&) {
          out.resize(before);
          marks.resize(marksBefore);
        }
      }
    }
  }
}

bool isWordContentType(std::string_view type) {
  return type.find("wordprocessingml") != std::string_view::npos ||
         type.find("ms-word") != std::string_view::npos;
}

std::u16string packageText(std::shared_ptr<const RandomAccessSource> source, StoryMarks* stories) {
  try {
    TOPCContainer package;
    package.OpenRead(std::move(source));
    TOPCItem* doc = package.findByType(package.root(), officeRelationshipType("officeDocument"));
    if (!doc) doc = package.findByType(package.root(), kStrictOfficeDocumentType);
    if (!doc || doc->isExternal()) throw DocumentError(office_messages::kNotAWordPackage);
    std::string contentType = package.contentTypes().Find(doc->AbsoluteTarget());
    if (!isWordContentType(contentType)) throw DocumentError(office_messages::kNotAWordPackage);
    std::unique_ptr<InputStream> part = package.openPart(*doc);
    std::u16string text = mainText(*part);
    part.reset();
    if (stories) appendStoryParts(package, *doc, text, *stories);
    return text;
  } catch (const PackageError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what(), kindOf(e));
  } catch (const XmlError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what(), kindOf(e));
  } catch (const FileOpenError& e) {
    throw DocumentError(std::string(office_messages::kCannotReadFile) + e.what(), kindOf(e));
  }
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
  } catch (const XmlError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what(), kindOf(e));
  } catch (const PackageError& e) {
    throw DocumentError(std::string(office_messages::kDamaged) + e.what(), kindOf(e));
  }
}

std::u16string packageDocumentText(std::string_view bytes, StoryMarks* stories) {
  // The package is read, and its parts closed, before the bytes go out of scope.
  return packageText(std::make_shared<ByteViewSource>(bytes), stories);
}

std::u16string packageDocumentTextOfFile(const std::string& path, StoryMarks* stories) {
  std::shared_ptr<const RandomAccessSource> file;
  try {
    file = std::make_shared<FileSource>(path);
  } catch (const FileOpenError& e) {
    throw DocumentError(std::string(office_messages::kCannotReadFile) + e.what(), kindOf(e));
  }
  return packageText(std::move(file), stories);
}

}  // namespace lorvane::office
