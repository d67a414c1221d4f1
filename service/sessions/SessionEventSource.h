#pragma once
// Turns the login records and the clocks into the session-change events of the service:
// logon, logoff and resume, each posted to the main thread.

#include "platform/PowerEvents.h"
#include "platform/SessionWatch.h"
#include "service/jobstate/PipeServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quil {

struct TSessionEventHandlers {
  std::function<void(std::uint32_t ASessionId)> OnUserLoggedOn, OnUserLoggedOff;
  std::function<void()> OnSystemResume;
};

class TSessionEventSource {
public:
  // AResumeCheckEvery: how often the clocks are looked at where the kernel cannot tell of
  // their jumps.
  TSessionEventSource(TMainThreadPost APost, TSessionEventHandlers AHandlers,
                      std::filesystem::path AUtmpFile = platform::DefaultUtmpPath(),
                      std::unique_ptr<platform::TResumeDetector> AResume = nullptr,
                      std::chrono::milliseconds AResumeCheckEvery = std::chrono::seconds(5));
  ~TSessionEventSource();
  [[nodiscard]] bool Start();
  void Stop();
  // One look at the clocks, as the resume thread takes it.
  void CheckResume();

private:
  void Post(std::function<void()> ACall);

  TMainThreadPost FPost;
  TSessionEventHandlers FHandlers;
  platform::TSessionWatch FWatch;
  std::unique_ptr<platform::TResumeDetector> FResume;
  std::chrono::milliseconds FEvery;
  std::mutex FLock;
  std::condition_variable FStopChanged;
  bool FStop = false;
  std::unique_ptr<platform::TClockJumpWatch> FClockJumps;
  std::thread FResumeThread;
};

} // namespace quil
