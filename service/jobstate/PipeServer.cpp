/*
 * Serves a fixed number of client slots over named pipes from one thread. A client connects to the
 * connector pipe and sends its name; the answer is the name of a pipe made for its slot and its
 * user, and once the client has opened that pipe, messages flow both ways. While the thread runs,
 * it alone works on FIo, FHandshakes and FWarnings, whereas FClients, FClientCount and FQueries
 * are shared with other threads under FLock. Senders only queue data and signal the waker. Events
 * reach their handlers through FPost, or on the server thread without it.
 */
#include "service/jobstate/PipeServer.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/windows/NamedPipes.h"
#include "platform/windows/PipeMultiplex.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fmt/format.h>
#include <future>

namespace quil {

namespace {

// Copies the bytes because the offset need not be aligned; the caller makes sure that four bytes
// are there.
std::int32_t ReadInt32(const std::string& ABytes, std::size_t AOffset) {
  std::int32_t value = 0;
  std::memcpy(&value, ABytes.data() + AOffset, sizeof value);
  return value;
}

void AppendInt32(std::string& ABytes, std::int32_t AValue) {
  char raw[4];
  std::memcpy(raw, &AValue, sizeof raw);
  ABytes.append(raw, sizeof raw);
}

std::string EncodeString(const std::string& AText) {
  const std::string utf16 = Utf8ToUtf16LE(AText);
  std::string bytes;
  // The prefix counts bytes, not characters: "ok" becomes the length 4 and four bytes of UTF-16.
  AppendInt32(bytes, static_cast<std::int32_t>(utf16.size()));
  bytes += utf16;
  return bytes;
}

std::string EncodeMessage(std::int32_t AMSGID, const std::string& AText) {
  std::string bytes;
  AppendInt32(bytes, AMSGID);
  bytes += EncodeString(AText);
  return bytes;
}

// Sends all of ABytes at once or nothing useful: a client whose buffer is full does not read,
// and a half-written message would garble its stream.
bool SendWhole(int AHandle, const std::string& ABytes) {
  bool wouldBlock = false;
  long sent = platform::PipeSendNoWait(AHandle, ABytes.data(), ABytes.size(), wouldBlock);
  return sent == static_cast<long>(ABytes.size());
}

enum class TReadResult { Open, Closed };

// Appends what is waiting, up to ALimit bytes in the buffer.
TReadResult ReadAvailable(int AHandle, std::string& AInput, std::size_t ALimit) {
  char buffer[4096];
  for (;;) {
    // The limit bounds what one client can make the server keep; whatever does not fit stays in
    // the pipe for a later pass.
    std::size_t room = ALimit > AInput.size() ? ALimit - AInput.size() : 0;
    if (room == 0)
      return TReadResult::Open;
    bool wouldBlock = false;
    long got = platform::PipeReceiveNoWait(AHandle, buffer, std::min(room, sizeof buffer), wouldBlock);
    if (got > 0) {
      AInput.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && wouldBlock)
      return TReadResult::Open;
    // Zero bytes mean that the other end has closed, and an error other than would-block is
    // treated alike. Bytes read before that stay in AInput, so the caller can still use them.
    return TReadResult::Closed;
  }
}

// Unpredictable, from the secure random source behind GUIDs.
std::string RandomTail() {
  std::string tail;
  // Drops the punctuation of the GUID text and lowers the case, so the tail holds only 0-9 and
  // a-f.
  for (char c : NewGuidString())
    if (std::isxdigit(static_cast<unsigned char>(c)))
      tail += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail;
}

bool ValidStringLength(std::int32_t ALength) {
  // UTF-16 text takes two bytes a unit, so an odd length such as 3 cannot be right. Negative
  // lengths are refused here, before callers convert the value to an unsigned size.
  return ALength >= 0 && ALength % 2 == 0 && ALength <= TPipeServer::MaxClientMessageBytes;
}

} // namespace

TPipeServer::TPipeServer(std::string ASessionName, TMainThreadPost APost)
    : FSessionName(std::move(ASessionName)), FPost(std::move(APost)), FWaker(std::make_unique<platform::TPipeWaker>()) {
  for (int i = 0; i < SlotCount; ++i)
    FClients[i].Id = static_cast<std::uint8_t>(i);
}

TPipeServer::~TPipeServer() {
  Stop();
}

bool TPipeServer::IsValidClientName(const std::string& AName) {
  // The name becomes part of a pipe name, so it is held to ASCII letters, digits, '_' and '-':
  // "pc_1" passes, "a/b" and the empty name do not.
  if (AName.empty() || AName.size() > MaxClientNameLength)
    return false;
  return std::all_of(AName.begin(), AName.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

TPipeServer::TParse TPipeServer::TakeName(std::string& AInput, std::string& AName) {
  if (AInput.size() < 4)
    return TParse::NeedMore;
  const std::int32_t length = ReadInt32(AInput, 0);
  // The length is checked before the name's bytes arrive, so an oversized claim fails at once
  // instead of waiting for data that the input limit of the handshake would not let in.
  if (!ValidStringLength(length) || static_cast<std::size_t>(length) > MaxClientNameLength * 4)
    return TParse::Malformed;
  if (AInput.size() < 4u + length)
    return TParse::NeedMore;
  AName = Utf16LEToUtf8(std::string_view(AInput).substr(4, length));
  AInput.erase(0, 4u + length);
  return TParse::Taken;
}

TPipeServer::TParse TPipeServer::TakeMessage(std::string& AInput, TPipePackage& AMessage) {
  // Nothing is taken from the input until the whole message is there. With a length of 4, 11 bytes
  // give NeedMore and 12 give Taken, leaving further bytes for the next call.
  if (AInput.size() < 8)
    return TParse::NeedMore;
  const std::int32_t length = ReadInt32(AInput, 4);
  if (!ValidStringLength(length))
    return TParse::Malformed;
  if (AInput.size() < 8u + length)
    return TParse::NeedMore;
  AMessage.MSGID = ReadInt32(AInput, 0);
  AMessage.Message = Utf16LEToUtf8(std::string_view(AInput).substr(8, length));
  AInput.erase(0, 8u + length);
  return TParse::Taken;
}

bool TPipeServer::Start() {
  if (FThread.joinable())
    return true;
  // The pipe is made before the thread, so a failure can be returned to the caller.
  FConnectorPipe = platform::PipeCreateInstance(FSessionName + "Connector", 1);
  if (FConnectorPipe == platform::InvalidPipeHandle) {
    UlvexLogger()->LogError("The job-state connector pipe %s could not be created", FSessionName + "Connector");
    return false;
  }
  FTerminated = false;
  FThread = std::thread([this] {
    platform::NameThisThread("PipeServer");
    Execute();
  });
  return true;
}

void TPipeServer::Stop() {
  if (FThread.joinable()) {
    // The flag is set before the signal, so the thread finds it when it wakes; the signal is
    // needed because an idle thread sleeps without a time limit. Once it is joined, the handshakes
    // and slots can be touched from here.
    FTerminated = true;
    FWaker->Signal();
    FThread.join();
  }
  for (auto& handshake : FHandshakes)
    platform::PipeDisconnect(handshake.Connection);
  FHandshakes.clear();
  // No disconnect handler runs for clients cut off by a stop.
  for (int i = 0; i < SlotCount; ++i)
    if (FIo[i].State != TSlotState::Free)
      FreeSlot(i, false);
  FlushWarnings(true);
  if (FConnectorPipe != platform::InvalidPipeHandle) {
    platform::PipeCloseInstance(FConnectorPipe);
    FConnectorPipe = platform::InvalidPipeHandle;
  }
}

void TPipeServer::SendData(std::uint8_t AMSGID, std::uint8_t AClientID, const std::string& AData) {
  {
    std::unique_lock guard(FLock);
    // The thread takes the queue in order, so messages for one client keep the order of these
    // calls. A message for a slot that is not connected when its turn comes is dropped.
    FQueries.push_back({{AMSGID, AData}, AClientID});
  }
  FWaker->Signal();
}

void TPipeServer::SendBroadCast(std::uint8_t AMSGID, const std::string& AData) {
  {
    std::unique_lock guard(FLock);
    // The target -1 stands for all connected clients.
    FQueries.push_back({{AMSGID, AData}, -1});
  }
  FWaker->Signal();
}

std::string TPipeServer::GetClientName(std::uint8_t AClientID) const {
  std::shared_lock guard(FLock);
  return FClients[AClientID].ClientName;
}

bool TPipeServer::IsClientConnected(std::uint8_t AClientID) const {
  std::shared_lock guard(FLock);
  return FClients[AClientID].IsUsed && FClients[AClientID].Connected;
}

int TPipeServer::GetClientCount() const {
  std::shared_lock guard(FLock);
  return FClientCount;
}

void TPipeServer::Post(std::function<void()> ACall) {
  if (FPost)
    FPost(std::move(ACall));
  else
    ACall();
}

void TPipeServer::PostAndWait(std::function<void()> ACall) {
  if (!FPost) {
    ACall();
    return;
  }
  // Shared with the posted call, which may still run after the wait below has been given up.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  FPost([ACall = std::move(ACall), done] {
    ACall();
    done->set_value();
  });
  // A stop must not hang on a main loop that has already ended.
  while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    if (FTerminated)
      return;
}

void TPipeServer::Execute() {
  while (!FTerminated) {
    SendQueuedData();
    AcceptClients();
    for (int i = 0; i < SlotCount; ++i)
      if (FIo[i].State == TSlotState::Connected)
        ReadClient(i);
    CheckDeadlines();
    if (FTerminated)
      break;

    // Sleep until something happens: a connector, a client's bytes, a queued message or a
    // deadline. Idle, the thread costs nothing.
    std::vector<platform::TPipeWaitItem> items;
    items.push_back({FWaker->Handle()});
    items.push_back({FConnectorPipe});
    for (auto& handshake : FHandshakes)
      items.push_back({handshake.Connection});
    for (auto& io : FIo) {
      if (io.State == TSlotState::AwaitingClient)
        items.push_back({io.Listen});
      else if (io.State == TSlotState::Connected)
        items.push_back({io.Connection});
    }
    (void)platform::PipeWaitAny(items, NextTimeout()); // every slot is looked at after any wake
    // Data queued just before the clear is not lost, since the next pass looks at the queue before
    // it sleeps again.
    FWaker->Clear();
  }
}

int TPipeServer::NextTimeout() const {
  // Pending deadlines are looked at every 10 ms, so that an injected clock is seen as well.
  bool pending = !FHandshakes.empty();
  for (auto& io : FIo)
    pending = pending || io.State == TSlotState::AwaitingClient || io.PartialSince.has_value();
  if (pending)
    return 10;
  // Counted warnings are told when their minute is over.
  std::optional<TTime> due;
  for (const auto& [key, window] : FWarnings)
    if (window.Suppressed > 0 && (!due || window.Since + WarningInterval < *due))
      due = window.Since + WarningInterval;
  if (!due)
    return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Now()).count();
  // A warning due in 3 ms gives a wait of 10, and the wait never exceeds a minute.
  return static_cast<int>(std::clamp<std::int64_t>(left, 10, 60000));
}

