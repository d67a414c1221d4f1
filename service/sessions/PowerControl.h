#pragma once
// The suspend and resume notices of the system's sleep hook: a local pipe that takes the
// line "suspend" or "resume" from root only, for example
//   echo suspend | socat - UNIX-CONNECT:<run folder>/pipes/quilclientpowerevents

#include "platform/AgentNames.h"
#include "service/jobstate/PipeServer.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace platform_fwd {}

namespace quil {

namespace platform {
class TPipeWaker;
}

inline constexpr const char* PowerEventsPipeName = kPowerEventsPipeName;

class TPowerControl {
public:
  TPowerControl(TMainThreadPost APost, std::function<void()> AOnSuspend, std::function<void()> AOnResume);
  ~TPowerControl();
  [[nodiscard]] bool Start();
  void Stop();

private:
  void Run();
  void Serve(int AConnection);

  TMainThreadPost FPost;
  std::function<void()> FOnSuspend, FOnResume;
  int FListen = -1;
  std::unique_ptr<platform::TPipeWaker> FWaker;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

} // namespace quil
