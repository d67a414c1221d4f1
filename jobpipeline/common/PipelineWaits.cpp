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
  const auto LClock = GetClock();
  const auto LDeadline = LClock->SteadyNow() + ATimeout;
  for (;;) {
    if (ADone())
      return true;
    const auto LLeft = LDeadline - LClock->SteadyNow();
    if (LLeft <= std::chrono::steady_clock::duration::zero())
      return false;
    AStep(ALock, ACondition,
          std::min(CPipelineWaitStep, std::chrono::ceil<std::chrono::milliseconds>(LLeft)));
  }
}

} // namespace quil
