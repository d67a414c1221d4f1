/*
 * Starts a helper program in a user's session and talks to it over a private named pipe. Setup
 * creates the pipe, launches the program with the pipe's name, accepts that process alone as the
 * peer and announces the client's identity and servers. The public commands then go through Send,
 * which writes a command with its streams and reads back a result code with answer streams. FState
 * decides whether Send does anything, and FLock keeps one exchange from mixing with another.
 */
#include "service/usersessions/ParleyCommunicator.h"

#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/NamedPipes.h"
#include "platform/windows/PathTranslation.h"

#include <csignal>

namespace quil {

void TParleyInfo::Assign(const TParleyInfo& ASource) {
  SetClientID(ASource.GetClientID());
  SetPrimaryMac(ASource.GetPrimaryMac());
  TCollectionUpdater<TSrvConnInfo>::UpdateSingleList(ASource.GetServers(), GetServers(), AllUpdateActions);
}

// An empty text means that the object could not be serialized.
std::string TParleyInfo::ToXml() {
  TXmlSerializer serializer;
  if (!TSerializerObjectMapper::WriteToSerializer(*this, serializer))
    return {};
  return serializer.GetXml();
}

std::filesystem::path DefaultParleyProgram() {
  return platform::ToAgentPath("Parley.exe");
}

// The server end of the private pipe: one instance, one client, and only the client that is
// the started program.
class TParleyCommunicator::TPipe : public TNamedPipe {
public:
  explicit TPipe(std::string AName) : TNamedPipe(std::move(AName)) {}
  // The client is let go before the pipe instance it came through is closed.
  ~TPipe() override {
    if (FClient >= 0)
      platform::PipeDisconnect(FClient);
    if (FPipe >= 0)
      platform::PipeCloseInstance(FPipe);
  }
  bool Create() {
    FPipe = platform::PipeCreateInstance(FName, 1);
    return FPipe >= 0;
  }
  // Another local process connecting first is turned away; the wait goes on for the rest of
  // the time.
  bool WaitForPeer(pid_t APid, int ATimeoutMs) {
    // The deadline is fixed once on a steady clock, so refused connections and changes of the
    // system time do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        return false;
      // A negative result is no end in itself: the loop goes round and the time left decides.
      const int client = platform::PipeAccept(FPipe, static_cast<int>(left.count()));
      if (client < 0)
        continue;
      auto peer = platform::PipePeerCredentials(client);
      // The system names the process behind the connection, so knowing the pipe's name is not
      // enough to be accepted.
      if (peer && peer->Pid == APid) {
        FClient = client;
        return true;
      }
      UlvexLogger()->LogWarning("Refused a connection to PipeHost %s from process %d", FName,
                                static_cast<std::int64_t>(peer ? peer->Pid : 0));
      platform::PipeDisconnect(client);
    }
  }
  int Handle() const { return FClient; }
  // ABudget: what the whole answer may still hold; a stream takes its share from it.
  bool ReadLimitedStream(TStream& AStream, std::int64_t& ABudget) {
    std::int64_t size = 0;
    // The size is checked before anything is allocated or read. With a budget of 100, a stream of
    // 60 leaves 40, and a following one of 50 is refused.
    if (!ReadInt64(size) || size < 0 || size > ABudget)
      return false;
    ABudget -= size;
    // One chunk at most, however large the stream; a size of 0 gives an empty buffer and skips the
    // loop.
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(size, StreamChunkSize)));
    for (std::int64_t remaining = size; remaining > 0;) {
      const std::int64_t chunk = std::min<std::int64_t>(remaining, StreamChunkSize);
      if (!ReadBuffer(buffer.data(), chunk))
        return false;
      AStream.WriteBuffer(buffer.data(), chunk);
      remaining -= chunk;
    }
    return true;
  }

protected:
  // Lets the inherited reads and writes work on the accepted client instead of the listening
  // instance.
  int ConnectionHandle() const override { return FClient; }

private:
  // -1 until WaitForPeer has accepted the started program.
  int FClient = -1;
};

TParleyCommunicator::TParleyCommunicator(std::string AClientID, bool AElevated, std::string ARequestingUserName,
                                         bool AAutoStart, IServerListProviderPtr AServerListProvider,
                                         std::string APrimaryMac)
    : TParleyCommunicator(std::move(AClientID), AElevated, std::move(ARequestingUserName), AAutoStart,
                          std::move(AServerListProvider), std::move(APrimaryMac), TOptions{}) {}

TParleyCommunicator::TParleyCommunicator(std::string AClientID, bool AElevated, std::string ARequestingUserName,
                                         bool AAutoStart, IServerListProviderPtr AServerListProvider,
                                         std::string APrimaryMac, TOptions AOptions)
    : FPrimaryMac(std::move(APrimaryMac)), FClientID(std::move(AClientID)),
      FServerListProvider(std::move(AServerListProvider)), FRequestingUserName(std::move(ARequestingUserName)),
      FElevated(AElevated), FOptions(std::move(AOptions)) {
  // The wait for an answer can be replaced through the options; by default it waits on the pipe
  // itself.
  if (!FOptions.AnswerWait)
    FOptions.AnswerWait = [](int AHandle, int ATimeoutMs) { return platform::PipeWaitReadable(AHandle, ATimeoutMs); };
  // The result is not passed on here; GetState tells how the start went.
  if (AAutoStart)
    Setup();
}

