/*
 * Finds a working file repository for a content type and passes downloads and existence checks to
 * the plug-in for its transport. RequestConnection loads the plug-ins, reuses the repository
 * already chosen for the type or tests candidates in list order, and on success keeps the
 * connection lock. Downloads and checks then run on that thread until ReleaseConnection gives back
 * one level of the lock. The chosen repositories, the plug-ins and the counts per repository ID
 * rely on this lock, while the repository list has a mutex of its own. Each connection test made
 * through a plug-in is also reported, by default to the server.
 */
#include "repositories/repolink/RepoLink.h"

#include <algorithm>
#include <fstream>

#include "agentruntime/host/StoredClientId.h"
#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/StopSignal.h"
#include "platform/windows/Security.h"
#include "repositories/repolink/RepoManagementCall.h"

namespace quil {

namespace {

// Indexed by the numeric value of the content type through Slot, so the order must match the
// enumeration.
constexpr std::array<const char*, 5> CRemoteBasePaths = {"\\ClientCommands", "\\Updates", "\\OSD",
                                                         "\\OvalDefinitionFiles", "\\Avira"};
constexpr int CTestTries = 3;
constexpr auto CWaitAfterFailedTest = std::chrono::seconds(10);

// The result indexes both CRemoteBasePaths and FCurrentFileRepo without a bounds check. Both have
// five elements, so a content type must have a value from 0 to 4; a new type needs both arrays
// extended.
std::size_t Slot(TDfrContentType AContent) {
  return static_cast<std::size_t>(AContent);
}

// For client commands "a.zip" becomes "ClientCommands\a.zip"; for other content types the name
// stays as it is.
std::string ContentPath(TDfrContentType AContent, const std::string& AFileName) {
  return AContent == TDfrContentType::ctClientCommands ? "ClientCommands\\" + AFileName : AFileName;
}

// Ended by the process's stop, so a stop during a failing search does not wait out the retries.
bool WaitForRetry(std::chrono::milliseconds ADuration) {
  return ServiceStopSignal()->Wait(ADuration);
}

std::string DefaultClientId() {
  const std::string id = GClientId.Get();
  return IsValidClientId(id) ? id : ReadReportClientId(platform::ProgramDir());
}

std::unique_ptr<TDistribFileRepo> CopyOf(const TDistribFileRepo& ARepo) {
  auto copy = std::make_unique<TDistribFileRepo>();
  copy->Assign(ARepo);
  return copy;
}

} // namespace

// A failed read is logged and answered with an empty string, so a report is not lost to an
// exception from here.
std::string ReadReportClientId(const std::filesystem::path& AAgentFolder) {
  try {
    return ReadStoredClientId(AAgentFolder);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ReadReportClientId");
  }
  return {};
}

TRepoLink::TRepoLink(std::filesystem::path APluginFolder)
    : FPluginFolder(APluginFolder.empty() ? platform::ProgramDir() / "Plugins" / "RepoLinkPlugins"
                                          : std::move(APluginFolder)),
      FWait(WaitForRetry), FClientIdSource(DefaultClientId) {
  // The default reporter captures this, which stays valid because the mutex members make the
  // object neither copyable nor movable.
  FReporter = [this](const TDistribFileRepo& ARepo, TConnectionTestResult AResult, std::int32_t AErrorCode,
                     const std::string& AErrorMsg) { SendReport(ARepo, AResult, AErrorCode, AErrorMsg); };
}

void TRepoLink::SetClientIdSource(std::function<std::string()> ASource) {
  FClientIdSource = std::move(ASource);
  // Dropping the cached ID makes the next report ask the new source.
  FClientId.clear();
}

// The ID is fetched on first need and cached. A blank result does not count as cached, so the
// source is asked again at the next report; until then the report goes out with the blank ID.
std::string TRepoLink::ClientId() {
  if (Trim(FClientId).empty() && FClientIdSource)
    FClientId = FClientIdSource();
  if (Trim(FClientId).empty())
    UlvexLogger()->LogError("Failed to get client id");
  return FClientId;
}

void TRepoLink::SendReport(const TDistribFileRepo& ARepo, TConnectionTestResult AResult, std::int32_t AErrorCode,
                           const std::string& AErrorMsg) {
  // The local copy keeps the sender alive for the whole call.
  const IServerRequestSenderPtr sender = FRequestSender;
  if (!sender) {
    UlvexLogger()->LogError("No request sender for the connection report");
    return;
  }
  TRepoManagementCall call;
  if (AResult == TConnectionTestResult::trSuccessful) {
    // The action decides which request object is created, and the static_cast below relies on it
    // unchecked. Action constant and request type must be changed together, here and in the error
    // branch.
    call.CreateBuffersForAction(CReportClientConnectionSuccess);
    auto& record = static_cast<TReportClientConnectionSuccessData_Request*>(call.GetRequest())->Record();
    record.SetFileRepoId(ARepo.GetID());
    record.SetClientId(ClientId());
  } else {
    call.CreateBuffersForAction(CReportClientConnectionError);
    auto& record = static_cast<TReportClientConnectionErrorData_Request*>(call.GetRequest())->Record();
    record.SetFileRepoId(ARepo.GetID());
    record.SetClientId(ClientId());
    record.SetErrorCode(AErrorCode);
    record.SetErrorMsg(AErrorMsg);
  }
  // the report only informs the server: the connection stands or fails whether it arrives
  (void)sender->SendCall(call);
}

// Takes no connection lock, so no other thread may still be using or requesting a connection.
TRepoLink::~TRepoLink() {
  for (auto& repo : FCurrentFileRepo)
    repo.reset();
  UnloadPlugins();
}

// Blocks while another thread holds a connection, but passes at once on the thread that holds it.
// Plug-ins loaded later get the sender in LoadPlugins.
void TRepoLink::SetRequestSender(IServerRequestSenderPtr ASender) {
  // The plug-ins and the sender belong to the holder of the connection lock.
  EnterConnectionLock();
  if (ASender != FRequestSender) {
    FRequestSender = std::move(ASender);
    for (auto& plugin : FPlugins)
      plugin.Plugin->SetRequestSender(FRequestSender);
  }
  LeaveConnectionLock();
}

void TRepoLink::SetScreenLocker(IScreenLockerPtr AScreenLocker) {
  // Only the mutex is taken, not the connection lock, so this does not wait for another thread's
  // connection to end.
  std::lock_guard guard(FConnectionMutex);
  FScreenLocker = std::move(AScreenLocker);
}

IScreenLockerPtr TRepoLink::GetScreenLocker() const {
  std::lock_guard guard(FConnectionMutex);
  return FScreenLocker;
}

void TRepoLink::SetConnectionReporter(TConnectionReportFunc AReporter) {
  FReporter = std::move(AReporter);
}
void TRepoLink::SetWaitFunc(TConnectorWaitFunc AWait) {
  FWait = std::move(AWait);
}

std::size_t TRepoLink::PluginCount() const {
  return FPlugins.size();
}

int TRepoLink::ConnectionCount(const std::string& ARepoId) const {
  // A lookup with find adds no entry for an unknown ID; AllCountsZero depends on the map holding
  // only repositories in use.
  auto it = FRepoConnectionCount.find(ARepoId);
  return it == FRepoConnectionCount.end() ? 0 : it->second;
}

std::size_t TRepoLink::FileRepoCount() const {
  std::lock_guard list(FRepoListSynchronizer);
  return FFileRepoList.Count();
}

// The mutex is held only while owner and depth change; the lock itself is those two fields. That
// lets it outlast this call and be re-entered: two requests on one thread bring the depth to 2,
// and other threads wait until both are released.
void TRepoLink::EnterConnectionLock() {
  std::unique_lock lock(FConnectionMutex);
  const auto self = std::this_thread::get_id();
  FConnectionFree.wait(lock, [&] { return FConnectionDepth == 0 || FConnectionOwner == self; });
  FConnectionOwner = self;
  ++FConnectionDepth;
}

void TRepoLink::LeaveConnectionLock() {
  std::lock_guard lock(FConnectionMutex);
  // Checked before the depth changes, so a stray call cannot release a lock that belongs to
  // another thread.
  if (FConnectionDepth == 0 || FConnectionOwner != std::this_thread::get_id())
    throw EInvalidOperation("The connection lock is not held by this thread");
  if (--FConnectionDepth == 0) {
    FConnectionOwner = {};
    // All waiters wake, but each checks the condition again under the mutex, so one takes the lock
    // and the others go back to waiting.
    FConnectionFree.notify_all();
  }
}

bool TRepoLink::HoldsConnectionLock() const {
  std::lock_guard lock(FConnectionMutex);
  return FConnectionDepth > 0 && FConnectionOwner == std::this_thread::get_id();
}

// Runs under the connection lock. A file that fails a step is logged and skipped, and the set
// counts as loaded even when it is empty, so the folder is not scanned again until UnloadPlugins.
void TRepoLink::LoadPlugins() {
  if (FPluginsLoaded)
    return;
  auto log = UlvexLogger();
  log->LogMessage("LoadPlugins");
  std::error_code err;
  std::vector<std::filesystem::path> files;
  // With the error code overload a missing folder gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(FPluginFolder, err)) {
    // Only the last extension counts: "a.so" is taken, "a.so.1" is not.
    if (entry.path().extension() == ".so" && entry.is_regular_file(err))
      files.push_back(entry.path());
  }
  // Directory order is unspecified. Sorting fixes the load order, and with it which plug-in
  // FindPlugin picks when two serve the same connection type.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    log->LogValue("Found plugin", file.string());
    // Code that runs as root is only taken from files that only root can change.
    if (platform::EffectiveUserId() == 0) {
      // This has to come before Load, because loading a shared library already runs its
      // initialisers.
      if (auto reason = CheckPluginFileTrust(file, 0); !reason.empty()) {
        log->LogError("Failed to load plugin %s: %s", file.string(), reason);
        continue;
      }
    }
    TLoadedPlugin loaded;
    if (!loaded.Library.Load(file)) {
      log->LogError("Failed to load plugin %s: %s", file.string(), loaded.Library.ErrorText());
      continue;
    }
    auto create = loaded.Library.GetProc<TCreatePluginFunc>(CCreatePluginExport);
    if (create == nullptr) {
      log->LogError("No valid plugin");
      log->LogError("Missing procedure \"CreatePlugin\"");
      continue;
    }
    IDistribFileRepoClientPlugin* plugin = nullptr;
    create(&plugin);
    if (plugin == nullptr) {
      log->LogError("No valid plugin");
      continue;
    }
    // From here the plug-in object is owned and deleted by this side. TLoadedPlugin declares
    // Library before Plugin, so the object is also destroyed first when an entry goes out of
    // scope.
    loaded.Plugin.reset(plugin);
    // One plug-in that cannot take the sender must not keep the others from serving.
    try {
      loaded.Plugin->SetRequestSender(FRequestSender);
    } catch (const std::exception& e) {
      log->LogError("Failed to load plugin %s: %s", file.string(), std::string(e.what()));
      loaded.Plugin.reset();
      continue;
    }
    FPlugins.push_back(std::move(loaded));
  }
  FPluginsLoaded = true;
}

