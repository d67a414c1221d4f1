#pragma once
// The job-state pipe server: one thread accepts programs of this PC on the connector pipe,
// gives each its own pipe in one of 256 slots, delivers queued messages to one slot or all
// and reports what the programs send. Its events run through the injected main-loop post.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/SharedMutex.h"

namespace quil {

namespace platform {
class TPipeWaker;
}

struct TPipePackage {
  std::int32_t MSGID = 0;
  std::string Message;
};

struct TDataQuery {
  TPipePackage Package;
  int TargetClient = -1; // a slot, or -1 for all
};

// Runs a function on the process's main thread.
using TMainThreadPost = std::function<void(std::function<void()>)>;
using TConnectEvent = std::function<void(std::uint8_t ASenderID)>;
using TDataEvent = std::function<void(std::uint8_t AMSGID, std::uint8_t ASenderID, const std::string& AData)>;

// Message numbers of the job-state pipe.
namespace JobStateMessage {
constexpr std::uint8_t Welcome = 0;
constexpr std::uint8_t JobStarted = 1;
constexpr std::uint8_t JobFinished = 2;
constexpr std::uint8_t JobsInQueue = 3;
constexpr std::uint8_t AllJobsDone = 4;
constexpr std::uint8_t SystemShutdown = 5;
constexpr std::uint8_t JobDropped = 6;
constexpr std::uint8_t JobAborted = 7;
} // namespace JobStateMessage

class TPipeServer {
public:
  static constexpr int SlotCount = 256;
  // Longest client name; names are letters, digits, "_" and "-" only, as they become pipe names.
  static constexpr std::size_t MaxClientNameLength = 32;
  // Longest text a client may send, in bytes on the pipe.
  static constexpr std::int32_t MaxClientMessageBytes = 64 * 1024;
  // Handshakes still open at once, in all and per user. A new connector beyond either limit
  // takes the place of the oldest one of its own user (or of the user with the most), so that
  // silent connectors hold back nobody but their own user's older ones.
  static constexpr std::size_t MaxPendingHandshakes = 64;
  static constexpr std::size_t MaxPendingHandshakesPerUser = 8;
  // Slots one user may hold at once, so that no user can take them all.
  static constexpr int DefaultSlotsPerUser = 16;
  // Connectors taken from the system's queue in one pass.
  static constexpr int MaxAcceptsPerPass = 64;
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  // A user's warnings of one kind within this time: the first is logged, the others counted
  // and logged with their count once it is over, so that no client can flood the log.
  static constexpr std::chrono::minutes WarningInterval{1};

  TPipeServer(std::string ASessionName, TMainThreadPost APost);
  ~TPipeServer();
  TPipeServer(const TPipeServer&) = delete;
  TPipeServer& operator=(const TPipeServer&) = delete;

  // Opens the connector pipe and starts the thread; false when the connector cannot be
  // created (another process holds the name), and nobody is served.
  [[nodiscard]] bool Start();
  // Ends and joins the thread and closes every pipe. Safe to call twice.
  void Stop();

  void SendData(std::uint8_t AMSGID, std::uint8_t AClientID, const std::string& AData);
  void SendBroadCast(std::uint8_t AMSGID, const std::string& AData);
  std::string GetClientName(std::uint8_t AClientID) const;
  bool IsClientConnected(std::uint8_t AClientID) const;
  int GetClientCount() const;
  const std::string& GetSessionName() const { return FSessionName; }

  // Set before Start.
  void SetOnConnect(TConnectEvent AEvent) { FOnConnect = std::move(AEvent); }
  void SetOnDisconnect(TConnectEvent AEvent) { FOnDisconnect = std::move(AEvent); }
  void SetOnDataReceived(TDataEvent AEvent) { FOnDataReceived = std::move(AEvent); }
  // Besides root, members of this group may announce the system's shutdown.
  void SetShutdownGroup(std::optional<std::uint32_t> AGroup) { FShutdownGroup = AGroup; }
  // How long a handshake or a begun message may take before the client is cut off.
  void SetCutOff(std::chrono::milliseconds AValue) { FCutOff = AValue; }
  void SetClock(TClock AClock) { FClock = std::move(AClock); }
  void SetSlotsPerUser(int AValue) { FSlotsPerUser = AValue; }

