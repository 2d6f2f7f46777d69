// The lock of the readers that serve one caller at a time in the whole process (PDFium
// above all), for the rare times they run in the program's own process: with the
// in-process debugging setting, or for a file whose reader helper could not be started
// (isolation/reader_helpers.h). Whatever reads a document in this process holds it.
#pragma once

#include <mutex>

namespace lorvane {

std::mutex& exclusiveReaderMutex();

}  // namespace lorvane
