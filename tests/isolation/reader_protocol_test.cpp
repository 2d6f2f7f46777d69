#include "isolation/reader_protocol.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

std::string u32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

TEST(ReaderProtocol, MessagesReadBackAsWritten) {
  ReaderRequest request;
  request.kind = ReaderKind::kOfd;
  request.matchCase = false;
  request.wordAvailable = false;
  request.allText = true;
  request.path = "/文档/报告 2023.xlsx";
  request.texts = u"合同,\"a,b\",x";
  std::optional<ReaderRequest> r = decodeRequest(encodeRequest(request));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, ReaderKind::kOfd);
  EXPECT_FALSE(r->matchCase);
  EXPECT_FALSE(r->wordAvailable);
  EXPECT_TRUE(r->allText);
  EXPECT_EQ(r->path, request.path);
  EXPECT_EQ(r->texts, request.texts);

  ReaderReply reply;
  reply.found = true;
  reply.ending = true;
  reply.entries = {
      {"处理pdf文件失败。|Password required or incorrect password|/a.pdf", FailureKind::kEncrypted},
      {"", FailureKind::kOther},
      {"读取器出错，文件没有被搜索。|timed out after 5 s|/b.doc", FailureKind::kTimedOut}};
  std::optional<ReaderReply> back = decodeReply(encodeReply(reply));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->found);
  EXPECT_TRUE(back->wordAvailable);
  EXPECT_TRUE(back->ending);
  EXPECT_EQ(back->entries, reply.entries);

  std::string framed = frameMessage("abc");
  ASSERT_EQ(framed.size(), 7u);
  EXPECT_EQ(framedLength(reinterpret_cast<const unsigned char*>(framed.data())), 3u);
}

TEST(ReaderProtocol, ReplyKeepsItsBounds) {
  ReaderReply reply;
  reply.entries.assign(kMaxReplyEntries + 10,
                       {std::string(kMaxReplyEntryBytes + 5, 'x'), FailureKind::kTooLarge});
  std::optional<ReaderReply> back = decodeReply(encodeReply(reply));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entries.size(), kMaxReplyEntries);
  EXPECT_EQ(back->entries[0].text.size(), kMaxReplyEntryBytes);
  EXPECT_EQ(back->entries[0].kind, FailureKind::kTooLarge);
}

TEST(ReaderProtocol, MalformedMessagesAreRefused) {
  const std::string goodRequest = encodeRequest(ReaderRequest{});
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case requests[] = {
      {"empty", ""},
      {"truncated", goodRequest.substr(0, goodRequest.size() - 1)},
      {"trailing bytes", goodRequest + "x"},
      {"unknown kind", std::string("\x0a\x01\x01\x00", 4) + u32(0) + u32(0)},
      {"kind zero", std::string("\x00\x01\x01\x00", 4) + u32(0) + u32(0)},
      {"flag not 0 or 1", std::string("\x01\x02\x01\x00", 4) + u32(0) + u32(0)},
      {"all-text flag not 0 or 1", std::string("\x01\x01\x01\x02", 4) + u32(0) + u32(0)},
      {"path longer than the message", std::string("\x01\x01\x01\x00", 4) + u32(0xFFFFFFF0) + "ab"},
      {"more text than bytes",
       std::string("\x01\x01\x01\x00", 4) + u32(0) + u32(0x40000000) + "ab"},
  };
  for (const Case& c : requests) EXPECT_FALSE(decodeRequest(c.bytes)) << c.what;

  const Case replies[] = {
      {"empty", ""},
      {"too many entries", std::string("\x01\x01\x00", 3) + u32(kMaxReplyEntries + 1)},
      {"entry longer than the message", std::string("\x00\x01\x00", 3) + u32(1) + u32(100) + "ab"},
      {"entry over the bound", std::string("\x00\x01\x00", 3) + u32(1) +
                                   u32(kMaxReplyEntryBytes + 1) +
                                   std::string(kMaxReplyEntryBytes + 1, 'x') + '\x00'},
      {"entry without its kind", std::string("\x00\x01\x00", 3) + u32(1) + u32(2) + "ab"},
      {"kind past the last", std::string("\x00\x01\x00", 3) + u32(1) + u32(2) + "ab" +
                                 static_cast<char>(kFailureKinds.size())},
      {"trailing bytes", std::string("\x00\x01\x00", 3) + u32(0) + "x"},
  };
  for (const Case& c : replies) EXPECT_FALSE(decodeReply(c.bytes)) << c.what;
}

}  // namespace
}  // namespace lorvane
