// Hits in plain text: the file decoded piece by piece by the plain-text matcher's own
// decoding, every occurrence of every text found in the decoded lines, compared as the
// matcher compares (unit by unit; without match case both sides upper-cased).

#include "hits/text_hits.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "matchers/text_matcher.h"
#include "platform/delimited_list.h"
#include "platform/text_codec.h"

namespace lorvane::hits {
namespace {

class TextScanner {
 public:
  TextScanner(const std::u16string& texts, bool matchCase, HitCollector& out)
      : matchCase_(matchCase), out_(out) {
    for (std::u16string& t : splitDelimited(texts, u',')) {
      if (t.empty()) continue;
      std::u16string needle = t;
      if (!matchCase) upperCaseInPlace(needle);
      longest_ = std::max(longest_, needle.size());
      given_.push_back(std::move(t));
      needles_.push_back(std::move(needle));
    }
  }

  bool nothingToFind() const { return needles_.empty(); }

  // The next decoded piece; false once no more hits are wanted.
  bool feed(std::u16string_view piece, bool last) {
    std::size_t old = buf_.size();
    buf_.append(piece);
    if (!matchCase_) {
      upper_.append(piece);
      std::u16string tail = upper_.substr(old);
      upperCaseInPlace(tail);
      upper_.replace(old, std::u16string::npos, tail);
    }
    // Hits may start anywhere before scanEnd: each of them and the context after it
    // lie wholly in the buffer (at the end of the file, everything does).
    const std::size_t lookAhead = longest_ + kContextRadius + 2;
    std::size_t scanEnd = last
                              ? base_ + buf_.size()
                              : (buf_.size() > lookAhead ? base_ + buf_.size() - lookAhead : base_);
    if (scanEnd > scanFrom_ && !scan(scanEnd)) return false;
    if (last) return true;
    // Keep what the context of a later hit can reach back to.
    std::uint64_t keepFrom = scanFrom_ > kContextRadius + 2 ? scanFrom_ - kContextRadius - 2 : 0;
    if (keepFrom > base_) {
      countLinesTo(keepFrom);
      std::size_t drop = static_cast<std::size_t>(keepFrom - base_);
      buf_.erase(0, drop);
      if (!matchCase_) upper_.erase(0, drop);
      base_ = keepFrom;
    }
    return true;
  }

 private:
  const std::u16string& hay() const { return matchCase_ ? buf_ : upper_; }

  // Every hit that starts in [scanFrom_, scanEnd), in order of position.
  bool scan(std::uint64_t scanEnd) {
    const std::u16string_view h = hay();
    const std::size_t from = static_cast<std::size_t>(scanFrom_ - base_);
    const std::size_t to = static_cast<std::size_t>(scanEnd - base_);
    found_.clear();
    // Once the listed hits are complete, only the count matters: no need to order.
    const bool ordering = out_.listing();
    for (std::size_t t = 0; t < needles_.size(); ++t) {
      const std::u16string& n = needles_[t];
      for (std::size_t at = h.find(n, from); at != std::u16string_view::npos && at < to;
           at = h.find(n, at + 1)) {
        if (ordering)
          found_.push_back({at, t});
        else
          ++uncounted_;
      }
    }
    std::sort(found_.begin(), found_.end());
    for (const auto& [at, t] : found_) {
      if (!out_.wantMore()) return false;
      if (!out_.listing()) {
        out_.count();
        continue;
      }
      list(at, t);
    }
    if (uncounted_ > 0) {
      out_.count(uncounted_);
      uncounted_ = 0;
    }
    scanFrom_ = scanEnd;
    return out_.wantMore();
  }

  void countLinesTo(std::uint64_t pos) {
    if (pos <= counted_) return;
    std::size_t a = static_cast<std::size_t>(counted_ - base_);
    std::size_t b = static_cast<std::size_t>(pos - base_);
    lines_ += static_cast<std::uint64_t>(std::count(buf_.begin() + a, buf_.begin() + b, u'\n'));
    counted_ = pos;
  }

  void list(std::size_t at, std::size_t t) {
    countLinesTo(base_ + at);
    Hit hit;
    hit.text = given_[t];
    hit.place.kind = PlaceKind::kLine;
    hit.place.number = static_cast<std::int64_t>(lines_ + 1);
    const std::size_t length = needles_[t].size();
    // The line: from after the LF before the hit to the CR after it, where they lie
    // within reach of the context; else the line reaches further than the context.
    std::size_t begin = at;
    while (begin > 0 && buf_[begin - 1] != u'\n' && at - begin <= kContextRadius) --begin;
    const bool lineStart = begin == 0 ? base_ == 0 : buf_[begin - 1] == u'\n';
    std::size_t end = at + length;
    while (end < buf_.size() && buf_[end] != u'\r' && end - at - length <= kContextRadius) ++end;
    const bool lineEnd = end < buf_.size() && buf_[end] == u'\r';
    cutContext(buf_, lineStart ? begin : 0, lineEnd ? end : buf_.size(), at, length, hit);
    out_.list(std::move(hit));
  }

  bool matchCase_;
  HitCollector& out_;
  std::vector<std::u16string> given_, needles_;
  std::size_t longest_ = 0;
  std::u16string buf_, upper_;  // decoded lines from base_ on, and their upper case
  std::uint64_t base_ = 0;      // position of buf_[0] in the decoded file
  std::uint64_t scanFrom_ = 0;  // hits before this have been handled
  std::uint64_t counted_ = 0;   // line ends before this are in lines_
  std::uint64_t lines_ = 0;
  std::uint64_t uncounted_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> found_;  // position, text
};

}  // namespace

void findTextHits(const std::string& path, const HitRequest& request, HitCollector& out) {
  TextScanner scanner(request.texts, request.matchCase, out);
  if (scanner.nothingToFind()) return;
  TextFileLimits limits;
  limits.pieceBytes = request.limits.textPieceBytes;
  decodeTextFile(path, limits, [&scanner](std::u16string_view piece, bool last) {
    return scanner.feed(piece, last);
  });
}

}  // namespace lorvane::hits
