#pragma once
// The order in which queued jobs are handed out.

#include <cstdint>

#include "model/jobs/Job.h"

namespace quil {

// The fields of a job that the order reads.
struct TJobPriorityKey {
  bool IsManualJob = false;
  TDateTime NextExecution = CNextExecutionNotComputed;
  std::int32_t Priority = 0;
  std::int32_t QueuePosition = -1;

  static TJobPriorityKey Of(const TJob& AJob) noexcept {
    return {AJob.GetIsManualJob(), AJob.GetNextExecution(), AJob.GetPriority(), AJob.GetQueuePosition()};
  }
  bool operator==(const TJobPriorityKey&) const = default;
};

class TJobPriorityComparer {
public:
  // -1 when ALeft goes first, 1 when ARight does, 0 when the order does not tell them apart:
  // manual before automatic, then the earlier next execution (an unset one last), on equal
  // times the smaller priority, then the smaller queue position.
  static std::int32_t Compare(const TJob& ALeft, const TJob& ARight) noexcept;
  static std::int32_t Compare(const TJobPriorityKey& ALeft, const TJobPriorityKey& ARight) noexcept;
};

} // namespace quil
