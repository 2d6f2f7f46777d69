#include "office/rtf_reader.h"

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "office/field_codes.h"
#include "office/main_text.h"
#include "platform/text_codec.h"

namespace lorvane::office {
namespace {

// Deeper nesting than any word processor writes; bounds the group stack.
constexpr std::size_t kMaxDepth = 4096;
// Stories outside the main text read from one document; a real one has a few hundred
// footnotes at most.
constexpr std::size_t kMaxStories = 100'000;
// Fields open at once; deeper ones are read as plain groups.
constexpr std::size_t kMaxOpenFields = 64;
// Bytes of text decoded at a time.
constexpr std::size_t kDecodeStep = std::size_t{1} << 20;

// Destinations whose text is not part of the main story.
constexpr std::string_view kSkippedDestinations[] = {"fonttbl",      "colortbl",
                                                     "stylesheet",   "info",
                                                     "pict",         "header",
                                                     "headerl",      "headerr",
                                                     "headerf",      "footer",
                                                     "footerl",      "footerr",
                                                     "footerf",      "footnote",
                                                     "annotation",   "object",
                                                     "listtable",    "listoverridetable",
                                                     "revtbl",       "rsidtbl",
                                                     "themedata",    "colorschememapping",
                                                     "datastore",    "latentstyles",
                                                     "xmlnstbl",     "generator",
                                                     "filetbl",      "private",
                                                     "pgdsctbl",     "objdata",
                                                     "txe",          "xe",
                                                     "tc",           "bkmkstart",
                                                     "bkmkend",      "atnid",
                                                     "atnauthor",    "atrfstart",
                                                     "atrfend",      "nonshppict",
                                                     "shpinst",      "sp",
                                                     "mmathPr",      "listtext",
                                                     "pntext",       "pntxta",
                                                     "pntxtb",       "ftnsep",
                                                     "ftnsepc",      "ftncn",
                                                     "aftnsep",      "aftnsepc",
                                                     "aftncn",       "template",
                                                     "userprops",    "wgrffmtfilter",
                                                     "passwordhash", "docvar"};

// The match is exact and case-sensitive, so variants such as "headerl" need entries of their own
// beside "header".
bool skippedDestination(std::string_view word) {
  for (auto d : kSkippedDestinations)
    if (word == d) return true;
  return false;
}

struct Group {
  bool skip = false;
  int ucSkip = 1;
  int codePage = 1252;
  bool inFontTable = false;
  bool opensField = false;  // the group of a \field
  // Inside a field's \fldinst: the field (index into the open fields) whose instruction
  // the text goes to; -1 for the main text.
  int instructionOf = -1;
  // Inside a story outside the main text, read because stories were asked for: its
  // index among the stories read; -1 for the main text.
  int storyOf = -1;
  bool skippedShape = false;  // skipped as a shape's properties: its text box is read
};

// The text of a story outside the main text, as it was read.
struct StoryText {
  Story story;
  std::int32_t number;
  std::u16string text;
};

// A \field being read: its instruction, and whether its result held any text.
struct OpenField {
  std::u16string instruction;
  std::size_t textBeforeResult = 0;
  bool hasResult = false;
};

class RtfParser {
 public:
  RtfParser(std::string_view bytes, StoryMarks* stories) : in_(bytes), marks_(stories) {}

  std::u16string run() {
    groups_.push_back(Group{});
    while (pos_ < in_.size()) {
      char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        flushBytes();
        if (groups_.size() >= kMaxDepth) throw DocumentError("RTF groups nest too deeply");
        groups_.push_back(groups_.back());
        top().opensField = false;  // the field's own group only
        pendingDestination_ = true;
      } else if (c == '}') {
        ++pos_;
        flushBytes();
        if (groups_.size() > 1) {
          const bool closesField = top().opensField;
          groups_.pop_back();
          if (closesField) endField();
        }
        pendingDestination_ = false;
        skipCount_ = 0;
      } else if (c == '\\') {
        ++pos_;
        controlSymbolOrWord();
      } else if (c == '\r' || c == '\n') {
        ++pos_;
      } else {
        ++pos_;
        pendingDestination_ = false;
        if (consumeSkip()) continue;
        if (c == '\t') {
          emit(u'\t');
        } else {
          appendByte(static_cast<std::uint8_t>(c));
        }
      }
    }
    flushBytes();
    if (marks_) {
      // The other stories after the main text, each after a paragraph mark.
      for (StoryText& story : storyTexts_) {
        if (story.text.empty()) continue;
        if (!out_.empty() && out_.back() != u'\r') out_.push_back(u'\r');
        marks_->push_back({out_.size(), story.story, story.number});
        out_ += story.text;
        requireMainTextFits(out_.size());
      }
    }
    return std::move(out_);
  }

