/*
 * Implements the services that concurrent connections call while they run a command: archive work,
 * status reports, waiting, the client ID, receiver loading and the checks on who may push.
 * Pointers that the plug-in's start and stop messages change are atomics, read once per call into
 * a local, while the ID, the wait flag, the plug-in manager and messages to the host each have
 * their own mutex. Folder operations go through one helper that logs failures and answers a result
 * code. The two permission checks refuse when no server list provider is set, except that the peer
 * check can be switched off.
 */
#include "receivers/listenerhub/ReceiverFunctions.h"

#include "agentruntime/host/StoredClientId.h"
#include "agentruntime/plugins/UlvexPluginMessages.h"
#include "agentruntime/streams/SquashBinding.h"
#include "compression/squash/Squash.h"
#include "model/wire/Buffer.h"
#include "platform/AgentNames.h"
#include "platform/Posix.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/TextCompare.h"

#include <fmt/format.h>

namespace quil {

namespace {

// An IPv4 peer on an IPv6 socket arrives as ::ffff:a.b.c.d.
platform::THostAddress Unmapped(const platform::THostAddress& A) {
  static constexpr std::uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (!A.IsV6 || !std::equal(std::begin(prefix), std::end(prefix), A.Bytes.begin()))
    return A;
  platform::THostAddress result;
  std::copy(A.Bytes.begin() + 12, A.Bytes.end(), result.Bytes.begin());
  return result;
}

// For IPv4 only the first four bytes count, so what the rest of the array holds cannot spoil a
// match. An IPv4 address never equals an IPv6 one that is not mapped.
bool SameAddress(const platform::THostAddress& A, const platform::THostAddress& B) {
  const auto a = Unmapped(A), b = Unmapped(B);
  return a.IsV6 == b.IsV6 &&
         (a.IsV6 ? a.Bytes == b.Bytes : std::equal(a.Bytes.begin(), a.Bytes.begin() + 4, b.Bytes.begin()));
}

using TFolderProc = int (*)(const char*, const char*);

// AProc selects the function from the library's export table, so both operations share the same
// checks and logging. An empty AFolder means that no folder is created here.
int RunFolderOperation(TFolderProc squash::TSquashExports::*AProc, const char* AName,
                       const std::filesystem::path& AFolder, const std::string& AFirst, const std::string& ASecond) {
  auto log = ListenerHubLog();
  const squash::TSquashExports& library = squash::SquashExports();
  // Comes before the folder is created, so a missing library leaves no empty folder behind.
  if (!library.Failure.empty()) {
    log->LogError(fmt::format("{}: the archive library is not available: {}", AName, library.Failure));
    return SQUASH_FAILED;
  }
  std::error_code error;
  // A folder that exists already is no error, though the call then returns false; that is why the
  // error code is tested and not the return value.
  if (!AFolder.empty())
    std::filesystem::create_directories(AFolder, error);
  if (error) {
    log->LogError(fmt::format("{}: cannot create \"{}\": {}", AName, AFolder.string(), error.message()));
    return SQUASH_FAILED;
  }
  const int result = (library.*AProc)(AFirst.c_str(), ASecond.c_str());
  if (result != SQUASH_OK)
    log->LogError(fmt::format("{} \"{}\" failed ({}): {}", AName, AFirst, result, library.LastError()));
  return result;
}

} // namespace

TBasicManagerFunctions::TBasicManagerFunctions(std::filesystem::path AAppPath) : FAppPath(std::move(AAppPath)) {
  FPluginManager.SetKeepLibrariesMapped(true);
}

// A target without a folder part, such as "a.bin", has an empty parent path, so nothing is created
// for it.
int TBasicManagerFunctions::CompressDirectory(const std::string& ATargetFile, const std::string& ASourceDir) {
  return RunFolderOperation(&squash::TSquashExports::CompressDir, "CompressDirectory",
                            std::filesystem::path(ATargetFile).parent_path(), ATargetFile, ASourceDir);
}

int TBasicManagerFunctions::UncompressFile(const std::string& AFilename, const std::string& ATargetDir) {
  // the extraction creates its target itself, and only once the archive has been read
  return RunFolderOperation(&squash::TSquashExports::ExtractFile, "UncompressFile", {}, AFilename, ATargetDir);
}

void TBasicManagerFunctions::StreamZip(TMemoryStream& AStream) {
  AStream.SetPosition(0);
  squash::ZipStream(AStream);
  AStream.SetPosition(0);
}

void TBasicManagerFunctions::StreamUnzip(TMemoryStream& AStream) {
  AStream.SetPosition(0);
  squash::UnZipStream(AStream);
  AStream.SetPosition(0);
}

void TBasicManagerFunctions::ReportStatusToServer(const std::string& AMessage) {
  std::error_code error;
  // When the mark cannot be checked, exists answers false and the report goes out as if there were
  // no mark.
  if (std::filesystem::exists(FAppPath / kUninstallMarkFileName, error) || Trim(AMessage).empty())
    return;
  // Read once: Stop may set the pointer to null between the test and the call below.
  IServerRequestSender* sender = FRequestSender.load();
  if (!sender)
    return;
  TUlvexBuffer request(true);
  TUlvexBuffer answer(true);
  request.WriteFields(true, {ClassName(), GetClientID(), AMessage});
  try {
    // a status that does not get through is not sent again: the next one tells the news
    (void)sender->SendBufferRequest(ReportStatusFunctionCode, request, answer);
  } catch (const std::exception& e) {
    ListenerHubLog()->LogException(e, "ReportStatusToServer");
  }
}

// Waits in steps of at most 100 ms and asks the process clock again after each, since wait_for
// itself does not follow that clock. With a real-time clock, 250 ms takes steps of about 100, 100
// and 50. Termination is tested before the time, so a wait of zero returns false when terminated
// and true otherwise.
bool TBasicManagerFunctions::Wait(std::chrono::milliseconds AMilliSeconds) {
  const auto clock = GetClock();
  const auto deadline = clock->SteadyNow() + AMilliSeconds;
  std::unique_lock lock(FWaitLock);
  for (;;) {
    if (FTerminated)
      return false;
    const auto left = deadline - clock->SteadyNow();
    if (left <= std::chrono::steady_clock::duration::zero())
      return true;
    const auto step = std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(100));
    FWaitChanged.wait_for(lock, step, [this] { return FTerminated; });
  }
}

