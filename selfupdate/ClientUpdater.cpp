/*
 * Brings the agent in line with the server's update store by preparing files here and leaving
 * their installation to a shell script. Execute is the entry: it asks the server for permission,
 * loads the server store, takes either the full or the patch path, and collects one command line
 * per prepared package in FInstallBatch. The server store says what should be installed and the
 * agent store what is, and both are opened under the same mutex name. Archives lie below Updates
 * and are unpacked below PatchUpdate, where the script's commands find them. The patch program's
 * own folder is the exception: it is replaced at once, before the script runs.
 */
#include "selfupdate/ClientUpdater.h"

#include <fmt/format.h>

#include "agentruntime/host/SecureDelete.h"
#include "agentruntime/streams/SquashBinding.h"
#include "compression/squash/Squash.h"
#include "core/logging/UlvexLogger.h"
#include "core/osutils/IOUtils.h"
#include "platform/AgentNames.h"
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

// Adds the slash only where it is missing, so "/opt/agent" and "/opt/agent/" both give
// "/opt/agent/". AppendCleanupLines relies on it, because its file pattern follows the folder
// directly. An empty path gives "/".
std::string WithSlash(const fs::path& APath) {
  std::string text = APath.string();
  if (text.empty() || text.back() != '/')
    text += '/';
  return text;
}

// Only the value 1 keeps the installation files. A missing key or value, another number or a
// registry error all give false, and the cleanup lines are then written.
bool ReadDoNotDeleteInstallationFiles() {
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kAgentRegistryKey) || !registry.ValueExists("DoNotDeleteInstallationFiles"))
      return false;
    return registry.ReadInteger("DoNotDeleteInstallationFiles") == 1;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "DoNotDeleteInstallationFiles");
    return false;
  }
}

} // namespace

bool StartDetachedScript(const fs::path& AScript, const fs::path& AWorkDir) {
  return platform::StartDetachedProcess({"/bin/sh", AScript.string()}, AWorkDir);
}

// Only Starter is moved out of AOptions in the initializer list, so AgentDir can still be read in
// the body. Constructing an updater clears the working folder, so one that is built while
// another's script still runs would delete the files that script needs.
TClientUpdater::TClientUpdater(IServerRequestSenderPtr ARequestSender, IClientStatusReporterPtr AStatusReporter,
                               IUpdateFileServantPtr AUpdateFileServant, TClientUpdaterOptions AOptions)
    : FRequestSender(std::move(ARequestSender)), FStatusReporter(std::move(AStatusReporter)),
      FServerUpdatesManager(GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex)),
      FUpdateFileServant(std::move(AUpdateFileServant)),
      FStarter(AOptions.Starter ? std::move(AOptions.Starter) : TInstallScriptStarter(&StartDetachedScript)) {
  FQuilClientDir = AOptions.AgentDir.empty() ? platform::ProgramDir() : AOptions.AgentDir;
  // The script holds these paths as text and must not depend on a working folder, so the path is
  // made absolute. Normalizing also lets the root check in AppendCleanupLines work: "/opt/.."
  // becomes "/".
  FQuilClientDir = fs::absolute(FQuilClientDir).lexically_normal();
  FTmpDir = FQuilClientDir / "PatchUpdate";
  (void)SecureDeleteDir(FTmpDir.string()); // SecureDeleteDir logs what it could not delete
  std::error_code error;
  fs::create_directories(FTmpDir, error);
  // The name is fixed once per updater, so all patch commands of a run get the same log file. Its
  // folder is created later, in StartInstallBatch.
  FPatchLogFile =
      (FQuilClientDir / "PatchLog" / ("Client-" + FormatDateTime("yyyy-mm-dd_hh_nn", Now()) + ".sil")).string();
}

TClientUpdater::~TClientUpdater() = default;

std::string TClientUpdater::AgentFile(const char* ARelative) const {
  return (FQuilClientDir / ARelative).string();
}

