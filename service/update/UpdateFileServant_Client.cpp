/*
 * Fetches full updates and patches from the update location into temporary files and moves them
 * below the agent's Updates folder once their MD5 sums match. Both downloads take the same path:
 * request the connection, compare the location's Updates.xml with what the caller expects, fetch,
 * check the sum, park. The helpers use the link without requesting it, so they rely on the
 * connection the two public methods hold. A full download also records its sum in the agent's own
 * Updates.xml; a patch download leaves that entry to its caller.
 */
#include "service/update/UpdateFileServant_Client.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "core/logging/UlvexLogger.h"
#include "core/osutils/TempFile.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/FileOps.h"
#include "selfupdate/UpdateChecksum.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

constexpr TDfrContentType CUpdates = TDfrContentType::ctUpdates;

// Callers may pass the empty name of a failed download or a file that Park has moved away: neither
// throws, and a failed removal is ignored.
void DeleteFile(const std::string& AFile) {
  std::error_code error;
  if (!AFile.empty())
    fs::remove(AFile, error);
}

// Releases the connection when the scope ends, also on an exception.
class TConnectionHold {
public:
  explicit TConnectionHold(IRepoLink& ALink) : FLink(ALink) {}
  // An exception that leaves a destructor ends the process, so a failed release is only logged.
  ~TConnectionHold() {
    try {
      FLink.ReleaseConnection(CUpdates);
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "ReleaseConnection");
    }
  }
  TConnectionHold(const TConnectionHold&) = delete;
  TConnectionHold& operator=(const TConnectionHold&) = delete;

private:
  // A reference: the link must outlive the hold.
  IRepoLink& FLink;
};

} // namespace

TUpdateFileServant_Client::TUpdateFileServant_Client(IRepoLinkPtr ARepoLink, fs::path AAgentDir,
                                                     TTempNameSource ATempName)
    : FRepoConnector(std::move(ARepoLink)),
      FAgentDir(AAgentDir.empty() ? platform::ProgramDir() : std::move(AAgentDir)),
      FTempName(ATempName ? std::move(ATempName) : TTempNameSource([] { return GetTempFilename(); })) {}

// Adds a backslash unless the base is empty or already ends in a separator: "repo" gives
// "repo\Updates.xml", "repo/" gives "repo/Updates.xml".
std::string TUpdateFileServant_Client::Remote(const std::string& AName) {
  std::string base = FRepoConnector->GetRemoteBasePath(CUpdates);
  if (!base.empty() && base.back() != '\\' && base.back() != '/')
    base += '\\';
  return base + AName;
}

// Success needs both the link's answer and a regular file on disk; otherwise whatever was written
// is removed. On success the file belongs to the caller, who must park or delete it.
std::string TUpdateFileServant_Client::DownloadToTemp(const std::string& ARemote) {
  const std::string temp = FTempName();
  const bool downloaded = FRepoConnector->DownloadFile(CUpdates, ARemote, temp);
  std::error_code error;
  if (downloaded && fs::is_regular_file(temp, error))
    return temp;
  DeleteFile(temp);
  return {};
}

// Null stands for a failed download as well as for a file that does not load. The temporary copy
// is deleted in both outcomes of the load.
IParkedUpdatesManagerPtr TUpdateFileServant_Client::GetUpdatesXmlFromUpdateLocation() {
  const std::string temp = DownloadToTemp(Remote("Updates.xml"));
  if (temp.empty())
    return nullptr;
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  const bool loaded = store->LoadFromFile(temp);
  DeleteFile(temp);
  return loaded ? store : nullptr;
}

bool TUpdateFileServant_Client::IsUpdateLocationValidForFull(const std::string& AServerCheckSum,
                                                             bool ADownloadPublished) {
  auto log = UlvexLogger();
  auto store = GetUpdatesXmlFromUpdateLocation();
  if (!store) {
    log->LogError("Failed to get \"Updates.xml\" from update location");
    return false;
  }
  // The flag must pick the same update here as it picks the folder in DownloadFull: true pairs the
  // published sum with FullPublished, false the installed sum with FullInstalled.
  const std::string location = ADownloadPublished ? store->GetPublishedFullUpdateInfo().GetClientMD5()
                                                  : store->GetInstalledFullUpdateInfo().GetClientMD5();
  log->LogValue("Check sum on update location", location);
  log->LogValue("Check sum on server", AServerCheckSum);
  // An empty sum at the location is no match, even if the server's is empty too. Case does not
  // count: "AB12" matches "ab12".
  if (!Trim(location).empty() && SameText(location, AServerCheckSum))
    return true;
  log->LogError("Client.zip has a different check sum");
  return false;
}

