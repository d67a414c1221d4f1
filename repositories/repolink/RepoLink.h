#pragma once
// The agent's repository connector: per content type the first repository of the list that
// carries it and passes a connection test, with the plug-in that serves its transport.

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agentruntime/interfaces/RepoLinkIntf.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "platform/windows/DynamicLibrary.h"
#include "repositories/repomesh/RepoPlugin.h"

namespace quil {

// What the connector reports of each connection test.
using TConnectionReportFunc = std::function<void(const TDistribFileRepo& ARepo, TConnectionTestResult AResult,
                                                 std::int32_t AErrorCode, const std::string& AErrorMsg)>;
// True when the time has passed; false when the host stops, which ends the connection tests.
using TConnectorWaitFunc = std::function<bool(std::chrono::milliseconds)>;

// What the host hands a connector so that its waits end when the host stops.
class IConnectorWaits {
public:
  virtual ~IConnectorWaits() = default;
  virtual void SetWaitFunc(TConnectorWaitFunc AWait) = 0;
};

// The console's screen lock. The connector only keeps the one it is given.
class IScreenLocker {
public:
  virtual ~IScreenLocker() = default;
  virtual bool GetIsLocked() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};
using IScreenLockerPtr = std::shared_ptr<IScreenLocker>;

class ICustomController {
public:
  static constexpr std::string_view IID = "{448BE564-F776-4098-BF10-D666DC6A062A}";
  virtual ~ICustomController() = default;
  virtual void SetRequestSender(IServerRequestSenderPtr ASender) = 0;
  virtual void SetScreenLocker(IScreenLockerPtr AScreenLocker) = 0;
};

// The client ID of the connection reports when the process has none yet: "ClientID.ini" in
// AAgentFolder, then the registry; never the server. Empty when neither holds a valid one.
std::string ReadReportClientId(const std::filesystem::path& AAgentFolder);

class TRepoLink final : public IRepoLink, public ICustomController, public IConnectorWaits {
public:
  // APluginFolder: the folder of the plug-in libraries; by default below the program's folder.
  explicit TRepoLink(std::filesystem::path APluginFolder = {});
  ~TRepoLink() override;

  [[nodiscard]] bool DownloadFile(TDfrContentType AContent, const std::string& ASourceFile,
                                  const std::string& ATargetFile) override;
  bool FileExistsInRepo(TDfrContentType AContent, const std::string& AFilename) override;
  TDistribFileRepo* GetCurrentFileRepo(TDfrContentType AContent) override;
  void LoadFileRepos(const std::string& AFileName) override;
  std::string GetRemoteBasePath(TDfrContentType AContentType) override;
  bool RequestConnection(TDfrContentType AContent) override;
  // Raises EInvalidOperation on a thread that holds no connection.
  void ReleaseConnection(TDfrContentType AContent) override;

  void SetRequestSender(IServerRequestSenderPtr ASender) override;
  void SetScreenLocker(IScreenLockerPtr AScreenLocker) override;
  IScreenLockerPtr GetScreenLocker() const;
  // Replaces the reports to the server, which go through the request sender.
  void SetConnectionReporter(TConnectionReportFunc AReporter);
  // Where the reports take the client ID from; by default the process's client ID, then
  // ReadReportClientId of the program's folder.
  void SetClientIdSource(std::function<std::string()> ASource);
  // The wait between connection tests; by default a plain sleep.
  void SetWaitFunc(TConnectorWaitFunc AWait) override;

  std::size_t PluginCount() const;
  int ConnectionCount(const std::string& ARepoId) const;
  std::size_t FileRepoCount() const;

private:
  struct TLoadedPlugin {
    TDynamicLibrary Library;
    std::unique_ptr<IDistribFileRepoClientPlugin> Plugin;
  };

  void EnterConnectionLock();
  void LeaveConnectionLock();
  bool HoldsConnectionLock() const;
  void LoadPlugins();
  void UnloadPlugins();
  IDistribFileRepoClientPlugin* FindPlugin(TConnectionType AType);
  bool FindRepoForContent(TDfrContentType AContent);
  TConnectionTestResult TestConnection(const TDistribFileRepo& ARepo, IDistribFileRepoClientPlugin* APlugin);
  IDistribFileRepoClientPlugin& CurrentPlugin(TDfrContentType AContent);
  bool AllCountsZero() const;
  void SendReport(const TDistribFileRepo& ARepo, TConnectionTestResult AResult, std::int32_t AErrorCode,
                  const std::string& AErrorMsg);
  std::string ClientId();

  std::filesystem::path FPluginFolder;
  std::vector<TLoadedPlugin> FPlugins;
  bool FPluginsLoaded = false;
  TDistribFileRepoList FFileRepoList{true};
  std::array<std::unique_ptr<TDistribFileRepo>, 5> FCurrentFileRepo;
  std::map<std::string, int> FRepoConnectionCount;
  IServerRequestSenderPtr FRequestSender;
  IScreenLockerPtr FScreenLocker;
  TConnectionReportFunc FReporter;
  TConnectorWaitFunc FWait;
  std::function<std::string()> FClientIdSource;
  std::string FClientId;

  // The connection lock: re-entrant, held from a successful request to its release.
  mutable std::mutex FConnectionMutex;
  std::condition_variable FConnectionFree;
  std::thread::id FConnectionOwner;
  int FConnectionDepth = 0;
  mutable std::mutex FRepoListSynchronizer;
};

// Holds one connection for the content type while it lives.
class TRepoConnectionGuard {
public:
  TRepoConnectionGuard(IRepoLink& ALink, TDfrContentType AContent)
      : FLink(ALink), FContent(AContent), FConnected(ALink.RequestConnection(AContent)) {}
  ~TRepoConnectionGuard() {
    if (FConnected)
      FLink.ReleaseConnection(FContent);
  }
  TRepoConnectionGuard(const TRepoConnectionGuard&) = delete;
  TRepoConnectionGuard& operator=(const TRepoConnectionGuard&) = delete;
  bool Connected() const noexcept { return FConnected; }

private:
  IRepoLink& FLink;
  TDfrContentType FContent;
  bool FConnected;
};

} // namespace quil

extern "C" {
// *ALink receives the process's connector, created on first use.
__attribute__((visibility("default"))) void GetRepoLink(quil::IRepoLinkPtr* ALink);
__attribute__((visibility("default"))) void ReleaseConnector();
}
