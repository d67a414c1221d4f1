// The repository plug-in for repositories reached as a network share.

#include "core/logging/UlvexLogger.h"
#include "core/osutils/TempFile.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/NetworkShares.h"
#include "repositories/repomesh/RepoPaths.h"
#include "repositories/repomesh/RepoPlugin.h"
#include "repositories/sharehop/NetworkShareUtils.h"
#include "repositories/synccopy/SyncCopy.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace quil {
namespace {

constexpr const char* CConnectionTestFile = "QuilConnectionTest.dat";

bool LocalFileExists(const std::string& APath) {
  std::error_code LError;
  return std::filesystem::exists(APath, LError);
}

// The connector's remote base paths ("\Updates\Client.zip") start at the share's root.
std::string FromShareRoot(const std::string& APath) {
  const auto LStart = APath.find_first_not_of("\\/");
  return LStart == std::string::npos ? std::string() : APath.substr(LStart);
}

std::string WithTrailingDelimiter(const std::string& APath) {
  if (!APath.empty() && (APath.back() == '\\' || APath.back() == '/')) return APath;
  return APath + "\\";
}

class TNetworkShareRepo final : public TCustomDistribFileRepoClientPlugin {
public:
  TNetworkShareRepo() : FSyncCopy(std::make_unique<TSyncCopy>()) {}

  ~TNetworkShareRepo() override {
    try {
      UlvexLogger()->LogMessage("Is it necessary to close network connection: %d", FCloseNetworkConnection ? 1 : 0);
      if (FCloseNetworkConnection) CloseConnection();
    } catch (...) {
    }
  }

  bool DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) override {
    auto LLog = UlvexLogger();
    try {
      LLog->LogMessage("DownloadFile");
      const std::string LSource = FromShareRoot(ASourceFile);
      // Validates the repository path: no "..", no drive.
      (void)JoinRepoPath("/", LSource);
      const auto LRemote = WithTrailingDelimiter(UncPath()) + LSource;
      LLog->LogValue("Remote file", LRemote);
      LLog->LogValue("Target file", ATargetFile);
      FSyncCopy->SetSpeedLimit(SpeedLimit());
      // A missing remote file must not pass for a download because an old copy is there.
      const bool LCopied = FSyncCopy->CopyFile(LRemote, ATargetFile, false);
      const bool LResult = LCopied && LocalFileExists(ATargetFile);
      if (LResult) LLog->LogMessage("Download successful");
      return LResult;
    } catch (const std::exception& E) {
      LLog->LogError("DownloadFile: %s", std::string(E.what()));
      return false;
    }
  }

  TConnectionTestResult TestConnection() override {
    auto LLog = UlvexLogger();
    try {
      LLog->LogMessage("TestConnection");
      auto LResult = OpenConnection();
      if (LResult == TConnectionTestResult::trSuccessful) {
        platform::TNetFileInfo LInfo;
        if (platform::NetFileInfo(UncPath(), LInfo) != 0 || !LInfo.IsDirectory) {
          LResult = TConnectionTestResult::trOtherError;
          FLastErrorMsg = "Share not found";
        }
      }
      // A connection that was there before, or one the credential conflict stood for, is
      // cancelled right after the test; the one this plug-in opened stays until the connector
      // closes.
      if (FCloseAfterTest) {
        FCloseAfterTest = false;
        TNetworkShareUtils::CloseConnection(TNetworkShareUtils::WithoutTrailingDelimiter(UncPath()));
      }
      return LResult;
    } catch (const std::exception& E) {
      LLog->LogError("TestConnection: %s", std::string(E.what()));
      return TConnectionTestResult::trOtherError;
    }
  }

  bool FileExistsInRepo(TDfrContentType, const std::string& AFileName) override {
    auto LLog = UlvexLogger();
    try {
      LLog->LogMessage("FileExistsInRepo");
      const std::string LName = FromShareRoot(AFileName);
      (void)JoinRepoPath("/", LName);
      const auto LFile = WithTrailingDelimiter(UncPath()) + LName;
      LLog->LogValue("File to check", LFile);
      platform::TNetFileInfo LInfo;
      const bool LResult = platform::NetFileInfo(LFile, LInfo) == 0 && !LInfo.IsDirectory;
      LLog->LogMessage("Result: %d", LResult ? 1 : 0);
      return LResult;
    } catch (const std::exception& E) {
      LLog->LogError("FileExistsInRepo: %s", std::string(E.what()));
      return false;
    }
  }

  TConnectionType GetConnectionType() override { return TConnectionType::ctUNC; }

  void CloseConnection() override {
    auto LLog = UlvexLogger();
    try {
      LLog->LogMessage("CloseConnection");
      for (const auto& LPath : FOpenedUncPaths) TNetworkShareUtils::CloseConnection(LPath);
    } catch (const std::exception& E) {
      LLog->LogError("CloseConnection: %s", std::string(E.what()));
    }
    FCloseNetworkConnection = false;
    FOpenedUncPaths.clear();
  }

private:
  std::string UncPath() const {
    auto* LConfig = GetClientConfig();
    return LConfig ? LConfig->GetUncPath() : std::string();
  }

