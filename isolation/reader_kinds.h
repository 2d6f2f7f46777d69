// The content matcher each reader kind stands for; what a reader helper runs.
#pragma once

#include <string>

#include "isolation/reader_protocol.h"

namespace lorvane {

// Runs the matcher of kind on path in the calling thread, with the process's flags
// as they are (matchCaseFlag, wordAvailableFlag). PDFium and the document servers
// are not thread-safe: one thread at a time.
bool runReaderInThisProcess(ReaderKind kind, const std::string& path, const std::u16string& texts);

}  // namespace lorvane