void TPipeServer::Warn(std::uint32_t AUid, TWarning AKind, const std::string& AText) {
  // Beyond this many users and kinds at once, the rest share one window.
  constexpr std::size_t kMaxWindows = 256;
  const TTime now = Now();
  auto key = std::make_pair(AUid, AKind);
  if (FWarnings.size() >= kMaxWindows && !FWarnings.contains(key))
    key.first = UINT32_MAX;
  auto found = FWarnings.find(key);
  // The first warning of a user and kind is logged and opens the window. Two more within the
  // interval are only counted, with the latest text kept; they are told with the next warning
  // after it or by FlushWarnings, whichever comes first.
  if (found != FWarnings.end() && now - found->second.Since < WarningInterval) {
    ++found->second.Suppressed;
    found->second.Last = AText;
    return;
  }
  std::string text = AText;
  if (found != FWarnings.end() && found->second.Suppressed > 0)
    text += fmt::format(" (and {} more like it from user {} in the last minute)", found->second.Suppressed,
                        static_cast<std::int64_t>(key.first == UINT32_MAX ? -1 : key.first));
  FWarnings[key] = TWarningWindow{now, 0, {}};
  UlvexLogger()->LogWarning(text);
}

void TPipeServer::FlushWarnings(bool AAll) {
  const TTime now = Now();
  for (auto it = FWarnings.begin(); it != FWarnings.end();) {
    const TWarningWindow& window = it->second;
    if (!AAll && now - window.Since < WarningInterval) {
      ++it;
      continue;
    }
    // A window that counted nothing is erased without a message.
    if (window.Suppressed > 0)
      UlvexLogger()->LogWarning(
          fmt::format("{} more job-state warnings like this one from user {} in the last minute: {}", window.Suppressed,
                      static_cast<std::int64_t>(it->first.first == UINT32_MAX ? -1 : it->first.first), window.Last));
    it = FWarnings.erase(it);
  }
}

