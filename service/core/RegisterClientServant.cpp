#include "service/core/RegisterClientServant.h"

#include "agentruntime/xmlcalls/SimpleFileWriter.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/TextCompare.h"
#include "model/pipeline/JobListProviderIntf.h"
#include "platform/container/Container.h"
#include "platform/windows/NamedMutex.h"
#include "platform/windows/Registry.h"
#include "service/communication/ClientIdManagement.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/container/GrantAllLoader.h"
#include "service/container/MD5Checksum.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace quil {

const char* AgentStatusName(TAgentStatus AStatus) {
  switch (AStatus) {
  case TAgentStatus::asStartup:
    return "asStartup";
  case TAgentStatus::asRunning:
    return "asRunning";
  case TAgentStatus::asShutdown:
    return "asShutdown";
  }
  return "asStartup";
}

void TReportAgentStatusRequest::Serialize(TSerializer& ASerializer) {
  const TAgentRegistrationInfo& info = RegistrationInfo;
  ASerializer.BeginObjectWrite("RegistrationInfo");
  ASerializer.AddString("Id", info.Id);
  ASerializer.AddString("AgentStatus", AgentStatusName(info.AgentStatus));
  ASerializer.AddString("ClientType", info.ClientType);
  ASerializer.AddInteger("InstalledMajorVersion", info.InstalledMajorVersion);
  ASerializer.AddInteger("InstalledMinorVersion", info.InstalledMinorVersion);
  ASerializer.AddInteger("InstalledPatchLevel", info.InstalledPatchLevel);
  ASerializer.AddInteger("ParkedMajorVersion", info.ParkedMajorVersion);
  ASerializer.AddInteger("ParkedMinorVersion", info.ParkedMinorVersion);
  ASerializer.AddInteger("ParkedPatchLevel", info.ParkedPatchLevel);
  ASerializer.AddString("ParkedFullUpdateChecksum", info.ParkedFullUpdateChecksum);
  ASerializer.AddString("InstallPath", info.InstallPath);
  ASerializer.AddString("ComputerSid", info.ComputerSid);
  ASerializer.AddBoolean("AgentIsUninstalled", info.AgentIsUninstalled);
  ASerializer.EndObjectWrite("RegistrationInfo");
}

void TReportAgentStatusAnswer::Deserialize(TSerializer& ASerializer) {
  TStringList files;
  ASerializer.GetStrings("ReceivedFiles", files);
  ReceivedFiles.assign(files.begin(), files.end());
  IsNetworkChanged = ASerializer.GetBoolean("IsNetworkChanged", false);
  IsUpdateNeeded = ASerializer.GetBoolean("IsUpdateNeeded", false);
  IsNewMajorUpdateInstalled = ASerializer.GetBoolean("IsNewMajorUpdateInstalled", false);
  CanParkNewMajorRelease = ASerializer.GetBoolean("CanParkNewMajorRelease", false);
  IsRetired = ASerializer.GetBoolean("IsRetired", false);
  IsInRollout = ASerializer.GetBoolean("IsInRollout", false);
  if (ASerializer.BeginObjectRead("ClientConfig")) {
    HasClientConfig = TSerializerObjectMapperWithExplicitListName::ReadFromSerializer(ClientConfig, ASerializer);
    ASerializer.EndObjectRead("ClientConfig");
  }
  NewClientId = ASerializer.GetString("NewClientId", "");
}

namespace {
class TReportAgentStatusBuffers : public TBaseBufferCollection {
public:
  TReportAgentStatusBuffers() {
    FRequest = std::make_unique<TReportAgentStatusRequest>();
    FAnswer = std::make_unique<TReportAgentStatusAnswer>();
  }
  static std::string GetAction() { return "ReportAgentStatus"; }
};
} // namespace

TAgentRegistrationCall::TAgentRegistrationCall() { SetFunctionCode(FunctionCode); }

void TAgentRegistrationCall::RegisterAllActions() {
  RegisterActionBufferCollection(BufferCollectionClass<TReportAgentStatusBuffers>());
}

TAgentRegistrationWaitBehavior::TAgentRegistrationWaitBehavior(TTest AIsTerminated, TTest AIsWindowsShuttingDown,
                                                               std::function<void()> AIdleProc,
                                                               IStoppableWaitPtr AWaits)
    : FIsTerminated(std::move(AIsTerminated)), FIsWindowsShuttingDown(std::move(AIsWindowsShuttingDown)),
      FIdleProc(std::move(AIdleProc)), FWaits(AWaits ? std::move(AWaits) : ServiceStopSignal()) {}

bool TAgentRegistrationWaitBehavior::Wait() {
  constexpr double kMinute = 1.0 / (24 * 60);
  const auto clock = GetClock();
  const double now = clock->Now();
  double until;
  if (FLastWait > 0.0 && now - FLastWait < 6 * kMinute) {
    UlvexLogger()->LogWarning("RegisterClient failed. Wait five minutes and retry");
    until = now + 5 * kMinute;
  } else {
    UlvexLogger()->LogWarning("RegisterClient failed. Wait two minutes and retry");
    until = now + 2 * kMinute;
  }
  bool aborted = false;
  while (clock->Now() < until) {
    if ((FIsTerminated && FIsTerminated()) || (FIsWindowsShuttingDown && FIsWindowsShuttingDown()) ||
        !FWaits->Wait(std::chrono::milliseconds(1000))) {
      aborted = true;
      break;
    }
    if (FIdleProc)
      FIdleProc();
  }
  FLastWait = clock->Now();
  return !aborted;
}

