// A repository plug-in backed by a local folder: the repository's UNC path names the folder.
// A file "TestFailures" in the folder holding a number fails that many connection tests first.

#include <filesystem>
#include <fstream>
#include <string>

#include "repositories/repomesh/RepoPaths.h"
#include "repositories/repomesh/RepoPlugin.h"

namespace quil {
namespace {

class TLocalFolderRepo final : public TCustomDistribFileRepoClientPlugin {
public:
  bool DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) override {
    try {
      std::filesystem::copy_file(JoinRepoPath(Root(), FromRoot(ASourceFile)), ATargetFile,
                                 std::filesystem::copy_options::overwrite_existing);
      return true;
    } catch (const std::exception& e) {
      SetLastError(5600, e.what());
      return false;
    }
  }

  TConnectionTestResult TestConnection() override {
    std::error_code error;
    const auto root = Root();
    if (root.empty() || !std::filesystem::is_directory(root, error)) {
      SetLastError(53, "Folder not found: " + root.string());
      return TConnectionTestResult::trHostUnreachable;
    }
    const auto failures = root / "TestFailures";
    int count = 0;
    if (std::ifstream in(failures); in >> count && count > 0) {
      std::ofstream(failures, std::ios::trunc) << (count - 1);
      SetLastError(1326, "Test failure on request");
      return TConnectionTestResult::trOtherError;
    }
    return TConnectionTestResult::trSuccessful;
  }

  bool FileExistsInRepo(TDfrContentType, const std::string& AFileName) override {
    try {
      std::error_code error;
      return std::filesystem::is_regular_file(JoinRepoPath(Root(), FromRoot(AFileName)), error);
    } catch (const std::exception&) {
      return false;
    }
  }

  TConnectionType GetConnectionType() override { return TConnectionType::ctUNC; }
  void CloseConnection() override {}

private:
  // A share's remote base paths ("\\Updates") start at its root, as they do below a UNC path.
  static std::string FromRoot(const std::string& APath) {
    const auto start = APath.find_first_not_of("\\/");
    return start == std::string::npos ? std::string() : APath.substr(start);
  }
  std::filesystem::path Root() const {
    auto config = GetClientConfig();
    return config ? std::filesystem::path(config->GetUncPath()) : std::filesystem::path();
  }
};

} // namespace
} // namespace quil

extern "C" __attribute__((visibility("default"))) void CreatePlugin(quil::IDistribFileRepoClientPlugin** APlugin) {
  *APlugin = new quil::TLocalFolderRepo();
}
