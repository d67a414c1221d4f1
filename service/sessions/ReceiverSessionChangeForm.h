#pragma once
// The receiver of session changes and power notices: logons and logoffs from the login
// records, suspend and resume from the sleep hook's pipe and from the clocks, each delivered
// as a session-change (5 logon, 6 logoff) or power (4 suspend, 18 resume) code on the main
// thread.

#include "service/jobstate/PipeServer.h"
#include "service/sessions/PowerControl.h"
#include "service/sessions/SessionEventSource.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace quil {

using TSessionChangeEvent = std::function<void(std::int32_t ASessionId)>;
using TSessionNotifyEvent = std::function<void()>;

class TReceiverSessionChangeForm {
public:
  static constexpr int WTS_SESSION_LOGON = 5, WTS_SESSION_LOGOFF = 6;
  static constexpr int PBT_APMSUSPEND = 4, PBT_APMRESUMEAUTOMATIC = 18;

  struct TSources {
    std::filesystem::path UtmpFile;                    // empty: the system's login records
    std::unique_ptr<platform::TResumeDetector> Resume; // null: the clocks
    bool PowerPipe = true;                             // the sleep hook's pipe
  };
  TReceiverSessionChangeForm(TMainThreadPost APost, TSources ASources);
  explicit TReceiverSessionChangeForm(TMainThreadPost APost);
  ~TReceiverSessionChangeForm();

  TSessionChangeEvent OnUserLoggedOn, OnUserLoggedOff;
  TSessionNotifyEvent OnSystemSuspend, OnSystemResume;

  // Starts the sources; logs "Session Notifier registered" or the failure.
  [[nodiscard]] bool Register();
  void Unregister();

  void HandleSessionChange(int ACode, std::int32_t ASessionId);
  void HandlePowerBroadcast(int ACode);
  // One look at the clocks for a resume.
  void CheckResume();

private:
  TMainThreadPost FPost;
  std::unique_ptr<TSessionEventSource> FSessions;
  std::unique_ptr<TPowerControl> FPower;
};

} // namespace quil
