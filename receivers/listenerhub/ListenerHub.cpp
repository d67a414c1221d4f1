#include "receivers/listenerhub/ListenerHub.h"

#include "agentruntime/system/EventLog.h"
#include "core/logging/UlvexLogger.h"
#include "platform/net/PeerAddress.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/TextCompare.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace quil {

namespace {

class TConnectionSource : public IAgentPortSource {
public:
  explicit TConnectionSource(TTcpConnection& AConnection) : FConnection(AConnection) {}
  std::uint8_t ReadByte() override { return FConnection.ReadByte(); }
  void ReadExact(void* ABuffer, std::size_t ACount) override { FConnection.ReadExact(ABuffer, ACount); }

private:
  TTcpConnection& FConnection;
};

} // namespace

TListenerHubSettings ReadListenerHubSettings(const std::filesystem::path& AAppPath) {
  TListenerHubSettings settings;
  const TMemIniFile ini((AAppPath / "Client.ini").string());
  settings.Port = ini.ReadInteger("ClientPort", "Value", 2108);
  if (settings.Port < 1 || settings.Port > 65535) {
    ListenerHubLog()->LogWarning("Ignoring ClientPort " + std::to_string(settings.Port) + ": no port number");
    settings.Port = 2108;
  }
  settings.BindAddress = Trim(ini.ReadString("ClientPort", "BindAddress", ""));
  settings.CheckPeerAddress = ini.ReadInteger("ClientPort", "CheckPeerAddress", 1) != 0;
  const std::string maxPayload = Trim(ini.ReadString("ClientPort", "MaxPayloadSize", ""));
  if (!maxPayload.empty()) {
    try {
      if (maxPayload.front() == '-')
        throw std::invalid_argument("negative");
      settings.MaxPayloadSize = std::stoull(maxPayload);
    } catch (const std::exception&) {
      ListenerHubLog()->LogWarning("Ignoring MaxPayloadSize \"" + maxPayload + "\": not a number");
    }
  }
  return settings;
}

std::int32_t TListenerHubCommandProcessor::Execute() {
  auto log = ListenerHubLog();
  try {
    TAgentPortReader reader(FConnection);
    const TAgentPortCommand command = reader.ReadCommand();
    const auto found = FPluginList.find(command.FunctionId);
    if (found == FPluginList.end()) {
      FReceiverFunctions.SetResultStatus(1);
      log->LogError("Plugin with Function ID \"" + command.FunctionId + "\" not found!");
      return 0;
    }
    const std::string fileName = found->second->GetFilename();
    log->LogMessage("Received command: " + fileName);
    const std::string myClientId = FReceiverFunctions.GetClientID();
    if (!SameText(command.TargetClientId, myClientId)) {
      FReceiverFunctions.SetResultStatus(4);
      log->LogWarning("This client was called with a wrong client ID");
      log->LogString("My Client ID", myClientId);
      log->LogString("Target Client ID", command.TargetClientId);
    } else if (!FReceiverFunctions.IsServerAllowed(command.ServerId)) {
      log->LogError(fmt::format("Unknown server id: \"{}\"", command.ServerId));
    } else {
      FPlugin = FReceiverFunctions.LoadReceiver(fileName);
      if (!FPlugin) {
        FReceiverFunctions.SetResultStatus(2);
        log->LogError(fmt::format("Could not load plugin \"{}\"", fileName));
      } else {
        struct TUnload {
          TListenerHubCommandProcessor& P;
          ~TUnload() {
            P.FReceiverFunctions.UnloadReceiver(P.FPlugin);
            P.FPlugin = nullptr;
          }
        } unload{*this};
        auto stream = std::make_unique<TMemoryStream>();
        reader.ReadPayload(*stream, FMaxPayloadSize);
        stream->SetPosition(0);
        TMemoryStream* held = stream.get();
        TPluginArgList args;
        args.AddPointer(&held);
        FPlugin->SendMessage(false, 1, args);
      }
    }
    log->LogMessage("Done command: " + fileName + " Result: " + std::to_string(FReceiverFunctions.GetResultStatus()));
  } catch (const std::exception& e) {
    log->LogException(e, "TListenerHubCommandProcessor stopped working");
  }
  return 0;
}

TListenerHub::TListenerHub(std::filesystem::path AAppPath)
    : FReceiverFunctions(std::make_unique<TReceiverFunctions>(std::move(AAppPath))) {
  FReceiverFunctions->GetPluginManager().SetOnMessage(
      [this](std::int32_t AMsgID, TPluginArgs AParams) { return PluginManagerMessage(AMsgID, AParams); });
  LoadSettings();
}

