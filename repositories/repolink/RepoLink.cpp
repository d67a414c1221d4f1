#include "repositories/repolink/RepoLink.h"

#include <algorithm>
#include <fstream>

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "agentruntime/system/EventLog.h"
#include "agentruntime/system/StoredClientId.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/IniFiles.h"
#include "platform/windows/Security.h"
#include "repositories/repolink/RepoManagementCall.h"

namespace quil {

namespace {

constexpr std::array<const char*, 5> CRemoteBasePaths = {"\\ClientCommands", "\\Updates", "\\OSD",
                                                        "\\OvalDefinitionFiles", "\\Avira"};
constexpr int CTestTries = 3;
constexpr auto CWaitAfterFailedTest = std::chrono::seconds(10);

std::size_t Slot(TDfrContentType AContent) { return static_cast<std::size_t>(AContent); }

std::string ContentPath(TDfrContentType AContent, const std::string& AFileName) {
  return AContent == TDfrContentType::ctClientCommands ? "ClientCommands\\" + AFileName : AFileName;
}

void WaitInSteps(std::chrono::milliseconds ADuration) {
  const auto LEnd = SteadyNow() + ADuration;
  while (SteadyNow() < LEnd) std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
      std::chrono::seconds(1), LEnd - SteadyNow()));
}

std::string DefaultClientId() {
  const std::string LId = GClientId.Get();
  return IsValidClientId(LId) ? LId : ReadReportClientId(platform::ProgramDir());
}

std::unique_ptr<TDistribFileRepo> CopyOf(const TDistribFileRepo& ARepo) {
  auto LCopy = std::make_unique<TDistribFileRepo>();
  LCopy->Assign(ARepo);
  return LCopy;
}

} // namespace

std::string ReadReportClientId(const std::filesystem::path& AAgentFolder) {
  try {
    // The agent writes both under this lock.
    std::lock_guard LGuard(ServerConnectorSynchronizer());
    std::string LId;
    if (ReadClientIdFromIni(AAgentFolder, LId)) return LId;
    if (auto LStored = ReadClientIdFromRegistry(); LStored.Outcome == TStoredClientIdRead::Found) return LStored.Id;
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "ReadReportClientId");
  }
  return {};
}

TRepoLink::TRepoLink(std::filesystem::path APluginFolder)
    : FPluginFolder(APluginFolder.empty() ? platform::ProgramDir() / "Plugins" / "RepoLinkPlugins" : std::move(APluginFolder)),
      FWait(WaitInSteps), FClientIdSource(DefaultClientId) {
  FReporter = [this](const TDistribFileRepo& ARepo, TConnectionTestResult AResult, std::int32_t AErrorCode,
                     const std::string& AErrorMsg) { SendReport(ARepo, AResult, AErrorCode, AErrorMsg); };
}

void TRepoLink::SetClientIdSource(std::function<std::string()> ASource) {
  FClientIdSource = std::move(ASource);
  FClientId.clear();
}

std::string TRepoLink::ClientId() {
  if (Trim(FClientId).empty() && FClientIdSource) FClientId = FClientIdSource();
  if (Trim(FClientId).empty()) UlvexLogger()->LogError("Failed to get client id");
  return FClientId;
}

void TRepoLink::SendReport(const TDistribFileRepo& ARepo, TConnectionTestResult AResult, std::int32_t AErrorCode,
                           const std::string& AErrorMsg) {
  const IServerRequestSenderPtr LSender = FRequestSender;
  if (!LSender) {
    UlvexLogger()->LogError("No request sender for the connection report");
    return;
  }
  TRepoManagementCall LCall;
  if (AResult == TConnectionTestResult::trSuccessful) {
    LCall.CreateBuffersForAction(CReportClientConnectionSuccess);
    auto& LRecord = static_cast<TReportClientConnectionSuccessData_Request*>(LCall.GetRequest())->Record();
    LRecord.SetFileRepoId(ARepo.GetID());
    LRecord.SetClientId(ClientId());
  } else {
    LCall.CreateBuffersForAction(CReportClientConnectionError);
    auto& LRecord = static_cast<TReportClientConnectionErrorData_Request*>(LCall.GetRequest())->Record();
    LRecord.SetFileRepoId(ARepo.GetID());
    LRecord.SetClientId(ClientId());
    LRecord.SetErrorCode(AErrorCode);
    LRecord.SetErrorMsg(AErrorMsg);
  }
  LSender->SendCall(LCall);
}