void TRepoLink::UnloadPlugins() {
  if (!FPluginsLoaded && FPlugins.empty())
    return;
  UlvexLogger()->LogMessage("UnloadPlugins");
  // Objects go before their libraries.
  for (auto& plugin : FPlugins)
    plugin.Plugin.reset();
  FPlugins.clear();
  FPluginsLoaded = false;
}

// Returns the first match in load order. The pointer stays owned by FPlugins and is valid only
// until UnloadPlugins.
IDistribFileRepoClientPlugin* TRepoLink::FindPlugin(TConnectionType AType) {
  for (auto& plugin : FPlugins) {
    if (plugin.Plugin->GetConnectionType() == AType) {
      UlvexLogger()->LogMessage("Connection type of result: %d", static_cast<int>(AType));
      return plugin.Plugin.get();
    }
  }
  UlvexLogger()->LogMessage("No plugin for this connection type");
  return nullptr;
}

// An empty map is enough as a test because ReleaseConnection erases an entry when its count
// reaches zero.
bool TRepoLink::AllCountsZero() const {
  return FRepoConnectionCount.empty();
}

// On true the calling thread keeps the connection lock and must call ReleaseConnection once for
// each such request, on the same thread. On false the lock level taken here has already been given
// back, so no release may follow.
bool TRepoLink::RequestConnection(TDfrContentType AContent) {
  auto log = UlvexLogger();
  log->LogMessage("RequestConnection");
  log->LogMessage("Wait for synchronizer");
  EnterConnectionLock();
  bool result = false;
  try {
    LoadPlugins();
    // A reference to the slot, so the repository that FindRepoForContent stores there is visible
    // below. A slot already filled is reused without a new test.
    auto& current = FCurrentFileRepo[Slot(AContent)];
    if (current) {
      result = true;
    } else {
      log->LogMessage("No connection found for this content type.");
      log->LogMessage("Try to create a new one");
      result = FindRepoForContent(AContent);
    }
    if (result) {
      log->LogValue("Used file repo", current->GetName());
      // Counted by repository ID, not by content type: a new ID starts at 0 and becomes 1, and a
      // nested request makes it 2.
      ++FRepoConnectionCount[current->GetID()];
    }
    log->LogMessage("Result: %d", result ? 1 : 0);
  } catch (const std::exception& e) {
    log->LogError("RequestConnection: %s", std::string(e.what()));
    result = false;
  }
  if (!result) {
    // Other connections of this thread may still use the plug-ins.
    if (AllCountsZero())
      UnloadPlugins();
    LeaveConnectionLock();
  }
  return result;
}

