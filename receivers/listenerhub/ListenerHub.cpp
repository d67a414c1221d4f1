/*
 * Takes commands from a TCP port and hands their payloads to receiver plugins. The accept thread
 * passes a connection whose three lines are complete to FQueue and others through FIncoming to the
 * reader thread, which polls them until they complete, fail or expire. Workers take commands from
 * FQueue, check the peer's address, let TListenerHubCommandProcessor check the command, load the
 * plugin and deliver the payload, and then write the four-byte answer. FQueueLock guards both
 * queues, the stop flag, the counters and the active sockets. LoadPlugins has to fill FPluginList
 * before Start, as workers read it without a lock.
 */
#include "receivers/listenerhub/ListenerHub.h"

#include "agentruntime/host/AgentSettings.h"
#include "agentruntime/plugins/UlvexPluginMessages.h"
#include "core/logging/UlvexLogger.h"
#include "platform/net/PeerAddress.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/EventLog.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace quil {

namespace {

using TSteady = std::chrono::steady_clock;

// Start raises this condition and a good start or a Stop ends it; the calls belong together by
// this text.
constexpr const char* kAgentPortCondition = "agent port";

// Every read waits at most the read time-out and never past the command's deadline.
class TConnectionSource : public IAgentPortSource {
public:
  TConnectionSource(TTcpConnection& AConnection, TTimeout AReadTimeout)
      : FConnection(AConnection), FReadTimeout(AReadTimeout) {}
  std::uint8_t ReadByte() override {
    Arm();
    return FConnection.ReadByte();
  }
  // ReadSome may deliver less than asked for, so the time-out is armed anew before each part; a
  // peer that trickles bytes cannot stretch the read past the deadline.
  void ReadExact(void* ABuffer, std::size_t ACount) override {
    auto* target = static_cast<std::uint8_t*>(ABuffer);
    while (ACount > 0) {
      Arm();
      const std::size_t n = FConnection.ReadSome(target, ACount);
      target += n;
      ACount -= n;
    }
  }
  void SetDeadline(TSteady::time_point ADeadline) override { FDeadline = ADeadline; }

private:
  // Picks the shorter of the read time-out and the time left: 30 s allowed with 12 s left gives 12
  // s. A negative time-out sets no limit of its own, so the time left replaces it.
  void Arm() {
    TTimeout timeout = FReadTimeout;
    if (FDeadline) {
      const auto left = std::chrono::duration_cast<TTimeout>(*FDeadline - TSteady::now());
      // The cast rounds down, so a rest of less than one unit counts as over.
      if (left.count() <= 0)
        throw EReadTimeout("The command's time is up.");
      if (timeout.count() < 0 || left < timeout)
        timeout = left;
    }
    FConnection.SetReadTimeout(timeout);
  }

  TTcpConnection& FConnection;
  TTimeout FReadTimeout;
  // Empty until SetDeadline is called, then valid for all later reads until it is replaced.
  std::optional<TSteady::time_point> FDeadline;
};

// The answer of a command that is given up: one try, without waiting.
void AnswerZeroAndClose(TTcpConnection& AConnection) noexcept {
  // The accept and reader threads come through here, so a peer that does not take the bytes must
  // not hold them up. A failed write is dropped because the function is noexcept, and the
  // connection is closed either way.
  try {
    AConnection.SetWriteTimeout(TTimeout(0));
    const auto answer = EncodeAgentPortAnswer(0);
    AConnection.WriteAll(answer.data(), answer.size());
  } catch (const std::exception&) {
  }
  AConnection.Close();
}

// The time a payload of ASize bytes may take at ARate bytes a second; at most a day.
std::chrono::milliseconds PayloadTime(std::uint64_t ASize, std::uint64_t ARate) {
  // A rate of 0 would divide by zero below.
  const std::uint64_t rate = std::max<std::uint64_t>(ARate, 1);
  const std::uint64_t seconds = std::min<std::uint64_t>(ASize / rate, 86400);
  // The remainder is added in milliseconds: 2500 bytes at 1000 a second give 2 s + 500 * 1000 /
  // 1000 = 500 ms.
  return std::chrono::seconds(seconds) + std::chrono::milliseconds(ASize % rate * 1000 / rate);
}

// Gives a reservation of the budget back.
struct TRelease {
  // Null when there is no budget, and then nothing is given back. An object stands for one
  // successful TryReserve; a copy would release the same bytes twice.
  TAgentPortPayloadBudget* Budget;
  std::uint64_t Size;
  ~TRelease() {
    if (Budget)
      Budget->Release(Size);
  }
};

} // namespace