TRegisterClientServant::TRegisterClientServant(IServerRequestSenderPtr ARequestSender, std::string AClientId,
                                               std::filesystem::path AAppPath, bool AIsPellowClient,
                                               IClientUpdateManagerPtr AUpdateManager,
                                               TAgentRegistrationWaitBehaviorPtr AWaitBehavior,
                                               IServerListProviderPtr AServerListProvider, IRepoLinkPtr ARepoLink)
    : FRequestSender(std::move(ARequestSender)), FUpdateManager(std::move(AUpdateManager)),
      FIsPellowClient(AIsPellowClient), FAppPath(std::move(AAppPath)), FClientId(std::move(AClientId)),
      FServerListProvider(std::move(AServerListProvider)), FRepoLink(std::move(ARepoLink)),
      FWaitBehavior(std::move(AWaitBehavior)) {
  ReadClientInfos();
}

void TRegisterClientServant::ReadClientInfos() {
  // The parked-updates store joins with the updates module; until then the versions are 0.
  FRegisterInfo = TAgentRegistrationInfo{};
  FRegisterInfo.ClientType = FIsPellowClient ? "ctPellowClient" : "ctService";
  if (!FIsPellowClient)
    FRegisterInfo.InstallPath = FAppPath.string() + "/";
  FRegisterInfo.ComputerSid = ClientComputerName();
  FRegisterInfo.Id = FClientId;
  FLastRun = -1.0;
  UlvexLogger()->LogText(TUlvexLevel::lvMessage, "Agent info",
                         "Id=" + FRegisterInfo.Id + " ClientType=" + FRegisterInfo.ClientType +
                             " InstallPath=" + FRegisterInfo.InstallPath);
}

std::string TRegisterClientServant::GetNewGeneratedClientId() {
  std::lock_guard lock(FStateLock);
  return FNewGeneratedClientId;
}

bool TRegisterClientServant::RegisterClient(TAgentStatus AStatus, bool& AUpdateNeeded, int ARetries) {
  int failures = 0;
  for (;;) {
    TAgentRegistrationCall call;
    call.CreateBuffersForAction("ReportAgentStatus");
    call.Request().RegistrationInfo = FRegisterInfo;
    call.Request().RegistrationInfo.AgentStatus = AStatus;
    if (FServerListProvider && FServerListProvider->GetItemList().Count() == 0)
      FServerListProvider->LoadData();
    auto& answer = call.Answer();
    auto writer = std::make_shared<TSimpleFileWriter>(answer.ReceivedFiles, FAppPath.string(), false);
    int result;
    try {
      result = FRequestSender->SendCall(call, writer);
    } catch (const ESimpleFileWriterError& E) {
      UlvexLogger()->LogError(std::string("A file of the registration answer was refused: ") + E.what());
      result = -1;
    }
    if (result == 0) {
      if (AStatus != TAgentStatus::asShutdown) {
        AUpdateNeeded = answer.IsUpdateNeeded;
        ProcessAnswer(answer);
      }
      return true;
    }
    if (AStatus == TAgentStatus::asShutdown)
      return false;
    ++failures;
    if (ARetries != -1 && failures > ARetries)
      return false;
    FIsWaitAborted = FWaitBehavior && !FWaitBehavior->Wait();
    if (FIsWaitAborted || !FWaitBehavior)
      return false;
  }
}

void TRegisterClientServant::RegisterStartUp() {
  bool updateNeeded = false;
  RegisterClient(TAgentStatus::asStartup, updateNeeded, -1);
}

bool TRegisterClientServant::RegisterRunning(bool& AUpdateNeeded, int ARetriesOnFail) {
  AUpdateNeeded = false;
  std::lock_guard lock(FSynchronizer);
  const double now = GetClock()->Now();
  if (FLastRun < 0.0 || now - FLastRun > 1.0 / 86400.0) {
    FLastResult = RegisterClient(TAgentStatus::asRunning, AUpdateNeeded, ARetriesOnFail);
    if (FLastResult)
      FLastRun = GetClock()->Now();
  }
  return FLastResult;
}

void TRegisterClientServant::RegisterShutdown() {
  std::error_code error;
  FRegisterInfo.AgentIsUninstalled = std::filesystem::exists(FAppPath / "Markunins.dat", error);
  if (FRegisterInfo.AgentIsUninstalled)
    return;
  bool updateNeeded = false;
  RegisterClient(TAgentStatus::asShutdown, updateNeeded, 0);
}