TRepoLink::~TRepoLink() {
  for (auto& LRepo : FCurrentFileRepo) LRepo.reset();
  UnloadPlugins();
}

void TRepoLink::SetRequestSender(IServerRequestSenderPtr ASender) {
  // The plug-ins and the sender belong to the holder of the connection lock.
  EnterConnectionLock();
  if (ASender != FRequestSender) {
    FRequestSender = std::move(ASender);
    for (auto& LPlugin : FPlugins) LPlugin.Plugin->SetRequestSender(FRequestSender);
  }
  LeaveConnectionLock();
}

void TRepoLink::SetScreenLocker(IScreenLockerPtr AScreenLocker) {
  std::lock_guard LGuard(FConnectionMutex);
  FScreenLocker = std::move(AScreenLocker);
}

IScreenLockerPtr TRepoLink::GetScreenLocker() const {
  std::lock_guard LGuard(FConnectionMutex);
  return FScreenLocker;
}

void TRepoLink::SetConnectionReporter(TConnectionReportFunc AReporter) { FReporter = std::move(AReporter); }
void TRepoLink::SetWaitFunc(TConnectorWaitFunc AWait) { FWait = std::move(AWait); }

std::size_t TRepoLink::PluginCount() const { return FPlugins.size(); }

int TRepoLink::ConnectionCount(const std::string& ARepoId) const {
  auto LIt = FRepoConnectionCount.find(ARepoId);
  return LIt == FRepoConnectionCount.end() ? 0 : LIt->second;
}

std::size_t TRepoLink::FileRepoCount() const {
  std::lock_guard LList(FRepoListSynchronizer);
  return FFileRepoList.Count();
}

void TRepoLink::EnterConnectionLock() {
  std::unique_lock LLock(FConnectionMutex);
  const auto LSelf = std::this_thread::get_id();
  FConnectionFree.wait(LLock, [&] { return FConnectionDepth == 0 || FConnectionOwner == LSelf; });
  FConnectionOwner = LSelf;
  ++FConnectionDepth;
}

void TRepoLink::LeaveConnectionLock() {
  std::lock_guard LLock(FConnectionMutex);
  if (FConnectionDepth == 0 || FConnectionOwner != std::this_thread::get_id())
    throw EInvalidOperation("The connection lock is not held by this thread");
  if (--FConnectionDepth == 0) {
    FConnectionOwner = {};
    FConnectionFree.notify_all();
  }
}

bool TRepoLink::HoldsConnectionLock() const {
  std::lock_guard LLock(FConnectionMutex);
  return FConnectionDepth > 0 && FConnectionOwner == std::this_thread::get_id();
}

