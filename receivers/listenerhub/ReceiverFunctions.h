#pragma once
// What the agent-port listener shares between its connections: the client ID, the server
// list, the plug-in manager that loads the receivers and the status of the last failure.

#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/plugins/UlvexPlugins.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/net/HostAddresses.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

namespace quil {

class TBasicManagerFunctions {
public:
  explicit TBasicManagerFunctions(std::filesystem::path AAppPath);
  virtual ~TBasicManagerFunctions() = default;
  TBasicManagerFunctions(const TBasicManagerFunctions&) = delete;
  TBasicManagerFunctions& operator=(const TBasicManagerFunctions&) = delete;

  // From "ClientID.ini" in the program folder, then from the registry; never from the server.
  std::string GetClientID();
  // Only IDs of 10000 and above reach the host.
  bool SendMessageToApp(std::int32_t AMsgID, TPluginArgs AParams = {});

  IServerRequestSender* GetRequestSender() const noexcept { return FRequestSender.load(); }
  void SetRequestSender(IServerRequestSender* AValue) noexcept { FRequestSender.store(AValue); }
  UlvexPluginHost* GetPlugin() const noexcept { return FPlugin.load(); }
  void SetPlugin(UlvexPluginHost* AValue) noexcept { FPlugin.store(AValue); }
  const std::filesystem::path& GetAppPath() const noexcept { return FAppPath; }

  // Loading and unloading go through here: the manager's list is shared by all connections.
  TUlvexPlugin* LoadReceiver(const std::string& AFileName);
  void UnloadReceiver(TUlvexPlugin* APlugin);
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
};

class TReceiverFunctions : public TBasicManagerFunctions {
public:
  using TBasicManagerFunctions::TBasicManagerFunctions;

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
