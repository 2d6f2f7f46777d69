// A stream of UTF-8 over a stream of UTF-16 (either byte order): what the XML
// tokenizer reads when a part is written in UTF-16, which XML allows beside UTF-8.
// An unpaired surrogate or an odd last byte becomes U+FFFD.
//
// Threading: one stream per thread, like the stream it reads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "package/byte_stream.h"

namespace lorvane {

class Utf16ToUtf8Stream : public InputStream {
 public:
  static constexpr std::size_t kReadPiece = 32768;

  // first: bytes already taken from in (after any byte-order mark), read before it.
  Utf16ToUtf8Stream(InputStream& in, bool bigEndian, std::string_view first);

  std::size_t read(void* buffer, std::size_t n) override;

 private:
  bool refill();

  InputStream& in_;
  bool bigEndian_;
  std::string raw_;  // bytes not converted yet: a cut-off unit or surrogate pair at most
  bool ended_ = false;
  std::string out_;  // converted bytes not handed out yet, from outPos_ on
  std::size_t outPos_ = 0;
};

}  // namespace lorvane
