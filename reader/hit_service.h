// The helper's side of hit finding: a hit request (isolation/hit_protocol.h) is
// answered with its hits in batches, each written as soon as it is full (the first at
// once), and an end message. SIGUSR1 with a request's number stops that request early
// (its end then says cancelled); with another number it is ignored.
#pragma once

#include <csignal>
#include <functional>
#include <string>

#include "isolation/hit_protocol.h"

namespace lorvane {

// Tried first for every hit request; true when it has answered the request itself
// (into end). Lets a test build add hit finders that misbehave on purpose.
using HitOverride = bool (*)(const HitFindRequest& request, HitReplyMessage& end);

// Makes SIGUSR1 stop the request it names, and unblocks it (a helper starts with it
// blocked); called once, before the first request.
void installHitInterrupt();

// True once a stop was asked for during the request in progress.
bool hitStopRequested();

// Answers request, writing each framed message with write. allocationFailed is set
// (by the helper's allocation failure handler) when memory ran out on the way: the
// end then says "out of memory" and ending. Returns the end's ending.
bool answerHitRequest(const HitFindRequest& request, HitOverride override,
                      const volatile std::sig_atomic_t& allocationFailed,
                      const std::function<void(const std::string&)>& write);

// The end message for a file whose reading ran the helper out of memory.
HitReplyMessage outOfMemoryHitEnd();

}  // namespace lorvane
