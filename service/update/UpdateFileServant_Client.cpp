#include "service/update/UpdateFileServant_Client.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "core/logging/UlvexLogger.h"
#include "core/system/TempFile.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/FileOps.h"
#include "selfupdate/UpdateChecksum.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

constexpr TDfrContentType CUpdates = TDfrContentType::ctUpdates;

void DeleteFile(const std::string& AFile) {
  std::error_code LError;
  if (!AFile.empty()) fs::remove(AFile, LError);
}

// Releases the connection when the scope ends, also on an exception.
class TConnectionHold {
public:
  explicit TConnectionHold(IRepoLink& ALink) : FLink(ALink) {}
  ~TConnectionHold() {
    try {
      FLink.ReleaseConnection(CUpdates);
    } catch (const std::exception& E) {
      UlvexLogger()->LogException(E, "ReleaseConnection");
    }
  }
  TConnectionHold(const TConnectionHold&) = delete;
  TConnectionHold& operator=(const TConnectionHold&) = delete;

private:
  IRepoLink& FLink;
};

} // namespace

TUpdateFileServant_Client::TUpdateFileServant_Client(IRepoLinkPtr ARepoLink, fs::path AAgentDir,
                                                     TTempNameSource ATempName)
    : FRepoConnector(std::move(ARepoLink)),
      FAgentDir(AAgentDir.empty() ? platform::ProgramDir() : std::move(AAgentDir)),
      FTempName(ATempName ? std::move(ATempName) : TTempNameSource([] { return GetTempFilename(); })) {}

std::string TUpdateFileServant_Client::Remote(const std::string& AName) {
  std::string LBase = FRepoConnector->GetRemoteBasePath(CUpdates);
  if (!LBase.empty() && LBase.back() != '\\' && LBase.back() != '/') LBase += '\\';
  return LBase + AName;
}

std::string TUpdateFileServant_Client::DownloadToTemp(const std::string& ARemote) {
  const std::string LTemp = FTempName();
  const bool LDownloaded = FRepoConnector->DownloadFile(CUpdates, ARemote, LTemp);
  std::error_code LError;
  if (LDownloaded && fs::is_regular_file(LTemp, LError)) return LTemp;
  DeleteFile(LTemp);
  return {};
}

IParkedUpdatesManagerPtr TUpdateFileServant_Client::GetUpdatesXmlFromUpdateLocation() {
  const std::string LTemp = DownloadToTemp(Remote("Updates.xml"));
  if (LTemp.empty()) return nullptr;
  auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  const bool LLoaded = LStore->LoadFromFile(LTemp);
  DeleteFile(LTemp);
  return LLoaded ? LStore : nullptr;
}

bool TUpdateFileServant_Client::IsUpdateLocationValidForFull(const std::string& AServerCheckSum,
                                                             bool ADownloadPublished) {
  auto LLog = UlvexLogger();
  auto LStore = GetUpdatesXmlFromUpdateLocation();
  if (!LStore) {
    LLog->LogError("Failed to get \"Updates.xml\" from update location");
    return false;
  }
  const std::string LLocation = ADownloadPublished ? LStore->GetPublishedFullUpdateInfo().GetClientMD5()
                                                   : LStore->GetInstalledFullUpdateInfo().GetClientMD5();
  LLog->LogValue("Check sum on update location", LLocation);
  LLog->LogValue("Check sum on server", AServerCheckSum);
  if (!Trim(LLocation).empty() && SameText(LLocation, AServerCheckSum)) return true;
  LLog->LogError("Client.zip has a different check sum");
  return false;
}

bool TUpdateFileServant_Client::IsFileRepoValidForPatch(const TPatch& APatch) {
  auto LStore = GetUpdatesXmlFromUpdateLocation();
  if (!LStore) return false;
  const TPatch* LOnLocation = LStore->GetPatch(APatch);
  return LOnLocation && LOnLocation->EqualsButIgnoreStatus(APatch);
}

bool TUpdateFileServant_Client::IsDownloadedPatchValid(const std::string& AExpectedChecksum, const std::string& AFile) {
  auto LLog = UlvexLogger();
  std::error_code LError;
  if (AFile.empty() || !fs::is_regular_file(AFile, LError)) {
    LLog->LogError("File not found");
    return false;
  }
  LLog->LogValue("Expected checksum", AExpectedChecksum);
  // Hashed once: the log line and the comparison share the sum of a file that may be large.
  std::string LActual;
  const bool LMatches = FileMatchesMD5(AFile, AExpectedChecksum, &LActual);
  LLog->LogValue("File's checksum", LActual);
  if (LMatches) return true;
  LLog->LogError("Check sum differs");
  return false;
}

bool TUpdateFileServant_Client::Park(const std::string& ATempFile, const fs::path& ATarget) {
  auto LLog = UlvexLogger();
  std::error_code LError;
  fs::create_directories(ATarget.parent_path(), LError);
  if (LError) {
    LLog->LogError("Failed to create target directory");
    LLog->LogValue("Windows error", LError.value());
    return false;
  }
  if (!platform::MoveFileReplacing(ATempFile, ATarget)) {
    LLog->LogError("Failed to move file to target directory");
    LLog->LogValue("Windows error", errno);
    return false;
  }
  return true;
}