// Fills the empty slot with the first candidate that passes its test. Candidates keep the order of
// the list, which LoadFileRepos sorts by priority.
bool TRepoLink::FindRepoForContent(TDfrContentType AContent) {
  auto& current = FCurrentFileRepo[Slot(AContent)];
  if (current)
    throw Exception("Current repo for this content type is already assigned");
  // Copies, so that no wait holds the list lock and a reloaded list frees nothing in use.
  std::vector<std::unique_ptr<TDistribFileRepo>> candidates;
  {
    std::lock_guard list(FRepoListSynchronizer);
    for (auto repo : FFileRepoList)
      if (repo->GetSynchronizedContent().Contains(AContent))
        candidates.push_back(CopyOf(*repo));
  }
  for (auto& repo : candidates) {
    auto plugin = FindPlugin(repo->GetClientConfiguration() ? repo->GetClientConfiguration()->GetConnectionType()
                                                            : TConnectionType::ctUndefined);
    if (plugin) {
      // One plug-in object serves all repositories of its connection type, so it must be pointed
      // at this one before the test.
      plugin->SetCurrentFileRepo(*repo);
    } else {
      UlvexLogger()->LogMessage("No plugin for current connection type");
    }
    // The wait follows each failed test, the third included: a repository that keeps failing takes
    // three tests and about 30 seconds of waiting before the next candidate is tried.
    for (int attempt = 1; attempt <= CTestTries; ++attempt) {
      if (TestConnection(*repo, plugin) == TConnectionTestResult::trSuccessful) {
        // Only the owning pointer moves into the slot; the object that was handed to the plug-in
        // stays at its address.
        current = std::move(repo);
        return true;
      }
      // A wait that was cut short ends the whole search, not just this repository.
      if (!FWait(CWaitAfterFailedTest))
        return false;
    }
  }
  return false;
}

