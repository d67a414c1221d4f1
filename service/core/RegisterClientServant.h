#pragma once
// The agent's registration with the management server: at start-up until it succeeds, while
// running at most once a second, and once at shutdown. The answer brings the agent's settings,
// files (server list, repository list) and the decisions that steer it.

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "agentruntime/interfaces/RepoLinkIntf.h"
#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "core/data/QuilData.h"
#include "datamodel/config/UlvexConfigQuilClient.h"
#include "model/jobs/ClientType.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/rtl/StopSignal.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/communication/ServerListProvider.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quil {

class TNamedMutex;

QUIL_ENUM(TAgentStatus, std::uint8_t, asStartup, asRunning, asShutdown);

// What the agent reports of itself; the address fields stay on the agent.
class TAgentRegistrationInfo : public TQuilData {
  QUIL_RECORD(TAgentRegistrationInfo, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, IpAddress, {}, Direct);
  QUIL_PROPERTY(std::string, MacAddress, {}, Direct);
  QUIL_PROPERTY(std::string, Id, {}, Direct, Mapping{});
  QUIL_PROPERTY(TAgentStatus, AgentStatus, TAgentStatus::asStartup, Direct, Mapping{});
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctService, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, InstalledMajorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, InstalledMinorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, InstalledPatchLevel, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ParkedMajorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ParkedMinorVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ParkedPatchLevel, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ParkedFullUpdateChecksum, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InstallPath, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ComputerSid, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, AgentIsUninstalled, false, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
};

// The settings record older servers still send first in the answer.
class TClientConfiguration : public TObject {
  QUIL_CLASS(TClientConfiguration, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::int32_t, ConnectionReadTimeOut, 172800, Mapping{});
  QUIL_PROPERTY(bool, ShowBusyClientTrayIcon, false, Mapping{});
  QUIL_PROPERTY(std::string, PortRangeStart, "12666", Mapping{});
  QUIL_PROPERTY(std::string, PortRangeEnd, "12699", Mapping{});
  QUIL_PROPERTY(bool, ClientTrayIconEnabled, true, Mapping{});

public:
  TClientConfiguration() = default;
  TClientConfiguration(const TClientConfiguration&) = delete;
  TClientConfiguration& operator=(const TClientConfiguration&) = delete;
  // The first four values; the tray-icon switch stays.
  void Assign(const TClientConfiguration& ASource);
  static std::string GetFileLocationOnClient();
};

class TReportAgentStatusData_Request : public TServerCommandXMLRequest {
  QUIL_CLASS(TReportAgentStatusData_Request, TServerCommandXMLRequest, ObjectMapping{});
  QUIL_OBJECT(TAgentRegistrationInfo, RegistrationInfo, (), Mapping{});

public:
  TReportAgentStatusData_Request();
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
};

class TReportAgentStatusData_Answer : public TServerCommandXMLAnswer {
  QUIL_CLASS(TReportAgentStatusData_Answer, TServerCommandXMLAnswer, ObjectMapping{});
  QUIL_OBJECT(TClientConfiguration, Configuration_Deprecated, (), Mapping{"Configuration"});
  QUIL_OBJECT(TStringList, ReceivedFiles, (), Mapping{});
  QUIL_PROPERTY(bool, IsNetworkChanged, false, Mapping{});
  QUIL_PROPERTY(bool, IsUpdateNeeded, false, Mapping{});
  QUIL_PROPERTY(bool, IsNewMajorUpdateInstalled, false, Mapping{});
  QUIL_PROPERTY(bool, CanParkNewMajorRelease, false, Mapping{});
  QUIL_PROPERTY(bool, IsRetired, false, Mapping{});
  QUIL_PROPERTY(bool, IsInRollout, false, Mapping{});
  QUIL_OBJECT(TClientConfig, ClientConfig, (), Mapping{});
  QUIL_PROPERTY(std::string, NewClientId, {}, Mapping{});

public:
  TReportAgentStatusData_Answer();
  ~TReportAgentStatusData_Answer() override;
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // The server side: attaches an existing file, to be written under ATarget (relative to the
  // program folder); with ADeleteAfterAdding the file goes once its stream is freed.
  void AddFile(const std::string& ASourceFile, const std::string& ATarget, bool ADeleteAfterAdding);

private:
  std::vector<std::unique_ptr<TStream>> FFiles;
};

class TReportAgentStatusBuffers : public TBaseBufferCollection {
public:
  TReportAgentStatusBuffers();
  static std::string GetAction() { return "ReportAgentStatus"; }
};

