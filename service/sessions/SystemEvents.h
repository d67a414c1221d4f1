#pragma once
// Feeds the run information of jobs and plug-ins from the life of the PC: logons and logoffs,
// suspend and resume, and the shutdown a job-state client announces, which a worker thread
// passes on to every run information.

#include "model/jobs/SystemRunInfo.h"
#include "model/pipeline/JobStateNotifierIntf.h"
#include "platform/SessionWatch.h"
#include "platform/rtl/Clock.h"
#include "service/jobstate/PipeServer.h"
#include "service/usersessions/UserLoginTimeQuery.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quil {

struct TSystemEventsDeps {
  TMainThreadPost Post;                                          // runs a call on the main thread
  std::function<std::vector<platform::TUserSession>()> Sessions; // the active sessions
  std::function<bool()> AnyPluginLoaded;
  std::function<bool()> IsStarted; // the service has finished starting
  std::function<void(bool)> SetIsSystemShutdownInProgress;
  std::function<void()> RegisterStartUp, RegisterShutdown; // the registration servant
  IJobStateNotifierPtr Notifier;
  // For the logons that came before the service was ready.
  std::function<IUserLoginTimeQueryPtr()> LoginTimeQuery;
  std::function<std::int32_t()> LoginThresholdSeconds; // empty: from the agent's settings file
  const IClock* Clock = nullptr;                       // null: the system clock
};

class TSystemEvents {
public:
  explicit TSystemEvents(TSystemEventsDeps ADeps);
  ~TSystemEvents();

  TSystemRunInfo& MasterRunInfo() { return FMasterRunInfoTemplate; }
  // A copy of the template, shutting down when the system already is; kept by this object.
  TSystemRunInfo& CreateRunInfo();

  // -1: every active session.
  void OnUserLogin(std::int64_t ASessionId);
  void OnUserLogout(std::uint32_t ASessionId);
  // Once at the end of start-up when no logon was seen: announces the users of the active
  // sessions who logged on less than the threshold ago.
  void CheckForAlreadyLoggedInUsersAndTriggerUserLoginEvent();
  void HandleSystemResume();
  void HandleSystemSuspend();
  void HandleData(std::uint8_t AMSGID, std::uint8_t ASlot, const std::string& AText);
  bool HasUserLoggedIn() const { return FHasUserLoggedIn; }
  // Waits for the shutdown worker, if it runs.
  void WaitForShutdownWorker();

private:
  static void Fill(TSystemRunInfo& AInfo, const platform::TUserSession& ASession);
  std::vector<TSystemRunInfo*> RunInfos();
  void ShutdownWorker(std::vector<TSystemRunInfo*> ARunInfos);
  void HandleShutdownWorkerTerminated();

  TSystemEventsDeps FDeps;
  TSystemRunInfo FMasterRunInfoTemplate;
  std::mutex FLock;
  std::vector<std::unique_ptr<TSystemRunInfo>> FRunInfos;
  bool FHasUserLoggedIn = false;
  std::atomic<bool> FIsWindowsShuttingDown{false};
  std::once_flag FWorkerOnce;
  std::thread FWorker;
};

} // namespace quil
