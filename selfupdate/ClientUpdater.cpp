#include "selfupdate/ClientUpdater.h"

#include <fmt/format.h>

#include "agentruntime/streams/SquashBinding.h"
#include "agentruntime/system/SecureDelete.h"
#include "compression/squash/Squash.h"
#include "core/logging/UlvexLogger.h"
#include "core/system/IOUtils.h"
#include "platform/DetachedProcess.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Clock.h"
#include "platform/windows/Registry.h"
#include "selfupdate/GetUpdatesFromQuilServerCall.h"
#include "selfupdate/PatchRunnerCommands.h"
#include "selfupdate/QuilVersionComparer.h"
#include "selfupdate/UpdateChecksum.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

constexpr const char* CServiceName = "quilclient";
constexpr const char* CAgentStore = "Updates/Updates.xml";
constexpr const char* CServerStore = "Updates/UpdatesOfServer.xml";
const TUpdateAffectedSenders CClientOrPatcher{TUpdateAffectedSender::uaClient, TUpdateAffectedSender::uaPatcher};

std::string WithSlash(const fs::path& APath) {
  std::string LText = APath.string();
  if (LText.empty() || LText.back() != '/') LText += '/';
  return LText;
}

bool ReadDoNotDeleteInstallationFiles() {
  try {
    TRegistry LRegistry(HKEY_LOCAL_MACHINE);
    if (!LRegistry.OpenKeyReadOnly("\\Software\\Ulvex\\Quil") || !LRegistry.ValueExists("DoNotDeleteInstallationFiles"))
      return false;
    return LRegistry.ReadInteger("DoNotDeleteInstallationFiles") == 1;
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "DoNotDeleteInstallationFiles");
    return false;
  }
}

} // namespace

bool StartDetachedScript(const fs::path& AScript, const fs::path& AWorkDir) {
  return platform::StartDetachedProcess({"/bin/sh", AScript.string()}, AWorkDir);
}

TClientUpdater::TClientUpdater(IServerRequestSenderPtr ARequestSender, IClientStatusReporterPtr AStatusReporter,
                               IUpdateFileServantPtr AUpdateFileServant, TClientUpdaterOptions AOptions)
    : FRequestSender(std::move(ARequestSender)),
      FStatusReporter(std::move(AStatusReporter)),
      FServerUpdatesManager(GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex)),
      FUpdateFileServant(std::move(AUpdateFileServant)),
      FStarter(AOptions.Starter ? std::move(AOptions.Starter) : TInstallScriptStarter(&StartDetachedScript)) {
  FQuilClientDir = AOptions.AgentDir.empty() ? platform::ProgramDir() : AOptions.AgentDir;
  FQuilClientDir = fs::absolute(FQuilClientDir).lexically_normal();
  FTmpDir = FQuilClientDir / "PatchUpdate";
  SecureDeleteDir(FTmpDir.string());
  std::error_code LError;
  fs::create_directories(FTmpDir, LError);
  FPatchLogFile = (FQuilClientDir / "PatchLog" / ("Client-" + FormatDateTime("yyyy-mm-dd_hh_nn", Now()) + ".sil")).string();
}

TClientUpdater::~TClientUpdater() = default;

std::string TClientUpdater::AgentFile(const char* ARelative) const { return (FQuilClientDir / ARelative).string(); }