bool TUpdateFileServant_Client::IsFileRepoValidForPatch(const TPatch& APatch) {
  auto store = GetUpdatesXmlFromUpdateLocation();
  if (!store)
    return false;
  const TPatch* onLocation = store->GetPatch(APatch);
  // The location must list the same patch, status aside; otherwise DownloadPatch stops before it
  // fetches an archive.
  return onLocation && onLocation->EqualsButIgnoreStatus(APatch);
}

// Used for the client and patcher archives of full updates and patches alike. The empty name that
// DownloadToTemp returns on failure is refused here, so callers can pass its result straight on.
bool TUpdateFileServant_Client::IsDownloadedPatchValid(const std::string& AExpectedChecksum, const std::string& AFile) {
  auto log = UlvexLogger();
  std::error_code error;
  if (AFile.empty() || !fs::is_regular_file(AFile, error)) {
    log->LogError("File not found");
    return false;
  }
  log->LogValue("Expected checksum", AExpectedChecksum);
  // Hashed once: the log line and the comparison share the sum of a file that may be large.
  std::string actual;
  const bool matches = FileMatchesMD5(AFile, AExpectedChecksum, &actual);
  log->LogValue("File's checksum", actual);
  if (matches)
    return true;
  log->LogError("Check sum differs");
  return false;
}

// On false the temporary file is still the caller's to delete.
bool TUpdateFileServant_Client::Park(const std::string& ATempFile, const fs::path& ATarget) {
  auto log = UlvexLogger();
  std::error_code error;
  fs::create_directories(ATarget.parent_path(), error);
  // For a folder that already exists create_directories returns false without an error, so the
  // error code is tested and not the result.
  if (error) {
    log->LogError("Failed to create target directory");
    log->LogValue("Windows error", error.value());
    return false;
  }
  if (!platform::MoveFileReplacing(ATempFile, ATarget)) {
    log->LogError("Failed to move file to target directory");
    log->LogValue("Windows error", errno);
    return false;
  }
  return true;
}

// True means that Client.zip is parked; what becomes of the patcher does not change the answer.
bool TUpdateFileServant_Client::DownloadFull(const TFullUpdateInfo& AFullUpdateInfo, bool ADownloadPublishedUpdate) {
  auto log = UlvexLogger();
  auto track = log->TrackMethod("DownloadFull");
  if (!FRepoConnector || !FRepoConnector->RequestConnection(CUpdates))
    return false;
  // Created only after the request succeeded, so a refused connection is not released.
  TConnectionHold hold(*FRepoConnector);
  try {
    // Each step runs only when the ones before succeeded: a later success must not hide an
    // earlier failure.
    if (!IsUpdateLocationValidForFull(AFullUpdateInfo.GetClientMD5(), ADownloadPublishedUpdate))
      return false;
    const std::string remote =
        Remote(ADownloadPublishedUpdate ? "FullPublished\\Client.zip" : "FullInstalled\\Client.zip");
    if (!FRepoConnector->FileExistsInRepo(CUpdates, remote))
      return false;
    const std::string temp = DownloadToTemp(remote);
    if (!IsDownloadedPatchValid(AFullUpdateInfo.GetClientMD5(), temp)) {
      DeleteFile(temp);
      return false;
    }
    bool ok = Park(temp, FAgentDir / "Updates" / "Full" / "Client.zip");
    if (ok) {
      // Load, change and save are one step under the lock; otherwise another holder, such as
      // MarkPatchParked, could save in between and one of the changes would be lost. The scope
      // ends before the patcher is fetched, so the lock is not held during that download.
      TParkedUpdatesLock lock;
      auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
      const std::string file = (FAgentDir / "Updates" / "Updates.xml").string();
      (void)store->LoadFromFile(file); // the store logs why it failed
      store->UpdateCheckSumOfFullUpdate(TUpdateAffectedSender::uaClient, AFullUpdateInfo.GetClientMD5(), true);
      (void)store->SaveToFile(file); // the store logs why it failed
    } else {
      log->LogError("Failed to park full Client.zip");
      DeleteFile(temp);
    }
    // a patcher without its client is of no use
    if (ok)
      DownloadNewPatcher(ADownloadPublishedUpdate, AFullUpdateInfo);
    return ok;
  } catch (const std::exception& e) {
    log->LogException(e, "DownloadFull");
    return false;
  }
}

