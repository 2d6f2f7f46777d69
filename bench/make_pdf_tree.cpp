// Writes a folder tree of text PDFs for the PDF search benchmark: COUNT files in
// subfolders of 25, each 1 to 12 pages of pseudo-random English words in Helvetica.
// One file in ten holds the word "lighthouse" once, on a random page; no file
// holds "quasarbeacon". Deterministic: the same COUNT gives the same tree.
//   lorvane_make_pdf_tree FOLDER COUNT

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pdf/pdf_writer.h"

namespace {

// Neither "lighthouse" nor "quasarbeacon" may enter this list, or the number of files with a hit
// is no longer known. Adding, removing or moving a word changes the generated text, since words
// are drawn by index.
const char* const kWords[] = {
    "account",  "active",   "address",  "advice",   "agency",     "agenda",   "amount",
    "analysis", "annual",   "answer",   "approval", "archive",    "area",     "article",
    "audit",    "balance",  "bank",     "basis",    "board",      "branch",   "budget",
    "building", "business", "capital",  "case",     "cash",       "center",   "chapter",
    "charge",   "claim",    "client",   "column",   "committee",  "company",  "contract",
    "control",  "cost",     "council",  "credit",   "customer",   "data",     "date",
    "debt",     "decision", "delivery", "demand",   "department", "deposit",  "design",
    "detail",   "director", "document", "draft",    "energy",     "equity",   "estimate",
    "event",    "expense",  "export",   "factor",   "figure",     "finance",  "firm",
    "fiscal",   "forecast", "form",     "fund",     "growth",     "guide",    "holding",
    "income",   "index",    "industry", "interest", "invoice",    "issue",    "item",
    "journal",  "labour",   "land",     "ledger",   "letter",     "level",    "liability",
    "limit",    "loan",     "margin",   "market",   "measure",    "meeting",  "member",
    "method",   "minute",   "model",    "month",    "notice",     "number",   "office",
    "order",    "owner",    "page",     "partner",  "payment",    "period",   "plan",
    "policy",   "price",    "process",  "product",  "profit",     "project",  "quarter",
    "rate",     "record",   "region",   "report",   "request",    "reserve",  "result",
    "revenue",  "review",   "risk",     "salary",   "sale",       "schedule", "section",
    "sector",   "service",  "share",    "sheet",    "staff",      "standard", "statement",
    "stock",    "summary",  "supply",   "table",    "target",     "tax",      "term",
    "total",    "trade",    "transfer", "trend",    "unit",       "value",    "vendor",
    "volume",   "wage",     "week",     "year",     "yield",
};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

// The whole state is one 64-bit number and the arithmetic wraps modulo 2^64, so a seed gives the
// same sequence with every compiler. The standard library's distributions do not promise that.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  // strtol gives 0 for text that is no number, so such a COUNT is refused here too.
  if (count <= 0 || count > 1000000) {
    std::fprintf(stderr, "COUNT must be between 1 and 1000000\n");
    return 2;
  }
  // One generator runs through all files in order. A smaller COUNT therefore gives the same files
  // as the start of a larger one, and an added or removed draw changes everything after it.
  Random rng{12345};
  for (long f = 0; f < count; ++f) {
    std::vector<std::vector<std::string>> pages(1 + rng.below(12));
    for (auto& page : pages) {
      // 30 to 49 lines a page, each of 8 to 13 words.
      std::size_t lines = 30 + rng.below(20);
      for (std::size_t l = 0; l < lines; ++l) {
        std::string line;
        std::size_t words = 8 + rng.below(6);
        for (std::size_t w = 0; w < words; ++w) {
          if (w) line += ' ';
          line += kWords[rng.below(kWordCount)];
        }
        page.push_back(std::move(line));
      }
    }
    // Files 3, 13, 23 and so on get the word: a COUNT of 25 gives three such files, a COUNT of 3
    // none. There is at least one page and each has 30 lines or more, so below() never gets 0.
    if (f % 10 == 3) {
      auto& page = pages[rng.below(pages.size())];
      page[rng.below(page.size())] += " lighthouse";
    }
    char dir[32], name[32];
    // Files 0 to 24 go to d000 and file 25 starts d001. The widths are minimums: the last of
    // 1000000 files is d39999/doc999999.pdf, well within the buffers.
    std::snprintf(dir, sizeof dir, "d%03ld", f / 25);
    std::snprintf(name, sizeof name, "doc%05ld.pdf", f);
    // Runs for each file; a folder that already exists is no error.
    std::filesystem::create_directories(root / dir);
    std::string bytes = lorvane::testing::makePdf(pages, {10, 50, 760, 13});
    std::ofstream(root / dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
