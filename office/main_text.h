// The main text of an opened document and the search over it.
//
// Threading: one MainText belongs to one opened document and is used by one thread
// at a time; nothing here is locked.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/reader_error.h"
#include "platform/story.h"

namespace lorvane::office {

// Every reader's error: the document cannot be opened. The message says why.
class DocumentError : public ReaderError {
 public:
  // Without a kind of its own, the file is taken to be damaged.
  explicit DocumentError(const std::string& message,
                         std::optional<FailureKind> kind = FailureKind::kDamaged)
      : ReaderError(message, kind) {}
};

// The most characters a main text may have. The longest real documents, whole books,
// hold a few million characters, and the word processor that defined these formats
// stops at 32 MB of text in one document (16 to 32 million characters). 64 million
// lets every real document through with room to spare, while a crafted one that
// repeats its text (pieces that all point at the same bytes, a part that inflates to
// gigabytes) ends here: the text then takes 128 MB, and as much again for the
// upper-cased copy that a search without match case makes.
inline constexpr std::size_t kMaxMainTextChars = 64'000'000;

// Throws DocumentError (the text is too large) when a main text being built has grown
// past kMaxMainTextChars. Readers call it as their text grows, so that no more than
// the bound and one step of a reader is ever held.
void requireMainTextFits(std::size_t chars);

// The characters of a document's main story as a word processor holds them:
// "\r" ends a paragraph, "\t" a tab, "\v" a line break, "\f" a page or section
// break and "\r\a" ends a table cell or row.
class MainText {
 public:
  MainText() = default;
  explicit MainText(std::u16string text, StoryMarks stories = {})
      : text_(std::move(text)), stories_(std::move(stories)) {}

  const std::u16string& text() const { return text_; }
  // Where the stories read beyond the main text start in text(); empty when only the
  // main story was read.
  const StoryMarks& stories() const { return stories_; }

  // True when text occurs in the main text. Without matchCase, letters compare by
  // their simple one-to-one upper-case mapping. An empty text finds nothing.
  bool find(std::u16string_view text, bool matchCase) const;
  // The position of the first occurrence of text at or after from, compared as find
  // compares; npos when there is none.
  std::size_t findFrom(std::u16string_view text, bool matchCase, std::size_t from) const;

 private:
  std::u16string text_;
  StoryMarks stories_;
  mutable std::u16string upper_;  // built on the first case-blind search
  mutable bool upperReady_ = false;
};

// Appends s to out, turning CR LF and lone LF into "\r" (a paragraph mark).
void appendAsParagraphs(std::u16string_view s, std::u16string& out);

}  // namespace lorvane::office
