/*
 * Pins the byte form of the messages that pass between a run and its reader helper. The first test
 * encodes a request and a reply, decodes them and compares the fields. The second overfills a
 * reply and checks what fitting it leaves, both by fitReply and by encodeReply alone. The third
 * feeds hand-built bytes to the decoders, which answer a malformed message with an empty optional.
 * Those bytes are built with u32 rather than by the encoder, so a change of layout on both sides
 * still shows up here.
 */
#include "isolation/reader_protocol.h"

#include <gtest/gtest.h>

#include "platform/text_codec.h"

namespace lorvane {
namespace {

// Lowest byte first, whatever the byte order of the machine: 0x40000000 becomes 00 00 00 40.
std::string u32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

TEST(ReaderProtocol, MessagesReadBackAsWritten) {
  ReaderRequest request;
  request.kind = DocumentKind::kOfd;
  request.matchCase = false;
  request.allText = true;
  request.ocr = true;
  request.ocrLanguages = "chi_tra+eng";
  request.path = "/\xce\xc4\xb5\xb5/gbk \xb1\xa8\xb8\xe6.doc";  // a GBK name: bytes, not UTF-8
  request.texts = u"合同,\"a,b\",x";
  request.cacheFolder = "/home/u/.cache/lorvane";
  // 5 << 32 is 21474836480, whose low 32 bits are all zero: a limit cut to 32 bits on the way
  // would come back as 0.
  request.cacheLimitBytes = 5ull << 32;
  request.hitsFollow = true;
  std::optional<ReaderRequest> r = decodeRequest(encodeRequest(request));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, DocumentKind::kOfd);
  EXPECT_FALSE(r->matchCase);
  EXPECT_TRUE(r->allText);
  EXPECT_TRUE(r->ocr);
  EXPECT_EQ(r->ocrLanguages, "chi_tra+eng");
  EXPECT_EQ(r->path, request.path);
  EXPECT_EQ(r->texts, request.texts);
  EXPECT_EQ(r->cacheFolder, request.cacheFolder);
  EXPECT_EQ(r->cacheLimitBytes, request.cacheLimitBytes);
  EXPECT_TRUE(r->hitsFollow);
  // Left unset while hitsFollow is true, so the two flags cannot be mixed up unnoticed; the second
  // round trip then sets it.
  EXPECT_FALSE(r->finishKeeping);
  request.finishKeeping = true;
  EXPECT_TRUE(decodeRequest(encodeRequest(request))->finishKeeping);

  ReaderReply reply;
  reply.found = true;
  reply.notes.wordUnavailable = true;
  reply.ending = true;
  // The empty text in the middle must keep its place and its kind, and must not shift the entry
  // after it.
  reply.entries = {
      {"处理pdf文件失败。|Password required or incorrect password|/a.pdf", FailureKind::kEncrypted},
      {"", FailureKind::kOther},
      {"读取器出错，文件没有被搜索。|timed out after 5 s|/b.doc", FailureKind::kTimedOut}};
  std::optional<ReaderReply> back = decodeReply(encodeReply(reply));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->found);
  EXPECT_TRUE(back->notes.wordUnavailable);
  EXPECT_TRUE(back->ending);
  EXPECT_EQ(back->entries, reply.entries);

  // Four bytes of length and three of content make 7; the length counts the content alone, so it
  // reads back as 3.
  std::string framed = frameMessage("abc");
  ASSERT_EQ(framed.size(), 7u);
  EXPECT_EQ(framedLength(reinterpret_cast<const unsigned char*>(framed.data())), 3u);
}

