#pragma once
// The agent's registration with the management server: at start-up until it succeeds, while
// running at most once a second, and once at shutdown. The answer brings the agent's settings,
// files (server list, repository list) and the decisions that steer it.

#include "agentruntime/interfaces/RepoLinkIntf.h"
#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "datamodel/config/UlvexConfigQuilClient.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "service/communication/ServerListProvider.h"
#include "service/communication/StoppableWait.h"
#include "selfupdate/ParkedUpdatesManagerIntf.h"
#include "service/core/AgentServiceIntf.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace quil {

enum class TAgentStatus { asStartup, asRunning, asShutdown };
const char* AgentStatusName(TAgentStatus AStatus);

struct TAgentRegistrationInfo {
  std::string Id;
  TAgentStatus AgentStatus = TAgentStatus::asStartup;
  std::string ClientType = "ctService";
  int InstalledMajorVersion = 0, InstalledMinorVersion = 0, InstalledPatchLevel = 0;
  int ParkedMajorVersion = 0, ParkedMinorVersion = 0, ParkedPatchLevel = 0;
  std::string ParkedFullUpdateChecksum;
  std::string InstallPath;
  std::string ComputerSid;
  bool AgentIsUninstalled = false;
};

class TReportAgentStatusRequest : public TServerCommandXMLRequest {
public:
  TReportAgentStatusRequest() { FAction = "ReportAgentStatus"; }
  void Serialize(TSerializer& ASerializer) override;
  TAgentRegistrationInfo RegistrationInfo;
};

class TReportAgentStatusAnswer : public TServerCommandXMLAnswer {
public:
  TReportAgentStatusAnswer() { FAction = "ReportAgentStatus"; }
  void Deserialize(TSerializer& ASerializer) override;
  std::vector<std::string> ReceivedFiles;
  bool IsNetworkChanged = false, IsUpdateNeeded = false, IsNewMajorUpdateInstalled = false;
  bool CanParkNewMajorRelease = false, IsRetired = false, IsInRollout = false;
  bool HasClientConfig = false;
  TClientConfig ClientConfig;
  std::string NewClientId;
};

class TAgentRegistrationCall : public TServerCommandXMLCall {
  QUIL_CLASS(TAgentRegistrationCall, TServerCommandXMLCall);

public:
  static constexpr const char* FunctionCode = "{8E5915C2-DAF6-4E94-9E26-782A129D82C5}";
  TAgentRegistrationCall();
  TReportAgentStatusRequest& Request() const { return static_cast<TReportAgentStatusRequest&>(*GetRequest()); }
  TReportAgentStatusAnswer& Answer() const { return static_cast<TReportAgentStatusAnswer&>(*GetAnswer()); }

protected:
  void RegisterAllActions() override;
};

// The wait after a failed registration: two minutes, or five when the last wait ended less than
// six minutes ago; it ends early when the service stops or the system shuts down.
class TAgentRegistrationWaitBehavior {
public:
  using TTest = std::function<bool()>;
  TAgentRegistrationWaitBehavior(TTest AIsTerminated, TTest AIsWindowsShuttingDown, std::function<void()> AIdleProc,
                                 IStoppableWaitPtr AWaits = nullptr);
  // True when the time passed, false when the wait was aborted.
  bool Wait();

private:
  TTest FIsTerminated, FIsWindowsShuttingDown;
  std::function<void()> FIdleProc;
  IStoppableWaitPtr FWaits;
  double FLastWait = 0.0;
};
using TAgentRegistrationWaitBehaviorPtr = std::shared_ptr<TAgentRegistrationWaitBehavior>;

class TRegisterClientServant final : public IRegisterClientServant {
public:
  TRegisterClientServant(IServerRequestSenderPtr ARequestSender, std::string AClientId, std::filesystem::path AAppPath,
                         bool AIsPellowClient, IClientUpdateManagerPtr AUpdateManager,
                         TAgentRegistrationWaitBehaviorPtr AWaitBehavior, IServerListProviderPtr AServerListProvider,
                         IRepoLinkPtr ARepoLink);
  // Waits for a registration that follows a parking pass.
  ~TRegisterClientServant() override;
  TRegisterClientServant(const TRegisterClientServant&) = delete;
  TRegisterClientServant& operator=(const TRegisterClientServant&) = delete;

  TNotifyEvent& GetOnAfterRegisterClient() override { return FOnAfterRegisterClient; }
  void RegisterStartUp() override;
  bool RegisterRunning(bool& AUpdateNeeded, int ARetriesOnFail) override;
  void RegisterShutdown() override;
  void ReadClientInfos() override;
  bool IsRetired() override { return FIsRetired; }
  bool IsInRollout() override { return FIsInRollout; }
  bool IsUpdating() override { return FIsUpdating; }
  std::string GetNewGeneratedClientId() override;

  bool RegisterClient(TAgentStatus AStatus, bool& AUpdateNeeded, int ARetries);
  TAgentRegistrationInfo RegistrationInfo() const;
  // The patches of the server's store that the agent lacks: published for the agent, of the
  // server's version, above the agent's patch level; in ascending order.
  std::vector<std::unique_ptr<TPatch>> GeneratePatchParkList();
  // The update manager ended a parking pass: the new parked state goes to the server on a
  // thread of its own, since the registration retries until it gets through.
  void FinishedParking();
  // Waits until the registrations that follow parking passes are done.
  void WaitForParkingFollowUp();

private:
  void ProcessAnswer(TReportAgentStatusAnswer& AAnswer);
  void WritePortRange(const TClientConfig& AConfig);
  void AdoptRepoList();
  void SaveClientIniFile();
  void ParkUpdates(bool ACanParkNewMajorRelease);
  bool LoadFullUpdateInfo();
  void LoadDetails(IParkedUpdatesManager& AStore);
  // True when the parked version or the parked full update changed.
  bool UpdateClientInfos();
  void RunParkingFollowUps();

  IServerRequestSenderPtr FRequestSender;
  IClientUpdateManagerPtr FUpdateManager;
  std::mutex FSynchronizer;
  // Guards FRegisterInfo and the flags the answer sets.
  mutable std::mutex FStateLock;
  double FLastRun = -1.0;
  bool FLastResult = false;
  TNotifyEvent FOnAfterRegisterClient;
  bool FIsPellowClient;
  std::filesystem::path FAppPath;
  std::string FClientId;
  TAgentRegistrationInfo FRegisterInfo;
  TFullUpdateInfo FFullUpdateInfo;
  IServerListProviderPtr FServerListProvider;
  std::string FLastClientIniMD5, FLastFileRepoMD5;
  IRepoLinkPtr FRepoLink;
  bool FIsRetired = false, FIsInRollout = false, FIsWaitAborted = false, FIsUpdating = false;
  TAgentRegistrationWaitBehaviorPtr FWaitBehavior;
  std::string FNewGeneratedClientId;
  TSubscription FParkingSubscription;
  std::mutex FFollowUpLock;
  std::thread FFollowUp;
  std::condition_variable FFollowUpDone;
  bool FFollowUpPending = false, FFollowUpRunning = false, FDestroying = false, FFollowUpsClosed = false;
};

// "DoNotOverwriteClientIni" of HKLM "SOFTWARE\Ulvex\Quil\Client" forbids overwriting only as a
// DWORD other than 0.
bool IsClientIniOverwriteForbidden();

} // namespace quil
