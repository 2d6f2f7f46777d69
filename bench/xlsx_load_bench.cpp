// Load-and-scan of a workbook package against the bare inflate of its members (the
// floor: every byte has to be inflated once), with the peak memory of the load.
//
//   xlsx_load_bench [--sheet-mb 50] [--file path] [--runs 3] [--stored 1]
//
// Writes a workbook whose worksheet part inflates to about --sheet-mb megabytes
// (numbers, shared strings and formulas, as a spreadsheet program writes them), then
// in separate child processes: inflates every member and throws the bytes away;
// loads the workbook and scans all cells for a text that is not there. Prints the
// best time of each, their ratio, the store's own size (cell stores plus shared
// strings) and the load's peak resident memory above the process's baseline.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "package/xml_tokenizer.h"
#include "package/zip_archive.h"
#include "spreadsheet/xls_document.h"
#include "tests/package/zip_writer.h"

namespace lorvane {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace of the r: prefix and as the start of the relationship types built
// in makeWorkbook.
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Sets the size of the shared string table and also the range of the indexes that cells draw, so
// no cell points past the table.
constexpr int kDistinctStrings = 50000;

// Turns a zero-based column into letters. The letters have no zero digit, hence the minus one in
// each step: 0 gives A and 25 gives Z, while 26 becomes 27, yields A, leaves 1, yields A again and
// so gives AA.
std::string columnName(int c) {
  std::string s;
  for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

// Returns the bytes of the package and puts the size of the worksheet part before compression into
// sheetSize. The size is tested between rows, so the part ends up over sheetBytes by at most a row
// and the closing tags.
std::string makeWorkbook(std::size_t sheetBytes, bool stored, std::size_t& sheetSize) {
  std::string sst =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"") + kMain + "\">";
  // 1000003 is prime and larger than the count, so the 50000 numbers all differ. The largest
  // product, 49999 * 7919, still fits an int.
  for (int i = 0; i < kDistinctStrings; ++i)
    sst += "<si><t>Customer " + std::to_string(i * 7919 % 1000003) + " order</t></si>";
  sst += "</sst>";

  std::string sheet = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") +
                      kMain + "\" xmlns:r=\"" + kRel + "\"><sheetData>";
  unsigned seed = 12345;
  // Unsigned arithmetic wraps, which this generator relies on; the fixed seed keeps the workbook
  // alike from run to run.
  auto next = [&] { return seed = seed * 1103515245 + 12345; };
  for (int row = 1; sheet.size() < sheetBytes; ++row) {
    std::string r = std::to_string(row);
    sheet += "<row r=\"" + r + "\" spans=\"1:10\">";
    for (int col = 0; col < 10; ++col) {
      std::string ref = columnName(col) + r;
      switch (col % 5) {
        case 0:
          sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(next() % 100000) + "</v></c>";
          break;
        case 1:
          // Style 1 is the second xf of styles.xml, the one with a number format.
          sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(next() % 100000) + "." +
                   std::to_string(next() % 100) + "</v></c>";
          break;
        case 2:
        case 3:
          // With t="s" the value is an index into the shared strings, not the text.
          sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(next() % kDistinctStrings) +
                   "</v></c>";
          break;
        default:
          // The stored result is a random number, not twice column A.
          sheet += "<c r=\"" + ref + "\"><f>A" + r + "*2</f><v>" + std::to_string(next() % 1000) +
                   "</v></c>";
      }
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  sheetSize = sheet.size();

  // The parts refer to each other by name and id: _rels/.rels leads to the workbook, whose sheet
  // names rId1, which its own relationships resolve to sheet1.xml. Renaming a part means changing
  // its Target as well.
  test::ZipWriter w;
  w.add("[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  w.add("_rels/.rels",
        std::string(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"") +
            kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  w.add("xl/workbook.xml",
        std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
            "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  w.add("xl/_rels/workbook.xml.rels",
        std::string(
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"") +
            kRel +
            "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
            kRel +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" +
            kRel + "/styles\" Target=\"styles.xml\"/></Relationships>");
  w.add("xl/styles.xml",
        std::string("<styleSheet xmlns=\"") + kMain +
            "\"><cellXfs count=\"2\"><xf/><xf numFmtId=\"2\"/></cellXfs></styleSheet>");
  // 0 and 8 are the ZIP codes for stored and deflated. Only the two large parts take the choice.
  const std::uint16_t method = stored ? 0 : 8;
  w.add("xl/sharedStrings.xml", sst, method);
  w.add("xl/worksheets/sheet1.xml", sheet, method);
  return w.build();
}

// Finds the line that starts with the field and reads the number after it: "VmRSS:   5120 kB"
// gives 5120. The field has to include its colon, because stol would stop at it. Gives -1 when no
// line matches.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Travels from child to parent as raw bytes through a pipe, so it may hold plain numbers only, no
// strings, containers or pointers.
struct Result {
  double seconds = 0;
  double cpuSeconds = 0;  // user + system time of the measuring process
  // Set by loadAndScan only; seconds includes it.
  double loadSeconds = 0;
  long baselineKb = 0;
  long peakKb = 0;
  double storeBytes = 0;
  // Bytes in inflateAll, but a count of tokens in tokenizeAll.
  double inflatedBytes = 0;
};

// Every member goes through one 64 KB buffer and is dropped, so the time is that of opening the
// archive and inflating.
Result inflateAll(const std::string& path) {
  Result r;
  r.baselineKb = statusKb("VmRSS:");
  auto start = std::chrono::steady_clock::now();
  TXLSZipArchive zip;
  zip.loadFromSource(std::make_shared<FileSource>(path));
  std::vector<char> buf(65536);
  for (std::size_t i = 0; i < zip.Count(); ++i) {
    auto in = zip.openMember(i);
    for (std::size_t got; (got = in->read(buf.data(), buf.size())) > 0;) r.inflatedBytes += got;
  }
  r.seconds = seconds(start);
  r.peakKb = statusKb("VmHWM:");
  return r;
}

// Inflates and tokenises every member, with no parser behind the tokenizer.
Result tokenizeAll(const std::string& path) {
  // Every member is tokenised, so all of them have to be XML, as those of makeWorkbook are.
  Result r;
  r.baselineKb = statusKb("VmRSS:");
  auto start = std::chrono::steady_clock::now();
  TXLSZipArchive zip;
  zip.loadFromSource(std::make_shared<FileSource>(path));
  for (std::size_t i = 0; i < zip.Count(); ++i) {
    auto in = zip.openMember(i);
    TXMLTokenizer tok(*in);
    while (tok.next() != TXMLTokenizer::Token::End) r.inflatedBytes += 1;
  }
  r.seconds = seconds(start);
  r.peakKb = statusKb("VmHWM:");
  return r;
}

Result loadAndScan(const std::string& path) {
  Result r;
  r.baselineKb = statusKb("VmRSS:");
  auto start = std::chrono::steady_clock::now();
  TXLSDocument doc;
  doc.LoadFromFile(path);
  // Taken between load and scan, so that main can get the scan time by subtraction.
  r.loadSeconds = seconds(start);
  doc.BeginFindText();
  // The text is in no cell, so the scan cannot end early at a match.
  if (doc.FindText(u"no such text anywhere", true)) std::fprintf(stderr, "unexpected match\n");
  r.seconds = seconds(start);
  // VmHWM is the highest resident size the process has had, so this covers the scan as well as the
  // load.
  r.peakKb = statusKb("VmHWM:");
  for (int i = 0; i < doc.FManager.FWorksheets.Count(); ++i)
    r.storeBytes += static_cast<double>(doc.FManager.FWorksheets[i].FCells.memoryUsed());
  // The workbook has one shared string table, added once and not per sheet.
  r.storeBytes += static_cast<double>(doc.FManager.FSST.memoryUsed());
  return r;
}

// Runs one measurement in a fresh process (this program again, in child mode), so that
// each has its own peak memory and none inherits the parent's heap.
Result inChild(const char* mode, const std::string& path) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    // The child sends its Result through descriptor 1, so nothing in child mode may print to
    // standard output; messages go to stderr.
    dup2(pipeFds[1], 1);
    // Starting the program anew replaces the memory copied by fork, which would otherwise count in
    // the child's baseline and peak.
    execl("/proc/self/exe", "xlsx_load_bench", "--child", mode, path.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves without flushing the output buffers copied from
    // the parent, whose text would otherwise be written twice.
    _exit(127);
  }
  // While the parent holds the write end open, read would never see the end of the pipe, and a
  // child that dies without writing would leave it waiting.
  close(pipeFds[1]);
  Result r;
  if (read(pipeFds[0], &r, sizeof r) != sizeof r) std::fprintf(stderr, "child failed\n");
  close(pipeFds[0]);
  waitpid(pid, nullptr, 0);
  return r;
}

}  // namespace
}  // namespace lorvane

int main(int argc, char** argv) {
  using namespace lorvane;
  // Child mode, entered through inChild. Any mode other than "inflate" and "tokenize" means load
  // and scan.
  if (argc == 4 && std::string(argv[1]) == "--child") {
    std::string mode = argv[2];
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    Result r = mode == "inflate"    ? inflateAll(argv[3])
               : mode == "tokenize" ? tokenizeAll(argv[3])
                                    : loadAndScan(argv[3]);
    getrusage(RUSAGE_SELF, &after);
    auto cpu = [](const rusage& u) {
      return u.ru_utime.tv_sec + u.ru_stime.tv_sec +
             (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    // The difference leaves out the CPU time spent before the measurement began.
    r.cpuSeconds = cpu(after) - cpu(before);
    return write(1, &r, sizeof r) == sizeof r ? 0 : 1;
  }
  double sheetMb = 50;
  int runs = 3;
  bool stored = false;  // --stored 1: members not compressed, to time the reader alone
  std::string path = "/tmp/lorvane_xlsx_bench.xlsx";
  // Options come in pairs. An unknown name is passed over with its value, and a last option
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--sheet-mb") sheetMb = std::stod(argv[i + 1]);
    if (opt == "--runs") runs = std::stoi(argv[i + 1]);
    // Names the file to be written: the generated workbook replaces whatever is there.
    if (opt == "--file") path = argv[i + 1];
    if (opt == "--stored") stored = std::string(argv[i + 1]) == "1";
  }
  std::size_t sheetSize = 0;
  {
    // The block releases the package bytes before the children are started.
    std::string bytes =
        makeWorkbook(static_cast<std::size_t>(sheetMb * 1048576), stored, sheetSize);
    std::ofstream(path, std::ios::binary) << bytes;
    std::printf("workbook %s: %.1f MB on disk, worksheet part %.1f MB inflated\n", path.c_str(),
                bytes.size() / 1048576.0, sheetSize / 1048576.0);
  }

  Result bestInflate, bestTokenize, bestLoad;
  for (int i = 0; i < runs; ++i) {
    Result a = inChild("inflate", path);
    Result b = inChild("load", path);
    Result t = inChild("tokenize", path);
    // The first round is taken as it is, since the zero time of an empty Result would beat every
    // real one. The whole Result is kept, so CPU time and memory belong to the run with the best
    // wall time.
    if (i == 0 || t.seconds < bestTokenize.seconds) bestTokenize = t;
    if (i == 0 || a.seconds < bestInflate.seconds) bestInflate = a;
    if (i == 0 || b.seconds < bestLoad.seconds) bestLoad = b;
  }
  std::printf("bare inflate of all members: %.3f s (%.1f MB)\n", bestInflate.seconds,
              bestInflate.inflatedBytes / 1048576.0);
  std::printf("load and scan:               %.3f s  ratio %.2fx (target <= 2x)\n", bestLoad.seconds,
              bestLoad.seconds / bestInflate.seconds);
  std::printf("  of which load %.3f s, scan %.3f s\n", bestLoad.loadSeconds,
              bestLoad.seconds - bestLoad.loadSeconds);
  std::printf("inflate and tokenise only:   %.3f s\n", bestTokenize.seconds);
  std::printf("CPU time: inflate %.3f s, inflate+tokenise %.3f s, load+scan %.3f s (ratio %.2fx)\n",
              bestInflate.cpuSeconds, bestTokenize.cpuSeconds, bestLoad.cpuSeconds,
              bestLoad.cpuSeconds / bestInflate.cpuSeconds);
  double peak = (bestLoad.peakKb - bestLoad.baselineKb) / 1024.0;
  double store = bestLoad.storeBytes / 1048576.0;
  // A store of 20 MB gives a limit of 42 MB. The limit is only printed and does not affect the
  // exit code.
  std::printf(
      "store (cells + shared strings): %.1f MB; load peak above baseline: %.1f MB; "
      "limit 2x store + 2 MB = %.1f MB\n",
      store, peak, 2 * store + 2);
  std::printf("inflate peak above baseline: %.1f MB\n",
              (bestInflate.peakKb - bestInflate.baselineKb) / 1024.0);
  return 0;
}
