/*
 * Lets callers set up a program, run it and exchange text with it through abstract interfaces. A
 * factory makes the process object from an application and a command line; the caller adjusts it
 * through setters, attaches events for output, then starts it with one of the run methods. Results
 * are read back through getters for the exit code and the error.
 */
#pragma once
// The agent host's process service: a program run with its arguments, optionally as another
// user, with its output handed to events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/TextEncoding.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TProcessPriority, std::uint8_t, ppDefault, ppIdle, ppBelowNormal, ppNormal, ppAboveNormal, ppHigh,
          ppRealtime);
QUIL_ENUM(TUserElevation, std::uint8_t, ueNormal, ueHighestAvailable);
QUIL_ENUM(TRunResult, std::uint8_t, rrSuccess, rrFailedToRun, rrTimeout);

// Receives a text that the process wrote.
using TMessageEvent = std::function<void(const std::string& AMessage)>;

// Has the same four members as the Windows PROCESS_INFORMATION structure, with handles held as
// integers so that users of this header need no Windows header. All are zero until filled in.
struct TProcessInformation {
  std::uintptr_t hProcess = 0;
  std::uintptr_t hThread = 0;
  std::uint32_t dwProcessId = 0;
  std::uint32_t dwThreadId = 0;
};

// Settings come as getter and setter pairs. The error, exit code, handle, process information and
// running state have getters only, as they are results of a run and not choices of the caller.
class IProcess {
public:
  static constexpr std::string_view IID = "{EF0AB0E3-FEC5-463E-A44A-04A4DAE623A8}";
  virtual ~IProcess() = default;
  virtual std::string GetCurrentDirectory() = 0;
  virtual std::uint32_t GetErrorCode() = 0;
  virtual std::string GetErrorMessage() = 0;
  virtual std::uint32_t GetExitCode() = 0;
  virtual std::uintptr_t GetHandle() = 0;
  virtual TProcessInformation GetInformation() = 0;
  virtual bool GetIsRunning() = 0;
  virtual TProcessPriority GetPriority() = 0;
  virtual bool GetKillOnFree() = 0;
  virtual TMessageEvent GetOnError() = 0;
  virtual TMessageEvent GetOnMessage() = 0;
  virtual bool GetVisible() = 0;
  virtual bool GetRedirectInput() = 0;
  virtual bool GetRedirectErrorToStdOut() = 0;
  virtual std::string GetUserDomain() = 0;
  virtual TUserElevation GetUserElevation() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetUserPassword() = 0;
  virtual std::string GetApplication() = 0;
  virtual std::string GetCommandLine() = 0;
  virtual TTextEncoding GetEncoding() = 0;
  // WriteLine encodes its text with this value, so set it before writing the first line.
  virtual void SetEncoding(TTextEncoding AValue) = 0;
  virtual void SetApplication(const std::string& AValue) = 0;
  virtual void SetCommandLine(const std::string& AValue) = 0;
  virtual void SetUserDomain(const std::string& AValue) = 0;
  virtual void SetUserElevation(TUserElevation AValue) = 0;
  virtual void SetUserName(const std::string& AValue) = 0;
  virtual void SetUserPassword(const std::string& AValue) = 0;
  virtual void SetCurrentDirectory(const std::string& AValue) = 0;
  virtual void SetPriority(TProcessPriority AValue) = 0;
  virtual void SetKillOnFree(bool AValue) = 0;
  // The event is taken by value, so a caller can move a function in. Whatever a lambda captures by
  // reference must outlive the event's use.
  virtual void SetOnError(TMessageEvent AValue) = 0;
  virtual void SetOnMessage(TMessageEvent AValue) = 0;
  virtual void SetVisible(bool AValue) = 0;
  virtual void SetRedirectInput(bool AValue) = 0;
  virtual void SetRedirectErrorToStdOut(bool AValue) = 0;
  virtual void Kill() = 0;
  // Writes the text and a line break to the process's standard input in the set encoding.
  virtual void WriteLine(const std::string& AMessage) = 0;
  // Of the ways to start the process, only this one returns a TRunResult, which tells a timeout
  // from a failure to run.
  virtual TRunResult Run(std::uint32_t ATimeout) = 0;
  // A bool cannot say why it is false; GetErrorCode and GetErrorMessage are there for the details.
  virtual bool Run() = 0;
  virtual bool RunAsync() = 0;
  virtual bool WaitFor(std::uint32_t ATimeout) = 0;
};
using IProcessPtr = std::shared_ptr<IProcess>;

class IProcessFactory {
public:
  static constexpr std::string_view IID = "{35985DE3-8FE5-41CC-9C9B-D31D511A2900}";
  virtual ~IProcessFactory() = default;
  // The result is shared: the process object lives as long as someone holds a pointer to it, so
  // keep one while its events or results are still wanted.
  virtual IProcessPtr CreateProcess(const std::string& AApplication, const std::string& ACmdLine) = 0;
};
using IProcessFactoryPtr = std::shared_ptr<IProcessFactory>;

} // namespace quil
