#pragma once
// The agent-port listener: a TCP server on which the management server pushes commands, each
// handed to the receiver plug-in its function ID names.

#include "agentruntime/interfaces/GlobalTypes.h"
#include "platform/net/Tcp.h"
#include "receivers/listenerhub/AgentPortProtocol.h"
#include "receivers/listenerhub/ReceiverFunctions.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quil {

struct TListenerHubSettings {
  int Port = 2108;
  // Empty: every IPv4 address.
  std::string BindAddress;
  bool CheckPeerAddress = true;
  std::uint64_t MaxPayloadSize = kDefaultMaxAgentPortPayload;
  // Connections waiting or in work; more are closed at once.
  int MaxConnections = 128;
  // At most; started as connections come.
  int Workers = 8;
  TTimeout ReadTimeout{30000};
};

// "Client.ini" in AAppPath, section "ClientPort".
TListenerHubSettings ReadListenerHubSettings(const std::filesystem::path& AAppPath);

using TPluginInfoTable = std::map<std::string, std::unique_ptr<TPluginInfo>>;

class TListenerHubCommandProcessor {
public:
  TListenerHubCommandProcessor(TReceiverFunctions& AReceiverFunctions, IAgentPortSource& AConnection,
                               const TPluginInfoTable& APluginList, std::uint64_t AMaxPayloadSize)
      : FReceiverFunctions(AReceiverFunctions), FConnection(AConnection), FPluginList(APluginList),
        FMaxPayloadSize(AMaxPayloadSize) {}
  // Always 0: the answer carries no status.
  std::int32_t Execute();

private:
  TUlvexPlugin* FPlugin = nullptr;
  TReceiverFunctions& FReceiverFunctions;
  IAgentPortSource& FConnection;
  const TPluginInfoTable& FPluginList;
  std::uint64_t FMaxPayloadSize;
};

class TListenerHub {
public:
  explicit TListenerHub(std::filesystem::path AAppPath);
  ~TListenerHub();
  TListenerHub(const TListenerHub&) = delete;
  TListenerHub& operator=(const TListenerHub&) = delete;

  void LoadPlugins(const std::filesystem::path& ABaseDir);
  void Start();
  void Stop();

  bool GetStarted() const noexcept { return FStarted; }
  UlvexPluginHost* GetPlugin() const noexcept { return FPlugin; }
  void SetPlugin(UlvexPluginHost* AValue) noexcept { FPlugin = AValue; }
  TReceiverFunctions& GetReceiverFunctions() noexcept { return *FReceiverFunctions; }
  const TPluginInfoTable& GetPluginList() const noexcept { return FPluginList; }
  TListenerHubSettings& Settings() noexcept { return FSettings; }
  // The port listened on; the configured one before the start.
  int GetPort() const noexcept;
  // Where the port-in-use and start errors go; the program's event log when unset.
  void SetEventLogSocket(std::string APath) { FEventLogSocket = std::move(APath); }

private:
  void LoadSettings();
  bool IsPortInUse(int APort);
  void AcceptLoop();
  void WorkerLoop();
  void AppServerExecute(TTcpConnection& AConnection);
  bool PluginManagerMessage(std::int32_t AMsgID, TPluginArgs AParams);
  void ReportError(const std::string& AText);

  bool FStarted = false;
  UlvexPluginHost* FPlugin = nullptr;
  std::unique_ptr<TTcpServer> FAppServer;
  std::unique_ptr<TReceiverFunctions> FReceiverFunctions;
  TPluginInfoTable FPluginList;
  std::string FPluginExtension = ".rcp";
  std::optional<TSocketIPVersion> FHostProtocol;
  TListenerHubSettings FSettings;
  std::string FEventLogSocket;

  std::thread FAcceptThread;
  std::vector<std::thread> FWorkers;
  std::mutex FQueueLock;
  std::condition_variable FQueueChanged;
  std::deque<std::unique_ptr<TTcpConnection>> FQueue;
  int FActive = 0;
  int FIdleWorkers = 0;
  std::vector<int> FActiveSockets;
  bool FStopping = false;
};

} // namespace quil