TListenerHub::~TListenerHub() {
  try {
    Stop();
  } catch (const std::exception& e) {
    ListenerHubLog()->LogException(e, "TListenerHub.Destroy");
  }
}

void TListenerHub::LoadSettings() {
  FSettings = ReadListenerHubSettings(FReceiverFunctions->GetAppPath());
  ListenerHubLog()->LogInteger("FAppServer.Port", FSettings.Port);
}

int TListenerHub::GetPort() const noexcept { return FAppServer ? FAppServer->GetPort() : FSettings.Port; }

bool TListenerHub::PluginManagerMessage(std::int32_t AMsgID, TPluginArgs AParams) {
  try {
    if (UlvexPluginHost* plugin = FPlugin)
      plugin->Api->SendMessageToHost(plugin, AMsgID, AParams.data(), ArgsHigh(AParams));
  } catch (const std::exception& e) {
    ListenerHubLog()->LogException(e, "PluginManagerMessage");
  }
  return true;
}

void TListenerHub::LoadPlugins(const std::filesystem::path& ABaseDir) {
  auto log = ListenerHubLog();
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(ABaseDir, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() == FPluginExtension)
      files.push_back(it->path());
  // Name order: which of two receivers with one ID wins must not depend on the file system.
  std::sort(files.begin(), files.end());
  auto& functions = *FReceiverFunctions;
  for (const auto& file : files) {
    try {
      TUlvexPlugin* plugin = functions.LoadReceiver(file.string());
      if (!plugin) {
        log->LogWarning(fmt::format("Could not load plugin library \"{}\" (maybe damaged)", file.string()));
        continue;
      }
      struct TUnload {
        TReceiverFunctions& F;
        TUlvexPlugin* P;
        ~TUnload() { F.UnloadReceiver(P); }
      } unload{functions, plugin};
      auto info = std::make_unique<TPluginInfo>();
      TPluginArgList args;
      args.AddObject(info.get());
      if (plugin->SendMessage(false, 100, args)) {
        info->SetFilename(std::filesystem::absolute(file).string());
        const std::string id = info->GetID();
        FPluginList[id] = std::move(info);
      }
    } catch (const std::exception& e) {
      log->LogException(e, "LoadPlugins");
    }
  }
}

bool TListenerHub::IsPortInUse(int APort) {
  auto log = ListenerHubLog();
  bool result = false;
  try {
    TTcpClient client(FSettings.BindAddress.empty() ? "localhost" : FSettings.BindAddress, APort);
    client.SetConnectTimeout(TTimeout(1000));
    client.SetReadTimeout(TTimeout(1000));
    client.SetIPVersion(FHostProtocol.value_or(TSocketIPVersion::IPv4));
    client.Connect();
    result = client.Connected();
    client.Disconnect();
  } catch (const EConnectTimeout&) {
  } catch (const EReadTimeout&) {
  } catch (const ESocketError& e) {
    // Nobody listening refuses the connection: the normal case of a free port, no error.
    FHostProtocol.reset();
    log->LogMessage(fmt::format("IsPortInUse: port {} is free ({})", APort, e.what()));
  } catch (const std::exception& e) {
    log->LogWarning(std::string("Unknown Exception in IsPortInUse: ") + e.what());
  }
  log->LogBoolean("IsPortInUse", result);
  return result;
}

void TListenerHub::ReportError(const std::string& AText) {
  if (FEventLogSocket.empty()) {
    EventLogger().LogError(AText);
  } else {
    TWindowsEventLog eventLog("ListenerHub", "", FEventLogSocket);
    eventLog.LogError(AText);
  }
}

void TListenerHub::Start() {
  auto log = ListenerHubLog();
  if (!FStarted) {
    const int port = FSettings.Port;
    if (port != 0 && IsPortInUse(port)) {
      const std::string text = fmt::format(
          "ListenerHub AppServer detected port {} to be already in use by another application server.\r\n"
          "The Quil Server won't be able to connect to the Agent.",
          port);
      ReportError(text);
      log->LogError(text);
    } else {
      FStarted = true;
      try {
        FAppServer = std::make_unique<TTcpServer>(FSettings.BindAddress, port, 64);
        FReceiverFunctions->SetCheckPeerAddress(FSettings.CheckPeerAddress);
        {
          std::lock_guard lock(FQueueLock);
          FStopping = false;
        }
        FAcceptThread = std::thread([this] { AcceptLoop(); });
        log->LogMessage("ListenerHub AppServer successfully started on port " + std::to_string(FAppServer->GetPort()));
      } catch (const std::exception& e) {
        FStarted = false;
        FAppServer.reset();
        const std::string text = "ListenerHub AppServer failed to start. The Quil Server won't be able to connect to the Agent.";
        log->LogException(e, text);
        ReportError(text);
      }
    }
  }
  FReceiverFunctions->SetPlugin(FPlugin);
}