TConnectionTestResult TRepoLink::TestConnection(const TDistribFileRepo& ARepo, IDistribFileRepoClientPlugin* APlugin) {
  auto log = UlvexLogger();
  log->LogMessage("TestConnection");
  auto result = APlugin ? APlugin->TestConnection() : TConnectionTestResult::trUnspecified;
  if (!APlugin) {
    log->LogError("No plugin serves the repository %s; no report sent", ARepo.GetName());
  } else if (FReporter) {
    try {
      const bool success = result == TConnectionTestResult::trSuccessful;
      // Success reports code 0 and no text. A failure takes the plug-in's code and text, except
      // that an unspecified result gets a fixed text.
      FReporter(ARepo, result, success ? 0 : APlugin->GetLastErrorCode(),
                success                                          ? std::string()
                : result != TConnectionTestResult::trUnspecified ? APlugin->GetLastErrorMsg()
                                                                 : std::string("Undefined error"));
    } catch (const std::exception& e) {
      log->LogError("Connection report failed: %s", std::string(e.what()));
    }
  }
  log->LogMessage("Test result: %d", static_cast<int>(result));
  return result;
}

void TRepoLink::ReleaseConnection(TDfrContentType AContent) {
  auto log = UlvexLogger();
  log->LogMessage("ReleaseConnection");
  // Checked before the try block, whose handler would otherwise leave a lock this thread does not
  // hold.
  if (!HoldsConnectionLock())
    throw EInvalidOperation("ReleaseConnection without a connection on this thread");
  auto& current = FCurrentFileRepo[Slot(AContent)];
  try {
    if (!current) {
      log->LogMessage("No connection found for this content type");
    } else {
      auto it = FRepoConnectionCount.find(current->GetID());
      if (it == FRepoConnectionCount.end())
        throw Exception("Decrease connection count called for repo, which have no connections");
      // With a count of 2 the first release only lowers it to 1 and the connection stays open; the
      // second erases the entry and closes it.
      if (--it->second == 0) {
        FRepoConnectionCount.erase(it);
        log->LogMessage("Connection count reached zero");
        log->LogMessage("Release connection");
        if (auto plugin = FindPlugin(current->GetClientConfiguration()->GetConnectionType())) {
          // The plug-in may have been pointed at another repository since, so it is set back
          // before closing.
          plugin->SetCurrentFileRepo(*current);
          log->LogMessage("CloseConnection");
          plugin->CloseConnection();
        }
        // The next request for this content type searches and tests again.
        current.reset();
      }
    }
  } catch (...) {
    // The lock level is given back on failure too; otherwise other threads would wait forever for
    // a connection.
    LeaveConnectionLock();
    throw;
  }
  LeaveConnectionLock();
}