bool TClientUpdater::Execute(bool AIsMajorVersionDifferent) {
  auto LLog = UlvexLogger();
  auto LTrack = LLog->TrackMethod("Execute");
  bool LResult = false;
  // Each run writes its own script; lines of an earlier run must not be installed twice.
  FInstallBatch.clear();
  if (!IsUpdateAllowed()) {
    LLog->LogWarning(UpdateNotAllowedText);
    if (FStatusReporter) FStatusReporter->ReportStatus(UpdateNotAllowedText);
    return false;
  }
  try {
    LLog->LogValue("Major version is different", AIsMajorVersionDifferent);
    bool LOk = true;
    FServerUpdatesManager->LoadFromFile(AgentFile(CServerStore));
    const bool LFull = AIsMajorVersionDifferent || IsNewFullZipInstalledOnServer();
    if (LFull) {
      if (!IsFullZipParked()) LOk = FUpdateFileServant->DownloadFull(FServerUpdatesManager->GetInstalledFullUpdateInfo(), false);
      if (LOk) {
        try {
          ExtractFullZip();
          AddFullUpdateToInstallBatch();
          ResetInstalledStatusOfPatches();
        } catch (const std::exception& E) {
          LLog->LogException(E, "Failed to install patch");
        }
      }
    } else if (LOk) {
      const std::int32_t LLevel = GetInstalledPatchLevelOfClient();
      auto LIterator = FServerUpdatesManager->GetPatchIterator(TUpdateStatus::usInstalled, CClientOrPatcher);
      for (; LOk && !LIterator->Eol(); LIterator->Next()) {
        const auto& LPatch = *static_cast<TPatch*>(LIterator->GetCurrentItem());
        if (LPatch.GetPatchLevel() <= LLevel) {
          LLog->LogMessage("Client already has this patch installed");
          continue;
        }
        if (!IsPatchParked(LPatch)) LOk = FUpdateFileServant->DownloadPatch(LPatch);
        if (!LOk) break;
        try {
          ExtractPatch(LPatch, FQuilClientDir / "Updates" / "Patches" / std::to_string(LPatch.GetPatchLevel()) / "Client.zip");
          AddToInstallBatch(LPatch);
        } catch (const std::exception& E) {
          LLog->LogException(E, "Failed to install patch");
          LLog->LogValue("Failed patch", LPatch.GetVersion());
          // Patch n+1 builds on n: the chain ends with the last patch that could be prepared.
          break;
        }
      }
    }
    LLog->LogValue("Download successful", LOk);
    if (!LOk && FStatusReporter) FStatusReporter->ReportStatus(NoValidFileRepoText);
    if (!FInstallBatch.empty()) {
      if (LFull) UpdateSolutions();
      FInstallBatch.insert(FInstallBatch.begin(), GetPatcherStopServiceCommandString(CServiceName, FQuilClientDir));
      FInstallBatch.push_back(GetPatcherStartServiceCommandString(CServiceName, FQuilClientDir));
      AppendCleanupLines();
      const fs::path LScript = FTmpDir / "Install.sh";
      std::string LText = "#!/bin/sh\n";
      for (const auto& LLine : FInstallBatch) LText += LLine + "\n";
      AtomicSaveFile(LScript.string(), LText, 0700);
      LResult = StartInstallBatch(LScript);
    }
  } catch (const std::exception& E) {
    LLog->LogException(E, "Failed to download necessary updates");
  }
  LLog->LogValue("Is update started", LResult);
  return LResult;
}

void TClientUpdater::AppendCleanupLines() {
  // "del *.*$" of the working folder; every delete names an absolute path inside the agent folder.
  FInstallBatch.push_back("rm -f -- " + ShellQuote(WithSlash(FTmpDir)) + "*.*'$'");
  if (ReadDoNotDeleteInstallationFiles()) return;
  if (!FQuilClientDir.is_absolute() || FQuilClientDir == FQuilClientDir.root_path()) return;
  FInstallBatch.push_back("rm -rf -- " + ShellQuote(WithSlash(FQuilClientDir / "Updates" / "Full")));
  FInstallBatch.push_back("rm -rf -- " + ShellQuote(WithSlash(FTmpDir)));
}

bool TClientUpdater::IsUpdateAllowed() {
  TGetUpdatesFromQuilServerCall LCall;
  LCall.CreateBuffersForAction(TGetUpdateTimeFrameBuffers::GetAction());
  const int LCode = FRequestSender ? FRequestSender->SendCall(LCall) : -1;
  if (LCode != 0) return false;
  auto* LAnswer = static_cast<TGetUpdateTimeFrameData_Answer*>(LCall.GetAnswer());
  return LAnswer->GetStartCondition().CalcNextExecution(Now()) != -1.0;
}

bool TClientUpdater::IsNewFullZipInstalledOnServer() {
  auto LAgent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  if (!LAgent->LoadFromFile(AgentFile(CAgentStore))) return true;
  TQuilVersionComparer LComparer;
  return LComparer.CompareInstalledVersionInfo(LAgent->GetInstalledQuilVersion(),
                                               FServerUpdatesManager->GetInstalledQuilVersion(), false) != 0;
}

bool TClientUpdater::IsFullZipParked() {
  const std::string LZip = AgentFile("Updates/Full/Client.zip");
  std::error_code LError;
  if (!fs::is_regular_file(LZip, LError)) return false;
  const std::string LExpected = FServerUpdatesManager->GetInstalledFullUpdateInfo().GetClientMD5();
  std::string LActual;
  if (FileMatchesMD5(LZip, LExpected, &LActual)) return true;
  UlvexLogger()->LogMessage(fmt::format("Check sums differs: {} {}", LActual, LExpected));
  return false;
}