class TAgentRegistrationCall : public TServerCommandXMLCall {
  QUIL_CLASS(TAgentRegistrationCall, TServerCommandXMLCall);

public:
  static constexpr const char* FunctionCode = "{8E5915C2-DAF6-4E94-9E26-782A129D82C5}";
  TAgentRegistrationCall();
  TReportAgentStatusData_Request& Request() const {
    return static_cast<TReportAgentStatusData_Request&>(*GetRequest());
  }
  TReportAgentStatusData_Answer& Answer() const { return static_cast<TReportAgentStatusData_Answer&>(*GetAnswer()); }

protected:
  void RegisterAllActions() override;
};

// The wait after a failed registration: two minutes, or five when the last wait ended less than
// six minutes ago, each up to half longer at random; it ends early when the service stops or
// the system shuts down.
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
  std::optional<std::chrono::steady_clock::time_point> FLastWait;
};
using TAgentRegistrationWaitBehaviorPtr = std::shared_ptr<TAgentRegistrationWaitBehavior>;

class TRegisterClientServant final : public IRegisterClientServant {
public:
  // AConnectionSettings: the sender's own settings, which the server's answer sets (its read
  // time-out); null when the sender has none.
  TRegisterClientServant(IServerRequestSenderPtr ARequestSender, IClientServerRequestSenderPtr AConnectionSettings,
                         std::string AClientId, std::filesystem::path AAppPath, bool AIsPellowClient,
                         IClientUpdateManagerPtr AUpdateManager, TAgentRegistrationWaitBehaviorPtr AWaitBehavior,
                         IServerListProviderPtr AServerListProvider, IRepoLinkPtr ARepoLink);
  // Waits for a registration that follows a parking pass.
  ~TRegisterClientServant() override;
  TRegisterClientServant(const TRegisterClientServant&) = delete;
  TRegisterClientServant& operator=(const TRegisterClientServant&) = delete;

  TNotifyEvent& GetOnAfterRegisterClient() override { return FOnAfterRegisterClient; }
  void RegisterStartUp() override;
  [[nodiscard]] bool RegisterRunning(bool& AUpdateNeeded, int ARetriesOnFail) override;
  [[nodiscard]] bool RegisterShutdown() override;
  void ReadClientInfos() override;
  bool IsRetired() override { return FIsRetired; }
  bool IsInRollout() override { return FIsInRollout; }
  bool IsUpdating() override { return FIsUpdating; }
  std::string GetNewGeneratedClientId() override;

  [[nodiscard]] bool RegisterClient(TAgentStatus AStatus, bool& AUpdateNeeded, int ARetries);
  // A copy of what the next registration reports.
  std::unique_ptr<TAgentRegistrationInfo> RegistrationInfo() const;
  // The patches of the server's store that the agent lacks: published for the agent, of the
  // server's version, above the agent's patch level; in ascending order.
  std::vector<std::unique_ptr<TPatch>> GeneratePatchParkList();
  // The update manager ended a parking pass: the new parked state goes to the server on a
  // thread of its own, since the registration retries until it gets through.
  void FinishedParking();
  // Waits until the registrations that follow parking passes are done.
  void WaitForParkingFollowUp();
  // Its follow-up registration ends at the process's stop, which ends its waits.
  void JoinThreads() override { WaitForParkingFollowUp(); }

private:
  void ProcessAnswer(TReportAgentStatusData_Answer& AAnswer);
  void WritePortRange(const TClientConfig& AConfig);
  // Grants everybody access to AFile, through the permission library of the program folder,
  // unless its rights are still those the last grant left (AGranted): a grant of the rights
  // it made itself gives them again.
  void GrantEverybody(const std::filesystem::path& AFile, std::string& AGranted) const;
  void AdoptRepoList();
  void SaveClientIniFile();
  void ParkUpdates(bool ACanParkNewMajorRelease);
  [[nodiscard]] bool LoadFullUpdateInfo();
  void LoadDetails(IParkedUpdatesManager& AStore);
  // True when the parked version or the parked full update changed.
  [[nodiscard]] bool UpdateClientInfos();
  void RunParkingFollowUps();

  IServerRequestSenderPtr FRequestSender;
  IClientServerRequestSenderPtr FConnectionSettings;
  IClientUpdateManagerPtr FUpdateManager;
  std::mutex FSynchronizer;
  // Guards FRegisterInfo and the flags the answer sets.
  mutable std::mutex FStateLock;
  // The last successful running registration, as an instant: a clock set back makes no gap.
  // Guarded by FSynchronizer; empty = never.
  std::optional<std::chrono::steady_clock::time_point> FLastRun;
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
  // Guards the three below.
  std::mutex FPortLock;
  // The port file's mutex, opened once: a handle per registration made and removed its lock
  // files each time.
  std::unique_ptr<TNamedMutex> FPortMutex;
  std::string FGrantedPortFolder, FGrantedPortFile;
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
