// Hit finding in the reader helpers: the hits of a document are found by the same
// helper program as its match (lorvane-reader), under the same time and memory limits,
// so a reader that crashes, hangs or exhausts memory on a hostile file costs that
// file's hits and nothing else, and PDFium and the document servers never run in the
// window or lorvane-cli. Plain text files are read in the calling thread.
//
// Helpers are kept in a small pool between files: a caller takes an idle one (or
// starts one), and gives it back once its file is done. The settings are those of
// matching (reader_helpers.h), read at each call.
//
// Threading: findHitsInHelper may be called from any number of threads at once.
#pragma once

#include <string>

#include "hits/hit_finder.h"

namespace lorvane {

// Every hit in the file at path, as hits::findHits gives it. request.onHit is given each
// hit on the calling thread as its batch arrives; request.cancel is watched while the
// helper works (the helper is asked to stop, and ended when it does not stop soon).
// A helper that fails gives a result with the reason in error and no further hits:
// "reader crashed (signal N)", "timed out after N s" (kTimedOut), "out of memory"
// (kTooLarge), as matching words them.
hits::HitResult findHitsInHelper(const std::string& path, const hits::HitRequest& request);

// Ends the idle helpers of the pool now.
void endIdleHitHelpers();

}  // namespace lorvane