void TPipeServer::SendQueuedData() {
  std::vector<TDataQuery> queries;
  {
    std::unique_lock guard(FLock);
    // Taken over in one step so that callers are not held up by the sending, and because FreeSlot
    // below locks FLock itself.
    queries.swap(FQueries);
  }
  for (auto& query : queries) {
    const std::string bytes = EncodeMessage(query.Package.MSGID, query.Package.Message);
    int first = query.TargetClient < 0 ? 0 : (query.TargetClient & 0xFF);
    int last = query.TargetClient < 0 ? SlotCount - 1 : first;
    for (int i = first; i <= last; ++i) {
      if (FIo[i].State != TSlotState::Connected)
        continue;
      if (!SendWhole(FIo[i].Connection, bytes)) {
        Warn(FIo[i].OwnerUid, TWarning::NotReading,
             fmt::format("Job-state client {} does not take its messages and is cut off", i));
        FreeSlot(i, true);
      }
    }
  }
}

void TPipeServer::AcceptClients() {
  // Bounded, so that a burst of new connectors does not keep the thread from its other clients;
  // the rest are accepted in later passes.
  for (int accepted = 0; accepted < MaxAcceptsPerPass; ++accepted) {
    int connection = platform::PipeAccept(FConnectorPipe, 0);
    if (connection == platform::InvalidPipeHandle)
      break;
    const auto peer = platform::PipePeerCredentials(connection);
    if (!peer) {
      // Without its user a client could not be given a pipe of its own.
      platform::PipeDisconnect(connection);
      continue;
    }
    // Room is made first, so the new connector itself is not the one chosen.
    MakeRoomForHandshake(peer->Uid);
    FHandshakes.push_back({connection, {}, Now() + FCutOff, false, peer->Uid});
  }
  for (auto& handshake : FHandshakes)
    ServeHandshake(handshake);
  // Closed handshakes are only marked during the loop, since erasing there would upset the
  // iteration.
  std::erase_if(FHandshakes, [](const THandshake& h) { return h.Connection == platform::InvalidPipeHandle; });
  for (int i = 0; i < SlotCount; ++i)
    if (FIo[i].State == TSlotState::AwaitingClient)
      AcceptSlotConnection(i);
}