// Runs inside DownloadFull's connection and try block. It returns nothing because a patcher that
// cannot be fetched or parked leaves the parked Client.zip in place.
void TUpdateFileServant_Client::DownloadNewPatcher(bool ADownloadPublishedUpdate,
                                                   const TFullUpdateInfo& AFullUpdateInfo) {
  if (!AFullUpdateInfo.IsFullUpdateAffectingPatcher())
    return;
  auto log = UlvexLogger();
  const std::string temp =
      DownloadToTemp(Remote(ADownloadPublishedUpdate ? "FullPublished\\Patcher.zip" : "FullInstalled\\Patcher.zip"));
  log->LogValue("Download successful", !temp.empty());
  if (temp.empty())
    return;
  // The patch program runs as the agent: only an archive with the published sum is parked.
  if (!IsDownloadedPatchValid(AFullUpdateInfo.GetPatcherMD5(), temp) ||
      !Park(temp, FAgentDir / "Updates" / "Full" / "Patcher.zip")) {
    log->LogError("Failed to park new patcher");
    DeleteFile(temp);
  }
}

// True means that each archive the patch needs is parked; the downloader thread enters the patch
// in the agent's store only then. Unlike in DownloadFull, a patcher failure makes the whole result
// false, though a Client.zip already parked stays in its folder.
bool TUpdateFileServant_Client::DownloadPatch(const TPatch& APatch) {
  auto log = UlvexLogger();
  auto track = log->TrackMethod("DownloadPatch");
  if (!FRepoConnector || !FRepoConnector->RequestConnection(CUpdates))
    return false;
  TConnectionHold hold(*FRepoConnector);
  bool ok = false;
  try {
    if (!IsFileRepoValidForPatch(APatch))
      return false;
    const std::string level = std::to_string(APatch.GetPatchLevel());
    // Level 7 goes to Updates/Patches/7. DeleteAllParkedPatches builds the same path from the
    // patch level, so both must change together.
    const fs::path parking = FAgentDir / "Updates" / "Patches" / level;
    const std::string client = Remote("Patches\\" + level + "\\Client.zip");
    // Without its archive a patch is not parked, whatever else the location holds.
    if (!FRepoConnector->FileExistsInRepo(CUpdates, client)) {
      log->LogError("No \"Client.zip\" found for this patch");
      return false;
    }
    const std::string temp = DownloadToTemp(client);
    ok = IsDownloadedPatchValid(APatch.GetClientMD5(), temp);
    if (ok && !Park(temp, parking / "Client.zip")) {
      ok = false;
      log->LogError("Failed to park patch file");
    }
    // Reached on success and failure: it removes an archive that was rejected or could not be
    // moved, and has nothing to do after a successful move.
    DeleteFile(temp);
    if (ok && APatch.IsAffectingSenders(TUpdateAffectedSenders{TUpdateAffectedSender::uaPatcher})) {
      log->LogMessage("Download new patcher");
      // Client.zip alone is not enough for a patch that affects the patcher: the success so far is
      // withdrawn, and only a valid, parked Patcher.zip restores it.
      ok = false;
      const std::string patcher = Remote("Patches\\" + level + "\\Patcher.zip");
      if (FRepoConnector->FileExistsInRepo(CUpdates, patcher)) {
        const std::string patcherTemp = DownloadToTemp(patcher);
        ok = IsDownloadedPatchValid(APatch.GetPatcherMD5(), patcherTemp);
        if (ok && !Park(patcherTemp, parking / "Patcher.zip")) {
          ok = false;
          log->LogError("Failed to park new patcher file");
        }
        DeleteFile(patcherTemp);
      } else {
        log->LogError("No \"Patcher.zip\" found for this patch");
      }
    }
  } catch (const std::exception& e) {
    log->LogException(e, "DownloadPatch");
    // The exception may come after ok became true, for instance from Park, so it is reset.
    ok = false;
  }
  log->LogValue("Result", ok);
  return ok;
}

} // namespace quil