bool TClientUpdater::IsPatchParked(const TPatch& APatch) {
  auto LAgent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  if (!LAgent->LoadFromFile(AgentFile(CAgentStore)) || !LAgent->GetPatch(APatch)) return false;
  const fs::path LZip = FQuilClientDir / "Updates" / "Patches" / std::to_string(APatch.GetPatchLevel()) / "Client.zip";
  std::error_code LError;
  if (!fs::is_regular_file(LZip, LError)) {
    UlvexLogger()->LogWarning("Patch file not found on client");
    return false;
  }
  if (!FileMatchesMD5(LZip.string(), APatch.GetClientMD5())) {
    UlvexLogger()->LogWarning("MD 5 check sums differs");
    return false;
  }
  UlvexLogger()->LogMessage("MD5 check sums match");
  return true;
}

std::int32_t TClientUpdater::GetInstalledPatchLevelOfClient() {
  auto LAgent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  std::int32_t LLevel = 0;
  if (!LAgent->LoadFromFile(AgentFile(CAgentStore))) return LLevel;
  auto LIterator = LAgent->GetPatchIterator(TUpdateStatus::usInstalled, CClientOrPatcher);
  for (; !LIterator->Eol(); LIterator->Next())
    LLevel = std::max(LLevel, static_cast<TPatch*>(LIterator->GetCurrentItem())->GetPatchLevel());
  return LLevel;
}

void TClientUpdater::Extract(const fs::path& AArchive, const fs::path& ATarget) {
  const auto& LSquash = squash::SquashExports();
  if (!LSquash.Failure.empty()) throw Exception("Squash is not available: " + LSquash.Failure);
  const int LCode = LSquash.ExtractFile(AArchive.c_str(), ATarget.c_str());
  if (LCode != SQUASH_OK)
    throw Exception(fmt::format("Failed to extract \"{}\": {} {}", AArchive.string(), LCode, LSquash.LastError()));
}

void TClientUpdater::ExtractFullZip() {
  const fs::path LTarget = FTmpDir / "Full";
  Extract(FQuilClientDir / "Updates" / "Full" / "Client.zip", LTarget);
  std::error_code LError;
  if (!fs::is_regular_file(LTarget / "PatchScript.xml", LError)) throw Exception("PatchScript.xml not found");
  const fs::path LPatcherZip = FQuilClientDir / "Updates" / "Full" / "Patcher.zip";
  if (!fs::exists(LPatcherZip, LError)) return;
  UlvexLogger()->LogMessage("Also found new version of patcher");
  // The patch program runs as the agent: an archive without a matching sum is never used.
  if (!FileMatchesMD5(LPatcherZip.string(), FServerUpdatesManager->GetInstalledFullUpdateInfo().GetPatcherMD5()))
    throw Exception("Patcher.zip of the full update does not match its check sum");
  Extract(LPatcherZip, LTarget / "PatcherUpdates");
  UlvexLogger()->LogMessage("Replacing main patcher with patcher from major update");
  ReplaceMainPatcher(LTarget / "PatcherUpdates");
}

void TClientUpdater::AddFullUpdateToInstallBatch() {
  FInstallBatch.push_back(
      GetPatcherExecuteCommandString((FTmpDir / "Full" / "PatchScript.xml").string(), FPatchLogFile, "", 0, false, FQuilClientDir));
}

void TClientUpdater::ResetInstalledStatusOfPatches() {
  TParkedUpdatesLock LLock(FServerUpdatesManager->GetMutexName());
  auto LAgent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  LAgent->LoadFromFile(AgentFile(CAgentStore));
  auto LIterator = LAgent->GetPatchIterator(TUpdateStatus::usInstalled, CClientOrPatcher);
  std::vector<TPatch*> LInstalled;
  for (; !LIterator->Eol(); LIterator->Next()) LInstalled.push_back(static_cast<TPatch*>(LIterator->GetCurrentItem()));
  for (TPatch* LPatch : LInstalled) LPatch->SetStatus(TUpdateStatus::usPublished);
  LAgent->SaveToFile(AgentFile(CAgentStore));
}