void TPipeServer::MakeRoomForHandshake(std::uint32_t AUid) {
  auto pendingOf = [this](std::uint32_t AUser) {
    return static_cast<std::size_t>(
        std::count_if(FHandshakes.begin(), FHandshakes.end(), [AUser](const THandshake& h) { return h.Uid == AUser; }));
  };
  std::optional<std::uint32_t> victim;
  // A user at the limit gives up a connector of its own. Otherwise, when the total is reached, the
  // user with the most pending loses one: with three of user A and one of user B waiting, A's
  // oldest goes. On a tie the user met first in the list is chosen.
  if (pendingOf(AUid) >= MaxPendingHandshakesPerUser) {
    victim = AUid;
  } else if (FHandshakes.size() >= MaxPendingHandshakes) {
    std::size_t most = 0;
    for (const auto& handshake : FHandshakes)
      if (const std::size_t count = pendingOf(handshake.Uid); count > most) {
        most = count;
        victim = handshake.Uid;
      }
  }
  if (!victim)
    return;
  // New handshakes are added at the end, so the first match is the oldest.
  const auto oldest =
      std::find_if(FHandshakes.begin(), FHandshakes.end(), [&](const THandshake& h) { return h.Uid == *victim; });
  if (oldest == FHandshakes.end())
    return;
  Warn(*victim, TWarning::EvictedConnector,
       fmt::format("Too many job-state connectors of user {} are open; the oldest is cut off", *victim));
  platform::PipeDisconnect(oldest->Connection);
  FHandshakes.erase(oldest);
}

