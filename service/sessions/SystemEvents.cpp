/*
 * Keeps a template run information and the copies made from it, and passes logons, logoffs and the
 * shutdown on to them. Logons and logoffs fill in the user from the current session list and then
 * invoke the events. FLock guards the list of copies, but events are invoked on a snapshot of
 * pointers outside the lock, so a handler may call CreateRunInfo; the pointers hold because copies
 * stay until this object goes. A shutdown message starts one worker thread, whose end is reported
 * to the notifier.
 */
#include "service/sessions/SystemEvents.h"

#include "agentruntime/results/UlvexConfigQuilClientHelper.h"
#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Runnable.h"
#include "platform/windows/UserSessions.h"

#include <cmath>

namespace quil {

TSystemEvents::TSystemEvents(TSystemEventsDeps ADeps) : FDeps(std::move(ADeps)) {}

TSystemEvents::~TSystemEvents() {
  WaitForShutdownWorker();
}

void TSystemEvents::WaitForShutdownWorker() {
  // A thread cannot join itself. Without a post function the notifier is called on the worker, and
  // if that call leads back here the thread is handed to the reaper instead.
  if (FWorker.joinable() && FWorker.get_id() != std::this_thread::get_id())
    FWorker.join();
  else if (FWorker.joinable())
    ThreadReaper().Adopt(std::move(FWorker)); // let go of by its own work
}

TSystemRunInfo& TSystemEvents::CreateRunInfo() {
  auto info = std::make_unique<TSystemRunInfo>();
  info->Assign(FMasterRunInfoTemplate);
  // Set apart from the template, because HandleData raises only FIsWindowsShuttingDown and leaves
  // the template as it is.
  info->SetIsShuttingDown(FIsWindowsShuttingDown);
  std::lock_guard guard(FLock);
  FRunInfos.push_back(std::move(info));
  // The reference is to the object behind the unique_ptr, so it stays valid when the vector grows.
  return *FRunInfos.back();
}

void TSystemEvents::Fill(TSystemRunInfo& AInfo, const platform::TUserSession& ASession) {
  AInfo.SetLoggedOnUserName(ASession.UserName);
  // An empty or unknown name gives an empty SID, so that the SID of an earlier user does not stay
  // behind.
  auto account = platform::LookupUserAccount(ASession.UserName);
  AInfo.SetLoggedOnUserSID(account && !ASession.UserName.empty() ? platform::SessionUserSid(account->Uid)
                                                                 : std::string());
  AInfo.SetLoggedOnUserSessionId(ASession.SessionId);
}

void TSystemEvents::OnUserLogin(std::int64_t ASessionId) {
  UlvexLogger()->LogMessage("OnUserLogin");
  UlvexLogger()->LogMessage("SessionId: %d", static_cast<int>(ASessionId));
  // Set before the lookup, so it holds even when the session is not found or has no user name.
  FHasUserLoggedIn = true;
  const auto sessions = FDeps.Sessions ? FDeps.Sessions() : std::vector<platform::TUserSession>{};
  // Session ids are unsigned 32-bit values, so the ids passed on here are never -1 and the
  // recursion goes one level deep.
  if (ASessionId == -1) {
    for (const auto& session : sessions)
      OnUserLogin(session.SessionId);
    return;
  }
  const platform::TUserSession* found = nullptr;
  for (const auto& session : sessions)
    if (session.SessionId == static_cast<std::uint32_t>(ASessionId))
      found = &session;
  if (!found || found->UserName.empty())
    return;
  Fill(FMasterRunInfoTemplate, *found);
  // True when no plug-in is loaded yet, and also when AnyPluginLoaded is not set.
  FMasterRunInfoTemplate.SetIsLoginReceivedBeforeClientStartUp(!(FDeps.AnyPluginLoaded && FDeps.AnyPluginLoaded()));
  const bool started = FDeps.IsStarted && FDeps.IsStarted();
  std::vector<TSystemRunInfo*> infos;
  {
    std::lock_guard guard(FLock);
    for (auto& info : FRunInfos)
      infos.push_back(info.get());
  }
  // Until the service has started the copies are filled but their events are not invoked; the
  // template's event below is invoked either way.
  for (TSystemRunInfo* info : infos) {
    Fill(*info, *found);
    if (started)
      info->GetOnUserLogin().Invoke(info);
  }
  FMasterRunInfoTemplate.GetOnUserLogin().Invoke(&FMasterRunInfoTemplate);
}

void TSystemEvents::OnUserLogout(std::uint32_t ASessionId) {
  UlvexLogger()->LogMessage("OnUserLogout");
  UlvexLogger()->LogMessage("SessionId: %d", static_cast<int>(ASessionId));
  // Describes who remains at the console after the logoff, under the id of the session that ended.
  // If session 3 ends while session 1 is on "tty1", the copies get the user of session 1 with the
  // id 3; a session on "pts/0" does not count. Without a console session the name and SID become
  // empty.
  platform::TUserSession console;
  console.SessionId = ASessionId;
  const auto sessions = FDeps.Sessions ? FDeps.Sessions() : std::vector<platform::TUserSession>{};
  for (const auto& session : sessions) {
    // The console: a virtual terminal or a local display.
    if (session.SessionId != ASessionId && (session.Line.rfind("tty", 0) == 0 || session.Line.rfind(":", 0) == 0)) {
      console.UserName = session.UserName;
      UlvexLogger()->LogMessage("UserName: %s", console.UserName);
      break;
    }
  }
  std::vector<TSystemRunInfo*> infos;
  {
    std::lock_guard guard(FLock);
    for (auto& info : FRunInfos)
      infos.push_back(info.get());
  }
  for (TSystemRunInfo* info : infos) {
    Fill(*info, console);
    info->GetOnUserLogout().Invoke(info);
  }
  FMasterRunInfoTemplate.GetOnUserLogout().Invoke(&FMasterRunInfoTemplate);
}

std::vector<TSystemRunInfo*> TSystemEvents::RunInfos() {
  std::vector<TSystemRunInfo*> infos;
  std::lock_guard guard(FLock);
  for (auto& info : FRunInfos)
    infos.push_back(info.get());
  return infos;
}

void TSystemEvents::CheckForAlreadyLoggedInUsersAndTriggerUserLoginEvent() {
  auto track = UlvexLogger()->TrackMethod("CheckForAlreadyLoggedInUsersAndTriggerUserLoginEvent");
  IUserLoginTimeQueryPtr query = FDeps.LoginTimeQuery ? FDeps.LoginTimeQuery() : nullptr;
  if (!query)
    return;
  TSystemClock systemClock;
  const IClock& clock = FDeps.Clock ? *FDeps.Clock : systemClock;
  const TDateTime now = clock.Now();
  UlvexLogger()->LogDateTime("Now", now);
  const std::int32_t threshold =
      FDeps.LoginThresholdSeconds ? FDeps.LoginThresholdSeconds()
                                  : TClientConfigHelper::CreateConfigFromFile()->GetUserLoginTimeThresholdInSeconds();
  UlvexLogger()->LogValue("Login threshold in seconds", threshold);
  const auto sessions = FDeps.Sessions ? FDeps.Sessions() : std::vector<platform::TUserSession>{};
  for (const auto& session : sessions) {
    if (session.UserName.empty())
      continue;
    const TDateTime login = query->GetLoginTimeOfUser(session.UserName);
    // Zero or less is taken as no known login time, and the user is passed over.
    if (login <= 0)
      continue;
    // Whole seconds, as the clock's difference in days truncated.
    const double seconds = std::trunc((now - login) * 86400.0 + 1e-6);
    if (seconds >= threshold)
      continue;
    // Recent users are announced one after the other, so with two of them each run information
    // ends up holding the later one in the list.
    for (TSystemRunInfo* info : RunInfos()) {
      Fill(*info, session);
      info->GetOnUserLogin().Invoke(info);
    }
    Fill(FMasterRunInfoTemplate, session);
    FMasterRunInfoTemplate.GetOnUserLogin().Invoke(&FMasterRunInfoTemplate);
  }
}

void TSystemEvents::HandleSystemResume() {
  if (FDeps.RegisterStartUp)
    FDeps.RegisterStartUp();
}

void TSystemEvents::HandleSystemSuspend() {
  if (FDeps.RegisterShutdown)
    FDeps.RegisterShutdown();
}

void TSystemEvents::HandleData(std::uint8_t AMSGID, std::uint8_t, const std::string&) {
  UlvexLogger()->LogMessage("HandleData");
  if (AMSGID != JobStateMessage::SystemShutdown)
    return;
  // Raised before the snapshot below, so that run informations created from now on start as
  // shutting down; the worker marks only those in the snapshot.
  FIsWindowsShuttingDown = true;
  // The shutdown is in progress: the job servant is told so.
  if (FDeps.SetIsSystemShutdownInProgress)
    FDeps.SetIsSystemShutdownInProgress(true);
  // A repeated shutdown message starts no second worker. Assigning to a thread that is still
  // joinable would end the process.
  std::call_once(FWorkerOnce, [this] {
    std::vector<TSystemRunInfo*> infos;
    {
      std::lock_guard guard(FLock);
      for (auto& info : FRunInfos)
        infos.push_back(info.get());
    }
    FWorker = std::thread([this, infos] {
      platform::NameThisThread("ShutdownWorker");
      ShutdownWorker(infos);
    });
  });
}

void TSystemEvents::ShutdownWorker(std::vector<TSystemRunInfo*> ARunInfos) {
  try {
    // All are marked before the first event, so a handler that looks at another run information
    // finds it shutting down too.
    for (TSystemRunInfo* info : ARunInfos)
      info->SetIsShuttingDown(true);
    for (TSystemRunInfo* info : ARunInfos)
      info->GetSystemShutdown().Invoke(info);
  } catch (const std::exception& e) {
    // An exception from one handler skips the handlers after it, but the end of the worker is
    // still reported below.
    UlvexLogger()->LogException(e, "TClientShutDownWorker has stopped working");
  }
  if (FDeps.Post)
    FDeps.Post([this] { HandleShutdownWorkerTerminated(); });
  else
    HandleShutdownWorkerTerminated();
}

void TSystemEvents::HandleShutdownWorkerTerminated() {
  if (FDeps.Notifier)
    FDeps.Notifier->AllJobsDone();
  else
    UlvexLogger()->LogWarning("Notifier not assigned (normal when installing)");
}

} // namespace quil
