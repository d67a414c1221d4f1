#pragma once
// The self-update driver: decides between a full update and patches, makes sure the files are
// parked and intact, unpacks them and writes and starts the install script, which stops the
// service, runs the patch program over each script and starts the service again.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agentruntime/interfaces/ContainerServicesIntf.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "selfupdate/UpdateInterfaces.h"

namespace quil {

inline constexpr const char* UpdateNotAllowedText = "Update is required, but not allowed due time frame";
inline constexpr const char* NoValidFileRepoText = "An update is required, but no valid File Repository is available";

// Starts the install script detached from the service; false when it could not be started.
using TInstallScriptStarter =
    std::function<bool(const std::filesystem::path& AScript, const std::filesystem::path& AWorkDir)>;

struct TClientUpdaterOptions {
  // The agent folder; the running program's folder when empty.
  std::filesystem::path AgentDir;
  // StartDetachedScript when empty.
  TInstallScriptStarter Starter;
};

// Runs "/bin/sh AScript" in a session of its own with no inherited descriptors, blocked or
// ignored signals, so that it outlives the stop of the service and its process group.
[[nodiscard]] bool StartDetachedScript(const std::filesystem::path& AScript, const std::filesystem::path& AWorkDir);

class TClientUpdater final : public IClientUpdater {
public:
  TClientUpdater(IServerRequestSenderPtr ARequestSender, IClientStatusReporterPtr AStatusReporter,
                 IUpdateFileServantPtr AUpdateFileServant, TClientUpdaterOptions AOptions = {});
  ~TClientUpdater() override;

  [[nodiscard]] bool Execute(bool AIsMajorVersionDifferent) override;

  const std::vector<std::string>& GetInstallBatch() const noexcept { return FInstallBatch; }
  const std::string& GetPatchLogFile() const noexcept { return FPatchLogFile; }

private:
  bool IsUpdateAllowed();
  bool IsNewFullZipInstalledOnServer();
  bool IsFullZipParked();
  bool IsPatchParked(const TPatch& APatch);
  std::int32_t GetInstalledPatchLevelOfClient();
  void ExtractFullZip();
  void AddFullUpdateToInstallBatch();
  void ResetInstalledStatusOfPatches();
  void ExtractPatch(const TPatch& APatch, const std::filesystem::path& AZip);
  void AddToInstallBatch(const TPatch& APatch);
  void ReplaceMainPatcher(const std::filesystem::path& ASource);
  void UpdateSolutions();
  void AppendCleanupLines();
  [[nodiscard]] bool StartInstallBatch(const std::filesystem::path& AFile);
  // Raises when the archive cannot be unpacked completely.
  void Extract(const std::filesystem::path& AArchive, const std::filesystem::path& ATarget);
  std::string AgentFile(const char* ARelative) const;

  IServerRequestSenderPtr FRequestSender;
  IClientStatusReporterPtr FStatusReporter;
  IParkedUpdatesManagerPtr FServerUpdatesManager;
  IUpdateFileServantPtr FUpdateFileServant;
  std::filesystem::path FTmpDir;
  std::filesystem::path FQuilClientDir;
  std::vector<std::string> FInstallBatch;
  std::string FPatchLogFile;
  TInstallScriptStarter FStarter;
};

} // namespace quil