TListenerHubSettings ListenerHubSettingsOf(const TClientIniAgentPort& ASection) {
  TListenerHubSettings settings;
  settings.Port = ASection.Port;
  // A port such as 0 or 70000 is replaced by the default with a warning, so that a bad setting
  // does not keep the agent from listening.
  if (settings.Port < 1 || settings.Port > 65535) {
    ListenerHubLog()->LogWarning("Ignoring ClientPort " + std::to_string(settings.Port) + ": no port number");
    settings.Port = kDefaultAgentPort;
  }
  settings.BindAddress = ASection.BindAddress;
  settings.CheckPeerAddress = ASection.CheckPeerAddress;
  // Sizes missing from the section keep the defaults that TListenerHubSettings starts with.
  settings.MaxPayloadSize = ASection.MaxPayloadSize.value_or(settings.MaxPayloadSize);
  settings.PayloadBudget = ASection.PayloadBudget.value_or(settings.PayloadBudget);
  return settings;
}

TListenerHubSettings ReadListenerHubSettings(const std::filesystem::path& AAppPath) {
  return ListenerHubSettingsOf(ClientIniAt(AAppPath / kClientIniFileName)->AgentPortSection());
}

// Keeps the status for the closing log line of Execute and passes it on to the receiver functions.
void TListenerHubCommandProcessor::Fail(std::int32_t AStatus) {
  FResultStatus = AStatus;
  FReceiverFunctions.SetResultStatus(AStatus);
}

// Reads the three lines itself and goes on with the other overload. That one makes a second reader
// on the same source, which works because a reader buffers nothing: the next byte is the first of
// the payload length.
std::int32_t TListenerHubCommandProcessor::Execute() {
  try {
    return Execute(TAgentPortReader(FConnection).ReadCommand());
  } catch (const std::exception& e) {
    ListenerHubLog()->LogException(e, "TListenerHubCommandProcessor stopped working");
  }
  return 0;
}

