/*
 * Turns hits into text for people and programs: a place as an English or Chinese phrase, a hit as
 * a line of its context, a file or a failure as one line of JSON. placeText supplies the place for
 * both hitLine and jsonLine, while placeDisplayText is its Chinese counterpart. Context shown to
 * people has control characters blanked and cuts marked with an ellipsis; JSON carries the context
 * as it is, with escapes. The functions share no changing state, so their order of calls is free.
 */
#include "hits/hit_format.h"

#include <cstdio>

#include "platform/text_codec.h"

namespace lorvane::hits {
namespace {

std::string number(std::int64_t n) {
  return std::to_string(n);
}

// Units from 0x80 up count as plain, so a Chinese sheet name stays bare, while a space, a hyphen
// or an apostrophe calls for quotes.
bool needsQuotes(std::u16string_view sheet) {
  if (sheet.empty()) return true;
  for (char16_t c : sheet) {
    if (c >= 0x80) continue;
    bool plain = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                 c == u'_' || c == u'.';
    if (!plain) return true;
  }
  return false;
}

// An apostrophe inside a quoted name is doubled, so that it does not read as the closing one: It's
// becomes 'It''s'!.
std::u16string sheetPrefix(std::u16string_view sheet) {
  if (!needsQuotes(sheet)) return std::u16string(sheet) + u"!";
  std::u16string q = u"'";
  for (char16_t c : sheet) {
    q.push_back(c);
    if (c == u'\'') q.push_back(c);
  }
  return q + u"'!";
}

// Characters of s as Unicode scalar values count them: a surrogate pair is one.
std::size_t characters(std::u16string_view s) {
  // A surrogate without its partner counts as one character, so malformed text still gets a count.
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    ++n;
    if (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF)
      ++i;
  }
  return n;
}

// The text carries no time zone. A four-digit year takes 19 characters, and snprintf cuts at the
// buffer's size rather than writing past it.
std::string isoDateTime(DateTime value) {
  DateTimeFields f = decodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute, f.second);
  return text;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Three bytes make 24 bits, written as four digits of six bits each. The casts to unsigned char
  // keep bytes from 0x80 up from spreading sign bits over their neighbours.
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kDigits[(v >> s) & 63]);
  }
  // One byte left gives two digits and "==", two give three digits and "=". The single byte "M"
  // (0x4D) gives 19 and 16, hence "TQ==".
  if (std::size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kDigits[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace

// Column letters have no zero digit, hence the c - 1 in both the digit and the carry. Column 27
// starts with c = 28, giving B, then c = 1, giving A: with row 4 the address is AB5. Counting in
// 64 bits keeps the + 1 from overflowing at the largest row or column.
std::string cellAddress(std::int32_t row, std::int32_t column) {
  std::string letters;
  for (std::int64_t c = static_cast<std::int64_t>(column) + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + number(static_cast<std::int64_t>(row) + 1);
}

namespace {

// A story's name, with its piece's number where it has one: "footnote 3", "脚注 3".
std::string storyName(const HitPlace& place) {
  // Indexed by the value of Story, so the order here must follow that enum. There is no bounds
  // check: callers test story <= kTextBox first.
  const char* names[] = {"", "header", "footer", "footnote", "endnote", "comment", "text box"};
  std::string name = names[static_cast<std::size_t>(place.story)];
  if (place.storyNumber > 0) name += " " + number(place.storyNumber);
  return name;
}
std::u16string storyDisplayName(const HitPlace& place) {
  const char16_t* names[] = {u"", u"页眉", u"页脚", u"脚注", u"尾注", u"批注", u"文本框"};
  std::u16string name = names[static_cast<std::size_t>(place.story)];
  if (place.storyNumber > 0) name += u" " + utf8ToUtf16(number(place.storyNumber));
  return name;
}

}  // namespace

// A story after kTextBox has no name here and is described by its kind, as the main text is. A hit
// in a named story on a PDF page gives page and story, without the recognised mark.
std::string placeText(const HitPlace& place) {
  if (place.story != Story::kMain && place.story <= Story::kTextBox) {
    // Outside the main story the story names the place; on a PDF page, with the page.
    if (place.kind == PlaceKind::kPage)
      return "page " + number(place.number) + " " + storyName(place);
    return storyName(place);
  }
  switch (place.kind) {
    case PlaceKind::kLine:
      return "line " + number(place.number);
    case PlaceKind::kParagraph:
      return "paragraph " + number(place.number);
    case PlaceKind::kTableCell:
      return "paragraph " + number(place.number) + " (table cell)";
    case PlaceKind::kCell:
      return utf16ToUtf8(sheetPrefix(place.sheet)) + cellAddress(place.row, place.column);
    case PlaceKind::kPage:
      return "page " + number(place.number) + (place.recognised ? " (recognised)" : "");
    case PlaceKind::kTextObject:
      return "text object " + number(place.number);
  }
  // Reached for a kind outside the enum, as the switch has no default.
  return {};
}

// Follows placeText branch by branch; a new PlaceKind needs a case in both, and in the switch of
// jsonLine.
std::u16string placeDisplayText(const HitPlace& place) {
  const std::u16string n = utf8ToUtf16(number(place.number));
  if (place.story != Story::kMain && place.story <= Story::kTextBox) {
    if (place.kind == PlaceKind::kPage) return u"第 " + n + u" 页" + storyDisplayName(place);
    return storyDisplayName(place);
  }
  switch (place.kind) {
    case PlaceKind::kLine:
      return u"第 " + n + u" 行";
    case PlaceKind::kParagraph:
      return u"第 " + n + u" 段";
    case PlaceKind::kTableCell:
      return u"第 " + n + u" 段（表格单元格）";
    case PlaceKind::kCell:
      return sheetPrefix(place.sheet) + utf8ToUtf16(cellAddress(place.row, place.column));
    case PlaceKind::kPage:
      return u"第 " + n + u" 页" + (place.recognised ? u"（识别）" : u"");
    case PlaceKind::kTextObject:
      return u"第 " + n + u" 个文本对象";
  }
  return {};
}

// start is set to the hit's position in the returned string, one further on when an ellipsis is
// put in front: 80 becomes 81. Control characters are replaced one for one, so hit.length still
// holds and a tab or line break cannot split the line shown.
std::u16string displayContext(const Hit& hit, std::size_t& start) {
  std::u16string s;
  if (hit.cutBefore) s.push_back(u'…');
  start = s.size() + hit.start;
  for (char16_t c : hit.context) s.push_back(c < 0x20 || c == 0x7F ? u' ' : c);
  if (hit.cutAfter) s.push_back(u'…');
  return s;
}

std::string hitLine(const Hit& hit, bool colour) {
  std::size_t start = 0;
  const std::u16string shown = displayContext(hit, start);
  // The view lets substr cut the three parts without copying; it points into shown, which has to
  // outlive it.
  const std::u16string_view v = shown;
  std::string line = "  " + placeText(hit.place) + ": ";
  line += utf16ToUtf8(v.substr(0, start));
  if (colour) line += kHitColourOn;
  line += utf16ToUtf8(v.substr(start, hit.length));
  if (colour) line += kHitColourOff;
  line += utf16ToUtf8(v.substr(start + hit.length));
  line.push_back('\n');
  return line;
}

std::string moreLine(const HitResult& result) {
  // A stop cut the count: it is said as such, never as the file's number of hits.
  if (result.cancelled)
    return "  (stopped after " + number(static_cast<std::int64_t>(result.total)) + " hits)\n";
  // Also keeps the unsigned subtraction below from wrapping. With 1000 hits listed and 1500
  // counted, the line says 500 more, or more than 500 if the count stopped at its bound.
  if (result.total <= result.hits.size()) return {};
  const std::string more = number(static_cast<std::int64_t>(result.total - result.hits.size()));
  return result.totalExact ? "  (" + more + " more hits)\n"
                           : "  (more than " + more + " more hits)\n";
}

// Bytes from 0x80 up pass through unchanged, so the result is valid JSON text just when the input
// is well-formed UTF-8; callers convert doubtful text first.
std::string jsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    // As a signed char, a byte of a multibyte character would be negative, test as below 0x20 and
    // be escaped.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

// The lead byte sets the length and, for some leads, a narrower range for the second byte, which
// rules out overlong forms, surrogates and values above U+10FFFF. ED A0 80, which would be U+D800,
// fails because A0 is above 9F. Empty input is well formed.
bool isWellFormedUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Has to come before the continuation bytes are read: a sequence cut off by the end of the
    // input is refused here.
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

namespace {

// "path":..., and "path_base64":... for a path that is not UTF-8.
std::string pathFields(std::string_view path) {
  if (isWellFormedUtf8(path)) return "\"path\":" + jsonString(path);
  // Shown with U+FFFD for the bytes that are no UTF-8; the bytes themselves follow.
  return "\"path\":" + jsonString(utf16ToUtf8(utf8ToUtf16(path))) + ",\"path_base64\":\"" +
         base64(path) + "\"";
}

}  // namespace

// Writes one object and a line feed; line breaks within strings are escaped, so a file stays on
// one line. The optional keys, such as table_cell, recognised, story, stopped and error, appear
// just when they apply.
std::string jsonLine(const MatchedFile& file, const HitResult& result) {
  std::string out = "{" + pathFields(file.path);
  out += ",\"size\":" + number(file.size);
  out += ",\"modified\":\"" + isoDateTime(file.modified) + "\"";
  out += ",\"created\":\"" + isoDateTime(file.created) + "\"";
  out += ",\"hits\":[";
  bool first = true;
  for (const Hit& hit : result.hits) {
    if (!first) out.push_back(',');
    first = false;
    out += "{\"text\":" + jsonString(utf16ToUtf8(hit.text));
    out += ",\"place\":" + jsonString(placeText(hit.place));
    switch (hit.place.kind) {
      case PlaceKind::kLine:
        out += ",\"line\":" + number(hit.place.number);
        break;
      case PlaceKind::kParagraph:
      case PlaceKind::kTableCell:
        out += ",\"paragraph\":" + number(hit.place.number);
        if (hit.place.kind == PlaceKind::kTableCell) out += ",\"table_cell\":true";
        break;
      case PlaceKind::kCell:
        out += ",\"sheet\":" + jsonString(utf16ToUtf8(hit.place.sheet));
        out += ",\"cell\":\"" + cellAddress(hit.place.row, hit.place.column) + "\"";
        break;
      case PlaceKind::kPage:
        out += ",\"page\":" + number(hit.place.number);
        if (hit.place.recognised) out += ",\"recognised\":true";
        break;
      case PlaceKind::kTextObject:
        out += ",\"text_object\":" + number(hit.place.number);
        break;
    }
    if (hit.place.story != Story::kMain && hit.place.story <= Story::kTextBox) {
      // The copy without its number makes storyName give the bare name, "footnote" rather than
      // "footnote 3"; the 3 goes into story_number.
      HitPlace bare = hit.place;
      bare.storyNumber = 0;
      out += ",\"story\":" + jsonString(storyName(bare));
      if (hit.place.storyNumber > 0) out += ",\"story_number\":" + number(hit.place.storyNumber);
    }
    const std::u16string_view context = hit.context;
    out += ",\"context\":" + jsonString(utf16ToUtf8(context));
    // start and length count characters, not UTF-16 units: with one surrogate pair before the hit,
    // a hit.start of 2 is written as 1.
    out +=
        ",\"start\":" + number(static_cast<std::int64_t>(characters(context.substr(0, hit.start))));
    out += ",\"length\":" +
           number(static_cast<std::int64_t>(characters(context.substr(hit.start, hit.length))));
    out.push_back('}');
  }
  out += "],\"total\":" + number(static_cast<std::int64_t>(result.total));
  out += std::string(",\"total_exact\":") + (result.totalExact ? "true" : "false");
  if (result.cancelled) out += ",\"stopped\":true";
  if (!result.error.empty()) {
    // The trip through UTF-16 replaces bytes that are not UTF-8, which jsonString would pass on as
    // they are.
    out += ",\"error\":" + jsonString(utf16ToUtf8(utf8ToUtf16(result.error)));
    out += ",\"error_kind\":" + jsonString(failureKindName(result.errorKind));
  }
  out += "}\n";
  return out;
}

// message and reason are cleaned by the same trip through UTF-16 as the error in jsonLine; the
// path goes through pathFields, which adds its exact bytes in base64 if it is not UTF-8.
std::string failureJsonLine(FailureKind kind, std::string_view message, std::string_view reason,
                            std::string_view path) {
  std::string out = "{\"kind\":" + jsonString(failureKindName(kind));
  out += ",\"message\":" + jsonString(utf16ToUtf8(utf8ToUtf16(message)));
  out += ",\"reason\":" + jsonString(utf16ToUtf8(utf8ToUtf16(reason)));
  out.push_back(',');
  out += pathFields(path);
  out += "}\n";
  return out;
}

}  // namespace lorvane::hits
