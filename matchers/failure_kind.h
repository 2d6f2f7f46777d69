// What kind of failure a failure-log entry reports, so that a front end can show,
// sort and filter the entries by it. The kind is decided where the entry is written
// (the matcher that caught the reader's error, the reader helper's parent, the file
// collector) and travels with the entry; the entry text itself stays
// "message|reason|path". For an entry known only by its text, failureKindOfEntry
// tells the kind from the texts the readers write.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include "platform/reader_error.h"

namespace lorvane {

// The kind as the window shows it (UTF-8): 加密, 损坏, 不支持, 过大, 超时, 读取出错,
// 无文字层, 其他.
const char* failureKindLabel(FailureKind kind);
// The kind's stable ASCII name for lorvane-cli and JSON: encrypted, damaged,
// unsupported, too-large, timed-out, read-error, no-text-layer, other.
const char* failureKindName(FailureKind kind);
// The kind of an ASCII name; nullopt for any other text.
std::optional<FailureKind> failureKindNamed(std::string_view name);

// The kind of an error a reader threw, for an entry with the given message (one of
// failure_messages): out of memory is kTooLarge, a file that cannot be opened or read
// kReadError, a truncated record kDamaged, anything else by its text as
// failureKindOf(message, e.what()) tells it.
FailureKind failureKindOf(const std::exception& e, std::string_view message);

// The kind of a failure from its texts: the reason, where it is one the readers write
// (also inside another reader's wrapping, "damaged: <cause>", where the cause
// decides), else what the message's matcher mostly fails with.
FailureKind failureKindOf(std::string_view message, std::string_view reason);

// The kind of an entry "message|reason|path" (or a one-field entry) by its texts.
FailureKind failureKindOfEntry(std::string_view entry);

}  // namespace lorvane