  std::int32_t SpeedLimit() const {
    auto* LConfig = GetClientConfig();
    if (!LConfig || !LConfig->GetIsWithBandWidthLimit()) return 0;
    // Kilobits per second to bytes per second.
    const std::int64_t LBytes = static_cast<std::int64_t>(LConfig->GetBandWidthLimit()) * 1024 / 8;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(LBytes, 0, std::numeric_limits<std::int32_t>::max()));
  }

  TConnectionTestResult OpenConnection() {
    auto LLog = UlvexLogger();
    LLog->LogMessage("OpenConnection");
    auto* LConfig = GetClientConfig();
    const auto LPath = TNetworkShareUtils::WithoutTrailingDelimiter(UncPath());
    FConnectionTestResult = TConnectionTestResult::trUnspecified;
    const bool LOurs = std::any_of(FOpenedUncPaths.begin(), FOpenedUncPaths.end(),
                                   [&](const std::string& AOpened) { return SameText(AOpened, LPath); });
    FCloseAfterTest = false;
    if (!LOurs && TNetworkShareUtils::IsConnectionExisting(LPath)) {
      FCloseAfterTest = true;
    } else if (!LOurs) {
      int LError = 0;
      if (TNetworkShareUtils::OpenConnection(LPath, LConfig ? LConfig->GetUserName() : std::string(),
                                             LConfig ? LConfig->GetPassword() : std::string(), LError)) {
        // Only what this plug-in opened is cancelled again.
        FOpenedUncPaths.push_back(LPath);
        FCloseNetworkConnection = true;
      } else {
        LLog->LogError("Connection error: %d", LError);
        if (LError == TNetworkShareUtils::ERROR_SESSION_CREDENTIAL_CONFLICT()) {
          FCloseAfterTest = true;
        } else {
          FLastErrorCode = LError;
          FLastErrorMsg = TNetworkShareUtils::ResolveErrorCode(LError);
          FConnectionTestResult = TConnectionTestResult::trOtherError;
          if (LError == TNetworkShareUtils::Error_InvalidPassword() ||
              LError == TNetworkShareUtils::Error_NetworkPathNotFound() ||
              LError == TNetworkShareUtils::Error_NetworkNameNotFound() ||
              LError == TNetworkShareUtils::Error_NoLogonSession()) {
            FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
            FLastErrorCode = -1;
          }
        }
        // A refused password keeps its own text, so the administrator sees what to mend.
        if (FLastErrorCode == -1 && LError != TNetworkShareUtils::Error_InvalidPassword())
          FLastErrorMsg = "Host is not reachable";
      }
    }
    if (FConnectionTestResult == TConnectionTestResult::trUnspecified) {
      if (DownloadTestFile(LPath)) {
        FConnectionTestResult = TConnectionTestResult::trSuccessful;
      } else {
        FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
        FLastErrorCode = -1;
        FLastErrorMsg = "Download of test file failed";
      }
    }
    if (FConnectionTestResult == TConnectionTestResult::trSuccessful) LLog->LogMessage("Connection established");
    return FConnectionTestResult;
  }

  bool DownloadTestFile(const std::string& AUncPath) {
    auto LLog = UlvexLogger();
    LLog->LogMessage("DownloadTestFile");
    std::string LTemp;
    bool LResult = false;
    try {
      LTemp = GetTempFilename();
      TSyncCopy LCopy;
      LCopy.SetCopyTimeStamps(false);
      LResult = LCopy.CopyFile(AUncPath + "\\" + CConnectionTestFile, LTemp, true) && LocalFileExists(LTemp);
    } catch (const std::exception& E) {
      LLog->LogError("DownloadTestFile: %s", std::string(E.what()));
    }
    if (!LTemp.empty()) {
      std::error_code LError;
      std::filesystem::remove(LTemp, LError);
      std::filesystem::remove(LTemp + "~", LError);
    }
    LLog->LogMessage("Result: %d", LResult ? 1 : 0);
    return LResult;
  }

  // Set while a connection this plug-in opened (one of FOpenedUncPaths) is still open.
  bool FCloseNetworkConnection = false;
  TConnectionTestResult FConnectionTestResult = TConnectionTestResult::trUnspecified;
  std::unique_ptr<TSyncCopy> FSyncCopy;
  std::vector<std::string> FOpenedUncPaths;
  // Set by the connection test for a connection it found in place or a credential conflict.
  bool FCloseAfterTest = false;
};

} // namespace
} // namespace quil

extern "C" __attribute__((visibility("default"))) void CreatePlugin(quil::IDistribFileRepoClientPlugin** APlugin) {
  if (!APlugin) return;
  try {
    *APlugin = new quil::TNetworkShareRepo();
  } catch (...) {
    *APlugin = nullptr;
  }
}
