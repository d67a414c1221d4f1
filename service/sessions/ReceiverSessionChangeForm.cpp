/*
 * Joins the session event source and the optional power pipe into one set of public callbacks. The
 * constructor ties each source's handlers to HandleSessionChange or HandlePowerBroadcast with a
 * fixed code, and these log the code and call the matching callback if one is set. Callbacks
 * belong in place before Register, since events can arrive as soon as the sources run.
 */
#include "service/sessions/ReceiverSessionChangeForm.h"

#include "core/logging/UlvexLogger.h"
#include "platform/windows/UserSessions.h"

namespace quil {

TReceiverSessionChangeForm::TReceiverSessionChangeForm(TMainThreadPost APost)
    : TReceiverSessionChangeForm(std::move(APost), TSources{}) {}

TReceiverSessionChangeForm::TReceiverSessionChangeForm(TMainThreadPost APost, TSources ASources)
    : FPost(std::move(APost)) {
  // The lambdas hold a plain this; the destructor therefore stops both sources before the members
  // they reach are destroyed.
  TSessionEventHandlers handlers;
  handlers.OnUserLoggedOn = [this](std::uint32_t AId) {
    HandleSessionChange(WTS_SESSION_LOGON, static_cast<std::int32_t>(AId));
  };
  handlers.OnUserLoggedOff = [this](std::uint32_t AId) {
    HandleSessionChange(WTS_SESSION_LOGOFF, static_cast<std::int32_t>(AId));
  };
  handlers.OnSystemResume = [this] { HandlePowerBroadcast(PBT_APMRESUMEAUTOMATIC); };
  FSessions = std::make_unique<TSessionEventSource>(
      FPost, std::move(handlers), ASources.UtmpFile.empty() ? platform::SessionRecordsFile() : ASources.UtmpFile,
      std::move(ASources.Resume));
  // A resume can come from this pipe and from the clocks, under the same code, and nothing here
  // merges the two.
  if (ASources.PowerPipe)
    FPower = std::make_unique<TPowerControl>(
        FPost, [this] { HandlePowerBroadcast(PBT_APMSUSPEND); },
        [this] { HandlePowerBroadcast(PBT_APMRESUMEAUTOMATIC); });
}

TReceiverSessionChangeForm::~TReceiverSessionChangeForm() {
  Unregister();
}

bool TReceiverSessionChangeForm::Register() {
  bool ok = FSessions->Start();
  // Start stands left of the && so that the pipe is started even when the session source failed. A
  // false result does not stop the source that did start; Unregister does.
  if (FPower)
    ok = FPower->Start() && ok;
  if (ok)
    UlvexLogger()->LogMessage("Session Notifier registered");
  else
    UlvexLogger()->LogError("Session notification registration failed");
  return ok;
}

void TReceiverSessionChangeForm::Unregister() {
  if (FPower)
    FPower->Stop();
  if (FSessions)
    FSessions->Stop();
}

void TReceiverSessionChangeForm::CheckResume() {
  FSessions->CheckResume();
}

void TReceiverSessionChangeForm::HandleSessionChange(int ACode, std::int32_t ASessionId) {
  UlvexLogger()->LogValue("WParam2", static_cast<std::int32_t>(ACode));
  // Any other code is logged and has no further effect.
  if (ACode == WTS_SESSION_LOGON) {
    UlvexLogger()->LogMessage("Trigger User logged on");
    if (OnUserLoggedOn)
      OnUserLoggedOn(ASessionId);
  } else if (ACode == WTS_SESSION_LOGOFF) {
    UlvexLogger()->LogMessage("Trigger User logged off");
    if (OnUserLoggedOff)
      OnUserLoggedOff(ASessionId);
  }
}

void TReceiverSessionChangeForm::HandlePowerBroadcast(int ACode) {
  UlvexLogger()->LogValue("WParam", static_cast<std::int32_t>(ACode));
  if (ACode == PBT_APMSUSPEND) {
    UlvexLogger()->LogMessage("System is suspending");
    if (OnSystemSuspend)
      OnSystemSuspend();
  } else if (ACode == PBT_APMRESUMEAUTOMATIC) {
    UlvexLogger()->LogMessage("System is resuming");
    if (OnSystemResume)
      OnSystemResume();
  }
}

} // namespace quil