// Returns true only when the install script was started, which says nothing about its outcome.
// False covers a refused time frame, nothing to install, a failed preparation and a script that
// did not start. Exceptions raised after the time frame check are logged and end in false.
bool TClientUpdater::Execute(bool AIsMajorVersionDifferent) {
  auto log = UlvexLogger();
  auto track = log->TrackMethod("Execute");
  bool result = false;
  // Each run writes its own script; lines of an earlier run must not be installed twice.
  FInstallBatch.clear();
  if (!IsUpdateAllowed()) {
    log->LogWarning(UpdateNotAllowedText);
    if (FStatusReporter)
      FStatusReporter->ReportStatus(UpdateNotAllowedText);
    return false;
  }
  try {
    log->LogValue("Major version is different", AIsMajorVersionDifferent);
    bool ok = true;
    // The store logs why it failed.
    (void)FServerUpdatesManager->LoadFromFile(AgentFile(CServerStore));
    // The server store has to be loaded before this line, since IsNewFullZipInstalledOnServer
    // compares against it. A differing major version skips that comparison.
    const bool full = AIsMajorVersionDifferent || IsNewFullZipInstalledOnServer();
    if (full) {
      if (!IsFullZipParked())
        ok = FUpdateFileServant->DownloadFull(FServerUpdatesManager->GetInstalledFullUpdateInfo(), false);
      if (ok) {
        try {
          // The order matters: when unpacking throws, no command has been added, so the batch
          // stays empty and no script is written. The installed marks of the patches are taken
          // back only after the full update is in the batch.
          ExtractFullZip();
          AddFullUpdateToInstallBatch();
          ResetInstalledStatusOfPatches();
        } catch (const std::exception& e) {
          log->LogException(e, "Failed to install patch");
        }
      }
    } else if (ok) {
      // Patches up to this level are skipped. With level 3 on the agent and patches 2, 3, 4 and 5
      // installed on the server, only 4 and 5 are prepared, in the order the iterator gives them.
      const std::int32_t level = GetInstalledPatchLevelOfClient();
      auto iterator = FServerUpdatesManager->GetPatchIterator(TUpdateStatus::usInstalled, CClientOrPatcher);
      for (; ok && !iterator->Eol(); iterator->Next()) {
        const auto& patch = *static_cast<TPatch*>(iterator->GetCurrentItem());
        if (patch.GetPatchLevel() <= level) {
          log->LogMessage("Client already has this patch installed");
          continue;
        }
        // A failed download ends the loop but keeps the patches already added. If 4 was prepared
        // and 5 cannot be fetched, the missing repository is reported and the script still
        // installs 4.
        if (!IsPatchParked(patch))
          ok = FUpdateFileServant->DownloadPatch(patch);
        if (!ok)
          break;
        try {
          ExtractPatch(patch,
                       FQuilClientDir / "Updates" / "Patches" / std::to_string(patch.GetPatchLevel()) / "Client.zip");
          AddToInstallBatch(patch);
        } catch (const std::exception& e) {
          log->LogException(e, "Failed to install patch");
          log->LogValue("Failed patch", patch.GetVersion());
          // Patch n+1 builds on n: the chain ends with the last patch that could be prepared.
          break;
        }
      }
    }
    log->LogValue("Download successful", ok);
    if (!ok && FStatusReporter)
      FStatusReporter->ReportStatus(NoValidFileRepoText);
    // With an empty batch the service is never stopped. Otherwise the lines end up as stop, the
    // patch commands, start, cleanup. Cleanup has to be last because the patch commands read their
    // scripts from the working folder.
    if (!FInstallBatch.empty()) {
      if (full)
        UpdateSolutions();
      FInstallBatch.insert(FInstallBatch.begin(), GetPatcherStopServiceCommandString(CServiceName, FQuilClientDir));
      FInstallBatch.push_back(GetPatcherStartServiceCommandString(CServiceName, FQuilClientDir));
      AppendCleanupLines();
      const fs::path script = FTmpDir / "Install.sh";
      // The text sets no "set -e", so a nonzero exit status of a patch command does not by itself
      // keep the later start line from running.
      std::string text = "#!/bin/sh\n";
      for (const auto& line : FInstallBatch)
        text += line + "\n";
      // Mode 0700 leaves the script to its owner alone. It lies in the working folder, which its
      // own last cleanup line removes unless the files are to be kept.
      AtomicSaveFile(script.string(), text, 0700);
      result = StartInstallBatch(script);
    }
  } catch (const std::exception& e) {
    log->LogException(e, "Failed to download necessary updates");
  }
  log->LogValue("Is update started", result);
  return result;
}

