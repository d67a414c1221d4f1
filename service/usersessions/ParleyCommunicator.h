/*
 * Gives the agent a link to the desktop program: a caller passes a list of streams with a command
 * and gets an int code and a list of streams back. Callers hold an IParleyCommunicator, whose
 * GetState reports the condition of the link apart from the code of a single exchange.
 * TParleyCommunicator keeps what one link needs together: the process handle, the pipe connection,
 * the identity data from its constructor and a recursive mutex. TParleyInfo bundles client ID, MAC
 * address and servers as mapped properties and can render them as XML.
 */
#pragma once
// The agent's side of the desktop communicator: the program started on the logged-on user's
// desktop, talked to over a private pipe with numbered commands and lists of streams.

#include "agentruntime/interfaces/GlobalTypes.h"
#include "core/osutils/Pipes.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/Classes.h"
#include "platform/typeinfo/Record.h"
#include "platform/windows/UserSessions.h"
#include "service/usersessions/UserInfo.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

QUIL_ENUM(TParleyState, std::uint8_t, psOK, psError, psNoPipe, psNoProcess, psNoUser, psTimeoutOnStartup);

using TStreamList = std::vector<std::shared_ptr<TStream>>;

// Copying is deleted, so the contents pass from one object to another through Assign.
class TParleyInfo : public TObject {
  QUIL_CLASS(TParleyInfo, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, ClientID, {}, Mapping{});
  QUIL_PROPERTY(std::string, PrimaryMac, {}, Mapping{});
  QUIL_OBJECT(TObjectList<TSrvConnInfo>, Servers, (true), Mapping{});

public:
  TParleyInfo() = default;
  TParleyInfo(const TParleyInfo&) = delete;
  TParleyInfo& operator=(const TParleyInfo&) = delete;
  void Assign(const TParleyInfo& ASource);
  std::string ToXml();
};

class IParleyCommunicator {
public:
  static constexpr std::string_view IID = "{B09062B1-6FAE-46F5-8F41-22E05415F44C}";
  virtual ~IParleyCommunicator() = default;
  virtual TParleyState GetState() = 0;
  // 0 success, -1 no exchange or a bad answer, 5 no answer in time. A null request sends no
  // list.
  [[nodiscard]] virtual int SendCommand(const TStreamList* ARequest, TStreamList& AAnswer) = 0;
  [[nodiscard]] virtual int SendCondition(const TStreamList* ARequest, TStreamList& AAnswer) = 0;
  [[nodiscard]] virtual int SendProjectStateAction(const TStreamList* ARequest, TStreamList& AAnswer) = 0;
  [[nodiscard]] virtual int SendGetADUserInfoAction(const TStreamList* ARequest, TStreamList& AAnswer) = 0;
  // Not marked nodiscard, unlike the Send methods above, so a caller may drop the code without a
  // compiler warning.
  virtual int LogoutWindowsUser(const TStreamList* ARequest, TStreamList& AAnswer) = 0;
};
using IParleyCommunicatorPtr = std::shared_ptr<IParleyCommunicator>;

namespace ParleyCommand {
// The program at the other end of the pipe has to know the same numbers, so an existing value
// cannot change on one side alone. The numbers 2, 3 and 5 have no name here.
inline constexpr std::int32_t Announce = 0, Command = 1, ProjectStateAction = 4, Condition = 6, TearDown = 7,
                              GetADUserInfoAction = 8, LogoutWindowsUser = 9;
}

// The program's file in the agent folder.
std::filesystem::path DefaultParleyProgram();

class TParleyCommunicator final : public IParleyCommunicator {
public:
  // Waits for answer bytes on a connection for up to ATimeoutMs (negative: without limit).
  using TAnswerWait = std::function<bool(int AHandle, int ATimeoutMs)>;
  struct TOptions {
    std::filesystem::path Program = DefaultParleyProgram();
    TAnswerWait AnswerWait; // empty: the pipe's own wait
    int ConnectTimeoutMs = 15000;
  };

  TParleyCommunicator(std::string AClientID, bool AElevated, std::string ARequestingUserName, bool AAutoStart,
                      IServerListProviderPtr AServerListProvider, std::string APrimaryMac);
  // A separate overload stands in for a default argument: TOptions has member initializers, and
  // those cannot be used for a default argument until the enclosing class is complete.
  TParleyCommunicator(std::string AClientID, bool AElevated, std::string ARequestingUserName, bool AAutoStart,
                      IServerListProviderPtr AServerListProvider, std::string APrimaryMac, TOptions AOptions);
  ~TParleyCommunicator() override;

  TParleyState GetState() override;
  [[nodiscard]] int SendCommand(const TStreamList* ARequest, TStreamList& AAnswer) override;
  [[nodiscard]] int SendCondition(const TStreamList* ARequest, TStreamList& AAnswer) override;
  [[nodiscard]] int SendProjectStateAction(const TStreamList* ARequest, TStreamList& AAnswer) override;
  [[nodiscard]] int SendGetADUserInfoAction(const TStreamList* ARequest, TStreamList& AAnswer) override;
  int LogoutWindowsUser(const TStreamList* ARequest, TStreamList& AAnswer) override;

  bool Setup();
  bool TearDown();
  std::uint32_t GetCommunicatorPID() const { return FCommunicatorPID; }
  // The largest stream and the most streams an answer may carry.
  static constexpr std::int64_t MaxAnswerStreamBytes = 256ll * 1024 * 1024;
  static constexpr std::int32_t MaxAnswerStreams = 4096;

private:
  // Declared without a body, so the destructor and whatever else may delete FConnection must be
  // defined where TPipe is complete.
  class TPipe;
  TParleyState Connect();
  [[nodiscard]] bool StartCommunicator(const std::string& APipeName, TCreateProcFailReason& AFailReason);
  // The timeout counts seconds, while TAnswerWait and ConnectTimeoutMs count milliseconds: 15 here
  // lasts as long as 15000 there.
  [[nodiscard]] int Send(std::int32_t ACommand, const TStreamList* ARequest, int ATimeoutSeconds, TStreamList& AAnswer);

  std::uint32_t FCommunicatorPID = 0;
  platform::TSessionProcessPtr FProcess;
  std::unique_ptr<TPipe> FConnection;
  std::string FPrimaryMac;
  std::string FClientID;
  IServerListProviderPtr FServerListProvider;
  std::string FRequestingUserName;
  bool FElevated;
  TParleyState FState = TParleyState::psOK;
  // Recursive, so a method that holds the lock can call another that takes it on the same thread
  // without blocking itself.
  std::recursive_mutex FLock;
  TOptions FOptions;
};

} // namespace quil