TParleyCommunicator::~TParleyCommunicator() {
  // The program is first asked to end through TearDown, and killed when that fails. Without a
  // connection neither happens.
  if (FConnection && !TearDown() && FProcess) {
    // Ended through its process descriptor: the ID may already belong to another process.
    if (!FProcess->Signal(SIGKILL) && !FProcess->HasEnded())
      UlvexLogger()->LogError("Failed to terminate process: %s", SysErrorMessage(WindowsErrorFromErrno(errno)));
  }
}

TParleyState TParleyCommunicator::GetState() {
  // Send holds this lock for its whole exchange, so the call waits until a running command has its
  // answer.
  std::lock_guard guard(FLock);
  return FState;
}

bool TParleyCommunicator::Setup() {
  auto track = UlvexLogger()->TrackMethod("TParleyCommunicator.Setup");
  // Send takes FLock again on this thread below, and can itself call Setup, so the lock has to be
  // recursive.
  std::lock_guard guard(FLock);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    FState = Connect();
    // Another attempt can help when the pipe, the process or its connection failed, but not when
    // no user is logged in.
    if (FState == TParleyState::psOK || FState == TParleyState::psError || FState == TParleyState::psNoUser)
      break;
    UlvexLogger()->LogValue("State", static_cast<std::int32_t>(FState));
    if (attempt < 3)
      UlvexLogger()->LogMessage("Retrying Setup");
  }
  if (FState != TParleyState::psOK)
    return false;
  TParleyInfo info;
  info.SetClientID(FClientID);
  info.SetPrimaryMac(FPrimaryMac);
  // a copy taken under the list's lock: a promotion may reorder it meanwhile
  if (FServerListProvider)
    for (TSrvConnInfo& server : CopyServerList(*FServerListProvider))
      info.GetServers().Add(std::make_unique<TSrvConnInfo>(std::move(server)));
  auto stream = std::make_shared<TMemoryStream>();
  const std::string xml = info.ToXml();
  stream->WriteBuffer(xml.data(), static_cast<std::int64_t>(xml.size()));
  // Writing left the position at the end of the text.
  stream->SetPosition(0);
  TStreamList request{stream}, answer;
  // The announcement goes through Send, which needs the state psOK and the connection that Connect
  // has just set. Setup succeeds only if the program answers it with 0.
  return Send(ParleyCommand::Announce, &request, 0, answer) == 0;
}

TParleyState TParleyCommunicator::Connect() {
  FConnection.reset();
  // The GUID text is 38 characters with its braces; taking 36 from index 1 leaves them out. A new
  // name per attempt keeps a late program from an earlier one off this pipe.
  const std::string name = NewGuidString().substr(1, 36);
  auto pipe = std::make_unique<TPipe>(name);
  // The pipe must exist before the program starts, since the program gets its name on the command
  // line and connects to it.
  if (!pipe->Create()) {
    UlvexLogger()->LogError("Failed to create PipeHost " + name);
    return TParleyState::psNoPipe;
  }
  TCreateProcFailReason reason = TCreateProcFailReason::frSuccessful;
  if (!StartCommunicator(name, reason))
    return reason == TCreateProcFailReason::frNoUserLoggedIn ? TParleyState::psNoUser : TParleyState::psNoProcess;
  if (!pipe->WaitForPeer(static_cast<pid_t>(FCommunicatorPID), FOptions.ConnectTimeoutMs)) {
    UlvexLogger()->LogError("waiting for Parley " + std::to_string(FCommunicatorPID) + " to connect to PipeHost \"" +
                            name + "\" timed out");
    // A program that never connected would otherwise stay on the desktop, one per attempt.
    if (FProcess)
      (void)FProcess->Signal(SIGKILL); // a process already gone needs no kill
    return TParleyState::psTimeoutOnStartup;
  }
  // Set after the peer has been checked, so a connection held here leads to the started program.
  FConnection = std::move(pipe);
  return TParleyState::psOK;
}

bool TParleyCommunicator::StartCommunicator(const std::string& APipeName, TCreateProcFailReason& AFailReason) {
  // The full path: a bare name would be looked up where others may place a program.
  const std::string program = FOptions.Program.string();
  const std::string commandLine = "\"" + program + "\" -Pipe \"" + APipeName + "\"";
  // Dropped first, so that a failed start leaves no earlier process behind for a later kill to
  // hit.
  FProcess.reset();
  FCommunicatorPID =
      CreateProcessAsUserInSession(FRequestingUserName, program, commandLine, true, FElevated, AFailReason, &FProcess);
  UlvexLogger()->LogValue("Parley PID", FCommunicatorPID);
  // A process ID of 0 means that nothing was started; AFailReason then tells Connect whether a
  // user was missing.
  if (FCommunicatorPID == 0) {
    UlvexLogger()->LogValue("FailReason", static_cast<std::int32_t>(AFailReason));
    UlvexLogger()->LogValue("Windows error", SysErrorMessage(GetLastError()));
    return false;
  }
  return true;
}

