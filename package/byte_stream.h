// The forward-only input streams of the package layer (one per archive member, under
// the XML tokenizer), and the errors of this layer. The random-access sources under
// the ZIP archive are the platform's (platform/random_access_source.h).
//
// Threading: a source may be read from several threads at once (reads are positional);
// a stream belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/random_access_source.h"

namespace lorvane {

// Errors of the ZIP archive and the OPC container. Carries only a message.
class PackageError : public ReaderError {
 public:
  // Without a kind of its own, the file is taken to be damaged.
  explicit PackageError(const std::string& message,
                        std::optional<FailureKind> kind = FailureKind::kDamaged)
      : ReaderError(message, kind) {}
};

// Errors of the XML tokenizer (malformed or hostile XML). Carries only a message.
class XmlError : public ReaderError {
 public:
  // Without a kind of its own, the file is taken to be damaged.
  explicit XmlError(const std::string& message,
                    std::optional<FailureKind> kind = FailureKind::kDamaged)
      : ReaderError(message, kind) {}
};

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Reads up to n bytes; returns 0 only at the end of the stream. Throws on damaged data.
  virtual std::size_t read(void* buffer, std::size_t n) = 0;
};

// A stream over bytes in memory; the bytes must outlive the stream.
class MemoryInputStream : public InputStream {
 public:
  explicit MemoryInputStream(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(void* buffer, std::size_t n) override;

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Reads a whole stream into a string, refusing more than limit bytes (then PackageError
// with message).
std::string readWholeStream(InputStream& in, std::size_t limit, const std::string& message);

}  // namespace lorvane
