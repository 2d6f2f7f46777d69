// The main text of an opened document and the search over it.
//
// Threading: one MainText belongs to one opened document and is used by one thread
// at a time; nothing here is locked.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lorvane::office {

// Every reader's error: the document cannot be opened. The message says why.
class DocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The characters of a document's main story as a word processor holds them:
// "\r" ends a paragraph, "\t" a tab, "\v" a line break, "\f" a page or section
// break and "\r\a" ends a table cell or row.
class MainText {
 public:
  MainText() = default;
  explicit MainText(std::u16string text) : text_(std::move(text)) {}

  const std::u16string& text() const { return text_; }

  // True when text occurs in the main text. Without matchCase, letters compare by
  // their simple one-to-one upper-case mapping. An empty text finds nothing.
  bool find(std::u16string_view text, bool matchCase) const;

 private:
  std::u16string text_;
  mutable std::u16string upper_;  // built on the first case-blind search
  mutable bool upperReady_ = false;
};

// Appends s to out, turning CR LF and lone LF into "\r" (a paragraph mark).
void appendAsParagraphs(std::u16string_view s, std::u16string& out);

}  // namespace lorvane::office
