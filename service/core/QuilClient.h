#pragma once
// The service object "QuilClient": it owns the main module and the group-policy shutdown script
// for the service's lifetime and runs the start-up and the stop on the service's main loop.

#include "platform/AgentNames.h"
#include "service/core/ClientMainModule.h"
#include "service/hostsetup/SystemServices.h"
#include "service/preloader/LibraryPreloader.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace quil::platform {
class TMainLoop;
class TServiceHost;
} // namespace quil::platform

namespace quil {

inline constexpr std::uint32_t kQuilClientWaitHintMs = 30000;

class TQuilClient {
public:
  // ASay tells the console of the debug mode how far the service is.
  TQuilClient(platform::TMainLoop& ALoop, platform::TServiceHost& AHost, std::function<void(const std::string&)> ASay);
  ~TQuilClient();
  TQuilClient(const TQuilClient&) = delete;
  TQuilClient& operator=(const TQuilClient&) = delete;

  // Creation and start in one go, on the loop; a failure ends the service.
  void Run();
  // Creates the main module and waits for another instance to close; false when the service
  // must not go on (stopped meanwhile).
  bool ServiceCreate();
  void ServiceStart();
  // Frees the main module once the loop has ended.
  void ServiceDestroy();

  // The stop of a signal, the module or a failed start; runs on the loop, once.
  void HandleStopService();
  // Called on the signal thread: every stoppable wait of the start-up ends at once.
  void RequestStop() noexcept;
  void HandleReportStatus();

  int ExitCode() const noexcept { return FExitCode; }

private:
  void Say(const std::string& AText) const;
  void LogOperatingSystem() const;

  platform::TMainLoop& FLoop;
  platform::TServiceHost& FHost;
  std::function<void(const std::string&)> FSay;
  // Declared before the module, so that it outlives it.
  std::unique_ptr<TLibraryPreloader> FLibraryPreloader;
  std::shared_ptr<TClientMainModule> FClientModule;
  // The group-policy shutdown script, registered exactly while the service runs.
  TServiceShutdownScript FNotifier;
  TClientMainModuleOptions FOptions;
  bool FStopping = false;
  // Set on the signal thread the moment a stop arrives; the start-up looks at it between steps.
  std::atomic<bool> FStopRequested{false};
  // Only the instance that holds "Quil Agent" speaks for the service.
  bool FOwner = false;
  int FExitCode = 0;
};

} // namespace quil
