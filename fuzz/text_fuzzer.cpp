// Text decoding and matching: the plain-text matcher over arbitrary file bytes.
// Input layout: [1 byte L][L bytes search text, UTF-8][rest: the file].
// Besides surviving, the matcher must agree with a plain decode-then-search of the same
// file: its fast paths (raw UTF-8 byte search, the code-page prefilter) and its search
// of large files in pieces may not change an answer. The code converters are checked for their
// round trips on the way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_file.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "matchers/text_matcher.h"
#include "platform/text_codec.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void checkCodecs(std::string_view bytes) {
  using namespace lorvane;
  std::u16string wide = utf8ToUtf16(bytes);
  if (isValidUtf8(bytes)) check(utf16ToUtf8(wide) == bytes, "UTF-8 round trip");
  // Valid UTF-8 (four-byte sequences included) is also accepted by the lenient test
  // the matcher uses.
  if (isValidUtf8(bytes))
    check(isutf8(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                 static_cast<std::int64_t>(bytes.size())),
          "valid UTF-8 passes the lenient test");
  std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size());
  std::u16string gbk = decodeCodePage(raw, kAnsiCodePage);
  check(gbk.size() <= bytes.size(), "code page 936 never yields more units than bytes");
  std::string back;
  if (encodeUniqueInCodePage(gbk, kAnsiCodePage, back))
    check(decodeCodePage(std::span<const std::uint8_t>(
                             reinterpret_cast<const std::uint8_t*>(back.data()), back.size()),
                         kAnsiCodePage) == gbk,
          "code page 936 unique encoding decodes back");
  std::u16string le;
  appendUtf16Le(raw, le);
  check(le.size() == (bytes.size() + 1) / 2, "UTF-16 unit count");
  std::u16string upper = wide;
  upperCaseInPlace(upper);
  check(upper.size() == wide.size(), "upper-casing keeps the length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lorvane;
  static fuzzing::FuzzFile file("fuzz_text");
  if (size < 1) return 0;
  std::size_t textLen = data[0];
  if (1 + textLen > size) return 0;
  std::string textBytes(reinterpret_cast<const char*>(data + 1), textLen);
  const std::uint8_t* body = data + 1 + textLen;
  std::size_t bodySize = size - 1 - textLen;

  checkCodecs(std::string_view(reinterpret_cast<const char*>(body), bodySize));

  // One search text: "," splits texts and a leading quote changes the split, so both
  // are kept out; the texts list itself is fuzzed through the delimited-list rule.
  std::u16string text = utf8ToUtf16(textBytes);
  std::u16string single;
  for (char16_t c : text)
    if (c != u',' && c != u'"') single.push_back(c);

  const std::string& path = file.write(body, bodySize);
  std::u16string content = readtxtfile(path);
  // The piece-wise search of large files, with pieces of 4 to 19 bytes (taken from the
  // text's length, so that the input decides them).
  const TextFileLimits pieces{0, 4 + textLen % 16};
  for (bool matchCase : {true, false}) {
    matchCaseFlag = matchCase;
    bool found = findintxt(path, single);
    // readtxtfile's lines end in CR LF; a text with a line break is matched against
    // the same normalised lines, one without differs nowhere it could match.
    bool expected = findinbuffer(content, single, matchCase);
    check(found == expected, matchCase ? "matcher agrees with decode-and-search (match case)"
                                       : "matcher agrees with decode-and-search (ignore case)");
    check(findintxtWithLimits(path, single, matchCase, pieces) == expected,
          "the piece-wise search agrees with decode-and-search");
  }
  // The raw text as a whole ","-separated list (quotes and empty items included).
  matchCaseFlag = (bodySize & 1) != 0;
  findintxt(path, text);
  failureLog().clear();
  return 0;
}
