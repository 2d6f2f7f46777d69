#include "package/read_ahead_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>

#include "package/zip_archive.h"
#include "tests/package/zip_writer.h"

namespace lorvane {
namespace {

using test::ZipMember;
using test::ZipWriter;

std::string noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>('a' + rng() % 20);
  return s;
}

// Everything a stream yields before it ends or fails, and the failure's message.
struct Outcome {
  std::string bytes;
  std::string error;
};

Outcome drain(InputStream& in, std::size_t piece) {
  Outcome out;
  std::string buf(piece, '\0');
  try {
    for (std::size_t got; (got = in.read(buf.data(), piece)) > 0;) {
      EXPECT_LE(got, piece);
      out.bytes.append(buf, 0, got);
    }
  } catch (const std::exception& e) {
    out.error = e.what();
  }
  return out;
}

// A stream without end, counting the reads made of it.
class EndlessStream : public InputStream {
 public:
  explicit EndlessStream(std::atomic<int>& reads) : reads_(reads) {}
  std::size_t read(void* buffer, std::size_t n) override {
    ++reads_;
    std::memset(buffer, 'e', n);
    return n;
  }

 private:
  std::atomic<int>& reads_;
};

// The read-ahead stream gives what the member's own stream gives, byte for byte, and
// fails with the same message.
TEST(ReadAheadStream, YieldsTheMemberStreamsBytesAndFailures) {
  const std::string text = noise(700000, 3);
  ZipWriter w;
  w.add({"deflated.xml", text});
  w.add({"stored.xml", text, 0});
  w.add({"descriptor.xml", text, 8, true});
  w.add({"empty.xml", ""});
  // Inflates to 700000 bytes but declares 300000: fails after several pieces.
  w.add({"bomb.xml", text, 8, false, 300000});
  w.add({"corrupt.xml", text});
  w.add({"short.xml", text});
  w.add({"stored-short.xml", text, 0});
  std::string bytes = w.build();
  TXLSZipArchive probe;
  probe.loadFromSource(std::make_shared<MemorySource>(bytes));
  auto member = [&](const char* name) {
    return probe.file(static_cast<std::size_t>(probe.Find(name)));
  };
  auto setCompressedSize = [&](const TXLSZipFile& f, std::uint32_t size) {
    std::memcpy(&bytes[f.localHeaderOffset + 18], &size, 4);  // local CompressedSize
  };
  // Damage the middle of one member's deflate data; end another's data in the middle of
  // its deflate stream; let a stored one run past the end of the file.
  TXLSZipFile corrupt = member("corrupt.xml");
  for (std::size_t i = 0; i < 200; ++i) {
    bytes[corrupt.dataOffset + corrupt.compressedSize / 2 + i] = '\xFF';
  }
  TXLSZipFile cut = member("short.xml");
  setCompressedSize(cut, cut.compressedSize / 2);
  setCompressedSize(member("stored-short.xml"), static_cast<std::uint32_t>(bytes.size()));

  TXLSZipArchive zip;
  zip.loadFromSource(std::make_shared<MemorySource>(bytes));
  for (const char* name : {"deflated.xml", "stored.xml", "descriptor.xml", "empty.xml", "bomb.xml",
                           "corrupt.xml", "short.xml", "stored-short.xml"}) {
    for (std::size_t piece : {std::size_t{1000}, std::size_t{32768}, std::size_t{200000}}) {
      SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
      Outcome plain = drain(*zip.OpenStream(name), piece);
      ReadAheadStream ahead(zip.OpenStream(name));
      EXPECT_TRUE(ahead.threaded());
      Outcome threaded = drain(ahead, piece);
      EXPECT_EQ(threaded.error, plain.error);
      if (plain.error.empty()) {
        EXPECT_EQ(threaded.bytes.size(), plain.bytes.size());
        EXPECT_TRUE(threaded.bytes == plain.bytes);
      } else {
        // How much a failing stream gives before its error depends on the sizes it is
        // read in, for the member's own stream too; what it gives is the same bytes.
        const std::size_t common = std::min(threaded.bytes.size(), plain.bytes.size());
        EXPECT_GT(common, 0u);
        EXPECT_TRUE(threaded.bytes.compare(0, common, plain.bytes, 0, common) == 0);
      }
      // After the end or the failure it stays there.
      char c;
      if (plain.error.empty()) {
        EXPECT_EQ(ahead.read(&c, 1), 0u);
      }
    }
  }
  EXPECT_EQ(drain(*zip.OpenStream("deflated.xml"), 4096).bytes, text);
  EXPECT_EQ(drain(*zip.OpenStream("bomb.xml"), 4096).error,
            "ZIP member bomb.xml inflates beyond its declared size");
  EXPECT_FALSE(drain(*zip.OpenStream("corrupt.xml"), 4096).error.empty());
  EXPECT_EQ(drain(*zip.OpenStream("short.xml"), 4096).error, "ZLib decompress error");
  EXPECT_EQ(drain(*zip.OpenStream("stored-short.xml"), 4096).error,
            "ZIP member stored-short.xml runs past the end of the file");
}

// A reader that stops early (a parse error, a cancelled search) leaves by destroying the
// stream; the helper must stop even over a stream that never ends.
TEST(ReadAheadStream, StopsTheHelperWhenAbandoned) {
  std::atomic<int> reads{0};
  { ReadAheadStream unread(std::make_unique<EndlessStream>(reads)); }
  {
    ReadAheadStream partly(std::make_unique<EndlessStream>(reads));
    char buf[100];
    std::size_t total = 0;
    while (total < 100000) {
      const std::size_t got = partly.read(buf, sizeof buf);
      ASSERT_GT(got, 0u);
      ASSERT_EQ(buf[got - 1], 'e');
      total += got;
    }
  }
  const int after = reads.load();
  // The helper never runs more than the ring ahead of the reader.
  EXPECT_LE(after, static_cast<int>(2 * (ReadAheadStream::kPieces + 1) +
                                    1000 * 100 / ReadAheadStream::kPieceSize + 2));
}

}  // namespace
}  // namespace lorvane