 private:
  // Valid only once run has pushed the base group.
  Group& top() { return groups_.back(); }

  // After \uN, the next ucSkip characters are the fallback for readers without
  // Unicode; each is skipped.
  bool consumeSkip() {
    if (skipCount_ > 0) {
      --skipCount_;
      return true;
    }
    return false;
  }

  // Where text lands: the instruction of the field being read, or the main text.
  std::u16string& target() {
    const int k = top().instructionOf;
    if (k >= 0 && static_cast<std::size_t>(k) < fields_.size()) return fields_[k].instruction;
    const int story = top().storyOf;
    if (story >= 0 && static_cast<std::size_t>(story) < storyTexts_.size())
      return storyTexts_[story].text;
    return out_;
  }

  // All text held beyond the main text's own: stories count towards its bound.
  void requireTextFits() { requireMainTextFits(out_.size() + storyChars_); }

  // A destination that starts a story outside the main text, read when stories are
  // asked for; false for any other word.
  bool startsStory(std::string_view w) {
    if (!marks_) return false;
    Story story;
    std::int32_t number = 0;
    if (w == "header" || w == "headerl" || w == "headerr" || w == "headerf") {
      story = Story::kHeader;
    } else if (w == "footer" || w == "footerl" || w == "footerr" || w == "footerf") {
      story = Story::kFooter;
    } else if (w == "footnote") {
      story = Story::kFootnote;
      number = ++footnotes_;
    } else if (w == "annotation") {
      story = Story::kComment;
    } else if (w == "shptxt" && top().skippedShape) {
      story = Story::kTextBox;
      top().skip = false;
      top().skippedShape = false;
    } else {
      return false;
    }
    if (top().skip || top().inFontTable || storyTexts_.size() >= kMaxStories) {
      top().skip = true;
      return true;
    }
    storyTexts_.push_back({story, number, {}});
    top().storyOf = static_cast<int>(storyTexts_.size()) - 1;
    top().instructionOf = -1;
    return true;
  }

  // A field whose result held no text shows its instruction's text (EQ fields).
  void endField() {
    if (fields_.empty()) return;
    OpenField field = std::move(fields_.back());
    fields_.pop_back();
    const bool resultShown = field.hasResult && target().size() > field.textBeforeResult;
    if (!resultShown && isEqField(field.instruction)) emit(eqFieldText(field.instruction));
  }

  // Gathers a byte instead of decoding it at once, because a double-byte character may arrive as
  // two separate bytes or \' escapes.
  void appendByte(std::uint8_t b) {
    if (top().skip || top().inFontTable) return;
    // The buffer holds bytes of one code page only, so bytes of the previous font are decoded
    // before the first byte of another is added.
    if (!bytes_.empty() && bytesCodePage_ != top().codePage) flushBytes();
    bytesCodePage_ = top().codePage;
    bytes_.push_back(b);
    // A long run of text is decoded as it comes, so that the text's bound is checked
    // before a whole file of it is held twice; a double-byte character it cuts waits.
    if (bytes_.size() >= kDecodeStep) flushBytes(false);
  }

  // Decodes the bytes gathered so far; unless all, those of a character cut at their
  // end stay for the next bytes.
  void flushBytes(bool all = true) {
    if (bytes_.empty()) return;
    std::span<const std::uint8_t> held(bytes_.data(), bytes_.size());
    std::u16string& to = target();
    const std::size_t before = to.size();
    std::size_t used = appendDecoded(held, TextEncoding::kCodePage, bytesCodePage_, all, to);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(used));
    if (top().instructionOf >= 0 && to.size() > kMaxFieldInstructionChars)
      to.resize(kMaxFieldInstructionChars);
    if (top().storyOf >= 0 && top().instructionOf < 0 && to.size() > before)
      storyChars_ += to.size() - before;
    requireTextFits();
  }

  void emit(char16_t c) {
    if (top().skip || top().inFontTable) return;
    flushBytes();
    std::u16string& to = target();
    if (top().instructionOf < 0) {
      to.push_back(c);
      if (&to != &out_) ++storyChars_;
    } else if (to.size() < kMaxFieldInstructionChars) {
      to.push_back(c);
    }
    requireTextFits();
  }
  void emit(std::u16string_view s) {
    for (char16_t c : s) emit(c);
  }