void TPipeServer::ServeHandshake(THandshake& AHandshake) {
  auto close = [&] {
    platform::PipeDisconnect(AHandshake.Connection);
    AHandshake.Connection = platform::InvalidPipeHandle;
  };
  const auto state = ReadAvailable(AHandshake.Connection, AHandshake.Input, 8 + MaxClientNameLength * 4);
  if (AHandshake.Answered) {
    // The client writes to or closes the connector once it has opened its own pipe.
    if (state == TReadResult::Closed || !AHandshake.Input.empty())
      close();
    return;
  }
  std::string name;
  switch (TakeName(AHandshake.Input, name)) {
  case TParse::Malformed:
    Warn(AHandshake.Uid, TWarning::NoName, "A job-state client sent no valid name and is turned away");
    close();
    return;
  case TParse::NeedMore:
    if (state == TReadResult::Closed)
      close();
    return;
  case TParse::Taken:
    break;
  }
  AssignSlot(AHandshake, name);
  // AssignSlot reports success only through Answered. Bytes after the name also end the connector,
  // but a slot already given keeps waiting for its client.
  if (!AHandshake.Answered || state == TReadResult::Closed || !AHandshake.Input.empty())
    close();
}

void TPipeServer::AssignSlot(THandshake& AHandshake, const std::string& AName) {
  if (!IsValidClientName(AName)) {
    Warn(AHandshake.Uid, TWarning::BadName,
         fmt::format("A job-state client named itself {} and is turned away", AName));
    return;
  }
  // Slots still waiting for their client count as well, so pipes not yet opened use up the user's
  // share too.
  const int held = static_cast<int>(std::count_if(FIo.begin(), FIo.end(), [&](const TSlotIo& AIo) {
    return AIo.State != TSlotState::Free && AIo.OwnerUid == AHandshake.Uid;
  }));
  if (held >= FSlotsPerUser) {
    Warn(
        AHandshake.Uid, TWarning::SlotShare,
        fmt::format("User {} holds {} job-state slots already; client {} is turned away", AHandshake.Uid, held, AName));
    return;
  }
  int slot = -1;
  for (int i = 0; i < SlotCount && slot < 0; ++i)
    if (FIo[i].State == TSlotState::Free)
      slot = i;
  if (slot < 0) {
    // All slots used: the client sees its connector closed without an answer.
    Warn(AHandshake.Uid, TWarning::SlotsFull,
         fmt::format("All job-state slots are used; client {} is turned away", AName));
    return;
  }
  // The name tells the slot's pipe to its client alone; the pipe itself is that user's only.
  const std::string pipeName = FSessionName + AName + std::to_string(slot) + "-" + RandomTail();
  int listen = platform::PipeCreateInstance(pipeName, 1, AHandshake.Uid);
  if (listen == platform::InvalidPipeHandle) {
    UlvexLogger()->LogError("The job-state pipe %s could not be created", pipeName);
    return;
  }
  {
    std::unique_lock guard(FLock);
    FClients[slot].IsUsed = true;
    FClients[slot].Connected = false;
    FClients[slot].ClientName = AName;
    ++FClientCount;
  }
  auto& io = FIo[slot];
  io = TSlotIo{};
  io.State = TSlotState::AwaitingClient;
  io.Listen = listen;
  io.OwnerUid = AHandshake.Uid;
  io.Deadline = Now() + FCutOff;
  // Sent last, when the pipe exists and the slot is recorded: the client may open it at once, and
  // FreeSlot can undo the whole if the send fails.
  if (!SendWhole(AHandshake.Connection, EncodeString(pipeName))) {
    FreeSlot(slot, false);
    return;
  }
  AHandshake.Answered = true;
  AHandshake.Deadline = io.Deadline;
}