void TRepoLink::LoadPlugins() {
  if (FPluginsLoaded) return;
  auto LLog = UlvexLogger();
  LLog->LogMessage("LoadPlugins");
  std::error_code LError;
  std::vector<std::filesystem::path> LFiles;
  for (const auto& LEntry : std::filesystem::directory_iterator(FPluginFolder, LError)) {
    if (LEntry.path().extension() == ".so" && LEntry.is_regular_file(LError)) LFiles.push_back(LEntry.path());
  }
  std::sort(LFiles.begin(), LFiles.end());
  for (const auto& LFile : LFiles) {
    LLog->LogValue("Found plugin", LFile.string());
    // Code that runs as root is only taken from files that only root can change.
    if (platform::EffectiveUserId() == 0) {
      if (auto LReason = CheckPluginFileTrust(LFile, 0); !LReason.empty()) {
        LLog->LogError("Failed to load plugin %s: %s", LFile.string(), LReason);
        continue;
      }
    }
    TLoadedPlugin LLoaded;
    if (!LLoaded.Library.Load(LFile)) {
      LLog->LogError("Failed to load plugin %s: %s", LFile.string(), LLoaded.Library.ErrorText());
      continue;
    }
    auto LCreate = LLoaded.Library.GetProc<TCreatePluginFunc>(CCreatePluginExport);
    if (LCreate == nullptr) {
      LLog->LogError("No valid plugin");
      LLog->LogError("Missing procedure \"CreatePlugin\"");
      continue;
    }
    IDistribFileRepoClientPlugin* LPlugin = nullptr;
    LCreate(&LPlugin);
    if (LPlugin == nullptr) {
      LLog->LogError("No valid plugin");
      continue;
    }
    LLoaded.Plugin.reset(LPlugin);
    // One plug-in that cannot take the sender must not keep the others from serving.
    try {
      LLoaded.Plugin->SetRequestSender(FRequestSender);
    } catch (const std::exception& E) {
      LLog->LogError("Failed to load plugin %s: %s", LFile.string(), std::string(E.what()));
      LLoaded.Plugin.reset();
      continue;
    }
    FPlugins.push_back(std::move(LLoaded));
  }
  FPluginsLoaded = true;
}

void TRepoLink::UnloadPlugins() {
  if (!FPluginsLoaded && FPlugins.empty()) return;
  UlvexLogger()->LogMessage("UnloadPlugins");
  // Objects go before their libraries.
  for (auto& LPlugin : FPlugins) LPlugin.Plugin.reset();
  FPlugins.clear();
  FPluginsLoaded = false;
}

IDistribFileRepoClientPlugin* TRepoLink::FindPlugin(TConnectionType AType) {
  for (auto& LPlugin : FPlugins) {
    if (LPlugin.Plugin->GetConnectionType() == AType) {
      UlvexLogger()->LogMessage("Connection type of result: %d", static_cast<int>(AType));
      return LPlugin.Plugin.get();
    }
  }
  UlvexLogger()->LogMessage("No plugin for this connection type");
  return nullptr;
}

bool TRepoLink::AllCountsZero() const { return FRepoConnectionCount.empty(); }

bool TRepoLink::RequestConnection(TDfrContentType AContent) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("RequestConnection");
  LLog->LogMessage("Wait for synchronizer");
  EnterConnectionLock();
  bool LResult = false;
  try {
    LoadPlugins();
    auto& LCurrent = FCurrentFileRepo[Slot(AContent)];
    if (LCurrent) {
      LResult = true;
    } else {
      LLog->LogMessage("No connection found for this content type.");
      LLog->LogMessage("Try to create a new one");
      LResult = FindRepoForContent(AContent);
    }
    if (LResult) {
      LLog->LogValue("Used file repo", LCurrent->GetName());
      ++FRepoConnectionCount[LCurrent->GetID()];
    }
    LLog->LogMessage("Result: %d", LResult ? 1 : 0);
  } catch (const std::exception& E) {
    LLog->LogError("RequestConnection: %s", std::string(E.what()));
    LResult = false;
  }
  if (!LResult) {
    // Other connections of this thread may still use the plug-ins.
    if (AllCountsZero()) UnloadPlugins();
    LeaveConnectionLock();
  }
  return LResult;
}

