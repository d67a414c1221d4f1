/*
 * Polls for a state under the caller's lock. WaitInSteps asks ADone before it looks at the
 * deadline, so a zero timeout still gets one answer.
 */
#include "jobpipeline/common/PipelineWaits.h"

#include <algorithm>

#include "platform/rtl/Clock.h"

namespace quil {

TWaitStep RealWaitStep() {
  return [](std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition, std::chrono::milliseconds AStep) {
    ACondition.wait_for(ALock, AStep);
  };
}

bool WaitInSteps(const TWaitStep& AStep, std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition,
                 std::chrono::milliseconds ATimeout, const std::function<bool()>& ADone) {
  const auto clock = GetClock();
  const auto deadline = clock->SteadyNow() + ATimeout;
  for (;;) {
    if (ADone())
      return true;
    const auto left = deadline - clock->SteadyNow();
    if (left <= std::chrono::steady_clock::duration::zero())
      return false;
    // Rounded up, so 0.3 ms left sleeps 1 ms instead of spinning on empty steps; 2500 ms left
    // sleeps 1000, 1000, then 500.
    AStep(ALock, ACondition,
          std::min(CPipelineWaitStep, std::chrono::ceil<std::chrono::milliseconds>(left)));
  }
}

} // namespace quil