void TPipeServer::AcceptSlotConnection(int ASlot) {
  auto& io = FIo[ASlot];
  int connection = platform::InvalidPipeHandle;
  std::optional<platform::TPipePeer> peer;
  // Connections of other users are dropped and the next one is tried, so the slot stays open for
  // its owner until its deadline.
  for (;;) {
    connection = platform::PipeAccept(io.Listen, 0);
    if (connection == platform::InvalidPipeHandle)
      return;
    peer = platform::PipePeerCredentials(connection);
    if (peer && peer->Uid == io.OwnerUid)
      break;
    Warn(peer ? peer->Uid : UINT32_MAX, TWarning::ForeignSlot,
         fmt::format("User {} tried to open job-state slot {} of user {}; refused",
                     peer ? static_cast<std::int64_t>(peer->Uid) : -1, ASlot, io.OwnerUid));
    platform::PipeDisconnect(connection);
  }
  // One client per slot: the listener goes as soon as the owner is in.
  platform::PipeCloseInstance(io.Listen);
  io.Listen = platform::InvalidPipeHandle;
  io.Connection = connection;
  io.PeerUid = peer->Uid;
  io.PeerGid = peer->Gid;
  io.PeerKnown = true;
  io.State = TSlotState::Connected;
  {
    std::unique_lock guard(FLock);
    FClients[ASlot].Connected = true;
  }
  const auto slot = static_cast<std::uint8_t>(ASlot);
  // Raised after the client is marked connected and the lock is released, since a handler may ask
  // IsClientConnected or queue data, and both take FLock.
  if (FOnConnect)
    Post([this, slot] { FOnConnect(slot); });
}

void TPipeServer::ReadClient(int ASlot) {
  auto& io = FIo[ASlot];
  // Room for one message of the largest size with its eight-byte head, so a full buffer always
  // holds something TakeMessage can decide on.
  const auto state = ReadAvailable(io.Connection, io.Input, 8u + MaxClientMessageBytes);
  for (;;) {
    TPipePackage message;
    const TParse parsed = TakeMessage(io.Input, message);
    if (parsed == TParse::NeedMore)
      break;
    if (parsed == TParse::Malformed) {
      Warn(io.OwnerUid, TWarning::Malformed,
           fmt::format("Job-state client {} sent a malformed message and is cut off", ASlot));
      FreeSlot(ASlot, true);
      return;
    }
    HandleMessage(ASlot, message.MSGID, message.Message);
  }
  // The clock starts with the first pass that leaves a rest behind and is cleared only when the
  // input is empty.
  if (io.Input.empty())
    io.PartialSince.reset();
  else if (!io.PartialSince)
    io.PartialSince = Now();
  // Checked after the messages are handled, so what a client sent just before closing still
  // counts.
  if (state == TReadResult::Closed)
    FreeSlot(ASlot, true);
}

