#include "jobpipeline/queue/JobPriorityComparer.h"

namespace quil {

namespace {
std::int32_t Sign(std::int64_t A, std::int64_t B) noexcept { return A < B ? -1 : (A > B ? 1 : 0); }

// Date-times are equal to the millisecond; only values that close need rounding.
std::int32_t CompareTimes(TDateTime A, TDateTime B) noexcept {
  constexpr double CTwoMilliseconds = 2.0 / MSecsPerDay;
  if (A == B) return 0;
  if (A - B > CTwoMilliseconds) return 1;
  if (B - A > CTwoMilliseconds) return -1;
  return Sign(DateTimeToMSecs(A), DateTimeToMSecs(B));
}
} // namespace

std::int32_t TJobPriorityComparer::Compare(const TJob& ALeft, const TJob& ARight) noexcept {
  const bool LManual = ALeft.GetIsManualJob(), RManual = ARight.GetIsManualJob();
  if (LManual != RManual) return LManual ? -1 : 1;

  const TDateTime LNext = ALeft.GetNextExecution(), RNext = ARight.GetNextExecution();
  switch (CompareTimes(LNext, RNext)) {
  case -1: return LNext == CNextExecutionNotComputed ? 1 : -1;
  case 1: return RNext == CNextExecutionNotComputed ? -1 : 1;
  default:
    if (const std::int32_t LOrder = Sign(ALeft.GetPriority(), ARight.GetPriority()); LOrder != 0) return LOrder;
  }
  return Sign(ALeft.GetQueuePosition(), ARight.GetQueuePosition());
}

} // namespace quil
