// What the finders of every kind share: the limits, the count, cancellation, and the
// cutting of a hit's context. Internal to the hit finders.
#pragma once

#include <algorithm>
#include <string_view>
#include <utility>

#include "hits/hit_finder.h"

namespace lorvane::hits {

class HitCollector {
 public:
  explicit HitCollector(const HitRequest& request) : request_(request) {}

  // True while further hits are wanted: not cancelled, and the count not at its bound.
  bool wantMore() const {
    if (request_.cancel && request_.cancel->load(std::memory_order_relaxed)) return false;
    return result_.total < request_.limits.maxCounted;
  }
  // How many more hits may be counted.
  std::uint64_t remainingToCount() const {
    return request_.limits.maxCounted - std::min(result_.total, request_.limits.maxCounted);
  }
  // True while a further hit would be listed (its place and context are then needed).
  bool listing() const { return result_.hits.size() < request_.limits.maxListed; }
  // One more hit, listed.
  void list(Hit hit) {
    ++result_.total;
    result_.hits.push_back(std::move(hit));
    if (request_.onHit) request_.onHit(result_.hits.back());
  }
  // One more hit beyond the listed ones: counted only.
  void count(std::uint64_t n = 1) {
    result_.total += std::min(
        n, request_.limits.maxCounted - std::min(result_.total, request_.limits.maxCounted));
  }

  HitResult finish() {
    if (request_.cancel && request_.cancel->load()) result_.cancelled = true;
    // A count cut by a stop is no more exact than one cut by its bound.
    if (result_.total >= request_.limits.maxCounted || result_.cancelled)
      result_.totalExact = false;
    return std::move(result_);
  }
  HitResult fail(std::string reason, FailureKind kind) {
    result_.error = std::move(reason);
    result_.errorKind = kind;
    return finish();
  }

 private:
  const HitRequest& request_;
  HitResult result_;
};

// Fills hit.context, start, length and the cut flags from the unit that holds it: text
// is the unit (or a window of the document that holds the unit's part around the hit),
// [at, at + length) the hit in it, and [unitBegin, unitEnd) the unit's bounds in text.
// The context reaches kContextRadius units either side of the hit, never splitting a
// surrogate pair.
void cutContext(std::u16string_view text, std::size_t unitBegin, std::size_t unitEnd,
                std::size_t at, std::size_t length, Hit& hit);

// A hit on page number of a PDF (or a recognised scan) at [at, at + length) of the
// page's text, with the page's line (PDFium ends its lines with CR LF) as its context;
// at and length are brought within the text.
Hit pageLineHit(std::u16string_view page, std::size_t at, std::size_t length, std::int64_t number);

}  // namespace lorvane::hits