// A reply past its bounds says what it cut: the entries over the count become one
// entry saying how many, a long reason loses its end (marked) but never its message,
// its path or half a character.
TEST(ReaderProtocol, ReplyKeepsItsBoundsAndSaysWhereItCut) {
  const std::string path = "/docs/报告.pptx";
  // Grows by whole characters until the reason alone is over the bound of an entry, so the message
  // and the path fit only if the reason gives way.
  std::string reason;
  while (reason.size() < kMaxReplyEntryBytes + 5) reason += "汉";  // 3 bytes each
  ReaderReply reply;
  reply.entries.assign(kMaxReplyEntries + 10,
                       {"处理演示文稿失败。|" + reason + "|" + path, FailureKind::kTooLarge});
  fitReply(reply, path);
  std::optional<ReaderReply> back = decodeReply(encodeReply(reply));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->entries.size(), kMaxReplyEntries);
  const FailureEntry& first = back->entries[0];
  EXPECT_LE(first.text.size(), kMaxReplyEntryBytes);
  EXPECT_EQ(first.kind, FailureKind::kTooLarge);
  FailureFields f = splitFailureEntry(first.text);
  EXPECT_EQ(f.message, "处理演示文稿失败。");
  EXPECT_EQ(f.path, path);
  // The mark follows a complete character: a cut inside the three bytes of 汉 would leave a broken
  // sequence before it.
  EXPECT_TRUE(f.reason.ends_with("汉…")) << f.reason.substr(f.reason.size() - 12);
  EXPECT_EQ(utf8ToUtf16(f.reason).find(u'\uFFFD'), std::u16string::npos);
  // The note takes one of the kMaxReplyEntries places itself, so one entry fewer is kept: 10 over
  // the count plus the 1 displaced gives 11.
  EXPECT_EQ(back->entries.back().text,
            "读取器出错，文件没有被搜索。|11 more entries of this file were left out|" + path);

  // Fitted on the way even when the helper forgot to: still within the bounds.
  ReaderReply unfitted;
  // One entry over the count leaves out 2, the extra one and the one whose place the note takes.
  // encodeReply is given no path, yet the note must still end in the one the entries carry.
  unfitted.entries.assign(kMaxReplyEntries + 1, {"m|" + reason + "|/p", FailureKind::kOther});
  back = decodeReply(encodeReply(unfitted));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entries.size(), kMaxReplyEntries);
  EXPECT_EQ(back->entries.back().text,
            "读取器出错，文件没有被搜索。|2 more entries of this file were left out|/p");
}

TEST(ReaderProtocol, MalformedMessagesAreRefused) {
  const std::string goodRequest = encodeRequest(ReaderRequest{});
  // No cache folder, no cache limit: how a well-formed request ends.
  // No cache folder, no limit, and the two flags that follow them.
  const std::string kNoCache = u32(0) + u32(0) + u32(0) + std::string(2, '\0');
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A request starts with four bytes (kind, match case, all text, OCR), then languages, path and
  // texts, each behind its u32 length. The explicit 4 is needed because the literals hold zero
  // bytes: without it "\x01\x02\x00\x00" would end after two.
  const Case requests[] = {
      {"empty", ""},
      {"truncated", goodRequest.substr(0, goodRequest.size() - 1)},
      {"trailing bytes", goodRequest + "x"},
      {"unknown kind", std::string("\x0b\x01\x00\x00", 4) + u32(0) + u32(0) + u32(0) + kNoCache},
      {"flag not 0 or 1", std::string("\x01\x02\x00\x00", 4) + u32(0) + u32(0) + u32(0) + kNoCache},
      {"all-text flag not 0 or 1",
       std::string("\x01\x01\x02\x00", 4) + u32(0) + u32(0) + u32(0) + kNoCache},
      {"OCR flag not 0 or 1",
       std::string("\x01\x01\x00\x02", 4) + u32(0) + u32(0) + u32(0) + kNoCache},
      {"languages over their bound",
       std::string("\x01\x01\x00\x01", 4) + u32(kMaxOcrLanguagesBytes + 1) +
           std::string(kMaxOcrLanguagesBytes + 1, 'a') + u32(0) + u32(0)},
      {"path longer than the message",
       std::string("\x01\x01\x00\x00", 4) + u32(0) + u32(0xFFFFFFF0) + "ab"},
      {"more text than bytes",
       std::string("\x01\x01\x00\x00", 4) + u32(0) + u32(0) + u32(0x40000000) + "ab"},
  };
  for (const Case& c : requests) EXPECT_FALSE(decodeRequest(c.bytes)) << c.what;
  // The cases differ from a well-formed request only where they say.
  EXPECT_TRUE(decodeRequest(std::string("\x01\x01\x00\x01", 4) + u32(3) + "eng" + u32(0) + u32(0) +
                            kNoCache));
  // A page recognised is no reply, and no reply reads as one.
  EXPECT_TRUE(isPageRecognised(encodePageRecognised()));
  // The two kinds of message must be told apart by their bytes alone, so this is checked in both
  // directions.
  EXPECT_FALSE(decodeReply(encodePageRecognised()));
  EXPECT_FALSE(isPageRecognised(encodeReply(ReaderReply{})));

  // After three leading bytes come the u32 count and, for each entry, a u32 length, the text and
  // one byte of kind. The overlong entry has its kind byte too, so that its length is what is
  // wrong with it. Kinds count from 0, which makes kFailureKinds.size() the first value past the
  // last.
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