// Needs a chosen repository and the connection lock on this thread, and throws otherwise.
// Selecting the repository on each call lets content types with different repositories share one
// plug-in.
IDistribFileRepoClientPlugin& TRepoLink::CurrentPlugin(TDfrContentType AContent) {
  auto& current = FCurrentFileRepo[Slot(AContent)];
  if (!current || !HoldsConnectionLock()) {
    UlvexLogger()->LogMessage("Check connection for content type");
    UlvexLogger()->LogError(
        "No connection has been requested for this content type or no file repo found for this content type");
    throw Exception("No connection available for this content type");
  }
  auto plugin = FindPlugin(current->GetClientConfiguration()->GetConnectionType());
  if (!plugin)
    throw Exception("No connection available for this content type");
  plugin->SetCurrentFileRepo(*current);
  return *plugin;
}

// Throws without a connection, but answers false when the target folder cannot be created or the
// transfer fails.
bool TRepoLink::DownloadFile(TDfrContentType AContent, const std::string& ASourceFile, const std::string& ATargetFile) {
  auto log = UlvexLogger();
  log->LogMessage("DownloadFile");
  const std::string source = ContentPath(AContent, ASourceFile);
  log->LogValue("Source file", source);
  log->LogValue("Target file", ATargetFile);
  auto& plugin = CurrentPlugin(AContent);
  std::error_code err;
  const auto folder = std::filesystem::path(ATargetFile).parent_path();
  // A bare file name has no parent path, and there is nothing to create then.
  if (!folder.empty())
    std::filesystem::create_directories(folder, err);
  if (err) {
    log->LogError("Failed to create target directory: %s", err.message());
    return false;
  }
  // The plug-in's success counts only if the target file is really there afterwards.
  const bool result = plugin.DownloadFile(source, ATargetFile) && std::filesystem::exists(ATargetFile, err);
  log->LogMessage("Result: %d", result ? 1 : 0);
  return result;
}