// Checks the function, the client, the server and the loading of the plugin in this order and
// reads the payload only after all four, so a refused command costs no payload memory. Exceptions
// end in the log here.
std::int32_t TListenerHubCommandProcessor::Execute(const TAgentPortCommand& ACommand) {
  auto log = ListenerHubLog();
  try {
    TAgentPortReader reader(FConnection);
    const auto found = FPluginList.find(ACommand.FunctionId);
    if (found == FPluginList.end()) {
      Fail(ListenerStatus::ReceiverNotFound);
      log->LogError("Plugin with Function ID \"" + EscapePeerText(ACommand.FunctionId) + "\" not found!");
      return 0;
    }
    const std::string fileName = found->second->GetFilename();
    log->LogMessage("Received command: " + fileName);
    const std::string myClientId = FReceiverFunctions.GetClientID();
    if (!SameText(ACommand.TargetClientId, myClientId)) {
      Fail(ListenerStatus::WrongClientId);
      log->LogWarning("This client was called with a wrong client ID");
      log->LogString("My Client ID", myClientId);
      log->LogString("Target Client ID", EscapePeerText(ACommand.TargetClientId));
    } else if (!FReceiverFunctions.IsServerAllowed(ACommand.ServerId)) {
      log->LogError(fmt::format("Unknown server id: \"{}\"", EscapePeerText(ACommand.ServerId)));
    } else {
      FPlugin = FReceiverFunctions.LoadReceiver(fileName);
      if (!FPlugin) {
        Fail(ListenerStatus::ReceiverNotLoaded);
        log->LogError(fmt::format("Could not load plugin \"{}\"", fileName));
      } else {
        // Unloads the plugin on every way out of this block, also when a read throws. The payload
        // lives in inner blocks and is therefore freed before the plugin goes.
        struct TUnload {
          TListenerHubCommandProcessor& P;
          ~TUnload() {
            P.FReceiverFunctions.UnloadReceiver(P.FPlugin);
            P.FPlugin = nullptr;
          }
        } unload{*this};
        // The eight length bytes get one read's time in all, not one each.
        FConnection.SetDeadline(TSteady::now() + FLimits.Grace);
        const std::uint64_t size = reader.ReadPayloadSize(FLimits.MaxSize);
        // Reserved before the stream allocates anything. Without a budget only MaxSize limits the
        // payload; on a refusal the body stays unread.
        if (FLimits.Budget && !FLimits.Budget->TryReserve(size)) {
          log->LogWarning(
              fmt::format("Refused a payload of {} bytes: the payloads of other commands hold {} of {} bytes", size,
                          FLimits.Budget->GetInUse(), FLimits.Budget->GetLimit()));
        } else {
          // Declared before the stream and so destroyed after it: the bytes return to the budget
          // only once their memory is free.
          const TRelease release{FLimits.Budget, size};
          // Replaces the deadline of the length. With a Grace of 10 s, 2500 bytes at 1000 bytes a
          // second get 12.5 s from now.
          FConnection.SetDeadline(TSteady::now() + FLimits.Grace + PayloadTime(size, FLimits.MinRate));
          auto stream = std::make_unique<TMemoryStream>();
          reader.ReadPayloadBody(*stream, size);
          // Reading the body leaves the position behind the last byte; the receiver would find
          // nothing to read there.
          stream->SetPosition(0);
          // The receiver reads the payload as a document: that takes the budget too.
          const std::uint64_t parsed = ParsedPayloadCost(stream->Memory(), static_cast<std::size_t>(size));
          if (FLimits.Budget && !FLimits.Budget->TryReserve(parsed)) {
            log->LogWarning(fmt::format("Refused a payload of {} bytes that would take {} bytes more as a document: "
                                        "the payloads of all commands hold {} of {} bytes",
                                        size, parsed, FLimits.Budget->GetInUse(), FLimits.Budget->GetLimit()));
          } else {
            const TRelease releaseParsed{FLimits.Budget, parsed};
            // The plugin gets the address of this plain pointer, while the unique_ptr goes on
            // owning the stream and frees it after the call. A receiver that needs the data longer
            // has to copy it.
            TMemoryStream* held = stream.get();
            TPluginArgList args;
            args.AddPointer(&held);
            FPlugin->SendMessage(false, PluginMessage::ReceivePayload, args);
          }
        }
      }
    }
    log->LogMessage("Done command: " + fileName + " Result: " + std::to_string(FResultStatus));
  } catch (const std::exception& e) {
    log->LogException(e, "TListenerHubCommandProcessor stopped working");
  }
  return 0;
}

// The receiver functions come first because LoadSettings asks them for the application path. The
// callback captures this, so the hub must not be moved or copied while it is set.
TListenerHub::TListenerHub(std::filesystem::path AAppPath)
    : FReceiverFunctions(std::make_unique<TReceiverFunctions>(std::move(AAppPath))) {
  FReceiverFunctions->GetPluginManager().SetOnMessage(
      [this](std::int32_t AMsgID, TPluginArgs AParams) { return PluginManagerMessage(AMsgID, AParams); });
  LoadSettings();
}

TListenerHub::~TListenerHub() {
  // An exception leaving a destructor would end the process, and so would destroying a thread that
  // Stop has not joined.
  try {
    Stop();
  } catch (const std::exception& e) {
    ListenerHubLog()->LogException(e, "TListenerHub.Destroy");
  }
}

// The threads read FSettings without a lock, so this belongs before Start. A changed port takes
// effect when the next Start makes a new server.
void TListenerHub::LoadSettings() {
  FSettings = ReadListenerHubSettings(FReceiverFunctions->GetAppPath());
  ListenerHubLog()->LogInteger("FAppServer.Port", FSettings.Port);
}

// A running server is asked for its own port, which can differ from the setting, for instance
// after the settings were read again.
int TListenerHub::GetPort() const noexcept {
  return FAppServer ? FAppServer->GetPort() : FSettings.Port;
}

