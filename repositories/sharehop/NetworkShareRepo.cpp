// The repository plug-in for repositories reached as a network share.

#include "core/logging/UlvexLogger.h"
#include "core/osutils/TempFile.h"
#include "platform/AgentNames.h"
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

constexpr const char* CConnectionTestFile = kConnectionTestFileName;

// The error_code overload does not throw; a path that cannot be examined counts as not existing.
bool LocalFileExists(const std::string& APath) {
  std::error_code error;
  return std::filesystem::exists(APath, error);
}

// The connector's remote base paths ("\Updates\Client.zip") start at the share's root.
std::string FromShareRoot(const std::string& APath) {
  // Strips every leading delimiter of both kinds: "\Updates\Client.zip" becomes
  // "Updates\Client.zip". A path made only of delimiters, or an empty one, gives an empty string.
  const auto start = APath.find_first_not_of("\\/");
  return start == std::string::npos ? std::string() : APath.substr(start);
}

// Either delimiter at the end is accepted, so "\\srv\share/" stays as it is and "\\srv\share" gets
// a backslash. An empty path becomes a single backslash.
std::string WithTrailingDelimiter(const std::string& APath) {
  if (!APath.empty() && (APath.back() == '\\' || APath.back() == '/'))
    return APath;
  return APath + "\\";
}

// Serves repository files from a UNC path that it reads anew from the client configuration on each
// call. TestConnection sets up the connection; DownloadFile and FileExistsInRepo use the path
// directly and open nothing themselves. Connections opened here are remembered in FOpenedUncPaths
// and live until CloseConnection or the destructor. Failures end in the log and in a negative
// result, since the public operations catch standard exceptions.
class TNetworkShareRepo final : public TCustomDistribFileRepoClientPlugin {
public:
  TNetworkShareRepo() : FSyncCopy(std::make_unique<TSyncCopy>()) {}

  ~TNetworkShareRepo() override {
    // An exception must not leave a destructor, as that would end the process, so even a failing
    // log call is swallowed here.
    try {
      UlvexLogger()->LogMessage("Is it necessary to close network connection: %d", FCloseNetworkConnection ? 1 : 0);
      if (FCloseNetworkConnection)
        CloseConnection();
    } catch (...) {
    }
  }

