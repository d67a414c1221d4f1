#pragma once
// The host of a service program: it runs in the foreground under a supervisor or the init
// system, takes SIGTERM and SIGINT as the stop request, and tells its state through a status
// file under QUIL_RUN and, when NOTIFY_SOCKET is set, the init system's readiness socket.

#include "platform/MainLoop.h"
#include "platform/Posix.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quil::platform {

enum class TServiceState { ssStarting, ssRunning, ssStopping, ssStopped };

// "starting", "running", "stopping", "stopped".
const char* ServiceStateName(TServiceState AState);

// What the command line asks of the program.
struct TServiceCommandLine {
  bool Debug = false;     // "debug": in the foreground with the log on the console
  bool Install = false;   // "INSTALL"
  bool Uninstall = false; // "UNINSTALL"
  bool Silent = false;    // "SILENT"
  bool Help = false;      // "--help", "-h", "/?"
  bool Version = false;   // "--version"
  std::string Unknown;    // the first switch the program does not take, or word that is none
};
// Switches start with a slash or a hyphen and are matched in any case; any other word is Unknown.
TServiceCommandLine ParseServiceCommandLine(const std::vector<std::string>& AArgs);

class TServiceHost {
public:
  // Blocks SIGTERM and SIGINT for the calling thread and every thread it starts afterwards, so
  // that they arrive only through the host's descriptor; call it first in main.
  static void BlockStopSignals();

  explicit TServiceHost(std::string AServiceName);
  ~TServiceHost();
  TServiceHost(const TServiceHost&) = delete;
  TServiceHost& operator=(const TServiceHost&) = delete;

  const std::string& ServiceName() const noexcept { return FServiceName; }
  // QUIL_RUN/<service>.status.
  std::filesystem::path StatusFile() const;

  // Reads SIGTERM and SIGINT on a thread of its own, so that a stop arrives whatever the loop
  // is doing: for each one AAtOnce (when set) runs on that thread at once, and AOnStop (with
  // the signal's number) is posted to ALoop.
  void WatchStopSignals(TMainLoop& ALoop, std::function<void(int)> AOnStop, std::function<void(int)> AAtOnce = {});

  // Writes the state into the status file (atomically) and tells the init system; failures
  // are answered false and change nothing else. Safe from any thread.
  bool ReportStatus(TServiceState AState, std::uint32_t AWaitHintMs = 0);
  TServiceState State() const;
  // Reports the current state again when more than AInterval has passed since the last time
  // this was done; true when it reported. Safe from any thread.
  bool ReportCurrentStatus(std::chrono::milliseconds AInterval, std::uint32_t AWaitHintMs);

  // Sends one message to the socket named by NOTIFY_SOCKET; false when unset or refused.
  static bool NotifyInitSystem(const std::string& AMessage);

private:
  std::string FServiceName;
  mutable std::mutex FStatusLock;
  TServiceState FState = TServiceState::ssStopped;
  std::uint32_t FCheckPoint = 0;
  std::optional<std::chrono::steady_clock::time_point> FLastReport;
  TFileDescriptor FSignalFd;
  TFileDescriptor FWakeFd; // ends the signal thread
  std::thread FSignalThread;
};

} // namespace quil::platform