  static bool IsValidClientName(const std::string& AName);

  // Parsing of what clients send, byte by byte as it arrives. Each takes one item from the
  // front of AInput when it is whole.
  enum class TParse { NeedMore, Taken, Malformed };
  // The client's name on the connector: a string of at most MaxClientNameLength characters.
  static TParse TakeName(std::string& AInput, std::string& AName);
  // One message on a client's own pipe.
  static TParse TakeMessage(std::string& AInput, TPipePackage& AMessage);

private:
  using TTime = std::chrono::steady_clock::time_point;
  enum class TSlotState { Free, AwaitingClient, Connected };
  struct TClient {
    std::uint8_t Id = 0;
    bool IsUsed = false;
    bool Connected = false;
    std::string ClientName;
  };
  // What only the server thread touches.
  struct TSlotIo {
    TSlotState State = TSlotState::Free;
    int Listen = -1;
    int Connection = -1;
    std::string Input;
    std::optional<TTime> PartialSince;
    TTime Deadline{};
    // The user that asked for the slot; only it may open the slot's pipe.
    std::uint32_t OwnerUid = 0;
    std::uint32_t PeerUid = 0;
    std::uint32_t PeerGid = 0;
    bool PeerKnown = false;
  };
  enum class TWarning : std::uint8_t {
    NotReading,
    EvictedConnector,
    NoName,
    BadName,
    SlotShare,
    SlotsFull,
    ForeignSlot,
    Malformed,
    UnknownMessage,
    RefusedShutdown,
    LateOpen,
    Unfinished
  };
  struct TWarningWindow {
    TTime Since{};
    std::uint64_t Suppressed = 0;
    std::string Last;
  };
  struct THandshake {
    int Connection = -1;
    std::string Input;
    TTime Deadline{};
    bool Answered = false;
    std::uint32_t Uid = 0;
  };

  void Execute();
  void SendQueuedData();
  void AcceptClients();
  void MakeRoomForHandshake(std::uint32_t AUid);
  void ServeHandshake(THandshake& AHandshake);
  void AssignSlot(THandshake& AHandshake, const std::string& AName);
  void AcceptSlotConnection(int ASlot);
  void ReadClient(int ASlot);
  void HandleMessage(int ASlot, std::int32_t AMSGID, const std::string& AText);
  bool MayAnnounceShutdown(const TSlotIo& AIo) const;
  void FreeSlot(int ASlot, bool ARaiseDisconnect);
  void CheckDeadlines();
  // AText is logged as a warning, or counted within its user's window of that kind.
  void Warn(std::uint32_t AUid, TWarning AKind, const std::string& AText);
  void FlushWarnings(bool AAll);
  int NextTimeout() const;
  void Post(std::function<void()> ACall);
  void PostAndWait(std::function<void()> ACall);
  TTime Now() const { return FClock ? FClock() : std::chrono::steady_clock::now(); }

  std::string FSessionName;
  TMainThreadPost FPost;
  TConnectEvent FOnConnect, FOnDisconnect;
  TDataEvent FOnDataReceived;
  std::optional<std::uint32_t> FShutdownGroup;
  std::chrono::milliseconds FCutOff{5000};
  std::atomic<int> FSlotsPerUser{DefaultSlotsPerUser};
  TClock FClock;

  mutable TSharedMutex FLock; // the slot table, the count and the queue
  int FClientCount = 0;
  std::array<TClient, SlotCount> FClients{};
  std::vector<TDataQuery> FQueries;

  int FConnectorPipe = -1;
  std::array<TSlotIo, SlotCount> FIo{};
  std::vector<THandshake> FHandshakes;                                    // in acceptance order
  std::map<std::pair<std::uint32_t, TWarning>, TWarningWindow> FWarnings; // server thread only
  std::unique_ptr<platform::TPipeWaker> FWaker;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

} // namespace quil