bool IsClientIniOverwriteForbidden() {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!registry.OpenKeyReadOnly("\\SOFTWARE\\Ulvex\\Quil\\Client"))
    return false;
  const auto value = registry.ReadDWordValue("DoNotOverwriteClientIni");
  return value && *value != 0;
}

void TRegisterClientServant::WritePortRange(const TClientConfig& AConfig) {
  UlvexLogger()->LogMessage("WritePortRange");
  const std::filesystem::path folder = FAppPath / "CommunicatorPorts";
  std::filesystem::create_directories(folder);
  SetAllRightsForEverybody(folder.string(), false);
  const std::filesystem::path file = folder / "Ports.ini";
  {
    TNamedMutex lock("Global\\CommunicatorPort");
    lock.Acquire();
    TMemIniFile ini(file.string());
    ini.WriteInteger("Ports", "StartRange", AConfig.GetPortRangeStart());
    ini.WriteInteger("Ports", "EndRange", AConfig.GetPortRangeEnd());
    AtomicSaveFile(file.string(), ini.GetText(), 0644);
    lock.Release();
  }
  SetAllRightsForEverybody(file.string(), false);
}

void TRegisterClientServant::AdoptRepoList() {
  const std::filesystem::path file = FAppPath / "RepoMesh.xml";
  std::error_code error;
  if (!std::filesystem::exists(file, error) || !FRepoLink)
    return;
  const std::string digest = TMD5Checksum().CalcFileChecksum(file.string());
  if (SameText(digest, FLastFileRepoMD5))
    return;
  FRepoLink->LoadFileRepos(file.string());
  FLastFileRepoMD5 = digest;
}

void TRegisterClientServant::SaveClientIniFile() {
  if (IsClientIniOverwriteForbidden()) {
    std::error_code error;
    std::filesystem::remove(FAppPath / "settings.ini", error);
    return;
  }
  const std::filesystem::path settings = FAppPath / "settings.ini";
  const std::filesystem::path clientIni = FAppPath / "Client.ini";
  std::error_code error;
  if (!std::filesystem::exists(settings, error))
    return;
  try {
    TMemIniFile ini(settings.string());
    if (TClientIniValidator().IsClientIniValid(ini)) {
      try {
        std::ifstream in(settings, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        AtomicSaveFile(clientIni.string(), bytes.str(), 0644);
        const std::string digest = TMD5Checksum().CalcFileChecksum(clientIni.string());
        if (!SameText(digest, FLastClientIniMD5)) {
          if (FServerListProvider)
            FServerListProvider->LoadData();
          FLastClientIniMD5 = digest;
        }
      } catch (const std::exception& E) {
        UlvexLogger()->LogError("Could not move file \"" + settings.string() + "\" to \"" + clientIni.string() +
                                "\": " + E.what());
      }
    } else {
      UlvexLogger()->LogText(TUlvexLevel::lvMessage, "settings.ini", ini.GetText());
      UlvexLogger()->LogError("Client.ini file is invalid");
    }
  } catch (...) {
    std::filesystem::remove(settings, error);
    throw;
  }
  std::filesystem::remove(settings, error);
}

void TRegisterClientServant::ProcessAnswer(TReportAgentStatusAnswer& AAnswer) {
  TClientConfig& config = AAnswer.ClientConfig;
  for (const std::string& line : config.RestoreUnsafeSettings())
    UlvexLogger()->LogWarning(line);
  const std::filesystem::path configFile = FAppPath / "ClientConfiguration.xml";
  try {
    TXmlSerializer serializer;
    TSerializerObjectMapperWithExplicitListName::WriteToSerializer(config, serializer);
    AtomicSaveFile(configFile.string(), serializer.GetDataAsString(), 0644);
  } catch (const std::exception& E) {
    UlvexLogger()->LogError("Failed to save file \"" + configFile.string() + "\": " + E.what());
  }
  if (auto* sender = dynamic_cast<IClientServerRequestSender*>(FRequestSender.get())) {
    sender->SetConnectionReadTimeOut(config.GetConnectionReadTimeout());
    UlvexLogger()->LogInteger("Connection timeout changed to", config.GetConnectionReadTimeout());
  }
  if (!FIsPellowClient)
    WritePortRange(config);
  AdoptRepoList();
  if (FIsPellowClient)
    return;
  SaveClientIniFile();
  if (AAnswer.IsUpdateNeeded) {
    FIsUpdating = FUpdateManager && FUpdateManager->StartUpdate(AAnswer.IsNewMajorUpdateInstalled);
    return;
  }
  // Parking patches and full updates joins with the parked-updates store of the updates module.
  if (AAnswer.IsNetworkChanged) {
    try {
      for (const auto& provider : GlobalContainer().ResolveAll<IJobListProvider>())
        provider->SetLoadListFromServerOnNextFetch(true);
    } catch (const std::exception& E) {
      UlvexLogger()->LogError(std::string("Job lists could not be marked for reloading: ") + E.what());
    }
  }
  std::lock_guard lock(FStateLock);
  FIsInRollout = AAnswer.IsInRollout;
  FIsRetired = AAnswer.IsRetired;
  FNewGeneratedClientId = AAnswer.NewClientId;
}

} // namespace quil
