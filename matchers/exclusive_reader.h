// The lock of the readers that serve one caller at a time in the whole process: PDFium
// and the document servers. The search worker holds it while one of them reads a file;
// anything else that drives them in the same process (the preview of a file's hits)
// holds it too.
#pragma once

#include <mutex>

namespace lorvane {

std::mutex& exclusiveReaderMutex();

}  // namespace lorvane
