// The documents of the corpora as the text cache keeps them, and texts to look for in
// them: shared by the tests that compare what the kept units answer with what the file
// answers.
#pragma once

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "matchers/run_request.h"
#include "matchers/unit_search.h"
#include "platform/text_codec.h"

namespace lorvane::test {

// What the search keeps of the document at path: read as the search reads it, every
// unit handed over.
inline cache::Document keep(const std::string& path, bool allText) {
  UnitSink sink;
  std::vector<FailureEntry> failures;
  {
    FailureLog::Capture capture(failureLog(), failures);
    RunRequest request = RunRequest::forTexts(u"", false);
    request.allText = allText;
    request.keep = &sink;
    ReadNotes notes;
    documentKindRow(documentKindOf(path)).read(path, request, notes);
  }
  return sink.finish(failures);
}

// Texts for a document: pieces of its units (with the case of ASCII letters turned
// for half of them), its manifest's texts, and texts it does not hold.
inline std::vector<std::u16string> textsFor(const cache::Document& doc,
                                            const std::vector<std::u16string>& manifest,
                                            std::mt19937& random) {
  std::vector<std::u16string> texts = {u"zqxjv-not-there", u"合同编号不存在", u"a,b", u" ,"};
  texts.insert(texts.end(), manifest.begin(), manifest.end());
  for (int i = 0; i < 12 && !doc.units.empty(); ++i) {
    const std::u16string unit(doc.unitText(random() % doc.unitCount()));
    if (unit.empty()) continue;
    const std::size_t at = random() % unit.size();
    std::u16string piece = unit.substr(at, 1 + random() % 10);
    // A comma would split the piece into two texts: keep it one.
    for (char16_t& c : piece) {
      if (c == u',') c = u'x';
      if (i % 2 && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    texts.push_back(piece);
  }
  return texts;
}

inline std::vector<std::u16string> splitManifestField(const std::string& field) {
  std::vector<std::u16string> out;
  std::size_t at = 0;
  while (at <= field.size()) {
    std::size_t bar = field.find(" || ", at);
    std::string piece = field.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    if (!piece.empty()) out.push_back(utf8ToUtf16(piece));
    if (bar == std::string::npos) break;
    at = bar + 4;
  }
  return out;
}

struct Doc {
  std::string path;
  std::vector<std::u16string> manifestTexts;
};

inline std::vector<Doc> corpusDocuments(const std::string& folder) {
  std::vector<Doc> docs;
  std::ifstream manifest(folder + "/manifest.tsv");
  std::string line;
  std::getline(manifest, line);  // the header
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, '\t')) fields.push_back(field);
    if (fields.size() < 5) continue;
    Doc doc{folder + "/" + fields[0], {}};
    for (int f : {3, 4})
      for (std::u16string& t : splitManifestField(fields[f])) doc.manifestTexts.push_back(t);
    docs.push_back(std::move(doc));
  }
  return docs;
}

}  // namespace lorvane::test
