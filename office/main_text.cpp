/*
 * Bounds the size of a main text, searches it with or without regard to case, and normalises line
 * ends for text being added to one.
 */
#include "office/main_text.h"

#include "office/office_messages.h"
#include "platform/text_codec.h"

namespace lorvane::office {

void requireMainTextFits(std::size_t chars) {
  if (chars > kMaxMainTextChars)
    throw DocumentError(office_messages::kTextTooLarge, FailureKind::kTooLarge);
}

bool MainText::find(std::u16string_view text, bool matchCase) const {
  return findFrom(text, matchCase, 0) != std::u16string_view::npos;
}

std::size_t MainText::findFrom(std::u16string_view text, bool matchCase, std::size_t from) const {
  constexpr std::size_t kNone = std::u16string_view::npos;
  // Without this check an empty text would match at from, since a string view finds an empty
  // needle anywhere.
  if (text.empty() || text.size() > text_.size()) return kNone;
  if (matchCase) return std::u16string_view(text_).find(text, from);
  if (!upperReady_) {
    upper_ = text_;
    upperCaseInPlace(upper_);
    // Set last, so a copy that throws is rebuilt by the next search.
    upperReady_ = true;
  }
  std::u16string needle(text);
  upperCaseInPlace(needle);
  // Upper-casing maps one-to-one, so this position also holds in text_.
  return std::u16string_view(upper_).find(needle, from);
}

void appendAsParagraphs(std::u16string_view s, std::u16string& out) {
  out.reserve(out.size() + s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'\r') {
      out.push_back(u'\r');
      // "a\r\nb" gives "a\rb"; a pair split between two calls would give two marks.
      if (i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out.push_back(u'\r');
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace lorvane::office
