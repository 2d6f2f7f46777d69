// Microsoft Works 4 word-processor documents: a compound file whose "MN0" stream
// holds a 256-byte header and then the text, up to the offset at 0x26 of the header,
// in the Windows Western code page, paragraphs ended by CR LF.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "isolation/reader_helpers.h"
#include "matchers/document_kind.h"
#include "matchers/failure_log.h"
#include "office/document_loader.h"
#include "office/document_server.h"
#include "office/main_text.h"
#include "platform/compound_file_builder.h"
#include "platform/text_codec.h"
#include "test_support.h"

namespace lorvane::office {
namespace {

std::vector<std::uint8_t> works4Stream(const std::string& text, std::size_t tail = 64,
                                       std::int64_t endOverride = -1) {
  std::vector<std::uint8_t> s(0x100, 0);
  s[0] = 0x06;
  s[1] = 0xFE;
  std::uint32_t end = endOverride >= 0 ? static_cast<std::uint32_t>(endOverride)
                                       : static_cast<std::uint32_t>(0x100 + text.size());
  s[0x22] = 0x00;
  s[0x23] = 0x01;  // the text's start, 0x100
  for (int k = 0; k < 4; ++k) s[0x26 + k] = static_cast<std::uint8_t>(end >> (8 * k));
  s.insert(s.end(), text.begin(), text.end());
  s.resize(s.size() + tail, 0);  // formatting after the text
  return s;
}

std::string worksFile(const std::vector<std::uint8_t>& mn0) {
  testing::CompoundFileBuilder cfb;
  cfb.addStorage(u"MatOST");
  cfb.addStream(u"MM", std::vector<std::uint8_t>{0x4E, 0x44, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  cfb.addStream(u"MN0", mn0);
  std::vector<std::uint8_t> bytes = cfb.build().bytes;
  return std::string(bytes.begin(), bytes.end());
}

std::string errorOf(const std::string& file) {
  try {
    loadDocumentBytes(file);
  } catch (const DocumentError& e) {
    return e.what();
  }
  return "(none)";
}

TEST(Works4, TextOfTheDocument) {
  // Larger than the mini-stream cutoff too: the stream then lies in regular sectors.
  for (std::size_t tail : {std::size_t{64}, std::size_t{8192}}) {
    std::string file = worksFile(works4Stream(
        "Caf\xE9 cr\xE8me \x96 first\r\nSecond\tcolumn\x1E\x1Fword\x07\r\n\x0CPage two\r\n", tail));
    EXPECT_EQ(utf16ToUtf8(loadDocumentBytes(file).text()),
              "Café crème – first\rSecond\tcolumn-word\r\fPage two\r");
  }
}

TEST(Works4, DamagedTextStreams) {
  EXPECT_NE(errorOf(worksFile(std::vector<std::uint8_t>(100, 0))).find("shorter than its header"),
            std::string::npos);
  for (std::int64_t end : {std::int64_t{0x80}, std::int64_t{0x7FFFFFFF}}) {
    std::string error = errorOf(worksFile(works4Stream("text", 0, end)));
    EXPECT_NE(error.find("The document is damaged"), std::string::npos) << error;
  }
}

// Through the .wps matcher in the reader helper, as a search sees the file.
TEST(Works4, SearchedByTheWpsMatcher) {
  lorvane::testing::TempDir dir;
  std::string path = dir.write("old.wps", worksFile(works4Stream("Minutes of the meeting\r\n")));
  failureLog().clear();
  ReadNotes notes;
  EXPECT_TRUE(matchInHelper(DocumentKind::kWps, path, RunRequest::forTexts(u"of the meeting", true),
                            notes));
  EXPECT_FALSE(matchInHelper(DocumentKind::kWps, path,
                             RunRequest::forTexts(u"OF THE MEETING", true), notes));
  EXPECT_EQ(failureLog().count(), 0u);
  endThisThreadsHelper();
}

}  // namespace
}  // namespace lorvane::office
