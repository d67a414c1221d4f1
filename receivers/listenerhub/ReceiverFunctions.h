#pragma once
// What the agent-port listener shares between its connections: the client ID, the server
// list, the plug-in manager that loads the receivers and the status of the last failure.

#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/logging/UlvexLogger.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/net/HostAddresses.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace quil {

// The listener's own logging session.
inline constexpr const char* ListenerHubLogSession = "ListenerHub";
inline IUlvexLoggerPtr ListenerHubLog() {
  return UlvexLogger(ListenerHubLogSession);
}

// The function code of the status report to the server.
inline constexpr const char* ReportStatusFunctionCode = "{2F3F868C-8824-4B4E-A4A8-49DA115A484D}";

class TBasicManagerFunctions {
public:
  explicit TBasicManagerFunctions(std::filesystem::path AAppPath);
  virtual ~TBasicManagerFunctions() = default;
  TBasicManagerFunctions(const TBasicManagerFunctions&) = delete;
  TBasicManagerFunctions& operator=(const TBasicManagerFunctions&) = delete;

  virtual const char* ClassName() const { return "TBasicManagerFunctions"; }

  // The archive operations answer the archive library's result: 0 done, negative failed
  // (logged with the reason). Compressing creates the target file's folder first; unpacking
  // creates the target folder only when the archive is there.
  [[nodiscard]] int CompressDirectory(const std::string& ATargetFile, const std::string& ASourceDir);
  int UncompressFile(const std::string& AFilename, const std::string& ATargetDir);
  // Packs or unpacks the whole stream in place (raw deflate), leaving it at position 0; a
  // failure raises EStreamError with the stream as it was.
  void StreamZip(TMemoryStream& AStream);
  void StreamUnzip(TMemoryStream& AStream);
  // One status text to the server; nothing when the agent is marked for uninstallation, the
  // text is blank or no request sender is set. The answer is not looked at.
  void ReportStatusToServer(const std::string& AMessage);
  // From "ClientID.ini" in the program folder, then from the registry; never from the server.
  std::string GetClientID();
  // Only IDs of 10000 and above reach the host.
  bool SendMessageToApp(std::int32_t AMsgID, TPluginArgs AParams = {});
  // Measured by the process clock; true when the time has passed, false at once when
  // terminated (before or during the wait).
  bool Wait(std::chrono::milliseconds AMilliSeconds);
  bool GetTerminated() const;
  void SetTerminated(bool AValue);

  IServerRequestSender* GetRequestSender() const noexcept { return FRequestSender.load(); }
  void SetRequestSender(IServerRequestSender* AValue) noexcept { FRequestSender.store(AValue); }
  UlvexPluginHost* GetPlugin() const noexcept { return FPlugin.load(); }
  void SetPlugin(UlvexPluginHost* AValue) noexcept { FPlugin.store(AValue); }
  const std::filesystem::path& GetAppPath() const noexcept { return FAppPath; }

  // Loading and unloading go through here: the manager's list is shared by all connections.
  // The manager keeps a receiver's library mapped from its first load on, so a command pays
  // for the receiver's own start and end, not for the loader's work and the library's static
  // initialisation; a file replaced since is mapped anew, a removed one no longer loads.
  TUlvexPlugin* LoadReceiver(const std::string& AFileName);
  void UnloadReceiver(TUlvexPlugin* APlugin);
  // Lets the library of a file that is no receiver go with its unload.
  void ReleaseReceiverLibrary(const std::string& AFileName);
  TUlvexPluginManager& GetPluginManager() noexcept { return FPluginManager; }

private:
  std::mutex FClientIdLock;
  std::string FClientID;
  std::atomic<IServerRequestSender*> FRequestSender{nullptr};
  std::mutex FSynchronizer;
  std::mutex FPluginManagerLock;
  TUlvexPluginManager FPluginManager;
  std::filesystem::path FAppPath;
  std::atomic<UlvexPluginHost*> FPlugin{nullptr};
  mutable std::mutex FWaitLock;
  std::condition_variable FWaitChanged;
  bool FTerminated = false;
};

class TReceiverFunctions : public TBasicManagerFunctions {
public:
  using TBasicManagerFunctions::TBasicManagerFunctions;
  const char* ClassName() const override { return "TReceiverFunctions"; }

  std::int32_t GetResultStatus() const noexcept { return FResultStatus.load(); }
  void SetResultStatus(std::int32_t AValue) noexcept { FResultStatus.store(AValue); }
  IServerListProvider* GetServerListProvider() const noexcept { return FServerListProvider.load(); }
  void SetServerListProvider(IServerListProvider* AValue) noexcept { FServerListProvider.store(AValue); }
  // Also refuse a peer whose address belongs to no listed server.
  void SetCheckPeerAddress(bool AValue) noexcept { FCheckPeerAddress = AValue; }

  // A blank ID is never allowed, even when a listed server has a blank ID.
  bool IsServerAllowed(const std::string& AServerId);
  bool IsPeerAllowed(const platform::THostAddress& APeer);

private:
  std::atomic<std::int32_t> FResultStatus{0};
  std::atomic<IServerListProvider*> FServerListProvider{nullptr};
  std::atomic<bool> FCheckPeerAddress{true};
};

} // namespace quil
