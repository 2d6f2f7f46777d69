// Time to the first hit against the time the search takes for the same file: for each
// file given, the matcher's call (what the search spends on the file) and the hit
// finder's first hit and whole run, each the best of a few rounds.
//
//   hits_bench TEXTS [--ignore-case] FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hits/hit_finder.h"
#include "matchers/document_kind.h"
#include "matchers/excel_matcher.h"
#include "matchers/ofd_matcher.h"
#include "matchers/office_matcher.h"
#include "matchers/opendocument_matcher.h"
#include "matchers/pdf_matcher.h"
#include "matchers/rtf_matcher.h"
#include "matchers/shared_flags.h"
#include "matchers/slides_matcher.h"
#include "matchers/text_matcher.h"
#include "platform/text_codec.h"

using namespace lorvane;
using Clock = std::chrono::steady_clock;

namespace {

// Picks the reader row by the path's document kind and hands it the texts. Case handling comes
// from the global matchCaseFlag, so main has to set that before the first call. The notes are
// thrown away.
bool match(const std::string& path, const std::u16string& texts) {
  ReadNotes notes;
  return documentKindRow(documentKindOf(path))
      .read(path, RunRequest::forTexts(texts, matchCaseFlag.load()), notes);
}

// Converts to a floating-point count, so fractions survive: 1500 microseconds give 1.5.
double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hits_bench TEXTS [--ignore-case] FILE...\n");
    return 2;
  }
  const std::u16string texts = utf8ToUtf16(argv[1]);
  int first = 2;
  bool matchCase = true;
  // The option is recognised only straight after TEXTS; anywhere later it would be taken as a file
  // path.
  if (std::strcmp(argv[2], "--ignore-case") == 0) {
    matchCase = false;
    first = 3;
  }
  // match reads this global while findHits gets request.matchCase; both must hold the same value
  // for the timings to compare.
  matchCaseFlag = matchCase;
  constexpr int kRounds = 5;
  std::printf("%-60s %8s %10s %10s %10s %8s\n", "file", "found", "search ms", "first ms", "all ms",
              "hits");
  for (int i = first; i < argc; ++i) {
    const std::string path = argv[i];
    // 1e18 stands for "no time yet". firstBest keeps it when no round reports a hit, and the table
    // then shows -1.00.
    double searchBest = 1e18, firstBest = 1e18, allBest = 1e18;
    bool found = false;
    hits::HitResult result;
    for (int round = 0; round < kRounds; ++round) {
      auto t0 = Clock::now();
      found = match(path, texts);
      searchBest = std::min(searchBest, ms(Clock::now() - t0));

      hits::HitRequest request;
      request.texts = texts;
      request.matchCase = matchCase;
      // The clock's epoch marks "no hit yet"; being declared inside the loop, it starts over each
      // round.
      Clock::time_point firstAt{};
      request.onHit = [&](const hits::Hit&) {
        if (firstAt == Clock::time_point{}) firstAt = Clock::now();
      };
      auto t1 = Clock::now();
      result = hits::findHits(path, request);
      auto t2 = Clock::now();
      allBest = std::min(allBest, ms(t2 - t1));
      if (firstAt != Clock::time_point{}) firstBest = std::min(firstBest, ms(firstAt - t1));
    }
    // Keeps the tail: an 80-byte path becomes "..." and its last 57 bytes, filling the 60-wide
    // column.
    std::string shown = path.size() > 60 ? "..." + path.substr(path.size() - 57) : path;
    // The times are minimums over the rounds, but found and the hit total are the last round's.
    std::printf("%-60s %8s %10.2f %10.2f %10.2f %8llu\n", shown.c_str(), found ? "yes" : "no",
                searchBest, firstBest < 1e17 ? firstBest : -1.0, allBest,
                static_cast<unsigned long long>(result.total));
  }
  return 0;
}
