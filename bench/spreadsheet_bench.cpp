// The workbook model's two promises: a few bytes of store memory per cell, and a
// scan whose cost follows the stored cells.
//
//   spreadsheet_bench --benchmark_counters_tabular=true
//
// Counters: bytes_per_cell = store memory (blocks and their rows; the shared
// strings themselves are reported apart as sst_bytes) divided by the cells;
// cells_per_second = cells scanned (or stored) per second.
#include <benchmark/benchmark.h>

#include <string>

#include "spreadsheet/workbook.h"

namespace lorvane {
namespace {

constexpr int kCells = 1'000'000;
constexpr int kDistinctStrings = 100'000;

// Rows of `cols` cells, filled in row order as a reader does.
void fillNumbers(TXLSCellStore& store, int cols) {
  for (int i = 0; i < kCells; ++i) store.StoreFloat(i % cols, i / cols, 0, i % 100 + 1);
}

void addDistinctStrings(TXLSSharedStrings& sst) {
  for (int i = 0; i < kDistinctStrings; ++i) {
    const std::string s = "item " + std::to_string(i * 7919);
    sst.FileAddString(std::u16string(s.begin(), s.end()));
  }
}

void fillStrings(TXLSCellStore& store, int cols) {
  // Cell i refers to string i mod 100,000: every string is used ten times.
  for (int i = 0; i < kCells; ++i) store.StoreString(i % cols, i / cols, 0, i % kDistinctStrings);
}

void BM_StoreNumbers(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0));
  double bytes = 0;
  for (auto _ : state) {
    TXLSSharedStrings sst;
    TXLSCellStore store(sst);
    fillNumbers(store, cols);
    bytes = static_cast<double>(store.memoryUsed());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_per_cell"] = bytes / kCells;
  state.counters["cells_per_second"] =
      benchmark::Counter(double(kCells) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreNumbers)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_StoreStrings(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0));
  double bytes = 0, sstBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TXLSSharedStrings sst;
    addDistinctStrings(sst);
    state.ResumeTiming();
    TXLSCellStore store(sst);
    fillStrings(store, cols);
    bytes = static_cast<double>(store.memoryUsed());
    sstBytes = static_cast<double>(sst.memoryUsed());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_per_cell"] = bytes / kCells;
  state.counters["sst_bytes"] = sstBytes;
  state.counters["cells_per_second"] =
      benchmark::Counter(double(kCells) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreStrings)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// One sheet of 1,000,000 cells, 20 to a row; the scan looks for a text that is
// nowhere, so it visits every cell.
struct ScanBook {
  TXLSWorkbook wb;
  explicit ScanBook(bool strings) {
    TXLSDataWorksheet& sheet = wb.FManager.FWorksheets.Add();
    if (strings) {
      addDistinctStrings(wb.FManager.FSST);
      fillStrings(sheet.FCells, 20);
    } else {
      fillNumbers(sheet.FCells, 20);
    }
    wb.AfterRead();
    wb.FManager.AfterRead();
  }
};

void scanAbsent(benchmark::State& state, bool strings, const std::u16string& text) {
  ScanBook book(strings);
  for (auto _ : state) {
    book.wb.BeginFindText();
    const bool found = book.wb.FindText(text, true);
    if (found) state.SkipWithError("the absent text was found");
    benchmark::DoNotOptimize(found);
  }
  state.counters["cells_per_second"] =
      benchmark::Counter(double(kCells) * state.iterations(), benchmark::Counter::kIsRate);
}

// A text with a letter no number text has: number runs are passed over whole.
void BM_ScanNumbersForWord(benchmark::State& state) {
  scanAbsent(state, false, u"needle");
}
BENCHMARK(BM_ScanNumbersForWord)->Unit(benchmark::kMillisecond);

// Digits that could occur in a number text: every number's text is made.
void BM_ScanNumbersForDigits(benchmark::State& state) {
  scanAbsent(state, false, u"4242");
}
BENCHMARK(BM_ScanNumbersForDigits)->Unit(benchmark::kMillisecond);

// Strings: each of the 100,000 distinct strings is searched once per text.
void BM_ScanStringsForWord(benchmark::State& state) {
  scanAbsent(state, true, u"needle");
}
BENCHMARK(BM_ScanStringsForWord)->Unit(benchmark::kMillisecond);

// The first scan of a new text, which searches every distinct string's text.
void BM_ScanStringsFirstPass(benchmark::State& state) {
  ScanBook book(true);
  int round = 0;
  for (auto _ : state) {
    const std::u16string text = u"absent" + std::u16string(1, char16_t(u'A' + round++ % 26));
    book.wb.BeginFindText();
    benchmark::DoNotOptimize(book.wb.FindText(text, false));
  }
  state.counters["cells_per_second"] =
      benchmark::Counter(double(kCells) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanStringsFirstPass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lorvane

BENCHMARK_MAIN();
