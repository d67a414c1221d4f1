#pragma once
// How the pipeline waits: deadlines on the process clock's steady time, checked once a step (a
// second at most), and ended at once when the waited-for state changes and is notified. Tests
// put in a step that moves a fake clock instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quil {

using TWaitStep = std::function<void(std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition,
                                     std::chrono::milliseconds AStep)>;

// Sleeps on the condition for the step.
TWaitStep RealWaitStep();

inline constexpr std::chrono::milliseconds CPipelineWaitStep{1000};

// Waits under ALock until ADone answers true or ATimeout has passed; true when done.
bool WaitInSteps(const TWaitStep& AStep, std::unique_lock<std::mutex>& ALock, std::condition_variable& ACondition,
                 std::chrono::milliseconds ATimeout, const std::function<bool()>& ADone);

} // namespace quil
