#pragma once
// An agent folder, an update location served by the local-folder repository plug-in, packages
// made with zip, and the stand-in server for the update time frame.

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agentruntime/interfaces/ContainerServicesIntf.h"
#include "core/common/HashGuid.h"
#include "core/crypto/KeyholdLibrary.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "platform/PlatformPaths.h"
#include "repositories/repolink/RepoLink.h"
#include "selfupdate/ParkedUpdatesManager.h"
#include "selfupdate/UpdateChecksum.h"
#include "service/communication/ClientServerRequestSender.h"
#include "tests/service/communication/CommunicationSupport.h"

namespace quil::test {

namespace fs = std::filesystem;

// The built plug-in and patch program; the suite defines them.
fs::path TestRepoPluginFile();
fs::path TestPatchRunnerFile();

inline std::string ReadText(const fs::path& APath) {
  std::ifstream LIn(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(LIn), std::istreambuf_iterator<char>()};
}

inline void WriteText(const fs::path& APath, const std::string& AText) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary | std::ios::trunc) << AText;
}

// A zip of the files given (name -> content), made with the zip program.
inline void MakeZip(const fs::path& AZip, const std::map<std::string, std::string>& AFiles) {
  const fs::path LSource = AZip.parent_path() / (AZip.filename().string() + ".src");
  fs::remove_all(LSource);
  for (const auto& [LName, LContent] : AFiles) {
    WriteText(LSource / LName, LContent);
    if (fs::path(LName).filename() == "PatchRunner")
      fs::permissions(LSource / LName, fs::perms(0755));
  }
  fs::create_directories(AZip.parent_path());
  fs::remove(AZip);
  auto Quote = [](const fs::path& APath) {
    std::string LText = "'";
    for (char C : APath.string())
      LText += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return LText + "'";
  };
  const std::string LCommand = "cd " + Quote(LSource) + " && zip -q -r " + Quote(AZip) + " .";
  if (std::system(LCommand.c_str()) != 0)
    throw std::runtime_error("zip failed");
  fs::remove_all(LSource);
}

inline std::unique_ptr<TPatch> MakePatch(int AMajor, int AMinor, int ALevel, TUpdateStatus AStatus,
                                         const std::string& AClientMD5, const std::string& APatcherMD5 = {}) {
  auto LPatch = std::make_unique<TPatch>();
  LPatch->SetMajorVersion(AMajor);
  LPatch->SetMinorVersion(AMinor);
  LPatch->SetPatchLevel(ALevel);
  LPatch->SetStatus(AStatus);
  LPatch->SetClientMD5(AClientMD5);
  LPatch->SetPatcherMD5(APatcherMD5);
  return LPatch;
}

class TRecordingStatus final : public IClientStatusReporter {
public:
  void ReportStatus(const std::string& AStatus) override {
    std::lock_guard LGuard(FLock);
    FTexts.push_back(AStatus);
  }
  std::vector<std::string> Texts() {
    std::lock_guard LGuard(FLock);
    return FTexts;
  }

private:
  std::mutex FLock;
  std::vector<std::string> FTexts;
};

// The folders of one test: the agent folder (with a space and a quote in its name), the update
// location and the repository plug-in folder.
class TUpdateWorld {
public:
  // AExisting: the folders are there already (another process of the test made them).
  explicit TUpdateWorld(const fs::path& ARoot, bool AExisting = false)
      : Agent(ARoot / "agent 'one' dir"), Location(ARoot / "location"), Plugins(ARoot / "plugins") {
    Dl_info LInfo{};
    dladdr(reinterpret_cast<void*>(&GetHashGUID), &LInfo);
    TKeyholdLibrary::SetLibraryFolder(fs::path(LInfo.dli_fname).parent_path());
    WriteFileWithMode(platform::DataDir() / "keyhold.key",
                      "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
    if (AExisting)
      return;
    fs::create_directories(Agent / "Patcher");
    fs::create_directories(Location / "Updates");
    fs::create_directories(Plugins);
    fs::copy_file(TestRepoPluginFile(), Plugins / "libLocalFolderRepo.so");
    fs::copy_file(TestPatchRunnerFile(), Agent / "Patcher" / "PatchRunner");
  }

  // The connector with the location as its only repository for updates.
  std::shared_ptr<TRepoLink> MakeRepoLink() const {
    auto LLink = std::make_shared<TRepoLink>(Plugins);
    LLink->SetWaitFunc([](std::chrono::milliseconds) { return true; });
    TDistribFileRepoList LList(true);
    auto& LRepo = LList.Emplace();
    LRepo.SetID(GetHashGUID("location"));
    LRepo.SetName("location");
    LRepo.SetPriority(0);
    LRepo.SetSynchronizedContent({TDfrContentType::ctUpdates});
    LRepo.GetClientConfiguration()->SetConnectionType(TConnectionType::ctUNC);
    LRepo.GetClientConfiguration()->SetUncPath(Location.string());
    const auto LFile = (Location.parent_path() / "RepoMesh.xml").string();
    SaveDistribFileRepoList(LList, LFile);
    LLink->LoadFileRepos(LFile);
    return LLink;
  }

  // A patch package on the location: Client.zip with its script (and Patcher.zip with a patch
  // program); answers the sums.
  std::pair<std::string, std::string> PublishPatch(int ALevel, bool AWithScript = true, bool AWithPatcher = false) {
    const fs::path LDir = Location / "Updates" / "Patches" / std::to_string(ALevel);
    std::map<std::string, std::string> LFiles{{"Files/readme.txt", "patch " + std::to_string(ALevel)}};
    if (AWithScript)
      LFiles["PatchScript.xml"] = "<PatchScript level=\"" + std::to_string(ALevel) + "\"/>";
    MakeZip(LDir / "Client.zip", LFiles);
    std::string LPatcher;
    if (AWithPatcher) {
      MakeZip(LDir / "Patcher.zip", {{"PatchRunner", ReadText(TestPatchRunnerFile())}});
      LPatcher = FileMD5Hex((LDir / "Patcher.zip").string());
    }
    return {FileMD5Hex((LDir / "Client.zip").string()), LPatcher};
  }

  // Saves a store file with the installed full update AMajor.AMinor and the patches given.
  static void SaveStore(const fs::path& AFile, int AMajor, int AMinor, std::vector<std::unique_ptr<TPatch>> APatches) {
    auto LStore = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
    LStore->GetInstalledFullUpdateInfo().SetMajorVersion(AMajor);
    LStore->GetInstalledFullUpdateInfo().SetMinorVersion(AMinor);
    for (auto& LPatch : APatches)
      EXPECT_TRUE(LStore->AddPatch(LPatch));
    fs::create_directories(AFile.parent_path());
    EXPECT_TRUE(LStore->SaveToFile(AFile.string()));
  }

  fs::path Agent, Location, Plugins;
};

} // namespace quil::test
