/*
 * Keeps the settings of a run next to its results in one object that can be started again once its
 * program has ended. The setters merely store values, and most of them matter at the next
 * RunAsync. The private part holds the process, the pipe ends and the listener, which belong to
 * the current run and are replaced by the next. No lock guards the fields.
 */
#pragma once
// A program run with its arguments, optionally as another user, its output and error handed
// to events by a listener thread.

#include "core/services/Process.h"
#include "platform/windows/UserSessions.h"

#include <memory>

namespace quil {

// Not copyable, because a copy would share the pipe ends and the process, and the destructor
// closes the one and may kill the other.
class TAdvancedProcess final : public IProcess {
public:
  TAdvancedProcess();
  explicit TAdvancedProcess(const std::string& ACommandLine);
  TAdvancedProcess(const std::string& AApplication, const std::string& AArguments);
  ~TAdvancedProcess() override;
  TAdvancedProcess(const TAdvancedProcess&) = delete;
  TAdvancedProcess& operator=(const TAdvancedProcess&) = delete;

  std::string GetCurrentDirectory() override { return FCurrentDirectory; }
  std::uint32_t GetErrorCode() override { return FErrorCode; }
  std::string GetErrorMessage() override { return FErrorMessage; }
  std::uint32_t GetExitCode() override { return FExitCode; }
  std::uintptr_t GetHandle() override;
  TProcessInformation GetInformation() override;
  bool GetIsRunning() override;
  TProcessPriority GetPriority() override { return FPriority; }
  bool GetKillOnFree() override { return FKillOnFree; }
  TMessageEvent GetOnError() override { return FOnError; }
  TMessageEvent GetOnMessage() override { return FOnMessage; }
  bool GetVisible() override { return FVisible; }
  bool GetRedirectInput() override { return FRedirectInput; }
  bool GetRedirectErrorToStdOut() override { return FRedirectErrorToStdOut; }
  std::string GetUserDomain() override { return FUserDomain; }
  TUserElevation GetUserElevation() override { return FUserElevation; }
  std::string GetUserName() override { return FUserName; }
  std::string GetUserPassword() override { return FUserPassword; }
  std::string GetApplication() override { return FApplication; }
  std::string GetCommandLine() override { return FCommandLine; }
  TTextEncoding GetEncoding() override { return FEncoding; }
  // WriteLine follows a new encoding at once, while the decoders of a running program keep the one
  // they started with.
  void SetEncoding(TTextEncoding AValue) override { FEncoding = AValue; }
  void SetApplication(const std::string& AValue) override { FApplication = AValue; }
  // Taken as it is: unlike the constructor, this neither trims nor puts the application in front,
  // so the first word is what the program sees as its own name.
  void SetCommandLine(const std::string& AValue) override { FCommandLine = AValue; }
  void SetUserDomain(const std::string& AValue) override { FUserDomain = AValue; }
  void SetUserElevation(TUserElevation AValue) override { FUserElevation = AValue; }
  void SetUserName(const std::string& AValue) override { FUserName = AValue; }
  void SetUserPassword(const std::string& AValue) override { FUserPassword = AValue; }
  void SetCurrentDirectory(const std::string& AValue) override { FCurrentDirectory = AValue; }
  void SetPriority(TProcessPriority AValue) override { FPriority = AValue; }
  void SetKillOnFree(bool AValue) override { FKillOnFree = AValue; }
  void SetOnError(TMessageEvent AValue) override { FOnError = std::move(AValue); }
  void SetOnMessage(TMessageEvent AValue) override { FOnMessage = std::move(AValue); }
  void SetVisible(bool AValue) override { FVisible = AValue; }
  void SetRedirectInput(bool AValue) override { FRedirectInput = AValue; }
  void SetRedirectErrorToStdOut(bool AValue) override { FRedirectErrorToStdOut = AValue; }
  void Kill() override;
  void WriteLine(const std::string& AMessage) override;
  TRunResult Run(std::uint32_t ATimeout) override;
  bool Run() override;
  bool RunAsync() override;
  bool WaitFor(std::uint32_t ATimeout) override;

private:
  void SetError(int AErrno);
  void SetWindowsError(std::uint32_t ACode);
  [[nodiscard]] bool Start(platform::TStartRequest& ARequest);
  void StopListener();
  struct TDecoder;
  void ClosePipes();

  // An empty FUserName means running as the current user; domain and password are then not looked
  // at.
  std::string FUserDomain, FCommandLine, FUserPassword, FApplication, FUserName;
  // A Windows error code, 0 when the last start met no error. A failed WriteLine sets it too.
  std::uint32_t FErrorCode = 0;
  std::string FErrorMessage;
  // Empty until a start succeeds, and again after a failed one.
  platform::TSessionProcessPtr FProcess;
  std::string FCurrentDirectory;
  TMessageEvent FOnMessage, FOnError;
  // -1 marks an end that is not open, for instance because it was not redirected.
  int FStdInWrite = -1, FStdOutRead = -1, FErrorRead = -1;
  // Created together with FListener, so both are set whenever the listener is.
  std::shared_ptr<TDecoder> FOutputText, FErrorText;
  std::unique_ptr<platform::TOutputListener> FListener;
  bool FVisible = true;
  // Stays 0 until WaitFor has seen the program end, so 0 alone does not tell that it succeeded.
  std::uint32_t FExitCode = 0;
  // On by default: a program meant to outlive this object needs it switched off.
  bool FKillOnFree = true;
  TUserElevation FUserElevation = TUserElevation::ueNormal;
  TProcessPriority FPriority = TProcessPriority::ppDefault;
  bool FRedirectInput = false;
  bool FRedirectErrorToStdOut = false;
  TTextEncoding FEncoding = TTextEncoding::Utf8;
};

class TProcessFactory final : public IProcessFactory {
public:
  IProcessPtr CreateProcess(const std::string& AApplication, const std::string& ACmdLine) override;
};

} // namespace quil
