// The file collection of a run on its own, for whole-process timings of the walk:
//   collect_bench FOLDER KINDS
// collects FOLDER with the first KINDS (1 to 19) of the search's extensions, as a run
// with those types ticked does, and prints how many records it appended.
// Make a tree of many empty files with, for example:
//   mkdir -p /tmp/t && cd /tmp/t && for d in $(seq 200); do mkdir $d;
//     (cd $d && touch $(seq -f %g.txt 1000)); done
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/file_collector.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: collect_bench FOLDER KINDS\n");
    return 2;
  }
  static const char16_t* const kKinds[] = {u"*.doc", u"*.docx", u"*.wps",  u"*.xls",  u"*.xlsx",
                                           u"*.pdf", u"*.txt",  u"*.pptx", u"*.ppt",  u"*.dps",
                                           u"*.odt", u"*.ods",  u"*.odp",  u"*.fodt", u"*.fods",
                                           u"*.et",  u"*.rtf",  u"*.ofd",  u"*.csv"};
  int kinds = std::atoi(argv[2]);
  if (kinds < 1 || kinds > 19) return 2;
  // The one kind the tree holds goes last, so that every kind's walk is made.
  std::vector<std::u16string> patterns;
  for (int k = 0; k < 19 && static_cast<int>(patterns.size()) < kinds - 1; ++k)
    if (std::u16string(kKinds[k]) != u"*.txt") patterns.push_back(kKinds[k]);
  patterns.push_back(u"*.txt");
  lorvane::SearchCriteria criteria;
  lorvane::FileList out;
  lorvane::searchfile(argv[1], patterns, criteria, out);
  std::printf("%zu\n", out.size());
  return 0;
}