bool TPipeServer::MayAnnounceShutdown(const TSlotIo& AIo) const {
  if (!AIo.PeerKnown)
    return false;
  // Root may, and so may a client whose group id matches, if a group is set.
  return AIo.PeerUid == 0 || (FShutdownGroup && AIo.PeerGid == *FShutdownGroup);
}

void TPipeServer::HandleMessage(int ASlot, std::int32_t AMSGID, const std::string& AText) {
  // Handlers get the id as one byte, and the cast would turn 259 into 3, so ids out of range are
  // refused before it.
  if (AMSGID < 0 || AMSGID > 255) {
    Warn(FIo[ASlot].PeerUid, TWarning::UnknownMessage,
         fmt::format("Job-state client {} sent the unknown message {}", ASlot, AMSGID));
    return;
  }
  if (AMSGID == JobStateMessage::SystemShutdown && !MayAnnounceShutdown(FIo[ASlot])) {
    Warn(FIo[ASlot].PeerUid, TWarning::RefusedShutdown,
         fmt::format("Job-state client {} (user {}) may not announce a shutdown; refused", ASlot, FIo[ASlot].PeerUid));
    return;
  }
  if (!FOnDataReceived)
    return;
  const auto msgid = static_cast<std::uint8_t>(AMSGID);
  const auto slot = static_cast<std::uint8_t>(ASlot);
  Post([this, msgid, slot, AText] { FOnDataReceived(msgid, slot, AText); });
}

// Callers pass only slots in use, since the client count goes down here without a check. The
// handles are closed before the reset that forgets them.
void TPipeServer::FreeSlot(int ASlot, bool ARaiseDisconnect) {
  auto& io = FIo[ASlot];
  const bool wasConnected = io.State == TSlotState::Connected;
  if (io.Listen != platform::InvalidPipeHandle)
    platform::PipeCloseInstance(io.Listen);
  if (io.Connection != platform::InvalidPipeHandle)
    platform::PipeDisconnect(io.Connection);
  io = TSlotIo{};
  {
    std::unique_lock guard(FLock);
    FClients[ASlot].IsUsed = false;
    FClients[ASlot].Connected = false;
    FClients[ASlot].ClientName.clear();
    --FClientCount;
  }
  // Only a client that was announced as connected is announced as gone.
  if (ARaiseDisconnect && wasConnected && FOnDisconnect) {
    const auto slot = static_cast<std::uint8_t>(ASlot);
    // Waits for the handler, so the slot is not given to a new client while the old one's end is
    // still being handled, unless a stop cuts the wait short.
    PostAndWait([this, slot] { FOnDisconnect(slot); });
  }
}

void TPipeServer::CheckDeadlines() {
  FlushWarnings(false);
  const auto now = Now();
  for (auto& handshake : FHandshakes) {
    if (now >= handshake.Deadline) {
      platform::PipeDisconnect(handshake.Connection);
      handshake.Connection = platform::InvalidPipeHandle;
    }
  }
  std::erase_if(FHandshakes, [](const THandshake& h) { return h.Connection == platform::InvalidPipeHandle; });
  for (int i = 0; i < SlotCount; ++i) {
    auto& io = FIo[i];
    if (io.State == TSlotState::AwaitingClient && now >= io.Deadline) {
      Warn(io.OwnerUid, TWarning::LateOpen, fmt::format("Job-state client {} did not open its pipe in time", i));
      FreeSlot(i, false);
    } else if (io.State == TSlotState::Connected && io.PartialSince && now - *io.PartialSince >= FCutOff) {
      Warn(io.OwnerUid, TWarning::Unfinished,
           fmt::format("Job-state client {} left a message unfinished and is cut off", i));
      FreeSlot(i, true);
    }
  }
}

} // namespace quil