void TListenerHub::Stop() {
  if (!FStarted)
    return;
  FStarted = false;
  {
    std::lock_guard lock(FQueueLock);
    FStopping = true;
    if (FAppServer)
      FAppServer->Interrupt();
    // A stop must not wait for stalled peers: their reads end at once.
    for (int socket : FActiveSockets)
      platform::ShutdownSocket(socket);
  }
  FQueueChanged.notify_all();
  if (FAcceptThread.joinable())
    FAcceptThread.join();
  for (auto& worker : FWorkers)
    if (worker.joinable())
      worker.join();
  FWorkers.clear();
  FQueue.clear();
  if (FAppServer)
    FAppServer->Close();
  FAppServer.reset();
}

void TListenerHub::AcceptLoop() {
  auto log = ListenerHubLog();
  for (;;) {
    {
      std::lock_guard lock(FQueueLock);
      if (FStopping)
        return;
    }
    std::unique_ptr<TTcpConnection> connection;
    try {
      // Stop interrupts the wait: an idle agent does not wake to look for it.
      connection = FAppServer->Accept();
    } catch (const std::exception& e) {
      log->LogException(e, "AppServer accept");
      continue;
    }
    if (!connection)
      continue;
    std::unique_lock lock(FQueueLock);
    if (static_cast<int>(FQueue.size()) + FActive >= FSettings.MaxConnections) {
      lock.unlock();
      log->LogWarning("Too many connections on the agent port: refused " + platform::PeerTextOf(connection->Handle()));
      continue;
    }
    FQueue.push_back(std::move(connection));
    // Workers start with the first connections that find none free: an agent that is never
    // called keeps no threads for it.
    const bool more = FIdleWorkers < static_cast<int>(FQueue.size()) &&
                      static_cast<int>(FWorkers.size()) < std::max(1, FSettings.Workers);
    lock.unlock();
    if (more) {
      try {
        FWorkers.emplace_back([this] { WorkerLoop(); });
      } catch (const std::system_error& e) {
        // The running workers take the connection in turn.
        log->LogException(e, "AppServer worker");
      }
    }
    FQueueChanged.notify_one();
  }
}

void TListenerHub::WorkerLoop() {
  for (;;) {
    std::unique_ptr<TTcpConnection> connection;
    {
      std::unique_lock lock(FQueueLock);
      ++FIdleWorkers;
      FQueueChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      --FIdleWorkers;
      if (FStopping)
        return;
      connection = std::move(FQueue.front());
      FQueue.pop_front();
      ++FActive;
      FActiveSockets.push_back(connection->Handle());
    }
    AppServerExecute(*connection);
    // Closed under the lock, so that a stop never shuts down a socket number in reuse.
    std::lock_guard lock(FQueueLock);
    std::erase(FActiveSockets, connection->Handle());
    connection.reset();
    --FActive;
  }
}

void TListenerHub::AppServerExecute(TTcpConnection& AConnection) {
  auto log = ListenerHubLog();
  try {
    AConnection.SetReadTimeout(FSettings.ReadTimeout);
    AConnection.SetWriteTimeout(FSettings.ReadTimeout);
    const auto peer = platform::PeerAddressOf(AConnection.Handle());
    std::int32_t result = 0;
    if (!peer || !FReceiverFunctions->IsPeerAllowed(*peer)) {
      log->LogError("Refused a command from " + platform::PeerTextOf(AConnection.Handle()) + ": no listed server has this address");
    } else {
      TConnectionSource source(AConnection);
      TListenerHubCommandProcessor processor(*FReceiverFunctions, source, FPluginList, FSettings.MaxPayloadSize);
      result = processor.Execute();
    }
    const auto answer = EncodeAgentPortAnswer(result);
    AConnection.WriteAll(answer.data(), answer.size());
  } catch (const std::exception& e) {
    log->LogException(e, "AppServerExecute");
  }
}

} // namespace quil
