#pragma once
// The order in which queued jobs are handed out.

#include <cstdint>

#include "model/jobs/Job.h"

namespace quil {

class TJobPriorityComparer {
public:
  // -1 when ALeft goes first, 1 when ARight does, 0 when the order does not tell them apart:
  // manual before automatic, then the earlier next execution (an unset one last), on equal
  // times the smaller priority, then the smaller queue position.
  static std::int32_t Compare(const TJob& ALeft, const TJob& ARight) noexcept;
};

} // namespace quil
