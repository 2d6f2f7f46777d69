// The reader helper's side (lorvane-reader): it answers requests from its standard
// input with replies on its standard output (isolation/reader_protocol.h), one file
// at a time, by running the content matcher a request names (or, for a hit request,
// the hit finder of the file), and ends at the end of
// its input or when it must.
//
// Started as: lorvane-reader --serve PARENT_PID MEMORY_LIMIT_BYTES. Before it reads
// anything it arranges to die with its parent and limits its address space
// (RLIMIT_AS; 0: no limit). A file that makes it run out of memory gets the reply
// "out of memory" and the helper ends, so the next file starts in a fresh process.
#pragma once

#include "isolation/reader_protocol.h"
#include "reader/hit_service.h"

namespace lorvane {

// Tried first for every request; true when it has answered the request itself.
// Lets a test build add readers that misbehave on purpose.
using ReaderOverride = bool (*)(const ReaderRequest& request, ReaderReply& reply);

// The helper's main: returns the process's exit status. It answers hit requests too
// (hit_service.h), trying hitOverride first.
int runReaderService(int argc, char** argv, ReaderOverride override = nullptr,
                     HitOverride hitOverride = nullptr);

}  // namespace lorvane
