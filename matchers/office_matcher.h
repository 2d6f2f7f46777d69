// The word-processor matchers for ".doc", ".docx" and ".wps" files: a thin layer over
// the document servers "Word.application" and "Kwps.application"
// (office/document_server.h), keeping what a word processor driven by automation
// shows: the servers' order, their start-up and open failures and match case.
//
// Threading: any thread (in the shipped program, a reader helper's one thread).
#pragma once

#include <string>

#include "matchers/run_request.h"

namespace lorvane {

// Content matchers: true when the document holds one of the request's texts.
// findinword sets wordUnavailable when no Word can be attached to or started, or the
// started one cannot be hidden (the engine then gives the later ".doc"/".docx" files
// of the run to WPS). findinwps lets an error of hiding the WPS server escape (it
// ends the run, in a reader helper too); every other failure becomes one failure-log
// entry.
bool findinword(const std::string& path, const RunRequest& request, bool& wordUnavailable);
bool findinwps(const std::string& path, const RunRequest& request);

}  // namespace lorvane
