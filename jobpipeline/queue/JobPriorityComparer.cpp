/*
 * Ranks two jobs by comparing copies of their order fields, one field after another until one
 * differs.
 */
#include "jobpipeline/queue/JobPriorityComparer.h"

namespace quil {

namespace {
std::int32_t Sign(std::int64_t A, std::int64_t B) noexcept {
  return A < B ? -1 : (A > B ? 1 : 0);
}

// Date-times are equal to the millisecond; only values that close need rounding.
std::int32_t CompareTimes(TDateTime A, TDateTime B) noexcept {
  // Times further apart than this cannot give the same millisecond, so only closer pairs are
  // converted.
  constexpr double CTwoMilliseconds = 2.0 / MSecsPerDay;
  if (A == B)
    return 0;
  if (A - B > CTwoMilliseconds)
    return 1;
  if (B - A > CTwoMilliseconds)
    return -1;
  return Sign(DateTimeToMSecs(A), DateTimeToMSecs(B));
}
} // namespace

std::int32_t TJobPriorityComparer::Compare(const TJob& ALeft, const TJob& ARight) noexcept {
  return Compare(TJobPriorityKey::Of(ALeft), TJobPriorityKey::Of(ARight));
}

std::int32_t TJobPriorityComparer::Compare(const TJobPriorityKey& ALeft, const TJobPriorityKey& ARight) noexcept {
  if (ALeft.IsManualJob != ARight.IsManualJob)
    return ALeft.IsManualJob ? -1 : 1;

  const TDateTime next = ALeft.NextExecution, RNext = ARight.NextExecution;
  // An unset time ranks last even when its value is the smaller one, so the smaller side is tested
  // for it. Two unset times are equal and leave the choice to the priority, where 1 goes before 5.
  switch (CompareTimes(next, RNext)) {
  case -1:
    return next == CNextExecutionNotComputed ? 1 : -1;
  case 1:
    return RNext == CNextExecutionNotComputed ? -1 : 1;
  default:
    if (const std::int32_t order = Sign(ALeft.Priority, ARight.Priority); order != 0)
      return order;
  }
  return Sign(ALeft.QueuePosition, ARight.QueuePosition);
}

} // namespace quil