// The pattern stays outside the quotes so that the shell expands it, while the quoted dollar sign
// is literal: "a.dll$" is deleted, "a.dll" is not. This line is written even when the registry
// asks to keep the installation files.
void TClientUpdater::AppendCleanupLines() {
  // "del *.*$" of the working folder; every delete names an absolute path inside the agent folder.
  FInstallBatch.push_back("rm -f -- " + ShellQuote(WithSlash(FTmpDir)) + "*.*'$'");
  if (ReadDoNotDeleteInstallationFiles())
    return;
  // Guards the recursive deletes below: a relative agent folder would be resolved against the
  // script's working folder, and the root would turn the first one into "/Updates/Full/".
  // Updates/Patches is not deleted, so parked patch archives remain for IsPatchParked.
  if (!FQuilClientDir.is_absolute() || FQuilClientDir == FQuilClientDir.root_path())
    return;
  FInstallBatch.push_back("rm -rf -- " + ShellQuote(WithSlash(FQuilClientDir / "Updates" / "Full")));
  FInstallBatch.push_back("rm -rf -- " + ShellQuote(WithSlash(FTmpDir)));
}

// A failed call counts as not allowed, so Execute stops before any download. The calculated time
// is only compared with -1.0; every other result permits the update now.
bool TClientUpdater::IsUpdateAllowed() {
  TGetUpdatesFromQuilServerCall call;
  call.CreateBuffersForAction(TGetUpdateTimeFrameBuffers::GetAction());
  const TServerCallResult result = FRequestSender ? FRequestSender->SendCall(call) : TServerCallResult();
  if (result.Failed())
    return false;
  // The cast holds because the action chosen above belongs to TGetUpdateTimeFrameBuffers, whose
  // constructor creates exactly this answer type.
  auto* answer = static_cast<TGetUpdateTimeFrameData_Answer*>(call.GetAnswer());
  return answer->GetStartCondition().CalcNextExecution(Now()) != -1.0;
}

// An agent store that cannot be loaded leads to a full update, as there is no installed version to
// compare. Any difference counts, not just a higher server version.
bool TClientUpdater::IsNewFullZipInstalledOnServer() {
  auto agent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  if (!agent->LoadFromFile(AgentFile(CAgentStore)))
    return true;
  TQuilVersionComparer comparer;
  return comparer.CompareInstalledVersionInfo(agent->GetInstalledQuilVersion(),
                                              FServerUpdatesManager->GetInstalledQuilVersion(), false) != 0;
}

// The expected sum comes from the server store, so an archive left from another full update does
// not match and is downloaded again.
bool TClientUpdater::IsFullZipParked() {
  const std::string zip = AgentFile("Updates/Full/Client.zip");
  std::error_code error;
  if (!fs::is_regular_file(zip, error))
    return false;
  const std::string expected = FServerUpdatesManager->GetInstalledFullUpdateInfo().GetClientMD5();
  std::string actual;
  if (FileMatchesMD5(zip, expected, &actual))
    return true;
  UlvexLogger()->LogMessage(fmt::format("Check sums differs: {} {}", actual, expected));
  return false;
}

// Stricter than the check for the full archive: the agent store must also know the patch. An
// archive on disk without an entry there is downloaded again. The sum is that of the server's
// entry, which Execute passes in.
bool TClientUpdater::IsPatchParked(const TPatch& APatch) {
  auto agent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  if (!agent->LoadFromFile(AgentFile(CAgentStore)) || !agent->GetPatch(APatch))
    return false;
  const fs::path zip = FQuilClientDir / "Updates" / "Patches" / std::to_string(APatch.GetPatchLevel()) / "Client.zip";
  std::error_code error;
  if (!fs::is_regular_file(zip, error)) {
    UlvexLogger()->LogWarning("Patch file not found on client");
    return false;
  }
  if (!FileMatchesMD5(zip.string(), APatch.GetClientMD5())) {
    UlvexLogger()->LogWarning("MD 5 check sums differs");
    return false;
  }
  UlvexLogger()->LogMessage("MD5 check sums match");
  return true;
}

// Gives the highest level among installed patches, so 2, 5 and 3 yield 5. It is 0 when none is
// installed or the store cannot be loaded, and then every patch from level 1 up is due.
std::int32_t TClientUpdater::GetInstalledPatchLevelOfClient() {
  auto agent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  std::int32_t level = 0;
  if (!agent->LoadFromFile(AgentFile(CAgentStore)))
    return level;
  auto iterator = agent->GetPatchIterator(TUpdateStatus::usInstalled, CClientOrPatcher);
  for (; !iterator->Eol(); iterator->Next())
    level = std::max(level, static_cast<TPatch*>(iterator->GetCurrentItem())->GetPatchLevel());
  return level;
}

