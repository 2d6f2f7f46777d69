// The text of a document handed over one unit at a time: a paragraph, a table cell, a
// slide's text-frame paragraph, an OFD text object. Readers that stream a document
// build each unit in a TextUnitBuffer and give it to a TextUnitSink as soon as it is
// complete, so a search can stop reading at the first unit that holds its text.
//
// Threading: a buffer belongs to one reader on one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lorvane {

// Receives one complete unit; answers true to stop the reading (the text was found).
using TextUnitSink = std::function<bool(std::u16string_view unit)>;

// One unit under construction. A unit never grows past kMaxUnitLength code units: a
// longer one (no real paragraph is that long) is handed over in pieces that overlap by
// kCarryOver units, so any text up to that length is still seen whole in some piece.
class TextUnitBuffer {
 public:
  static constexpr std::size_t kMaxUnitLength = std::size_t{1} << 22;
  static constexpr std::size_t kCarryOver = std::size_t{1} << 16;

  explicit TextUnitBuffer(const TextUnitSink& sink) : sink_(sink) {}

  bool empty() const { return text_.empty(); }
  const std::u16string& text() const { return text_; }
  // False once the sink asked to stop; appending is then pointless.
  bool stopped() const { return stopped_; }

  void append(char16_t c) {
    text_.push_back(c);
    if (text_.size() >= kMaxUnitLength) spill();
  }
  void append(std::u16string_view s) {
    text_.append(s);
    if (text_.size() >= kMaxUnitLength) spill();
  }
  // Drops the last unit of the text (a trailing blank, say).
  void dropLast() {
    if (!text_.empty()) text_.pop_back();
  }

  // Ends the unit: a non-empty one goes to the sink. True when the sink asked to stop.
  bool finish() {
    if (!text_.empty() && !stopped_) stopped_ = sink_(text_);
    text_.clear();
    return stopped_;
  }
  // Forgets the unit without handing it over.
  void discard() { text_.clear(); }

 private:
  void spill() {
    if (!stopped_) stopped_ = sink_(text_);
    text_.erase(0, text_.size() - kCarryOver);
  }

  const TextUnitSink& sink_;
  std::u16string text_;
  bool stopped_ = false;
};

}  // namespace lorvane
