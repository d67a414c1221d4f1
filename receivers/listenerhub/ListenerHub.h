#pragma once
// The agent-port listener: a TCP server on which the management server pushes commands, each
// handed to the receiver plug-in its function ID names.

#include "agentruntime/host/ClientIniSettings.h"
#include "agentruntime/interfaces/GlobalTypes.h"
#include "platform/Posix.h"
#include "platform/net/Tcp.h"
#include "receivers/listenerhub/AgentPortProtocol.h"
#include "receivers/listenerhub/ReceiverFunctions.h"

#include <chrono>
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
  // What the payloads of all connections may hold at once.
  std::uint64_t PayloadBudget = 4 * kDefaultMaxAgentPortPayload;
  // Connections whose lines are still coming; a new one beyond this pushes out the oldest, so
  // idle peers cannot lock out a real command.
  int MaxConnections = 128;
  // At most; started as connections come. They run only complete commands.
  int Workers = 8;
  // The most one read of the payload or the answer's write may wait.
  TTimeout ReadTimeout{30000};
  // The three lines must have come this long after the connect.
  TTimeout CommandTimeout{30000};
  // The payload must come at least this fast, after ReadTimeout of grace.
  std::uint64_t MinPayloadRate = 64 * 1024;
};

// What a command's payload may take: its size, its share of the budget and its time.
struct TAgentPortPayloadLimits {
  std::uint64_t MaxSize = kDefaultMaxAgentPortPayload;
  TAgentPortPayloadBudget* Budget = nullptr;
  TTimeout Grace{30000};
  std::uint64_t MinRate = 64 * 1024;
};

// The hub's settings from the agent port's section of "Client.ini"; a port outside 1 to 65535
// is refused for the default.
TListenerHubSettings ListenerHubSettingsOf(const TClientIniAgentPort& ASection);
// "Client.ini" in AAppPath, section "ClientPort".
TListenerHubSettings ReadListenerHubSettings(const std::filesystem::path& AAppPath);

// A failed command's status, kept for the log and the receiver functions; the peer reads 0 always.
namespace ListenerStatus {
inline constexpr std::int32_t ReceiverNotFound = 1;
inline constexpr std::int32_t ReceiverNotLoaded = 2;
inline constexpr std::int32_t WrongClientId = 4;
} // namespace ListenerStatus

using TPluginInfoTable = std::map<std::string, std::unique_ptr<TPluginInfo>>;

class TListenerHubCommandProcessor {
public:
  TListenerHubCommandProcessor(TReceiverFunctions& AReceiverFunctions, IAgentPortSource& AConnection,
                               const TPluginInfoTable& APluginList, TAgentPortPayloadLimits ALimits)
      : FReceiverFunctions(AReceiverFunctions), FConnection(AConnection), FPluginList(APluginList), FLimits(ALimits) {}
  // Always 0: the answer carries no status.
  std::int32_t Execute();
  // With the three lines read already.
  std::int32_t Execute(const TAgentPortCommand& ACommand);
  // This command's status: 0 unless it failed.
  std::int32_t GetResultStatus() const noexcept { return FResultStatus; }

private:
  void Fail(std::int32_t AStatus);

  TUlvexPlugin* FPlugin = nullptr;
  TReceiverFunctions& FReceiverFunctions;
  IAgentPortSource& FConnection;
  const TPluginInfoTable& FPluginList;
  TAgentPortPayloadLimits FLimits;
  std::int32_t FResultStatus = 0;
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
  // Made by Start from the settings; null before.
  const TAgentPortPayloadBudget* GetPayloadBudget() const noexcept { return FPayloadBudget.get(); }

private:
  using TSteadyTime = std::chrono::steady_clock::time_point;
  // A connection whose three lines have come, waiting for a worker.
  struct TReadyCommand {
    std::unique_ptr<TTcpConnection> Connection;
    TAgentPortCommand Command;
  };
  // A connection whose lines are still coming.
  struct TPending {
    std::unique_ptr<TTcpConnection> Connection;
    TAgentPortLineCollector Lines;
    TSteadyTime Deadline;
  };
  enum class TLines { Incomplete, Complete, Refused, Lost };

  void LoadSettings();
  bool IsPortInUse(int APort);
  void AcceptLoop();
  // One thread collects the lines of every new connection as they come, so that slow peers
  // hold no worker.
  void ReaderLoop();
  void WakeReader() noexcept;
  // Takes what has come without waiting; AWhy tells why a refused or lost command ends.
  static TLines CollectLines(TPending& AEntry, std::string& AWhy);
  void QueueCommand(TReadyCommand ACommand);
  void WorkerLoop();
  void AppServerExecute(TReadyCommand& ACommand);
  bool PluginManagerMessage(std::int32_t AMsgID, TPluginArgs AParams);

  bool FStarted = false;
  UlvexPluginHost* FPlugin = nullptr;
  std::unique_ptr<TTcpServer> FAppServer;
  std::unique_ptr<TReceiverFunctions> FReceiverFunctions;
  TPluginInfoTable FPluginList;
  std::string FPluginExtension = ".rcp";
  std::optional<TSocketIPVersion> FHostProtocol;
  TListenerHubSettings FSettings;

  std::unique_ptr<TAgentPortPayloadBudget> FPayloadBudget;

  std::thread FAcceptThread;
  std::thread FReaderThread;
  std::optional<platform::TWakeEvent> FReaderWake;
  std::vector<std::thread> FWorkers;
  std::mutex FQueueLock;
  std::condition_variable FQueueChanged;
  std::deque<TPending> FIncoming;
  std::deque<TReadyCommand> FQueue;
  int FActive = 0;
  int FIdleWorkers = 0;
  std::vector<int> FActiveSockets;
  bool FStopping = false;
};

} // namespace quil
