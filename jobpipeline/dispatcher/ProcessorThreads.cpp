#include "jobpipeline/dispatcher/ProcessorThreads.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/logging/UlvexLogger.h"

namespace quil {

std::size_t TProcessorThreads::DefaultSize() {
  return std::max<std::size_t>(4, 2 * static_cast<std::size_t>(std::thread::hardware_concurrency()));
}

TProcessorThreads::TProcessorThreads(std::size_t AMaxThreads, std::chrono::milliseconds AIdleEnd) {
  FState->Max = std::max<std::size_t>(1, AMaxThreads);
  FState->IdleEnd = AIdleEnd;
}

TProcessorThreads::~TProcessorThreads() {
  {
    std::lock_guard LGuard(FState->Lock);
    FState->Closing = true;
  }
  FState->Wake.notify_all();
}

bool TProcessorThreads::Run(std::function<void()> AWork) {
  std::unique_lock LGuard(FState->Lock);
  FState->Work.push_back(std::move(AWork));
  if (FState->Idle >= FState->Work.size() || FState->Threads >= FState->Max) {
    LGuard.unlock();
    FState->Wake.notify_one();
    return true;
  }
  try {
    std::thread([LState = FState] { Loop(LState); }).detach();
    ++FState->Threads;
  } catch (const std::system_error& E) {
    UlvexLogger()->LogException(E, "TProcessorThreads.Run");
    if (FState->Threads == 0) {
      // nothing would ever run it
      FState->Work.pop_back();
      return false;
    }
  }
  return true;
}

std::size_t TProcessorThreads::ThreadCount() const {
  std::lock_guard LGuard(FState->Lock);
  return FState->Threads;
}

void TProcessorThreads::Loop(const std::shared_ptr<TState>& AState) {
  std::unique_lock LGuard(AState->Lock);
  for (;;) {
    if (AState->Work.empty()) {
      ++AState->Idle;
      const bool LWork = AState->Wake.wait_for(LGuard, AState->IdleEnd,
                                               [&] { return !AState->Work.empty() || AState->Closing; });
      --AState->Idle;
      if (!LWork || AState->Work.empty())
        break;
    }
    auto LWork = std::move(AState->Work.front());
    AState->Work.pop_front();
    LGuard.unlock();
    try {
      LWork();
    } catch (const std::exception& E) {
      UlvexLogger()->LogException(E, "TProcessorThreads");
    } catch (...) {
      UlvexLogger()->LogError("TProcessorThreads: unknown error");
    }
    LWork = nullptr;
    LGuard.lock();
  }
  --AState->Threads;
}

} // namespace quil