// Forwards a message from the receivers' plugin manager to the host of this hub's own plugin. The
// result is true even if there is no plugin or the call throws. The local copy makes the null
// check and the call use the same pointer.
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
  // A missing or unreadable folder sets error instead of throwing: the scan ends there and the
  // files found so far are still loaded.
  for (std::filesystem::recursive_directory_iterator it(ABaseDir, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() == FPluginExtension)
      files.push_back(it->path());
  // Name order: which of two receivers with one ID wins must not depend on the file system.
  std::sort(files.begin(), files.end());
  auto& functions = *FReceiverFunctions;
  for (const auto& file : files) {
    // The name commands load it by, so that they find the library this load keeps mapped.
    const std::string fileName = std::filesystem::absolute(file).string();
    bool receiver = false;
    try {
      TUlvexPlugin* plugin = functions.LoadReceiver(fileName);
      if (!plugin) {
        log->LogWarning(fmt::format("Could not load plugin library \"{}\" (maybe damaged)", file.string()));
        continue;
      }
      // Runs at the end of the try block, before the library may be released further down.
      struct TUnload {
        TReceiverFunctions& F;
        TUlvexPlugin* P;
        ~TUnload() { F.UnloadReceiver(P); }
      } unload{functions, plugin};
      auto info = std::make_unique<TPluginInfo>();
      TPluginArgList args;
      // The plugin fills the object through this raw pointer; info keeps the ownership.
      args.AddObject(info.get());
      // Only a library that answers this message counts as a receiver. One that declines or throws
      // leaves receiver false and is released below.
      if (plugin->SendMessage(false, PluginMessage::ReceiverInfo, args)) {
        info->SetFilename(fileName);
        const std::string id = info->GetID();
        // The later file wins: if a and b report the same ID, b replaces a. The library of a is
        // released first, since its file name goes away with the old entry.
        if (const auto earlier = FPluginList.find(id); earlier != FPluginList.end())
          functions.ReleaseReceiverLibrary(earlier->second->GetFilename());
        FPluginList[id] = std::move(info);
        receiver = true;
      }
    } catch (const std::exception& e) {
      log->LogException(e, "LoadPlugins");
    }
    if (!receiver)
      functions.ReleaseReceiverLibrary(fileName);
  }
}