bool TRepoLink::FileExistsInRepo(TDfrContentType AContent, const std::string& AFilename) {
  UlvexLogger()->LogMessage("FileExists");
  auto& plugin = CurrentPlugin(AContent);
  return plugin.FileExistsInRepo(AContent, ContentPath(AContent, AFilename));
}

// The slot keeps ownership: the pointer is null without a chosen repository and dangles once
// ReleaseConnection clears the slot.
TDistribFileRepo* TRepoLink::GetCurrentFileRepo(TDfrContentType AContent) {
  return FCurrentFileRepo[Slot(AContent)].get();
}

std::string TRepoLink::GetRemoteBasePath(TDfrContentType AContentType) {
  std::string path = CRemoteBasePaths[Slot(AContentType)];
  auto& current = FCurrentFileRepo[Slot(AContentType)];
  // With a current repository that is a Quil server, "\Updates" becomes "..\Updates";
  // "\ClientCommands" stays unchanged.
  if (AContentType != TDfrContentType::ctClientCommands && current && current->GetIsQuilServer())
    path = ".." + path;
  return path;
}

void TRepoLink::LoadFileRepos(const std::string& AFileName) {
  auto log = UlvexLogger();
  log->LogMessage("LoadFileRepos");
  log->LogValue("Load distrib file repos from", AFileName);
  std::error_code err;
  // A missing file leaves the present list as it is.
  if (!std::filesystem::is_regular_file(AFileName, err)) {
    log->LogMessage("File not found");
    return;
  }
  log->LogMessage("Loading new file repository list from file.");
  TDistribFileRepoList newList(true);
  // The file is read into a separate list before the mutex is taken, so slow reading holds up no
  // search, and an exception here leaves the present list untouched.
  LoadDistribFileRepoList(AFileName, newList);
  for (auto repo : newList)
    log->LogValue("New: ", repo->GetName());
  std::lock_guard list(FRepoListSynchronizer);
  log->LogMessage("Updating existing file repository list with new list.");
  try {
    TCollectionUpdater<TDistribFileRepo>::UpdateSingleList(newList, FFileRepoList, AllUpdateActions);
  } catch (const std::exception& e) {
    log->LogError("Exception while updating existing file repository list with new list. %s", std::string(e.what()));
  }
  std::vector<std::unique_ptr<TDistribFileRepo>> sorted;
  // The repositories are taken out one by one because the sort needs to move their owning
  // pointers.
  while (!FFileRepoList.Empty())
    sorted.push_back(FFileRepoList.Extract(FFileRepoList[0]));
  // Lower numbers come first and equal ones keep their order: A(2), B(1), C(1) becomes B, C, A.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& A, const auto& B) { return A->GetPriority() < B->GetPriority(); });
  for (auto& repo : sorted)
    FFileRepoList.Add(std::move(repo));
  log->LogMessage("Existing file repo list count: %d", static_cast<int>(FFileRepoList.Count()));
}

} // namespace quil

extern "C" void GetRepoLink(quil::IRepoLinkPtr* ALink) {
  auto log = quil::UlvexLogger();
  log->LogMessage("GetRepoLink");
  auto link = quil::GRepoLink.Get();
  if (!link) {
    // A new connector starts with an empty repository list, so LoadFileRepos must run before a
    // request can find anything.
    link = std::make_shared<quil::TRepoLink>();
    quil::GRepoLink.Set(link);
  }
  *ALink = link;
  log->LogMessage("GetRepoLink");
}

// Drops only the global reference; the next GetRepoLink creates a fresh connector.
extern "C" void ReleaseConnector() {
  quil::GRepoLink.Set(nullptr);
}