bool TBasicManagerFunctions::GetTerminated() const {
  std::lock_guard lock(FWaitLock);
  return FTerminated;
}

void TBasicManagerFunctions::SetTerminated(bool AValue) {
  {
    std::lock_guard lock(FWaitLock);
    FTerminated = AValue;
  }
  FWaitChanged.notify_all();
}

// An ID is cached once found and not read again. While none is found the next call reads the store
// again, so an ID written later is picked up without a restart.
std::string TBasicManagerFunctions::GetClientID() {
  std::lock_guard lock(FClientIdLock);
  if (Trim(FClientID).empty())
    if (std::string id = ReadStoredClientId(FAppPath); !id.empty())
      FClientID = std::move(id);
  return FClientID;
}

bool TBasicManagerFunctions::SendMessageToApp(std::int32_t AMsgID, TPluginArgs AParams) {
  if (AMsgID < PluginMessage::FirstForHost)
    return false;
  // Lets one message at a time through to the host. The mutex is not recursive, so this method
  // must not be entered again on the same thread during the call.
  std::lock_guard lock(FSynchronizer);
  UlvexPluginHost* plugin = FPlugin.load();
  return plugin && plugin->Api->SendMessageToHost(plugin, AMsgID, AParams.data(), ArgsHigh(AParams));
}

TUlvexPlugin* TBasicManagerFunctions::LoadReceiver(const std::string& AFileName) {
  std::lock_guard lock(FPluginManagerLock);
  TUlvexPlugin* plugin = nullptr;
  // The manager's failure becomes null, which callers must test before using the receiver.
  return FPluginManager.LoadPlugin(AFileName, plugin) ? plugin : nullptr;
}

void TBasicManagerFunctions::ReleaseReceiverLibrary(const std::string& AFileName) {
  std::lock_guard lock(FPluginManagerLock);
  FPluginManager.ReleaseLibrary(AFileName);
}

void TBasicManagerFunctions::UnloadReceiver(TUlvexPlugin* APlugin) {
  if (!APlugin)
    return;
  std::lock_guard lock(FPluginManagerLock);
  FPluginManager.Delete(APlugin);
}

// Both checks walk a copy: the registration reloads and promotions reorder the live list
// while pushes arrive, and name resolution must not run under the list's lock.
bool TReceiverFunctions::IsServerAllowed(const std::string& AServerId) {
  if (Trim(AServerId).empty())
    return false;
  // Without a list no server can be vouched for, so every ID is refused.
  IServerListProvider* provider = FServerListProvider.load();
  if (!provider)
    return false;
  for (const TSrvConnInfo& server : CopyServerList(*provider))
    if (SameText(server.GetServerId(), AServerId))
      return true;
  return false;
}

bool TReceiverFunctions::IsPeerAllowed(const platform::THostAddress& APeer) {
  // With the check switched off a peer passes even when there is no server list.
  if (!FCheckPeerAddress.load())
    return true;
  IServerListProvider* provider = FServerListProvider.load();
  if (!provider)
    return false;
  for (const TSrvConnInfo& server : CopyServerList(*provider)) {
    // An entry without a host name cannot vouch for an address, so it is not resolved.
    if (Trim(server.GetServer()).empty())
      continue;
    // A server may have several addresses; a match with one of them is enough.
    for (const auto& address : platform::ResolveHost(server.GetServer()))
      if (SameAddress(address, APeer))
        return true;
  }
  return false;
}

} // namespace quil