// Tests the port by connecting to it as a client: a connection that succeeds means somebody
// listens. Time-outs and errors leave the result false, so the port then counts as free.
bool TListenerHub::IsPortInUse(int APort) {
  auto log = ListenerHubLog();
  bool result = false;
  try {
    // An empty bind address names no host to connect to, so the probe goes to the local machine.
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

// Does nothing to a listener that already runs, but hands over FPlugin in every case, also after a
// failed start.
void TListenerHub::Start() {
  auto log = ListenerHubLog();
  if (!FStarted) {
    const int port = FSettings.Port;
    if (port != 0 && IsPortInUse(port)) {
      const std::string text =
          fmt::format("ListenerHub AppServer detected port {} to be already in use by another application server.\r\n"
                      "The Quil Server won't be able to connect to the Agent.",
                      port);
      platform::RaiseCondition(kAgentPortCondition, text);
      log->LogError(text);
    } else {
      FStarted = true;
      try {
        // The server, the budget and the wake-up event must exist before the threads start,
        // because these use them without checking again.
        FAppServer = std::make_unique<TTcpServer>(FSettings.BindAddress, port, 64);
        FReceiverFunctions->SetCheckPeerAddress(FSettings.CheckPeerAddress);
        FPayloadBudget = std::make_unique<TAgentPortPayloadBudget>(FSettings.PayloadBudget);
        try {
          FReaderWake.emplace();
        } catch (const std::system_error& e) {
          throw ESocketError(std::string("No wake-up event for the agent port: ") + e.code().message());
        }
        {
          // An earlier Stop left the flag set; threads started before it is cleared would return
          // at once.
          std::lock_guard lock(FQueueLock);
          FStopping = false;
        }
        FReaderThread = std::thread([this] {
          platform::NameThisThread("ListenerReader");
          ReaderLoop();
        });
        FAcceptThread = std::thread([this] {
          platform::NameThisThread("ListenerAccept");
          AcceptLoop();
        });
        log->LogMessage("ListenerHub AppServer successfully started on port " + std::to_string(FAppServer->GetPort()));
        platform::EndCondition(kAgentPortCondition);
      } catch (const std::exception& e) {
        // Stop still cleans up after this, because an existing FAppServer tells it that there is
        // something to undo, such as a reader thread already running. If the server could not be
        // made, Stop returns early.
        FStarted = false;
        Stop();
        const std::string text =
            "ListenerHub AppServer failed to start. The Quil Server won't be able to connect to the Agent.";
        log->LogException(e, text);
        // Raised only after Stop, which ends the same condition and would wipe out the report.
        platform::RaiseCondition(kAgentPortCondition, text);
      }
    }
  }
  FReceiverFunctions->SetPlugin(FPlugin);
}

// Sets the flag, wakes every waiting thread, joins them and only then frees what they use. A
// second call finds nothing running and returns after ending the condition.
void TListenerHub::Stop() {
  // A listener that is not to listen keeps nobody from anything.
  platform::EndCondition(kAgentPortCondition);
  const bool running = FStarted || FAppServer;
  FStarted = false;
  if (!running)
    return;
  {
    // Workers test the flag under this lock, so none can miss the change between its test and its
    // wait.
    std::lock_guard lock(FQueueLock);
    FStopping = true;
    if (FAppServer)
      FAppServer->Interrupt();
    // A stop must not wait for stalled peers: their reads end at once.
    for (int socket : FActiveSockets)
      platform::ShutdownSocket(socket);
  }
  // The reader waits in a poll and not on FQueueChanged, so it needs a wake-up of its own.
  WakeReader();
  FQueueChanged.notify_all();
  // The accept and reader threads can add workers through QueueCommand. Both must have ended
  // before FWorkers is walked without the lock.
  if (FAcceptThread.joinable())
    FAcceptThread.join();
  if (FReaderThread.joinable())
    FReaderThread.join();
  for (auto& worker : FWorkers)
    if (worker.joinable())
      worker.join();
  FWorkers.clear();
  // Commands that no worker has taken are dropped here without an answer.
  FQueue.clear();
  FIncoming.clear();
  // The accept thread signals this event and the reader polls it, so it may go only after both are
  // joined.
  FReaderWake.reset();
  if (FAppServer)
    FAppServer->Close();
  FAppServer.reset();
}

// Does nothing without an event, as when a start failed before making one.
void TListenerHub::WakeReader() noexcept {
  if (FReaderWake)
    FReaderWake->Signal();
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
      // Back to the top, where the stop flag is tested before the next wait.
      log->LogException(e, "AppServer accept");
      continue;
    }
    if (!connection)
      continue;
    // A server sends its command with the connect: mostly the lines are here already, and the
    // command goes to a worker without a turn through the reader.
    TPending entry{std::move(connection), {}, TSteady::now() + FSettings.CommandTimeout};
    std::string why;
    // Only takes what has already arrived, so a slow peer does not keep others from being
    // accepted.
    switch (CollectLines(entry, why)) {
    case TLines::Complete:
      QueueCommand({std::move(entry.Connection), entry.Lines.Command()});
      continue;
    case TLines::Refused:
      log->LogWarning(why + " (" + platform::PeerTextOf(entry.Connection->Handle()) + ")");
      AnswerZeroAndClose(*entry.Connection);
      continue;
    case TLines::Lost:
      // No answer for a connection whose read failed; it goes away with entry.
      log->LogWarning(why + " (" + platform::PeerTextOf(entry.Connection->Handle()) + ")");
      continue;
    case TLines::Incomplete:
      break;
    }
    {
      std::lock_guard lock(FQueueLock);
      FIncoming.push_back(std::move(entry));
    }
    // Signalled after the push: the other way round the reader could drain the event, find
    // FIncoming empty and sleep on.
    WakeReader();
  }
}