bool TRepoLink::FindRepoForContent(TDfrContentType AContent) {
  auto& LCurrent = FCurrentFileRepo[Slot(AContent)];
  if (LCurrent) throw Exception("Current repo for this content type is already assigned");
  // Copies, so that no wait holds the list lock and a reloaded list frees nothing in use.
  std::vector<std::unique_ptr<TDistribFileRepo>> LCandidates;
  {
    std::lock_guard LList(FRepoListSynchronizer);
    for (auto LRepo : FFileRepoList)
      if (LRepo->GetSynchronizedContent().Contains(AContent)) LCandidates.push_back(CopyOf(*LRepo));
  }
  for (auto& LRepo : LCandidates) {
    auto LPlugin = FindPlugin(LRepo->GetClientConfiguration() ? LRepo->GetClientConfiguration()->GetConnectionType()
                                                              : TConnectionType::ctUndefined);
    if (LPlugin) {
      LPlugin->SetCurrentFileRepo(*LRepo);
    } else {
      UlvexLogger()->LogMessage("No plugin for current connection type");
    }
    for (int LTry = 1; LTry <= CTestTries; ++LTry) {
      if (TestConnection(*LRepo, LPlugin) == TConnectionTestResult::trSuccessful) {
        LCurrent = std::move(LRepo);
        return true;
      }
      FWait(CWaitAfterFailedTest);
    }
  }
  return false;
}

TConnectionTestResult TRepoLink::TestConnection(const TDistribFileRepo& ARepo, IDistribFileRepoClientPlugin* APlugin) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("TestConnection");
  auto LResult = APlugin ? APlugin->TestConnection() : TConnectionTestResult::trUnspecified;
  if (!APlugin) {
    LLog->LogError("No plugin serves the repository %s; no report sent", ARepo.GetName());
  } else if (FReporter) {
    try {
      const bool LSuccess = LResult == TConnectionTestResult::trSuccessful;
      FReporter(ARepo, LResult, LSuccess ? 0 : APlugin->GetLastErrorCode(),
                LSuccess ? std::string()
                         : LResult != TConnectionTestResult::trUnspecified ? APlugin->GetLastErrorMsg()
                                                                           : std::string("Undefined error"));
    } catch (const std::exception& E) {
      LLog->LogError("Connection report failed: %s", std::string(E.what()));
    }
  }
  LLog->LogMessage("Test result: %d", static_cast<int>(LResult));
  return LResult;
}

void TRepoLink::ReleaseConnection(TDfrContentType AContent) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("ReleaseConnection");
  if (!HoldsConnectionLock()) throw EInvalidOperation("ReleaseConnection without a connection on this thread");
  auto& LCurrent = FCurrentFileRepo[Slot(AContent)];
  try {
    if (!LCurrent) {
      LLog->LogMessage("No connection found for this content type");
    } else {
      auto LIt = FRepoConnectionCount.find(LCurrent->GetID());
      if (LIt == FRepoConnectionCount.end())
        throw Exception("Decrease connection count called for repo, which have no connections");
      if (--LIt->second == 0) {
        FRepoConnectionCount.erase(LIt);
        LLog->LogMessage("Connection count reached zero");
        LLog->LogMessage("Release connection");
        if (auto LPlugin = FindPlugin(LCurrent->GetClientConfiguration()->GetConnectionType())) {
          LPlugin->SetCurrentFileRepo(*LCurrent);
          LLog->LogMessage("CloseConnection");
          LPlugin->CloseConnection();
        }
        LCurrent.reset();
      }
    }
  } catch (...) {
    LeaveConnectionLock();
    throw;
  }
  LeaveConnectionLock();
}

IDistribFileRepoClientPlugin& TRepoLink::CurrentPlugin(TDfrContentType AContent) {
  auto& LCurrent = FCurrentFileRepo[Slot(AContent)];
  if (!LCurrent || !HoldsConnectionLock()) {
    UlvexLogger()->LogMessage("Check connection for content type");
    UlvexLogger()->LogError(
        "No connection has been requested for this content type or no file repo found for this content type");
    throw Exception("No connection available for this content type");
  }
  auto LPlugin = FindPlugin(LCurrent->GetClientConfiguration()->GetConnectionType());
  if (!LPlugin) throw Exception("No connection available for this content type");
  LPlugin->SetCurrentFileRepo(*LCurrent);
  return *LPlugin;
}

