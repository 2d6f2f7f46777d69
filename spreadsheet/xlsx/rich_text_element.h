// The element of a string item (si in the shared strings, is in an inline-string
// cell): plain text in one t, or rich text in runs r, each with its t and optional
// run properties. Phonetic runs are left out.
//
// Threading: one element per part reader, on the loading thread.
#pragma once

#include <string>
#include <vector>

#include "package/xml_parser.h"
#include "spreadsheet/shared_strings.h"
#include "spreadsheet/xlsx/part_reading.h"

namespace lorvane::xlsx {

class TextElement : public TXMLElement {
 public:
  explicit TextElement(bool trimmed) : trimmed_(trimmed) {}
  void AssignAttributes(TXMLTokenizer& tok) override {
    text.clear();
    tok.appendText(text);
    if (trimmed_ && !tok.findAttribute("xml:space")) trimText(text);
  }
  std::u16string text;

 private:
  bool trimmed_;
};

class RunElement : public TXMLElement {
 public:
  class Properties : public TXMLElement {
   public:
    explicit Properties(RunElement& run) : run_(run) {}
    void AssignAttributes(TXMLTokenizer&) override { run_.hasProperties = true; }
    TXMLElement* HandleElement(TXMLTokenizer&) override { return &xmlSkipElement(); }

   private:
    RunElement& run_;
  };

  void reset() {
    t.text.clear();
    hasProperties = false;
  }
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    if (tok.name().is("t")) return &t;
    if (tok.name().is("rPr")) return &properties_;
    return nullptr;
  }

  TextElement t{false};
  bool hasProperties = false;

 private:
  Properties properties_{*this};
};

class RstElement : public TXMLElement {
 public:
  void reset() {
    t_.text.clear();
    runText_.clear();
    runs_.clear();
    runCount_ = 0;
  }
  TXMLElement* HandleElement(TXMLTokenizer& tok) override {
    const XmlName& n = tok.name();
    if (n.is("t")) return &t_;
    if (n.is("r")) {
      run_.reset();
      return &run_;
    }
    if (n.is("rPh") || n.is("phoneticPr")) return &xmlSkipElement();
    return nullptr;
  }
  void afterChild(TXMLElement& child) override {
    if (&child != &run_) return;
    // The first run without properties starts the string without a font run.
    if (runCount_ > 0 || run_.hasProperties) {
      runs_.push_back({static_cast<int>(runText_.size()), run_.hasProperties ? 0 : -1});
    }
    runText_ += run_.t.text;
    ++runCount_;
  }

  bool rich() const { return runCount_ > 0; }
  const std::u16string& text() const { return rich() ? runText_ : t_.text; }
  const std::vector<TXLSFontRun>& runs() const { return runs_; }

 private:
  TextElement t_{true};
  RunElement run_;
  std::u16string runText_;
  std::vector<TXLSFontRun> runs_;
  int runCount_ = 0;
};

}  // namespace lorvane::xlsx