void TClientUpdater::ExtractPatch(const TPatch& APatch, const fs::path& AZip) {
  auto LLog = UlvexLogger();
  const std::string LLevel = std::to_string(APatch.GetPatchLevel());
  const fs::path LTarget = FTmpDir / "Patches" / LLevel;
  std::error_code LError;
  fs::create_directories(LTarget / "Tmp", LError);
  Extract(AZip, LTarget);
  SecureDeleteDir((LTarget / "Tmp").string());
  if (!fs::is_regular_file(LTarget / "PatchScript.xml", LError)) throw Exception("PatchScript.xml not found");
  const fs::path LPatcherDir = FTmpDir / LLevel / "Patcher";
  if (APatch.IsAffectingSenders(TUpdateAffectedSenders{TUpdateAffectedSender::uaPatcher})) {
    LLog->LogMessage("Patch has new version of PatchRunner");
    const fs::path LPatcherZip = FQuilClientDir / "Updates" / "Patches" / LLevel / "Patcher.zip";
    if (!fs::exists(LPatcherZip, LError))
      throw Exception("Patch should have a new patcher version, but no patcher found for this patch level");
    if (!FileMatchesMD5(LPatcherZip.string(), APatch.GetPatcherMD5()))
      throw Exception("Patcher.zip of the patch does not match its check sum");
    Extract(LPatcherZip, LPatcherDir);
    LLog->LogMessage("Replacing main patcher with patcher from patch " + LLevel);
    ReplaceMainPatcher(LPatcherDir);
  } else {
    LLog->LogMessage("Patch has no new version of PatchRunner");
    LLog->LogMessage("Main patcher is copied into patch specific dir");
    const fs::path LMain = FQuilClientDir / "Patcher";
    if (!SafeCopyDirectory(LMain.string(), LPatcherDir.string()))
      LLog->LogError("Failed to copy patcher files from " + LMain.string() + " to " + LPatcherDir.string());
  }
}

void TClientUpdater::AddToInstallBatch(const TPatch& APatch) {
  const fs::path LScript = FTmpDir / "Patches" / std::to_string(APatch.GetPatchLevel()) / "PatchScript.xml";
  FInstallBatch.push_back(GetPatcherExecuteCommandString(LScript.string(), FPatchLogFile, WithSlash(FQuilClientDir),
                                                         APatch.GetPatchLevel(), false, FQuilClientDir));
}

void TClientUpdater::ReplaceMainPatcher(const fs::path& ASource) {
  const fs::path LMain = FQuilClientDir / "Patcher";
  SecureDeleteDir(LMain.string());
  std::error_code LError;
  fs::create_directories(LMain, LError);
  if (!SafeCopyDirectory(ASource.string(), LMain.string())) UlvexLogger()->LogError("Failed to replace some MainPatcher files");
}

void TClientUpdater::UpdateSolutions() {
  TParkedUpdatesLock LLock(FServerUpdatesManager->GetMutexName());
  auto LAgent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  LAgent->LoadFromFile(AgentFile(CAgentStore));
  auto LIterator = FServerUpdatesManager->GetSolutionIterator(TUpdateStatus::usInstalled);
  for (; !LIterator->Eol(); LIterator->Next()) {
    const auto& LServer = *static_cast<TSolution*>(LIterator->GetCurrentItem());
    TSolution* LFound = LAgent->GetSolution(LServer, true);
    if (LFound && (LFound->GetMajorVersion() != LServer.GetMajorVersion() ||
                   LFound->GetMinorVersion() != LServer.GetMinorVersion())) {
      const TUpdateStatus LStatus = LFound->GetStatus();
      LAgent->RemoveSolution(*LFound);
      auto LCopy = std::make_unique<TSolution>();
      LCopy->Assign(LServer);
      LCopy->SetStatus(LStatus);
      LFound = LCopy.get();
      if (!LAgent->AddSolution(LCopy)) LFound = nullptr;
    }
    if (LFound) {
      if (LFound->GetStatus() != TUpdateStatus::usInstalled) LFound->SetStatus(TUpdateStatus::usPublished);
    } else {
      auto LCopy = std::make_unique<TSolution>();
      LCopy->Assign(LServer);
      LCopy->SetStatus(TUpdateStatus::usPublished);
      LAgent->AddSolution(LCopy);
    }
  }
  LAgent->SaveToFile(AgentFile(CAgentStore));
}

bool TClientUpdater::StartInstallBatch(const fs::path& AFile) {
  std::error_code LError;
  fs::create_directories(FQuilClientDir / "PatchLog", LError);
  std::string LText;
  for (const auto& LLine : FInstallBatch) LText += LLine + "\n";
  UlvexLogger()->LogText("Install.sh", LText);
  const bool LStarted = FStarter(AFile, FQuilClientDir);
  if (!LStarted) UlvexLogger()->LogError("Failed to start " + AFile.string());
  return LStarted;
}

} // namespace quil