// Feeds bytes that are already there into the entry, which keeps its place for the next call. It
// stops right behind the third line, so the length and payload stay in the connection for the
// worker. AWhy is set for Refused and Lost; callers answer the first and not the second.
TListenerHub::TLines TListenerHub::CollectLines(TPending& AEntry, std::string& AWhy) {
  TTcpConnection& connection = *AEntry.Connection;
  try {
    while (!AEntry.Lines.Complete() && connection.HasBufferedData())
      AEntry.Lines.Feed(connection.ReadByte());
  } catch (const EAgentPortError& e) {
    AWhy = std::string("Refused a command: ") + e.what();
    return TLines::Refused;
  } catch (const std::exception& e) {
    AWhy = std::string("Lost a command: ") + e.what();
    return TLines::Lost;
  }
  return AEntry.Lines.Complete() ? TLines::Complete : TLines::Incomplete;
}

// Called by the accept and the reader thread, and takes over the connection. If the queue is full,
// the command is answered with 0 and closed.
void TListenerHub::QueueCommand(TReadyCommand ACommand) {
  auto log = ListenerHubLog();
  std::unique_lock lock(FQueueLock);
  if (static_cast<int>(FQueue.size()) >= std::max(1, FSettings.MaxConnections)) {
    // Logging and closing need no lock and would hold up the workers.
    lock.unlock();
    log->LogWarning("Too many commands waiting on the agent port: refused " +
                    platform::PeerTextOf(ACommand.Connection->Handle()));
    AnswerZeroAndClose(*ACommand.Connection);
    return;
  }
  FQueue.push_back(std::move(ACommand));
  // Workers start with the first commands that find none free: an agent that is never called
  // keeps no threads for it.
  std::optional<std::system_error> failed;
  // A worker that was notified but has not woken yet still counts as idle, so the count is
  // compared with the queue and not with zero: one idle worker and two queued commands start
  // another, up to the limit.
  if (FIdleWorkers < static_cast<int>(FQueue.size()) &&
      static_cast<int>(FWorkers.size()) < std::max(1, FSettings.Workers)) {
    try {
      FWorkers.emplace_back([this] {
        platform::NameThisThread("ListenerWorker");
        WorkerLoop();
      });
    } catch (const std::system_error& e) {
      // The running workers take the command in turn.
      failed = e;
    }
  }
  lock.unlock();
  if (failed)
    log->LogException(*failed, "AppServer worker");
  // Notified after the unlock, so that the woken worker does not run into the held lock. A new
  // worker looks at the queue before it waits and needs no notice.
  FQueueChanged.notify_one();
}

void TListenerHub::ReaderLoop() {
  auto log = ListenerHubLog();
  // Oldest first.
  std::deque<TPending> pending;
  // Slot 0 is the wake-up event, so pending[i] is found at handles[i + 1] and ready[i + 1].
  std::vector<int> handles;
  std::vector<bool> ready;
  // Logs before closing, while the handle still names the peer. Erasing moves the later entries
  // one place forward, so loops that call this run from the back.
  const auto drop = [&](std::size_t AIndex, const std::string& AWhy, bool AAnswer) {
    TTcpConnection& connection = *pending[AIndex].Connection;
    log->LogWarning(AWhy + " (" + platform::PeerTextOf(connection.Handle()) + ")");
    if (AAnswer)
      AnswerZeroAndClose(connection);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(AIndex));
  };
  for (;;) {
    std::deque<TPending> incoming;
    {
      std::lock_guard lock(FQueueLock);
      if (FStopping)
        return;
      // Swapped out in one step to keep the lock short; pending belongs to this thread alone and
      // needs none.
      incoming.swap(FIncoming);
    }
    for (auto& entry : incoming) {
      const auto limit = static_cast<std::size_t>(std::max(1, FSettings.MaxConnections));
      // Room is made by giving up the entry that has waited longest, so new connections still get
      // their turn.
      if (pending.size() >= limit)
        drop(0, "Too many connections on the agent port: closed the oldest incomplete command", false);
      pending.push_back(std::move(entry));
    }
    const auto now = TSteady::now();
    for (std::size_t i = pending.size(); i-- > 0;)
      if (pending[i].Deadline <= now)
        drop(i, fmt::format("The command's lines did not come within {} ms", FSettings.CommandTimeout.count()), true);

    handles.assign(1, FReaderWake->Handle());
    for (const auto& entry : pending)
      handles.push_back(entry.Connection->Handle());
    // With nothing pending the wait has no end of its own; only the wake-up event ends it.
    int timeout = -1;
    if (!pending.empty()) {
      auto first = pending.front().Deadline;
      for (const auto& entry : pending)
        first = std::min(first, entry.Deadline);
      // The cast rounds down, so 2.6 ms left become 2 + 1 = 3 ms; without the 1 the loop would
      // wake too early and spin. With 90 s left it waits 60 s and then works out the rest anew.
      timeout = static_cast<int>(std::clamp<std::int64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(first - now).count() + 1, 0, 60000));
    }
    if (!platform::WaitForReadable(handles, ready, timeout)) {
      log->LogError(std::string("Agent port poll failed: ") + platform::ErrnoText(errno));
      return;
    }
    // An event left signalled would end every following wait at once.
    if (ready[0])
      FReaderWake->Drain();
    // From the back, so that erasing keeps the earlier indices.
    for (std::size_t i = pending.size(); i-- > 0;) {
      if (!ready[i + 1])
        continue;
      TPending& entry = pending[i];
      std::string why;
      switch (CollectLines(entry, why)) {
      case TLines::Refused:
        drop(i, why, true);
        break;
      case TLines::Lost:
        drop(i, why, false);
        break;
      case TLines::Complete: {
        // Taken out before the erase, since entry refers into pending and is gone afterwards.
        TReadyCommand command{std::move(entry.Connection), entry.Lines.Command()};
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        QueueCommand(std::move(command));
        break;
      }
      case TLines::Incomplete:
        // A closed connection stays readable without bringing data; if it were kept, each wait
        // would return at once until the deadline.
        if (!entry.Connection->Connected())
          drop(i, "The peer closed the connection before its command was complete", false);
        break;
      }
    }
  }
}

