#pragma once
// The services that the agent service hands to its plug-ins and job services: the
// registration with the management server, the job-start gate and the update manager.

#include "platform/collections/Events.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Runnable.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

class TFullUpdateInfo;
class TJob;
class TPatch;

// Its threads (the registrations after parking passes) are stopped and joined by its owner.
class IRegisterClientServant : public IThreadOwner {
public:
  static constexpr std::string_view IID = "{DC1436D2-EC7B-42A5-BA8F-AF1BB0C25F53}";
  virtual ~IRegisterClientServant() = default;
  virtual TNotifyEvent& GetOnAfterRegisterClient() = 0;
  // Retries until it succeeds or the service stops.
  virtual void RegisterStartUp() = 0;
  // At most one registration a second; a call within that second answers the last result.
  // ARetriesOnFail -1: without limit.
  [[nodiscard]] virtual bool RegisterRunning(bool& AUpdateNeeded, int ARetriesOnFail) = 0;
  // One attempt, nothing when the agent is marked for uninstallation; true when the server
  // took it.
  [[nodiscard]] virtual bool RegisterShutdown() = 0;
  virtual void ReadClientInfos() = 0;
  virtual bool IsRetired() = 0;
  virtual bool IsInRollout() = 0;
  virtual bool IsUpdating() = 0;
  virtual std::string GetNewGeneratedClientId() = 0;
};
using IRegisterClientServantPtr = std::shared_ptr<IRegisterClientServant>;

class IJobServant {
public:
  static constexpr std::string_view IID = "{FD8E622B-9ED8-4A6E-B98C-57A07442567C}";
  virtual ~IJobServant() = default;
  virtual TNotifyEvent& GetOnJobStartAllowed() = 0;
  virtual TNotifyEvent& GetOnJobStartDenied() = 0;
  virtual bool GetIsSystemShutdownInProgress() = 0;
  virtual void SetIsSystemShutdownInProgress(bool AValue) = 0;
  virtual bool IsJobStartAllowed(const TJob& AJob) = 0;
  virtual bool IsRestartRequested() = 0;
  virtual bool IsRebootRequested() = 0;
  virtual bool IsJobStartDuringRebootAllowed(const std::string& AContentId) = 0;
  virtual void SetRebootRequested(bool AValue) = 0;
};
using IJobServantPtr = std::shared_ptr<IJobServant>;

// The parts of the update manager that registration and start-up use; the updates module
// registers the implementation. Its threads (the downloads) are stopped and joined by its owner.
class IClientUpdateManager : public IThreadOwner {
public:
  static constexpr std::string_view IID = "{245784E7-484D-47EC-884E-33D5A1124905}";
  virtual ~IClientUpdateManager() = default;
  // Parks the full update (when asked and AFullUpdateInfo is given) and the patches on a
  // downloader of its own; refused while one runs. The list is handed over.
  virtual void ParkUpdates(bool ANewFullZipForParking, const TFullUpdateInfo* AFullUpdateInfo,
                           std::vector<std::unique_ptr<TPatch>> APatchList) = 0;
  [[nodiscard]] virtual bool StartUpdate(bool AIsMajorVersionDifferent) = 0;
  // Creates (true) or removes (false) "Ready.dat" in the program folder.
  virtual void SetForExternalsFullInstalled(bool AIsFullInstalled) = 0;
  virtual TNotifyEvent& GetOnFinishedParking() = 0;
};
using IClientUpdateManagerPtr = std::shared_ptr<IClientUpdateManager>;

// The restart of the agent through the launcher.
class IQuilAgentRestartCommand {
public:
  static constexpr std::string_view IID = "{7C3E61A2-52B8-4F0D-9D0B-3C5A4E2F9B17}";
  virtual ~IQuilAgentRestartCommand() = default;
  virtual void RestartAgent() = 0;
};

} // namespace quil