// Both a library that did not load and a failed extraction raise, so the callers never add a
// command for a package that was not unpacked.
void TClientUpdater::Extract(const fs::path& AArchive, const fs::path& ATarget) {
  const auto& squashApi = squash::SquashExports();
  if (!squashApi.Failure.empty())
    throw Exception("Squash is not available: " + squashApi.Failure);
  const int code = squashApi.ExtractFile(AArchive.c_str(), ATarget.c_str());
  if (code != SQUASH_OK)
    throw Exception(fmt::format("Failed to extract \"{}\": {} {}", AArchive.string(), code, squashApi.LastError()));
}

// Without PatchScript.xml there is nothing for the patch program to run, so its absence raises.
// Patcher.zip is optional, and without it the present patch program stays in place.
void TClientUpdater::ExtractFullZip() {
  const fs::path target = FTmpDir / "Full";
  Extract(FQuilClientDir / "Updates" / "Full" / "Client.zip", target);
  std::error_code error;
  if (!fs::is_regular_file(target / "PatchScript.xml", error))
    throw Exception("PatchScript.xml not found");
  const fs::path patcherZip = FQuilClientDir / "Updates" / "Full" / "Patcher.zip";
  if (!fs::exists(patcherZip, error))
    return;
  UlvexLogger()->LogMessage("Also found new version of patcher");
  // The patch program runs as the agent: an archive without a matching sum is never used.
  if (!FileMatchesMD5(patcherZip.string(), FServerUpdatesManager->GetInstalledFullUpdateInfo().GetPatcherMD5()))
    throw Exception("Patcher.zip of the full update does not match its check sum");
  Extract(patcherZip, target / "PatcherUpdates");
  UlvexLogger()->LogMessage("Replacing main patcher with patcher from major update");
  ReplaceMainPatcher(target / "PatcherUpdates");
}

// Passes an empty folder and level 0, where AddToInstallBatch passes the agent folder and the
// patch's level.
void TClientUpdater::AddFullUpdateToInstallBatch() {
  FInstallBatch.push_back(GetPatcherExecuteCommandString((FTmpDir / "Full" / "PatchScript.xml").string(), FPatchLogFile,
                                                         "", 0, false, FQuilClientDir));
}

// Setting the patches back to published makes GetInstalledPatchLevelOfClient return 0, so a later
// run applies the server's patches again on top of the full update. The lock spans load and save,
// so that no other holder of it can change the store in between.
void TClientUpdater::ResetInstalledStatusOfPatches() {
  TParkedUpdatesLock lock(FServerUpdatesManager->GetMutexName());
  auto agent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  (void)agent->LoadFromFile(AgentFile(CAgentStore)); // the store logs why it failed
  auto iterator = agent->GetPatchIterator(TUpdateStatus::usInstalled, CClientOrPatcher);
  // The patches are collected first because the iterator selects by the very status that is
  // changed afterwards.
  std::vector<TPatch*> installed;
  for (; !iterator->Eol(); iterator->Next())
    installed.push_back(static_cast<TPatch*>(iterator->GetCurrentItem()));
  for (TPatch* patch : installed)
    patch->SetStatus(TUpdateStatus::usPublished);
  (void)agent->SaveToFile(AgentFile(CAgentStore)); // the store logs why it failed
}

// Uses two folders: level 7 is unpacked to "Patches/7" and its patch program goes to "7/Patcher",
// both below the working folder. AddToInstallBatch builds the first path again, so the two must be
// changed together. An exception here ends the patch chain in Execute.
void TClientUpdater::ExtractPatch(const TPatch& APatch, const fs::path& AZip) {
  auto log = UlvexLogger();
  const std::string level = std::to_string(APatch.GetPatchLevel());
  const fs::path target = FTmpDir / "Patches" / level;
  std::error_code error;
  fs::create_directories(target / "Tmp", error);
  Extract(AZip, target);
  (void)SecureDeleteDir((target / "Tmp").string()); // SecureDeleteDir logs what it could not delete
  if (!fs::is_regular_file(target / "PatchScript.xml", error))
    throw Exception("PatchScript.xml not found");
  const fs::path patcherDir = FTmpDir / level / "Patcher";
  if (APatch.IsAffectingSenders(TUpdateAffectedSenders{TUpdateAffectedSender::uaPatcher})) {
    log->LogMessage("Patch has new version of PatchRunner");
    const fs::path patcherZip = FQuilClientDir / "Updates" / "Patches" / level / "Patcher.zip";
    if (!fs::exists(patcherZip, error))
      throw Exception("Patch should have a new patcher version, but no patcher found for this patch level");
    if (!FileMatchesMD5(patcherZip.string(), APatch.GetPatcherMD5()))
      throw Exception("Patcher.zip of the patch does not match its check sum");
    Extract(patcherZip, patcherDir);
    log->LogMessage("Replacing main patcher with patcher from patch " + level);
    // Later patches of the same run depend on this. If patch 4 brings a new patch program and 5
    // does not, 5 gets a copy of the one from 4 through the branch below.
    ReplaceMainPatcher(patcherDir);
  } else {
    log->LogMessage("Patch has no new version of PatchRunner");
    log->LogMessage("Main patcher is copied into patch specific dir");
    const fs::path main = FQuilClientDir / "Patcher";
    if (!SafeCopyDirectory(main.string(), patcherDir.string()))
      log->LogError("Failed to copy patcher files from " + main.string() + " to " + patcherDir.string());
  }
}