// Takes one command at a time until the stop flag is set. Commands still queued then are left for
// Stop to clear.
void TListenerHub::WorkerLoop() {
  for (;;) {
    TReadyCommand command;
    {
      std::unique_lock lock(FQueueLock);
      ++FIdleWorkers;
      FQueueChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      --FIdleWorkers;
      if (FStopping)
        return;
      command = std::move(FQueue.front());
      FQueue.pop_front();
      // Done under the same lock as the pop, so Stop finds a command either in the queue or among
      // the sockets it shuts down.
      ++FActive;
      FActiveSockets.push_back(command.Connection->Handle());
    }
    AppServerExecute(command);
    // Closed under the lock, so that a stop never shuts down a socket number in reuse.
    std::lock_guard lock(FQueueLock);
    // The handle is read before the reset, which destroys the connection it comes from.
    std::erase(FActiveSockets, command.Connection->Handle());
    command.Connection.reset();
    --FActive;
  }
}

// Serves one connection on a worker thread. A refused peer and a processed command both get an
// answer; an exception is logged here, because leaving the thread function would end the process.
void TListenerHub::AppServerExecute(TReadyCommand& ACommand) {
  auto log = ListenerHubLog();
  TTcpConnection& connection = *ACommand.Connection;
  try {
    connection.SetWriteTimeout(FSettings.ReadTimeout);
    const auto peer = platform::PeerAddressOf(connection.Handle());
    std::int32_t result = 0;
    // A peer whose address cannot be found out is refused just like an unlisted one, before
    // anything more is read from it.
    if (!peer || !FReceiverFunctions->IsPeerAllowed(*peer)) {
      log->LogError("Refused a command from " + platform::PeerTextOf(connection.Handle()) +
                    ": no listed server has this address");
    } else {
      TConnectionSource source(connection, FSettings.ReadTimeout);
      // The read time-out also serves as the Grace that the processor adds to the payload's time.
      TAgentPortPayloadLimits limits{FSettings.MaxPayloadSize, FPayloadBudget.get(), FSettings.ReadTimeout,
                                     FSettings.MinPayloadRate};
      TListenerHubCommandProcessor processor(*FReceiverFunctions, source, FPluginList, limits);
      result = processor.Execute(ACommand.Command);
    }
    const auto answer = EncodeAgentPortAnswer(result);
    connection.WriteAll(answer.data(), answer.size());
  } catch (const std::exception& e) {
    log->LogException(e, "AppServerExecute");
  }
}

} // namespace quil