// Writes the command, the number of streams and the streams, then reads a code, a count and the
// answer streams. Returns 0 on success, 5 when no answer begins within the time and -1 otherwise.
// A timeout of 0 waits without limit.
int TParleyCommunicator::Send(std::int32_t ACommand, const TStreamList* ARequest, int ATimeoutSeconds,
                              TStreamList& AAnswer) {
  std::lock_guard guard(FLock);
  int result = -1;
  // After an error nothing is sent until a new Setup succeeds.
  if (FState != TParleyState::psOK)
    return result;
  // TearDown drops the connection but leaves the state, so a command sent after it starts the
  // program anew.
  if (!FConnection && !Setup())
    return result;
  if (!FConnection)
    return result;
  TPipe& pipe = *FConnection;
  bool written = pipe.WriteInteger(ACommand);
  if (written) {
    if (ARequest) {
      written = pipe.WriteInteger(static_cast<std::int32_t>(ARequest->size()));
      if (written)
        for (const auto& stream : *ARequest) {
          // Callers may leave a stream at any position; it is sent from its beginning.
          stream->SetPosition(0);
          // A stream that fails part-way ends this request; the connection is left as it is.
          if (!pipe.WriteStream(*stream))
            return result;
        }
    } else {
      // No request is sent as a count of zero, so the other side reads the same layout either way.
      written = pipe.WriteInteger(0);
    }
  }
  if (!written) {
    FState = TParleyState::psError;
    return result;
  }
  // Seconds become milliseconds: 10 gives 10000, and 0 gives -1 for no limit.
  if (!FOptions.AnswerWait(pipe.Handle(), ATimeoutSeconds == 0 ? -1 : ATimeoutSeconds * 1000))
    return 5;
  std::int32_t code = 0;
  // The answer may be long in coming: a command can wait for the user.
  pipe.SetTimeOut(30000);
  if (!pipe.ReadInteger(code)) {
    FState = TParleyState::psError;
    return -1;
  }
  // The other side's code is not handed on: whatever it is, the caller sees -1.
  if (code != 0) {
    FState = TParleyState::psError;
    return -1;
  }
  result = 0;
  // The caller's list stays untouched until the other side has reported success.
  AAnswer.clear();
  std::int32_t count = 0;
  // One budget for the whole answer; ReadLimitedStream takes the size of each stream off it.
  std::int64_t budget = MaxAnswerStreamBytes;
  if (!pipe.ReadInteger(count) || count < 0 || count > MaxAnswerStreams) {
    FState = TParleyState::psError;
    return -1;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    auto stream = std::make_shared<TMemoryStream>();
    if (!pipe.ReadLimitedStream(*stream, budget)) {
      // the pipe is out of step with the other side now
      AAnswer.clear();
      FState = TParleyState::psError;
      return -1;
    }
    // Filling the stream moved its position to the end; the caller reads from the start.
    stream->SetPosition(0);
    AAnswer.push_back(std::move(stream));
  }
  return result;
}

bool TParleyCommunicator::TearDown() {
  std::lock_guard guard(FLock);
  TStreamList answer;
  // The check comes first because Send would otherwise start the program just to end it. Ten
  // seconds bound the wait, and the connection is dropped whatever the outcome.
  const bool ok = FConnection && Send(ParleyCommand::TearDown, nullptr, 10, answer) == 0;
  FConnection.reset();
  return ok;
}

// This and the calls below differ in the command code alone. They pass 0 seconds, so they block
// until the program answers or the pipe fails.
int TParleyCommunicator::SendCommand(const TStreamList* ARequest, TStreamList& AAnswer) {
  return Send(ParleyCommand::Command, ARequest, 0, AAnswer);
}
int TParleyCommunicator::SendCondition(const TStreamList* ARequest, TStreamList& AAnswer) {
  return Send(ParleyCommand::Condition, ARequest, 0, AAnswer);
}
int TParleyCommunicator::SendProjectStateAction(const TStreamList* ARequest, TStreamList& AAnswer) {
  return Send(ParleyCommand::ProjectStateAction, ARequest, 0, AAnswer);
}
int TParleyCommunicator::SendGetADUserInfoAction(const TStreamList* ARequest, TStreamList& AAnswer) {
  return Send(ParleyCommand::GetADUserInfoAction, ARequest, 0, AAnswer);
}
int TParleyCommunicator::LogoutWindowsUser(const TStreamList* ARequest, TStreamList& AAnswer) {
  return Send(ParleyCommand::LogoutWindowsUser, ARequest, 0, AAnswer);
}

QUIL_DEFINE_CLASSES(TParleyInfo);

} // namespace quil
