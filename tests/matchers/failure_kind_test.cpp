// The kind of a failure entry: told from the texts the readers really write (composed
// the way each reader composes them, wrappings included), from the reader's error
// where it is at hand, and decided by the matchers where they write the entry.
#include "matchers/failure_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include "matchers/excel_matcher.h"
#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/text_matcher.h"
#include "ofd/ofd_messages.h"
#include "office/office_messages.h"
#include "opendocument/opendocument_messages.h"
#include "package/package_messages.h"
#include "pdf/pdf_error.h"
#include "platform/byte_cursor.h"
#include "platform/random_access_source.h"
#include "presentation/presentation_messages.h"
#include "spreadsheet/biff/biff_messages.h"
#include "spreadsheet/read_error.h"
#include "spreadsheet/xlsx/xlsx_messages.h"
#include "test_support.h"

namespace lorvane {
namespace {

namespace fm = failure_messages;
using K = FailureKind;

// "Error on reading record # 1, 002F Offs: 000000E0\r<text>": how the BIFF reader
// reports what went wrong in a record.
std::string inRecord(const std::string& text) {
  // The carriage return separates the record's position from the cause. The wrapper is the same
  // whatever went wrong, so it cannot decide the kind: with E1003 after it the entry counts as
  // encrypted, with a record shorter than its fields as damaged, with the BIFF4 text as
  // unsupported.
  return "Error on reading record # 1, 002F Offs: 000000E0\r" + text;
}

// Ties each kind to its two fixed spellings, the Chinese label and the hyphenated lower-case name.
// The name is also read back into a kind, so two kinds must not share one, and changing a spelling
// in the code needs the same change in this table.
TEST(FailureKind, LabelsAndNames) {
  struct Case {
    K kind;
    const char* label;
    const char* name;
  } cases[] = {
      {K::kEncrypted, "加密", "encrypted"},
      {K::kDamaged, "损坏", "damaged"},
      {K::kUnsupported, "不支持", "unsupported"},
      {K::kTooLarge, "过大", "too-large"},
      {K::kTimedOut, "超时", "timed-out"},
      {K::kReadError, "读取出错", "read-error"},
      {K::kNoTextLayer, "无文字层", "no-text-layer"},
      {K::kOther, "其他", "other"},
  };
  // A kind added to kFailureKinds without a row here stops the test at once, so no new kind goes
  // without a checked label and name.
  ASSERT_EQ(std::size(cases), kFailureKinds.size());
  for (const Case& c : cases) {
    // Both sides are C strings: EXPECT_STREQ compares their characters, where EXPECT_EQ would
    // compare addresses.
    EXPECT_STREQ(failureKindLabel(c.kind), c.label);
    EXPECT_STREQ(failureKindName(c.kind), c.name);
    // The lookup gives an optional, and an empty one equals no kind, so this fails for a name that
    // is not recognised as well as for one that leads to the wrong kind.
    EXPECT_EQ(failureKindNamed(c.name), c.kind);
  }
  // The lookup is exact in case and has no fallback. An unknown or empty name gives no kind at all
  // rather than kOther, so a caller can tell the real name "other" from a word that names nothing.
  EXPECT_EQ(failureKindNamed("Encrypted"), std::nullopt);
  EXPECT_EQ(failureKindNamed(""), std::nullopt);
}

// Every reason a reader writes, as it writes it, with its matcher's message.
TEST(FailureKind, OfTheEntriesTheReadersWrite) {
  // Held as std::string so that the rows can append a cause with +. This prefix alone does not
  // settle the kind: followed by a ZIP package that inflates past its limit the entry is too
  // large, and followed by a compound file that became shorter it is a read error.
  const std::string damagedDoc = office_messages::kDamaged;
  const std::string damagedSlides = presentation_messages::kDamaged;
  // Rows that look alike mark the borders between kinds. "No such file or directory" is a read
  // error after "Cannot open file", but kOther after "cannot start the reader" or "cannot open
  // shared object file", since there it is not the searched document that is missing. When a
  // wording changes, check its neighbours too, not just its own row.
  struct Case {
    const char* message;
    // A string of its own, not a pointer, because many reasons are put together while the table is
    // built.
    std::string reason;
    K kind;
  } cases[] = {
      // Encrypted: with a password, or a scheme that is not read (XOR obfuscation).
      {fm::kExcel,
       inRecord("E1003: File is encrypted, password missing. If you think the file is "
                "unencrypted, try \"VelvetSweatshop\""),
       K::kEncrypted},
      {fm::kExcel, inRecord("E1002: Unknown type of encryption"), K::kEncrypted},
      {fm::kExcel, inRecord("E1004: File is encrypted, password is wrong."), K::kEncrypted},
      {fm::kExcel, biff_messages::kEncryptedPackage, K::kEncrypted},
      {fm::kWordOpen, office_messages::kPasswordProtected, K::kEncrypted},
      {fm::kWpsOpen, office_messages::kPasswordProtected, K::kEncrypted},
      {fm::kSlides, presentation_messages::kPasswordProtected, K::kEncrypted},
      {fm::kOpenDocument, opendocument_messages::kPasswordProtected, K::kEncrypted},
      {fm::kOfd, ofd_messages::kPasswordProtected, K::kEncrypted},
      {fm::kPdf, pdf_messages::kPassword, K::kEncrypted},
      {fm::kPdf, pdf_messages::kSecurity, K::kEncrypted},

      // Damaged, or not the format the name says.
      {fm::kExcel, xlsx_messages::kXlsxFileReadError, K::kDamaged},  // neither CFB nor ZIP
      {fm::kExcel, biff_messages::kNotExcelWorkbook, K::kDamaged},
      {fm::kExcel,
       inRecord("Record is shorter than its fields: read of 8 bytes at offset 2 runs past the "
                "end of 6 bytes"),
       K::kDamaged},
      {fm::kExcel, "List index out of bounds (3)", K::kDamaged},
      {fm::kExcel, "Can not find workbook in OPC", K::kDamaged},
      {fm::kWordOpen, damagedDoc + "Can not find file [Content_Types].xml in ZIP", K::kDamaged},
      {fm::kWordOpen, damagedDoc + "Damaged compound file: the DIFAT chain loops", K::kDamaged},
      {fm::kWordOpen, "read of 4 bytes at offset 100 runs past the end of 50 bytes", K::kDamaged},
      {fm::kWordOpen, "RTF groups nest too deeply", K::kDamaged},
      {fm::kWpsOpen, office_messages::kUnknownFormat, K::kDamaged},
      {fm::kWordOpen, office_messages::kNotAWordPackage, K::kDamaged},
      {fm::kPdf, pdf_messages::kFileFormat, K::kDamaged},
      {fm::kPdf, "Cannot open page 1", K::kDamaged},
      {fm::kPdf, "Cannot load PDF document /srv/a.pdf", K::kDamaged},
      {fm::kSlides, damagedSlides + presentation_messages::kNoDirectory, K::kDamaged},
      {fm::kSlides, damagedSlides + "Damaged compound file: the directory entry is not a stream",
       K::kDamaged},
      {fm::kSlides, presentation_messages::kNotAPresentationPackage, K::kDamaged},
      {fm::kOpenDocument, opendocument_messages::kNotOpenDocument, K::kDamaged},
      {fm::kOfd, ofd_messages::kNotOfd, K::kDamaged},
      {fm::kOfd, std::string(ofd_messages::kDamaged) + "OFD.xml names no document (DocRoot)",
       K::kDamaged},
      {fm::kRtf, "The file is not a Rich Text Format document (it does not begin with \"{\\rtf\").",
       K::kDamaged},

      // A variant of the format that is not read.
      {fm::kWpsOpen, office_messages::kWorksFormat, K::kUnsupported},
      {fm::kWordOpen, office_messages::kWordTooOld, K::kUnsupported},
      {fm::kExcel, inRecord(biff_messages::kBiff4Workbook), K::kUnsupported},
      {fm::kExcel, biff_messages::kEarlyBiffSheetType, K::kUnsupported},
      {fm::kExcel, inRecord(biff_messages::kInvalidSheetType), K::kUnsupported},
      {fm::kExcel, xlsx_messages::kDateCellsNotSupported, K::kUnsupported},
      {fm::kExcel, std::string(xlsx_messages::kUnsupportedFormulaCellType) + "7", K::kUnsupported},
      // The cause decides, not the wrapping around it.
      {fm::kWordOpen, damagedDoc + "Unsupported encoding of xml: \"UTF-32\". Must be utf-8",
       K::kUnsupported},

      // Past a size bound, or out of memory.
      {fm::kWordOpen, office_messages::kTooLarge, K::kTooLarge},
      {fm::kWordOpen, office_messages::kTextTooLarge, K::kTooLarge},
      {fm::kWordOpen, office_messages::kPartTooLarge, K::kTooLarge},
      {fm::kWordFind, office_messages::kOutOfMemory, K::kTooLarge},
      {fm::kSlides, presentation_messages::kTooLarge, K::kTooLarge},
      {fm::kSlides, damagedSlides + "the presentation lists more than 10000 slides", K::kTooLarge},
      {fm::kOfd, std::string(ofd_messages::kDamaged) + "more than 100000 pages", K::kTooLarge},
      {fm::kExcel, "The spreadsheet has more than 10000 sheets.", K::kTooLarge},
      {fm::kExcel, "The workbook lists more than 10000 sheets", K::kTooLarge},
      {fm::kExcel,
       "Workbook too large: its cells and strings would take more than 2048 MB of memory",
       K::kTooLarge},
      {fm::kExcel, "More than 4096 array formula areas, some of them overlapping, in one worksheet",
       K::kTooLarge},
      {fm::kExcel, "Cell block too large", K::kTooLarge},
      {fm::kExcel, "The workbook stream is too large: 300000000 bytes", K::kTooLarge},
      {fm::kExcel, "Compound file stream of 300000000 bytes exceeds the limit of 268435456 bytes",
       K::kTooLarge},
      {fm::kWordOpen,
       damagedDoc + "ZIP package too large: its members inflate to more than 4096 MB",
       K::kTooLarge},
      {fm::kExcel, "OPC package holds more than 100000 relationships", K::kTooLarge},
      {fm::kText, fm::kTextOutOfMemory, K::kTooLarge},
      {fm::kReader, fm::kReaderOutOfMemory, K::kTooLarge},
      {fm::kExcel, fm::kWorkbookOutOfMemory, K::kTooLarge},
      {fm::kOpenDocument, "An element's text in XML is longer than 32 MB", K::kTooLarge},
      {fm::kExcel,
       "The sheet \"S\" has cells past row 1048576 or column 16384; they were not searched.",
       K::kTooLarge},
      {fm::kExcel, fm::kNoWorksheet, K::kUnsupported},

      // The time limit.
      {fm::kReader, "timed out after 120 s", K::kTimedOut},
      {fm::kText, "timed out after 120 s", K::kTimedOut},

      // The file could not be opened or read: the system's reason, whatever the path says.
      {fm::kWordOpen, "The file could not be read: Permission denied", K::kReadError},
      {fm::kSlides,
       "The file could not be read: Cannot open file \"/x/password-protected (encrypted).pptx\". "
       "Permission denied",
       K::kReadError},
      {fm::kExcel, "Cannot open file \"/x/a.xlsx\". No such file or directory", K::kReadError},
      {fm::kExcel, "Read error in \"/x/a.xlsx\": Input/output error", K::kReadError},
      {fm::kWordOpen, damagedDoc + "Cannot read compound file: the file became shorter",
       K::kReadError},
      {fm::kPdf, pdf_messages::kFileNotFound, K::kReadError},
      {fm::kText, "Permission denied", K::kReadError},

      // No fault the file is known to have.
      {fm::kReader, "reader crashed (signal 11)", K::kOther},
      {fm::kReader, "reader exited with status 7", K::kOther},
      {fm::kReader, fm::kReaderBadReply, K::kOther},
      {fm::kReader, fm::kReaderRequestTooLarge, K::kOther},
      {fm::kReader, "cannot start the reader: No such file or directory: /opt/lorvane-reader",
       K::kOther},
      {fm::kPdf, pdf_messages::kUnknownError, K::kOther},
      {fm::kPdf, "cannot open shared object file: No such file or directory: libpdfium.so",
       K::kOther},
      {fm::kWordFind, "Type mismatch.", K::kOther},
      {fm::kWpsCreate, "Invalid class string, ProgID: \"Kwps.application\"", K::kOther},
      {"some other message|", "some reason", K::kOther},
  };
  for (const Case& c : cases) {
    // The message brings its own closing bar, so only the bar before the path is added here: "some
    // other message|" and "some reason" become "some other message|some reason|/srv/docs/a
    // file.doc". Every row gets the same .doc path, PDF and workbook rows included, so the
    // extension cannot help to find the kind.
    const std::string entry = c.message + c.reason + "|/srv/docs/a file.doc";
    // Compared by name so that a failure prints "damaged" and not a bare number. The std::string
    // on one side makes this a comparison of characters instead of pointers.
    EXPECT_EQ(failureKindName(failureKindOfEntry(entry)), std::string(failureKindName(c.kind)))
        << entry;
  }
  // The Word start-up message is one field, reason and path inside it.
  EXPECT_EQ(failureKindOfEntry(std::string(fm::kWordCreate) + "Invalid class string\r\n/a.doc"),
            K::kOther);
}

// Where the reader's error is at hand its type decides, before any text.
TEST(FailureKind, OfAReadersError) {
  // The error is passed as a plain std::exception, as a general catch clause would see it, so
  // failureKindOf has to find the actual type itself. The string it returns can be compared with a
  // literal by content.
  auto kindOf = [](const std::exception& e, const char* message) {
    return std::string(failureKindName(failureKindOf(e, message)));
  };
  // What bad_alloc says differs between standard libraries, so only its type can be relied on.
  EXPECT_EQ(kindOf(std::bad_alloc(), fm::kExcel), "too-large");
  EXPECT_EQ(kindOf(FileOpenError("no such file"), fm::kExcel), "read-error");
  EXPECT_EQ(kindOf(FileReadError("short read", 5), fm::kPdf), "read-error");
  // Data that ends before its structure does is a fault in the content, hence damaged, while the
  // short read above is a failure to get the bytes.
  EXPECT_EQ(kindOf(TruncatedDataError("past the end"), fm::kWordFind), "damaged");
  // A reader's error carries the kind it was raised with, whatever its text says.
  EXPECT_EQ(
      kindOf(EXLSReadError(inRecord("E1002: Unknown type of encryption"), FailureKind::kEncrypted),
             fm::kExcel),
      "encrypted");
  // Raised without a kind, the workbook reader's error counts as damaged.
  EXPECT_EQ(kindOf(EXLSReadError("Invalid XLate"), fm::kExcel), "damaged");
  // The same exception with the same text gives two answers, so here the matcher's message
  // decides: an index out of range is blamed on the file under the Excel message, but stays kOther
  // under the Word search message. Passing the wrong message would change the kind.
  EXPECT_EQ(kindOf(std::out_of_range("vector index"), fm::kExcel), "damaged");
  EXPECT_EQ(kindOf(std::out_of_range("vector index"), fm::kWordFind), "other");
  // A PDF library that does not load says nothing about the document, so this is not held against
  // the file.
  EXPECT_EQ(kindOf(EPdfError("dlopen failed: libpdfium.so"), fm::kPdf), "other");
}

// The matchers decide the kind where they write the entry, from what failed.
TEST(FailureKind, TheMatchersWriteTheKindWithTheEntry) {
  testing::TempDir dir;
  // The log is shared by the whole test program, and entries left by an earlier test would upset
  // the count of three below.
  failureLog().clear();
  // Only the path is composed and nothing is created there, so opening it must fail.
  const std::string missing = dir / "gone.xlsx";
  EXPECT_FALSE(findinexcel(missing, u"x"));
  const std::string folder = dir / "folder.txt";
  // A folder with a text file's name does exist, but cannot be read as a file: a read error again,
  // reached another way.
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(findintxtWithLimits(folder, u"x", true, TextFileLimits{}));
  // These bytes can be read without trouble but are neither a ZIP package nor a compound file, so
  // the entry must say damaged and not read-error, whatever the .xlsx name promises.
  const std::string notAWorkbook = dir.write("not.xlsx", "just some text");
  EXPECT_FALSE(findinexcel(notAWorkbook, u"x"));
  std::vector<FailureEntry> entries = failureLog().entriesWithKinds();
  // Must stop the test on a mismatch: the loop below indexes expected by the number of entries,
  // and a fourth entry would read past its end.
  ASSERT_EQ(entries.size(), 3u);
  // In the order of the three calls above, since entries are logged as they occur.
  const char* expected[] = {"read-error", "read-error", "damaged"};
  for (std::size_t i = 0; i < entries.size(); ++i)
    EXPECT_STREQ(failureKindName(entries[i].kind), expected[i]) << entries[i].text;
  // Leaves the shared log empty for the tests that run after this one.
  failureLog().clear();
}

// The message ends at the first bar and the path starts after the last, so bars in between stay in
// the reason: "m|r|with|bars|/p" gives "m", "r|with|bars" and "/p". With a single bar, what
// follows it is the reason and the path is empty; with none, the whole entry is the message. Two
// adjacent bars give an empty reason without moving the path. The bars that separate the fields
// belong to none of them.
TEST(FailureLog, SplitsAnEntryIntoItsFields) {
  struct Case {
    const char* entry;
    const char* message;
    const char* reason;
    const char* path;
  } cases[] = {
      {"m|r|/p", "m", "r", "/p"}, {"m|r|with|bars|/p", "m", "r|with|bars", "/p"},
      {"m|r", "m", "r", ""},      {"only a message", "only a message", "", ""},
      {"m||/p", "m", "", "/p"},
  };
  for (const Case& c : cases) {
    FailureFields f = splitFailureEntry(c.entry);
    EXPECT_EQ(f.message, c.message) << c.entry;
    EXPECT_EQ(f.reason, c.reason) << c.entry;
    EXPECT_EQ(f.path, c.path) << c.entry;
  }
}

}  // namespace
}  // namespace lorvane
