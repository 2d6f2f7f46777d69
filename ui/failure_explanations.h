// A Chinese explanation of each kind of failure, shown beside the reader's own reason
// (which stays as the reader wrote it). One row per kind: a new kind is one more row.
#pragma once

#include <QString>

#include "matchers/failure_kind.h"

namespace lorvane {

// The explanation of a kind ("" for a kind without one).
QString failureExplanation(FailureKind kind);

}  // namespace lorvane
