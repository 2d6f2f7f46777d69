// Load-and-scan of a large BIFF8 workbook.
//
//   biff_bench write PATH [MB]   writes a BIFF8 workbook of about MB megabytes (default 30)
//   biff_bench scan PATH TEXT [RUNS]
//                                loads PATH and scans every cell for TEXT, RUNS times
//                                (default 5); prints the median wall time in ms
//
// The workbook mixes what real ones hold: a large shared string table spread over
// CONTINUE records, string cells, RK and NUMBER cells, and formulas with number and
// text results, on four sheets. The size is that of the workbook stream.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "spreadsheet/biff/biff_reader.h"
#include "spreadsheet/workbook.h"
#include "tests/biff/biff_test_support.h"
#include "tests/platform/compound_file_builder.h"

namespace {

using lorvane::testing::Bytes;

void record(Bytes& out, std::uint16_t id, const Bytes& body) {
  out.u16(id).u16(static_cast<std::uint16_t>(body.data.size())).raw(body.data);
}

Bytes bof(std::uint16_t dt) {
  Bytes b;
  b.u16(0x0600).u16(dt).u16(0x0DBB).u16(0x07CC).u32(0x80C9).u32(0x0206);
  return b;
}

std::string cellText(std::uint32_t i) {
  static const char* kWords[] = {"北京", "上海",   "invoice", "order",    "customer",
                                 "广州", "report", "合同",    "delivery", "深圳"};
  return std::string(kWords[i % 10]) + " " + kWords[(i / 10) % 10] + " #" + std::to_string(i);
}

std::vector<std::uint8_t> writeWorkbook(std::size_t megabytes) {
  const int kSheets = 4;
  const std::uint32_t kUnique = 150000;

  Bytes globals;
  record(globals, 0x0809, bof(0x0005));
  record(globals, 0x0042, Bytes().u16(1200));
  // One font, the 16 style XFs and one cell XF that Excel's readers expect.
  record(
      globals, 0x0031,
      Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).u8(0).ascii(
          "Arial"));
  for (int i = 0; i < 16; ++i) {
    record(globals, 0x00E0,
           Bytes().u16(0).u16(0).u16(0xFFF5).u16(0x20).u16(0).u32(0).u32(0).u16(0x20C0));
  }
  record(globals, 0x00E0,
         Bytes().u16(0).u16(0).u16(0x0001).u16(0x20).u16(0).u32(0).u32(0).u16(0x20C0));
  std::vector<std::size_t> boundSheetAt;
  for (int s = 0; s < kSheets; ++s) {
    boundSheetAt.push_back(globals.data.size() + 4);
    std::string name = "Sheet" + std::to_string(s + 1);
    record(globals, 0x0085,
           Bytes().u32(0).u8(0).u8(0).u8(static_cast<std::uint8_t>(name.size())).u8(0).ascii(name));
  }
  // SST: whole strings per physical record, a new CONTINUE when the next one does not fit.
  Bytes body;
  body.u32(kUnique * 2).u32(kUnique);
  bool first = true;
  for (std::uint32_t i = 0; i < kUnique; ++i) {
    std::u16string text = lorvane::utf8ToUtf16(cellText(i));
    Bytes str;
    str.u16(static_cast<std::uint16_t>(text.size())).u8(1).utf16(text);
    if (body.data.size() + str.data.size() > 8224) {
      record(globals, first ? 0x00FC : 0x003C, body);
      first = false;
      body = Bytes();
    }
    body.raw(str.data);
  }
  record(globals, first ? 0x00FC : 0x003C, body);
  record(globals, 0x000A, Bytes());

  // The rows fill what the globals leave of the target size; each row's records
  // take 179 bytes. BIFF8 sheets stop at 65536 rows.
  const std::size_t target = megabytes * 1024 * 1024;
  const std::size_t rowBytes = 179;
  const int rowsPerSheet = static_cast<int>(std::min<std::size_t>(
      65535,
      target > globals.data.size() ? (target - globals.data.size()) / rowBytes / kSheets : 1));
  Bytes stream = globals;
  const std::vector<std::uint8_t> tokens = {0x1E, 0x07, 0x00};  // ptgInt 7
  std::uint32_t next = 0;
  for (int s = 0; s < kSheets; ++s) {
    std::size_t at = stream.data.size();
    for (int k = 0; k < 4; ++k) {
      stream.data[boundSheetAt[s] + k] = static_cast<std::uint8_t>(at >> (8 * k));
    }
    record(stream, 0x0809, bof(0x0010));
    record(stream, 0x0200, Bytes().u32(0).u32(rowsPerSheet).u16(0).u16(9).u16(0));
    for (int r = 0; r < rowsPerSheet; ++r) {
      std::uint16_t row = static_cast<std::uint16_t>(r);
      for (int c = 0; c < 4; ++c) {
        record(stream, 0x00FD, Bytes().u16(row).u16(c).u16(16).u32(next++ % kUnique));
      }
      record(stream, 0x027E, Bytes().u16(row).u16(4).u16(16).u32((r << 2) | 2));
      record(stream, 0x027E, Bytes().u16(row).u16(5).u16(16).u32(((r * 7 + 3) << 2) | 3));
      record(stream, 0x0203, Bytes().u16(row).u16(6).u16(16).f64(r * 1.0625 + 0.001));
      record(stream, 0x0006,
             Bytes().u16(row).u16(7).u16(16).f64(7).u16(0).u32(0).u16(3).raw(tokens));
      record(stream, 0x0006,
             Bytes().u16(row).u16(8).u16(16).u8(0).zeros(5).u16(0xFFFF).u16(0).u32(0).u16(3).raw(
                 tokens));
      std::string text = "total " + std::to_string(r);
      record(stream, 0x0207,
             Bytes().u16(static_cast<std::uint16_t>(text.size())).u8(0).ascii(text));
    }
    record(stream, 0x000A, Bytes());
  }
  lorvane::testing::CompoundFileBuilder builder;
  builder.addStream(u"Workbook", std::move(stream.data));
  return builder.build().bytes;
}

int scan(const std::string& path, const std::string& text, int runs) {
  std::vector<double> times;
  bool found = false;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    lorvane::TXLSWorkbook wb;
    lorvane::testing::loadInto(wb, [&] { lorvane::loadBiffWorkbook(path, wb); });
    wb.BeginFindText();
    found = wb.FindText(lorvane::utf8ToUtf16(text), false);
    auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("%s %.1f ms (median of %d), found=%d\n", path.c_str(), times[times.size() / 2], runs,
              found ? 1 : 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "write" && argc >= 3) {
    std::size_t mb = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 30;
    std::vector<std::uint8_t> bytes = writeWorkbook(mb);
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes\n", argv[2], bytes.size());
    return 0;
  }
  if (mode == "scan" && argc >= 4) {
    return scan(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
  }
  std::fprintf(stderr, "usage: biff_bench write PATH [MB] | biff_bench scan PATH TEXT [RUNS]\n");
  return 2;
}
