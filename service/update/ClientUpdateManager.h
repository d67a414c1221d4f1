#pragma once
// The service's one entry to agent updates: parks what the server offers on a downloader
// thread, hands an update that is due to the update driver, and owns "Ready.dat".

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "agentruntime/interfaces/ContainerServicesIntf.h"
#include "core/osutils/Threading.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "selfupdate/UpdateInterfaces.h"

namespace quil {

// Runs a handler on the service's main thread.
using TUpdateMainThreadPost = std::function<void(std::function<void()>)>;

class TParkedUpdatesDownloaderThread final : public TUlvexThread {
public:
  TParkedUpdatesDownloaderThread(std::vector<std::unique_ptr<TPatch>> APatchList, bool ANewFullZipForParking,
                                 const TFullUpdateInfo* AFullUpdateInfo, IServerRequestSenderPtr ARequestSender,
                                 IUpdateFileServantPtr AUpdateFileServant, std::filesystem::path AAgentDir);

  // The patches not parked; read after the thread has ended.
  const std::vector<std::unique_ptr<TPatch>>& GetPatchList() const noexcept { return FPatchList; }
  bool GetNewFullZipForParking() const noexcept { return FNewFullZipForParking; }

protected:
  void Execute() override;

private:
  void MarkFullUpdateParked();
  void MarkPatchParked(std::unique_ptr<TPatch>& APatch);

  std::vector<std::unique_ptr<TPatch>> FPatchList;
  bool FNewFullZipForParking;
  // A copy: the caller's object may be gone while the thread runs.
  TFullUpdateInfo FFullUpdateInfo;
  IServerRequestSenderPtr FRequestSender;
  IUpdateFileServantPtr FUpdateFileServant;
  std::filesystem::path FAgentDir;
};

// Prepares an update that is due and starts its install batch, on a thread of its own: neither
// the registration that asked for it nor the service's start-up waits for its downloads.
class TClientUpdateThread final : public TUlvexThread {
public:
  explicit TClientUpdateThread(std::function<bool()> AWork) : FWork(std::move(AWork)) {}
  // Whether the install batch was started; read after the thread has ended.
  bool GetUpdateStarted() const noexcept { return FUpdateStarted; }

protected:
  void Execute() override;

private:
  std::function<bool()> FWork;
  std::atomic<bool> FUpdateStarted{false};
};

class TClientUpdateManager final : public TObject,
                                   public IClientUpdateManager,
                                   public std::enable_shared_from_this<TClientUpdateManager> {
public:
  // AAgentDir: the running program's folder when empty. APost: where the end of a parking
  // pass is handled; on the downloader's own thread when empty.
  TClientUpdateManager(IClientStatusReporterPtr AStatusReporter, IUpdateFileServantPtr AUpdateFileServant,
                       IServerRequestSenderPtr ARequestSender, IClientUpdaterPtr AClientUpdater,
                       std::filesystem::path AAgentDir = {}, TUpdateMainThreadPost APost = {});
  ~TClientUpdateManager() override;

  // Refused while a pass runs or an update is prepared. The patches the pass parks go into the
  // agent's store.
  void ParkUpdates(bool ANewFullZipForParking, const TFullUpdateInfo* AFullUpdateInfo,
                   std::vector<std::unique_ptr<TPatch>> APatchList) override;
  // Hands the update to a thread of its own (refused while one is prepared) and answers false:
  // the update has not started yet, and the service goes on. Once the thread has started the
  // install batch, "Ready.dat" goes and the patch program stops the service.
  [[nodiscard]] bool StartUpdate(bool AIsMajorVersionDifferent) override;
  void SetForExternalsFullInstalled(bool AIsFullInstalled) override;
  TNotifyEvent& GetOnFinishedParking() override { return FOnFinishedParking; }

  bool IsParkingInProgress() const;
  // The last pass, kept until the next one starts; null before the first.
  std::shared_ptr<TParkedUpdatesDownloaderThread> GetLastParkingThread() const;
  // The last update, kept until the next one starts; null before the first.
  std::shared_ptr<TClientUpdateThread> GetLastUpdateThread() const;
  // Asks the running downloads, an update's and a parking pass's, to stop (a transfer of the
  // platform ends at once) and waits for their end, at most StopParkingTimeout each as the
  // process clock measures it.
  void StopParking();
  void StopThreads() noexcept override;
  void JoinThreads() override { StopParking(); }
  static constexpr std::chrono::milliseconds StopParkingTimeout{3000};
  // How StopParking lets time pass between its looks at the thread (a sleep by default).
  void SetPause(std::function<void(std::chrono::milliseconds)> APause) { FPause = std::move(APause); }

private:
  bool RunUpdate(bool AIsMajorVersionDifferent);
  bool IsUpdatePrepared() const;
  void DeleteAllParkedPatches();
  void FinishedParking();
  void WaitForParking();
  void StopThread(TUlvexThread& AThread, const char* AName);

  IClientStatusReporterPtr FStatusReporter;
  std::shared_ptr<TParkedUpdatesDownloaderThread> FParkingThread;
  bool FIsParkingInProgress = false;
  IUpdateFileServantPtr FUpdateFileServant;
  TNotifyEvent FOnFinishedParking;
  IServerRequestSenderPtr FRequestSender;
  IClientUpdaterPtr FClientUpdater;
  std::filesystem::path FAgentDir;
  TUpdateMainThreadPost FPost;
  std::function<void(std::chrono::milliseconds)> FPause;
  mutable std::mutex FLock;
  // Last: its work uses the fields above, and it is joined before they go.
  std::shared_ptr<TClientUpdateThread> FUpdateThread;
};

} // namespace quil
