// Loading the library is a once-per-process affair, so every case here runs in a
// fresh process of its own (a death test re-running this binary) where nothing
// has been loaded yet.
#include "pdf/pdfium_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "matchers/failure_log.h"
#include "matchers/pdf_matcher.h"
#include "pdf_fixture.h"

namespace lorvane {
namespace {

using lorvane::testing::makePdf;
using lorvane::testing::ScratchDir;

// Ends the child process: 0 when every check held, else 1 after saying which failed.
[[noreturn]] void finish(const std::string& failures) {
  if (!failures.empty()) std::fputs(failures.c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(failures.empty() ? 0 : 1);
}

std::string loadError() {
  try {
    pdfiumApi();
  } catch (const EPdfError& e) {
    return e.what();
  }
  return "(loaded)";
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns what went wrong, or nothing.
std::string absentLibraryChild() {
  std::string failures;
  ScratchDir empty, docs;
  setPdfiumLocation(empty.path(), "libpdfium.so");
  const std::string expected =
      "cannot open shared object file: No such file or directory: libpdfium.so";
  if (loadError() != expected) failures += "load: " + loadError() + "\n";
  // Not remembered as loaded, and not remembered as failed either.
  if (loadedPdfiumApi() != nullptr) failures += "marked loaded\n";
  failureLog().clear();
  const std::string pdf = makePdf({{"Alpha"}});
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
    if (findinpdf(docs.write(name, pdf), u"Alpha")) failures += "found without library\n";
  auto entries = failureLog().entries();
  if (entries.size() != 3) failures += "entries: " + std::to_string(entries.size()) + "\n";
  for (const std::string& e : entries)
    if (e.find("|" + expected + "|") == std::string::npos) failures += "entry: " + e + "\n";
  // Once the library is where it belongs, the next PDF is searched.
  setPdfiumLocation(LORVANE_BIN_DIR, "libpdfium.so");
  if (!findinpdf(docs.write("d.pdf", pdf), u"Alpha")) failures += "not found after\n";
  return failures;
}

// Returns what went wrong, or nothing.
std::string unreadableLibraryChild() {
  std::string failures;
  ScratchDir dir;
  dir.write("libpdfium.so", "not a shared object");
  setPdfiumLocation(dir.path(), "libpdfium.so");
  std::string error = loadError();
  // dlopen's own text, without the path it begins with, then the file name.
  if (error.find(dir.path()) != std::string::npos || !endsWith(error, ": libpdfium.so") ||
      error == ": libpdfium.so")
    failures += "load: " + error + "\n";
  return failures;
}

// Returns what went wrong, or nothing.
std::string missingEntryPointChild() {
  std::string failures;
  setPdfiumLocation(LORVANE_INCOMPLETE_PDFIUM_DIR, "libpdfium.so");
  for (int attempt = 0; attempt < 2; ++attempt) {  // every attempt raises again
    std::string error = loadError();
    if (error != "undefined symbol: FPDF_GetLastError: FPDF_GetLastError")
      failures += "load: " + error + "\n";
  }
  if (loadedPdfiumApi() != nullptr) failures += "marked loaded\n";
  setPdfiumLocation(LORVANE_BIN_DIR, "libpdfium.so");
  if (loadError() != "(loaded)") failures += "real library: " + loadError() + "\n";
  if (loadedPdfiumApi() == nullptr) failures += "real library not marked loaded\n";
  return failures;
}

// Returns what went wrong, or nothing.
std::string installedLibraryChild() {
  std::string failures;
  // An installed program: <prefix>/bin/<program>, PDFium in <prefix>/libexec/lorvane,
  // a folder that is on no search path of the system.
  ScratchDir prefix, docs;
  std::filesystem::create_directories(prefix.path() + "/bin");
  std::filesystem::create_directories(prefix.path() + "/libexec/lorvane");
  prefix.copy(std::string(LORVANE_BIN_DIR) + "/libpdfium.so", "libexec/lorvane/libpdfium.so");
  setPdfiumLocation(prefix.path() + "/bin", "libpdfium.so");
  if (loadError() != "(loaded)") failures += "load: " + loadError() + "\n";
  failureLog().clear();
  if (!findinpdf(docs.write("a.pdf", makePdf({{"Alpha"}})), u"Alpha"))
    failures += "not found: " + std::to_string(failureLog().count()) + " failure entries\n";
  return failures;
}

class PdfiumLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PdfiumLibraryTest, AbsentLibraryFailsEveryPdfWithTheSystemTextAndItsName) {
  EXPECT_EXIT(finish(absentLibraryChild()), ::testing::ExitedWithCode(0), "");
}

TEST_F(PdfiumLibraryTest, UnreadableLibraryBesideTheProgramIsReportedNotSkipped) {
  EXPECT_EXIT(finish(unreadableLibraryChild()), ::testing::ExitedWithCode(0), "");
}

TEST_F(PdfiumLibraryTest, InstalledProgramFindsTheLibraryInItsPrivateFolder) {
  EXPECT_EXIT(finish(installedLibraryChild()), ::testing::ExitedWithCode(0), "");
}

TEST_F(PdfiumLibraryTest, MissingEntryPointNamesItAndLeavesTheLibraryUnbound) {
  EXPECT_EXIT(finish(missingEntryPointChild()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lorvane