  bool DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) override {
    auto log = UlvexLogger();
    try {
      log->LogMessage("DownloadFile");
      // Makes the path relative to the share, so it can be appended to the UNC path without a
      // doubled delimiter.
      const std::string source = FromShareRoot(ASourceFile);
      // Validates the repository path: no "..", no drive.
      (void)JoinRepoPath("/", source);
      const auto remote = WithTrailingDelimiter(UncPath()) + source;
      log->LogValue("Remote file", remote);
      log->LogValue("Target file", ATargetFile);
      // Set before each download, so a changed bandwidth limit takes effect with the next file.
      // The false passed to CopyFile below lets it create the target's folder if that is missing.
      FSyncCopy->SetSpeedLimit(SpeedLimit());
      // A missing remote file must not pass for a download because an old copy is there.
      const bool copied = FSyncCopy->CopyFile(remote, ATargetFile, false);
      // Both conditions are needed: CopyFile answers true for an aborted copy as well, where a new
      // target does not exist yet.
      const bool result = copied && LocalFileExists(ATargetFile);
      if (result)
        log->LogMessage("Download successful");
      return result;
    } catch (const std::exception& e) {
      log->LogError("DownloadFile: %s", std::string(e.what()));
      return false;
    }
  }

  TConnectionTestResult TestConnection() override {
    auto log = UlvexLogger();
    try {
      log->LogMessage("TestConnection");
      // Has to come first: the share check below relies on the connection and runs only when the
      // test file could be fetched.
      auto result = OpenConnection();
      if (result == TConnectionTestResult::trSuccessful) {
        platform::TNetFileInfo info;
        if (platform::NetFileInfo(UncPath(), info) != 0 || !info.IsDirectory) {
          result = TConnectionTestResult::trOtherError;
          FLastErrorMsg = "Share not found";
        }
      }
      // A connection that was there before, or one the credential conflict stood for, is
      // cancelled right after the test; the one this plug-in opened stays until the connector
      // closes.
      if (FCloseAfterTest) {
        // Reset before the call, so one test cancels the connection once. OpenConnection sets the
        // flag afresh for the next test.
        FCloseAfterTest = false;
        // CloseConnection logs a failed disconnect.
        (void)TNetworkShareUtils::CloseConnection(TNetworkShareUtils::WithoutTrailingDelimiter(UncPath()));
      }
      return result;
    } catch (const std::exception& e) {
      log->LogError("TestConnection: %s", std::string(e.what()));
      return TConnectionTestResult::trOtherError;
    }
  }

  // The content type plays no part, as the name already leads from the share's root to the file. A
  // folder of that name counts as missing, and so does a file that cannot be reached.
  bool FileExistsInRepo(TDfrContentType, const std::string& AFileName) override {
    auto log = UlvexLogger();
    try {
      log->LogMessage("FileExistsInRepo");
      const std::string name = FromShareRoot(AFileName);
      (void)JoinRepoPath("/", name);
      const auto file = WithTrailingDelimiter(UncPath()) + name;
      log->LogValue("File to check", file);
      platform::TNetFileInfo info;
      const bool result = platform::NetFileInfo(file, info) == 0 && !info.IsDirectory;
      log->LogMessage("Result: %d", result ? 1 : 0);
      return result;
    } catch (const std::exception& e) {
      log->LogError("FileExistsInRepo: %s", std::string(e.what()));
      return false;
    }
  }

  TConnectionType GetConnectionType() override { return TConnectionType::ctUNC; }

  // Cancels only the paths recorded by OpenConnection. The list is cleared even when a disconnect
  // fails, so a second call, such as the one from the destructor, does nothing.
  void CloseConnection() override {
    auto log = UlvexLogger();
    try {
      log->LogMessage("CloseConnection");
      // CloseConnection logs a failed disconnect.
      for (const auto& path : FOpenedUncPaths)
        (void)TNetworkShareUtils::CloseConnection(path);
    } catch (const std::exception& e) {
      log->LogError("CloseConnection: %s", std::string(e.what()));
    }
    FCloseNetworkConnection = false;
    FOpenedUncPaths.clear();
  }