bool TUpdateFileServant_Client::DownloadFull(const TFullUpdateInfo& AFullUpdateInfo, bool ADownloadPublishedUpdate) {
  auto LLog = UlvexLogger();
  auto LTrack = LLog->TrackMethod("DownloadFull");
  if (!FRepoConnector || !FRepoConnector->RequestConnection(CUpdates)) return false;
  TConnectionHold LHold(*FRepoConnector);
  try {
    // Each step runs only when the ones before succeeded: a later success must not hide an
    // earlier failure.
    if (!IsUpdateLocationValidForFull(AFullUpdateInfo.GetClientMD5(), ADownloadPublishedUpdate)) return false;
    const std::string LRemote = Remote(ADownloadPublishedUpdate ? "FullPublished\\Client.zip" : "FullInstalled\\Client.zip");
    if (!FRepoConnector->FileExistsInRepo(CUpdates, LRemote)) return false;
    const std::string LTemp = DownloadToTemp(LRemote);
    if (!IsDownloadedPatchValid(AFullUpdateInfo.GetClientMD5(), LTemp)) {
      DeleteFile(LTemp);
      return false;
    }
    bool LOk = Park(LTemp, FAgentDir / "Updates" / "Full" / "Client.zip");
    if (LOk) {
      TParkedUpdatesLock LLock;
      auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
      const std::string LFile = (FAgentDir / "Updates" / "Updates.xml").string();
      LStore->LoadFromFile(LFile);
      LStore->UpdateCheckSumOfFullUpdate(TUpdateAffectedSender::uaClient, AFullUpdateInfo.GetClientMD5(), true);
      LStore->SaveToFile(LFile);
    } else {
      LLog->LogError("Failed to park full Client.zip");
      DeleteFile(LTemp);
    }
    // a patcher without its client is of no use
    if (LOk)
      DownloadNewPatcher(ADownloadPublishedUpdate, AFullUpdateInfo);
    return LOk;
  } catch (const std::exception& E) {
    LLog->LogException(E, "DownloadFull");
    return false;
  }
}

void TUpdateFileServant_Client::DownloadNewPatcher(bool ADownloadPublishedUpdate, const TFullUpdateInfo& AFullUpdateInfo) {
  if (!AFullUpdateInfo.IsFullUpdateAffectingPatcher()) return;
  auto LLog = UlvexLogger();
  const std::string LTemp =
      DownloadToTemp(Remote(ADownloadPublishedUpdate ? "FullPublished\\Patcher.zip" : "FullInstalled\\Patcher.zip"));
  LLog->LogValue("Download successful", !LTemp.empty());
  if (LTemp.empty()) return;
  // The patch program runs as the agent: only an archive with the published sum is parked.
  if (!IsDownloadedPatchValid(AFullUpdateInfo.GetPatcherMD5(), LTemp) ||
      !Park(LTemp, FAgentDir / "Updates" / "Full" / "Patcher.zip")) {
    LLog->LogError("Failed to park new patcher");
    DeleteFile(LTemp);
  }
}

bool TUpdateFileServant_Client::DownloadPatch(const TPatch& APatch) {
  auto LLog = UlvexLogger();
  auto LTrack = LLog->TrackMethod("DownloadPatch");
  if (!FRepoConnector || !FRepoConnector->RequestConnection(CUpdates)) return false;
  TConnectionHold LHold(*FRepoConnector);
  bool LOk = false;
  try {
    if (!IsFileRepoValidForPatch(APatch)) return false;
    const std::string LLevel = std::to_string(APatch.GetPatchLevel());
    const fs::path LParking = FAgentDir / "Updates" / "Patches" / LLevel;
    const std::string LClient = Remote("Patches\\" + LLevel + "\\Client.zip");
    // Without its archive a patch is not parked, whatever else the location holds.
    if (!FRepoConnector->FileExistsInRepo(CUpdates, LClient)) {
      LLog->LogError("No \"Client.zip\" found for this patch");
      return false;
    }
    const std::string LTemp = DownloadToTemp(LClient);
    LOk = IsDownloadedPatchValid(APatch.GetClientMD5(), LTemp);
    if (LOk && !Park(LTemp, LParking / "Client.zip")) {
      LOk = false;
      LLog->LogError("Failed to park patch file");
    }
    DeleteFile(LTemp);
    if (LOk && APatch.IsAffectingSenders(TUpdateAffectedSenders{TUpdateAffectedSender::uaPatcher})) {
      LLog->LogMessage("Download new patcher");
      LOk = false;
      const std::string LPatcher = Remote("Patches\\" + LLevel + "\\Patcher.zip");
      if (FRepoConnector->FileExistsInRepo(CUpdates, LPatcher)) {
        const std::string LPatcherTemp = DownloadToTemp(LPatcher);
        LOk = IsDownloadedPatchValid(APatch.GetPatcherMD5(), LPatcherTemp);
        if (LOk && !Park(LPatcherTemp, LParking / "Patcher.zip")) {
          LOk = false;
          LLog->LogError("Failed to park new patcher file");
        }
        DeleteFile(LPatcherTemp);
      } else {
        LLog->LogError("No \"Patcher.zip\" found for this patch");
      }
    }
  } catch (const std::exception& E) {
    LLog->LogException(E, "DownloadPatch");
    LOk = false;
  }
  LLog->LogValue("Result", LOk);
  return LOk;
}

} // namespace quil