void TClientUpdater::AddToInstallBatch(const TPatch& APatch) {
  const fs::path script = FTmpDir / "Patches" / std::to_string(APatch.GetPatchLevel()) / "PatchScript.xml";
  FInstallBatch.push_back(GetPatcherExecuteCommandString(script.string(), FPatchLogFile, WithSlash(FQuilClientDir),
                                                         APatch.GetPatchLevel(), false, FQuilClientDir));
}

// The old folder is emptied first so that files of two versions do not mix. A failed copy is only
// logged, and the caller goes on to add its command.
void TClientUpdater::ReplaceMainPatcher(const fs::path& ASource) {
  const fs::path main = FQuilClientDir / "Patcher";
  (void)SecureDeleteDir(main.string()); // SecureDeleteDir logs what it could not delete
  std::error_code error;
  fs::create_directories(main, error);
  if (!SafeCopyDirectory(ASource.string(), main.string()))
    UlvexLogger()->LogError("Failed to replace some MainPatcher files");
}

// Carries the solutions installed on the server over to the agent store under one lock. A missing
// one is added as published. One with another version is replaced by the server's data but keeps
// the agent's status: 2.1 installed becomes 2.3 installed. Any status other than installed ends as
// published.
void TClientUpdater::UpdateSolutions() {
  TParkedUpdatesLock lock(FServerUpdatesManager->GetMutexName());
  auto agent = GetParkedUpdatesManager(FServerUpdatesManager->GetMutexName());
  (void)agent->LoadFromFile(AgentFile(CAgentStore)); // the store logs why it failed
  auto iterator = FServerUpdatesManager->GetSolutionIterator(TUpdateStatus::usInstalled);
  for (; !iterator->Eol(); iterator->Next()) {
    const auto& server = *static_cast<TSolution*>(iterator->GetCurrentItem());
    TSolution* found = agent->GetSolution(server, true);
    if (found && (found->GetMajorVersion() != server.GetMajorVersion() ||
                  found->GetMinorVersion() != server.GetMinorVersion())) {
      // The status must be read before RemoveSolution, after which the old entry can no longer be
      // used.
      const TUpdateStatus status = found->GetStatus();
      (void)agent->RemoveSolution(*found); // it was found just above
      auto copy = std::make_unique<TSolution>();
      copy->Assign(server);
      copy->SetStatus(status);
      // The pointer is taken before AddSolution receives the owning pointer. If adding fails it is
      // reset, and the branch for missing solutions tries again with a fresh copy.
      found = copy.get();
      if (!agent->AddSolution(copy))
        found = nullptr;
    }
    if (found) {
      if (found->GetStatus() != TUpdateStatus::usInstalled)
        found->SetStatus(TUpdateStatus::usPublished);
    } else {
      auto copy = std::make_unique<TSolution>();
      copy->Assign(server);
      copy->SetStatus(TUpdateStatus::usPublished);
      (void)agent->AddSolution(copy); // the store logs why it failed
    }
  }
  (void)agent->SaveToFile(AgentFile(CAgentStore)); // the store logs why it failed
}

// Creates the log folder before the start, as the patch commands are given a log file in it. The
// commands are logged first, so they are on record even if the start fails.
bool TClientUpdater::StartInstallBatch(const fs::path& AFile) {
  std::error_code error;
  fs::create_directories(FQuilClientDir / "PatchLog", error);
  std::string text;
  for (const auto& line : FInstallBatch)
    text += line + "\n";
  UlvexLogger()->LogText("Install.sh", text);
  const bool started = FStarter(AFile, FQuilClientDir);
  if (!started)
    UlvexLogger()->LogError("Failed to start " + AFile.string());
  return started;
}

} // namespace quil