  void controlSymbolOrWord() {
    // A backslash that ends the input is dropped.
    if (pos_ >= in_.size()) return;
    char c = in_[pos_];
    bool isLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!isLetter) {
      ++pos_;
      symbol(c);
      return;
    }
    std::size_t start = pos_;
    while (pos_ < in_.size() && pos_ - start < 32 &&
           ((in_[pos_] >= 'a' && in_[pos_] <= 'z') || (in_[pos_] >= 'A' && in_[pos_] <= 'Z')))
      ++pos_;
    std::string_view word = in_.substr(start, pos_ - start);
    bool hasParam = false;
    long param = 0;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    std::size_t digits = 0;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      if (digits < 10) param = param * 10 + (in_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    hasParam = digits > 0;
    if (negative) param = -param;
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    controlWord(word, hasParam, param);
  }

  void symbol(char c) {
    bool first = pendingDestination_;
    pendingDestination_ = false;
    switch (c) {
      case '*':
        // An optional destination: text only for readers that know it.
        if (first) {
          if (knowsNextDestination()) {
            pendingDestination_ = true;  // the destination's own word comes next
          } else {
            top().skip = true;
          }
        }
        return;
      case '\'': {
        int v = 0;
        for (int k = 0; k < 2 && pos_ < in_.size(); ++k) {
          int d = hexValue(in_[pos_]);
          if (d < 0) break;
          v = v * 16 + d;
          ++pos_;
        }
        if (consumeSkip()) return;
        appendByte(static_cast<std::uint8_t>(v));
        return;
      }
      case '\\':
      case '{':
      case '}':
        if (consumeSkip()) return;
        appendByte(static_cast<std::uint8_t>(c));
        return;
      case '~':
        if (consumeSkip()) return;
        emit(u'\u00A0');
        return;
      case '_':
        if (consumeSkip()) return;
        emit(u'\u001E');  // non-breaking hyphen, as a word processor stores it
        return;
      case '-':  // optional hyphen: invisible, not part of the searched text
        consumeSkip();
        return;
      case '\r':
      case '\n':
        if (consumeSkip()) return;
        emit(u'\r');
        return;
      case '\t':
        if (consumeSkip()) return;
        emit(u'\t');
        return;
      default:
        return;
    }
  }