bool TRepoLink::DownloadFile(TDfrContentType AContent, const std::string& ASourceFile, const std::string& ATargetFile) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("DownloadFile");
  const std::string LSource = ContentPath(AContent, ASourceFile);
  LLog->LogValue("Source file", LSource);
  LLog->LogValue("Target file", ATargetFile);
  auto& LPlugin = CurrentPlugin(AContent);
  std::error_code LError;
  const auto LFolder = std::filesystem::path(ATargetFile).parent_path();
  if (!LFolder.empty()) std::filesystem::create_directories(LFolder, LError);
  if (LError) {
    LLog->LogError("Failed to create target directory: %s", LError.message());
    return false;
  }
  const bool LResult = LPlugin.DownloadFile(LSource, ATargetFile) && std::filesystem::exists(ATargetFile, LError);
  LLog->LogMessage("Result: %d", LResult ? 1 : 0);
  return LResult;
}

bool TRepoLink::FileExistsInRepo(TDfrContentType AContent, const std::string& AFilename) {
  UlvexLogger()->LogMessage("FileExists");
  auto& LPlugin = CurrentPlugin(AContent);
  return LPlugin.FileExistsInRepo(AContent, ContentPath(AContent, AFilename));
}

TDistribFileRepo* TRepoLink::GetCurrentFileRepo(TDfrContentType AContent) {
  return FCurrentFileRepo[Slot(AContent)].get();
}

std::string TRepoLink::GetRemoteBasePath(TDfrContentType AContentType) {
  std::string LPath = CRemoteBasePaths[Slot(AContentType)];
  auto& LCurrent = FCurrentFileRepo[Slot(AContentType)];
  if (AContentType != TDfrContentType::ctClientCommands && LCurrent && LCurrent->GetIsQuilServer())
    LPath = ".." + LPath;
  return LPath;
}

void TRepoLink::LoadFileRepos(const std::string& AFileName) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("LoadFileRepos");
  LLog->LogValue("Load distrib file repos from", AFileName);
  std::error_code LError;
  if (!std::filesystem::is_regular_file(AFileName, LError)) {
    LLog->LogMessage("File not found");
    return;
  }
  LLog->LogMessage("Loading new file repository list from file.");
  TDistribFileRepoList LNewList(true);
  LoadDistribFileRepoList(AFileName, LNewList);
  for (auto LRepo : LNewList) LLog->LogValue("New: ", LRepo->GetName());
  std::lock_guard LList(FRepoListSynchronizer);
  LLog->LogMessage("Updating existing file repository list with new list.");
  try {
    TCollectionUpdater<TDistribFileRepo>::UpdateSingleList(LNewList, FFileRepoList, AllUpdateActions);
  } catch (const std::exception& E) {
    LLog->LogError("Exception while updating existing file repository list with new list. %s", std::string(E.what()));
  }
  std::vector<std::unique_ptr<TDistribFileRepo>> LSorted;
  while (!FFileRepoList.Empty()) LSorted.push_back(FFileRepoList.Extract(FFileRepoList[0]));
  std::stable_sort(LSorted.begin(), LSorted.end(),
                   [](const auto& A, const auto& B) { return A->GetPriority() < B->GetPriority(); });
  for (auto& LRepo : LSorted) FFileRepoList.Add(std::move(LRepo));
  LLog->LogMessage("Existing file repo list count: %d", static_cast<int>(FFileRepoList.Count()));
}

} // namespace quil

extern "C" void GetRepoLink(quil::IRepoLinkPtr* ALink) {
  auto LLog = quil::UlvexLogger();
  LLog->LogMessage("GetRepoLink");
  auto LLink = quil::GRepoLink.Get();
  if (!LLink) {
    LLink = std::make_shared<quil::TRepoLink>();
    quil::GRepoLink.Set(LLink);
  }
  *ALink = LLink;
  LLog->LogMessage("GetRepoLink");
}

extern "C" void ReleaseConnector() { quil::GRepoLink.Set(nullptr); }
