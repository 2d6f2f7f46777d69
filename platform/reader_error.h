// The kinds of failure a file can have, and the error every reader raises: its
// message is the reason the failure entry shows, its kind what the failure is. The
// kind is decided where the error is raised, by the code that knows what went
// wrong; a reader that wraps another's error in words of its own keeps the cause's
// kind (kindOf).
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace lorvane {

enum class FailureKind : std::uint8_t {
  kEncrypted,    // password-protected or encrypted
  kDamaged,      // damaged, or not the format its name says
  kUnsupported,  // a variant of the format that is not read
  kTooLarge,     // past a size bound, or more memory than a reader may take
  kTimedOut,     // the reader took longer than the time limit
  kReadError,    // the file or folder could not be opened or read (I/O, permission)
  kNoTextLayer,  // a PDF whose pages carry pictures but no text (a scan, most likely)
  kOther,
};

inline constexpr std::array<FailureKind, 8> kFailureKinds = {
    FailureKind::kEncrypted,   FailureKind::kDamaged,  FailureKind::kUnsupported,
    FailureKind::kTooLarge,    FailureKind::kTimedOut, FailureKind::kReadError,
    FailureKind::kNoTextLayer, FailureKind::kOther};

// An error with the kind of failure it reports. An error raised without a kind is
// one the reader's own default stands for (what the reader of the file's kind
// mostly fails with: a damaged file, say).
class ReaderError : public std::runtime_error {
 public:
  explicit ReaderError(const std::string& message) : std::runtime_error(message) {}
  ReaderError(const std::string& message, FailureKind kind)
      : std::runtime_error(message), kind_(kind) {}
  ReaderError(const std::string& message, std::optional<FailureKind> kind)
      : std::runtime_error(message), kind_(kind) {}
  std::optional<FailureKind> kind() const { return kind_; }

 private:
  std::optional<FailureKind> kind_;
};

// The kind an error carries: a reader error's own, kTooLarge for memory that ran
// out, nullopt for any other error (the caller's default then decides).
inline std::optional<FailureKind> kindOf(const std::exception& e) {
  if (auto* r = dynamic_cast<const ReaderError*>(&e)) return r->kind();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return FailureKind::kTooLarge;
  return std::nullopt;
}

}  // namespace lorvane