  // After "\*": the destination is kept only when it is one whose text belongs to
  // the main story (none of the optional ones does, except a field result).
  bool knowsNextDestination() {
    std::size_t p = pos_;
    while (p < in_.size() && (in_[p] == '\r' || in_[p] == '\n' || in_[p] == ' ')) ++p;
    if (p + 1 >= in_.size() || in_[p] != '\\') return false;
    std::size_t s = ++p;
    while (p < in_.size() && ((in_[p] >= 'a' && in_[p] <= 'z') || (in_[p] >= 'A' && in_[p] <= 'Z')))
      ++p;
    std::string_view word = in_.substr(s, p - s);
    if (marks_ && (word == "footnote" || word == "annotation" || word == "shpinst")) return true;
    return word == "fldrslt" || word == "fldinst";
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void controlWord(std::string_view w, bool hasParam, long param) {
    bool first = pendingDestination_;
    pendingDestination_ = false;
    if (first && startsStory(w)) return;
    if (first && marks_ && w == "shpinst") {
      // A shape's properties are no text; its text box (shptxt) is.
      if (!top().skip) {
        top().skip = true;
        top().skippedShape = true;
      }
      return;
    }
    if (w == "ftnalt" && top().storyOf >= 0 &&
        storyTexts_[top().storyOf].story == Story::kFootnote) {
      // The footnote is an endnote.
      StoryText& note = storyTexts_[top().storyOf];
      --footnotes_;
      note.story = Story::kEndnote;
      note.number = ++endnotes_;
      return;
    }
    if (first && skippedDestination(w)) {
      if (w == "fonttbl") {
        top().inFontTable = true;
      } else {
        top().skip = true;
      }
      return;
    }
    if (w == "field") {
      if (fields_.size() < kMaxOpenFields) {
        fields_.emplace_back();
        top().opensField = true;
      }
      return;
    }
    if (first && w == "fldinst") {
      // Read, not shown: an EQ field without a result shows its text at the field's end.
      if (top().skip || fields_.empty()) {
        top().skip = true;
      } else {
        top().instructionOf = static_cast<int>(fields_.size()) - 1;
      }
      return;
    }
    if (first && w == "fldrslt") {
      if (!fields_.empty()) {
        fields_.back().hasResult = true;
        fields_.back().textBeforeResult = target().size();
      }
      return;
    }
    if (w == "bin") {
      // Binary data of the given length follows; never text.
      std::size_t n = hasParam && param > 0 ? static_cast<std::size_t>(param) : 0;
      pos_ = n > in_.size() - pos_ ? in_.size() : pos_ + n;
      return;
    }
    if (w == "u") {
      if (!hasParam) return;
      if (consumeSkip()) return;
      long v = param < 0 ? param + 65536 : param;
      emit(static_cast<char16_t>(v & 0xFFFF));
      skipCount_ = top().ucSkip;
      return;
    }
    if (w == "uc") {
      top().ucSkip = hasParam && param >= 0 && param < 16 ? static_cast<int>(param) : 1;
      return;
    }
    if (w == "ansicpg") {
      if (hasParam && param > 0) {
        ansiCodePage_ = static_cast<int>(param);
        top().codePage = ansiCodePage_;
      }
      return;
    }
    if (w == "mac") {
      ansiCodePage_ = 10000;
      top().codePage = ansiCodePage_;
      return;
    }
    if (w == "f" && hasParam) {
      if (top().inFontTable) {
        currentFont_ = param;
      } else {
        auto it = fontCharsets_.find(param);
        top().codePage = it == fontCharsets_.end() ? ansiCodePage_
                                                   : codePageOfCharset(it->second, ansiCodePage_);
      }
      return;
    }
    if (w == "fcharset" && hasParam) {
      if (top().inFontTable) fontCharsets_[currentFont_] = static_cast<int>(param);
      return;
    }
    if (w == "plain") return;
    // Control words that stand for characters; each counts as one skipped
    // character after \uN.
    std::u16string_view text;
    if (w == "par" || w == "sect") {
      text = w == "par" ? u"\r" : u"\f";
    } else if (w == "line") {
      text = u"\v";
    } else if (w == "page") {
      text = u"\f";
    } else if (w == "tab") {
      text = u"\t";
    } else if (w == "cell" || w == "nestcell" || w == "row" || w == "nestrow") {
      text = u"\r\a";
    } else if (w == "emdash") {
      text = u"\u2014";
    } else if (w == "endash") {
      text = u"\u2013";
    } else if (w == "bullet") {
      text = u"\u2022";
    } else if (w == "lquote") {
      text = u"\u2018";
    } else if (w == "rquote") {
      text = u"\u2019";
    } else if (w == "ldblquote") {
      text = u"\u201C";
    } else if (w == "rdblquote") {
      text = u"\u201D";
    } else if (w == "emspace") {
      text = u"\u2003";
    } else if (w == "enspace") {
      text = u"\u2002";
    } else {
      return;
    }
    if (consumeSkip()) return;
    emit(text);
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<Group> groups_;
  std::vector<OpenField> fields_;
  StoryMarks* marks_ = nullptr;
  std::vector<StoryText> storyTexts_;
  std::size_t storyChars_ = 0;
  std::int32_t footnotes_ = 0;
  std::int32_t endnotes_ = 0;
  std::u16string out_;
  // Text bytes not yet decoded, all in bytesCodePage_.
  std::vector<std::uint8_t> bytes_;
  int bytesCodePage_ = 1252;
  int ansiCodePage_ = 1252;
  long currentFont_ = 0;
  // Holds character sets rather than code pages, so that set 0 resolves against the ANSI code page
  // known when the font is selected.
  std::map<long, int> fontCharsets_;
  int skipCount_ = 0;
  // True from an opening brace until the group's first control word, symbol or text byte.
  bool pendingDestination_ = false;
};

}  // namespace

// The signature must be the very first bytes; shorter input simply does not match.
bool looksLikeRtf(std::string_view bytes) {
  return bytes.substr(0, 5) == "{\\rtf";
}

// Also serves the font table of Word 6/95 documents, which passes 1252 as the ANSI code page.
int codePageOfCharset(int charset, int ansiCodePage) {
  switch (charset) {
    case 0:
      return ansiCodePage;
    case 2:
      return 1252;  // symbol fonts: the bytes are glyph numbers
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 130:
      return 1361;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 255:
      return 437;
    // An unlisted number is treated like set 0, so callers always get a usable code page and need
    // no error path.
    default:
      return ansiCodePage;
  }
}

std::u16string rtfMainText(std::string_view bytes, StoryMarks* stories) {
  return RtfParser(bytes, stories).run();
}

}  // namespace lorvane::office