private:
  // Without a configuration the path is empty, which callers do not check separately.
  std::string UncPath() const {
    auto* config = GetClientConfig();
    return config ? config->GetUncPath() : std::string();
  }

  // A result of 0 stands for no limit, both without a configuration and when the limit is switched
  // off.
  std::int32_t SpeedLimit() const {
    auto* config = GetClientConfig();
    if (!config || !config->GetIsWithBandWidthLimit())
      return 0;
    // Kilobits per second to bytes per second.
    const std::int64_t bytes = static_cast<std::int64_t>(config->GetBandWidthLimit()) * 1024 / 8;
    // From 16,777,216 kilobits upwards the byte value no longer fits into 32 bits and stays at the
    // maximum; a negative limit becomes 0 and so means unlimited.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(bytes, 0, std::numeric_limits<std::int32_t>::max()));
  }

  // Decides in two steps. First it makes sure there is a connection: its own from earlier, one
  // already in place, or a new one. Then, unless that failed, it fetches the test file, and this
  // alone makes the result successful. trUnspecified means that no step has decided yet.
  TConnectionTestResult OpenConnection() {
    auto log = UlvexLogger();
    log->LogMessage("OpenConnection");
    auto* config = GetClientConfig();
    const auto path = TNetworkShareUtils::WithoutTrailingDelimiter(UncPath());
    FConnectionTestResult = TConnectionTestResult::trUnspecified;
    // A path opened earlier by this object must not pass for a foreign connection, or the test
    // would cancel it at the end.
    const bool ours = std::any_of(FOpenedUncPaths.begin(), FOpenedUncPaths.end(),
                                  [&](const std::string& AOpened) { return SameText(AOpened, path); });
    FCloseAfterTest = false;
    if (!ours && TNetworkShareUtils::IsConnectionExisting(path)) {
      FCloseAfterTest = true;
    } else if (!ours) {
      int error = 0;
      if (TNetworkShareUtils::OpenConnection(path, config ? config->GetUserName() : std::string(),
                                             config ? config->GetPassword() : std::string(), error)) {
        // Only what this plug-in opened is cancelled again.
        FOpenedUncPaths.push_back(path);
        FCloseNetworkConnection = true;
      } else {
        log->LogError("Connection error: %d", error);
        // The server already has a session under another user name. That may still give access, so
        // the result stays trUnspecified and the test file decides.
        if (error == TNetworkShareUtils::ERROR_SESSION_CREDENTIAL_CONFLICT()) {
          FCloseAfterTest = true;
        } else {
          FLastErrorCode = error;
          FLastErrorMsg = TNetworkShareUtils::ResolveErrorCode(error);
          FConnectionTestResult = TConnectionTestResult::trOtherError;
          if (error == TNetworkShareUtils::Error_InvalidPassword() ||
              error == TNetworkShareUtils::Error_NetworkPathNotFound() ||
              error == TNetworkShareUtils::Error_NetworkNameNotFound() ||
              error == TNetworkShareUtils::Error_NoLogonSession()) {
            // These four errors count as unreachable and replace the Windows code by -1; any other
            // error keeps its own code and the text from ResolveErrorCode.
            FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
            FLastErrorCode = -1;
          }
        }
        // A refused password keeps its own text, so the administrator sees what to mend.
        if (FLastErrorCode == -1 && error != TNetworkShareUtils::Error_InvalidPassword())
          FLastErrorMsg = "Host is not reachable";
      }
    }
    // Reached with an own, a found or a newly opened connection and after a credential conflict,
    // but not after another connection error.
    if (FConnectionTestResult == TConnectionTestResult::trUnspecified) {
      if (DownloadTestFile(path)) {
        FConnectionTestResult = TConnectionTestResult::trSuccessful;
      } else {
        FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
        FLastErrorCode = -1;
        FLastErrorMsg = "Download of test file failed";
      }
    }
    if (FConnectionTestResult == TConnectionTestResult::trSuccessful)
      log->LogMessage("Connection established");
    return FConnectionTestResult;
  }

  // Proves that files can really be read from the share, which an open connection alone does not
  // show. The copy goes to a temporary file that is removed whatever the outcome.
  bool DownloadTestFile(const std::string& AUncPath) {
    auto log = UlvexLogger();
    log->LogMessage("DownloadTestFile");
    std::string temp;
    bool result = false;
    try {
      temp = GetTempFilename();
      // A separate copier, so the test leaves the speed limit and time stamp settings of FSyncCopy
      // untouched.
      TSyncCopy copy;
      copy.SetCopyTimeStamps(false);
      result = copy.CopyFile(AUncPath + "\\" + CConnectionTestFile, temp, true) && LocalFileExists(temp);
    } catch (const std::exception& e) {
      log->LogError("DownloadTestFile: %s", std::string(e.what()));
    }
    if (!temp.empty()) {
      std::error_code error;
      std::filesystem::remove(temp, error);
      // TSyncCopy writes to the target name plus "~" first, and a broken-off copy can leave that
      // file behind.
      std::filesystem::remove(temp + "~", error);
    }
    log->LogMessage("Result: %d", result ? 1 : 0);
    return result;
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

// The entry point by which a host obtains the plug-in. The new object is handed over as a raw
// pointer and not kept here, so its release is up to the caller. A null APlugin is ignored.
extern "C" __attribute__((visibility("default"))) void CreatePlugin(quil::IDistribFileRepoClientPlugin** APlugin) {
  if (!APlugin)
    return;
  // No exception may cross the C interface; a failed construction shows as a null pointer instead.
  try {
    *APlugin = new quil::TNetworkShareRepo();
  } catch (...) {
    *APlugin = nullptr;
  }
}
