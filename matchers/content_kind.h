// What a file's bytes show it to be, whatever its name says, and the search of a file
// by that kind. The readers tell their own format by the bytes; when a file under one
// kind's name holds another kind's document (a presentation named .et, a text
// document named .ods), its own reader fails or sees nothing, and the file is then
// searched by the reader of what it holds.
#pragma once

#include <optional>
#include <string>

#include "matchers/document_kind.h"
#include "matchers/run_request.h"

namespace lorvane {

// The kind the bytes of the file at path show: an OFD, OpenDocument (spreadsheet or
// other) or Office Open XML package (by its main part's content type), a compound
// file (by its Workbook, WordDocument or PowerPoint Document stream), RTF, PDF, a flat
// OpenDocument file. Nothing for anything else (plain text included) or a file that
// cannot be read.
std::optional<DocumentKind> documentKindOfContent(const std::string& path);

// The kind whose reader a search of the file ends with: the kind its extension names,
// or, where that kind's reader hands a file of another kind over (findAsItsContent),
// the kind its bytes show. For the hit finders, so that they read a file as the search
// read it.
DocumentKind searchedKindOf(const std::string& path);

// When the bytes of the file show a kind other than own, searches it with that kind's
// content matcher (whose failures are that matcher's entries) and answers its result;
// nothing otherwise, and nothing when called from such a search (one hand-over per file).
std::optional<bool> findAsItsContent(DocumentKind own, const std::string& path,
                                     const RunRequest& request);

}  // namespace lorvane
