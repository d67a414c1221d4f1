/*
 * Runs a program and turns what it prints into text for the event handlers. RunAsync clears what
 * the last run left, builds a start request from the stored settings and hands it to Start, which
 * launches the program and ties its output ends to decoders fed by a listener. WaitFor takes the
 * exit code and stops the listener, which also flushes the decoders. Settings that shape the start
 * must be in place before RunAsync, and the listener has to be stopped before the pipes it reads
 * are closed.
 */
#include "service/usersessions/AdvancedProcess.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/Security.h"

#include <algorithm>
#include <csignal>

namespace quil {

namespace {

// The largest unsigned value stands for no time limit; WaitFor turns it into -1.
constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

// A lower nice value means more processor time, so the scale runs from 19 for idle down to -20 for
// realtime. Other priorities, ppDefault among them, give no value and so request no nice level.
std::optional<int> NiceOf(TProcessPriority APriority) {
  switch (APriority) {
  case TProcessPriority::ppIdle:
    return 19;
  case TProcessPriority::ppBelowNormal:
    return 10;
  case TProcessPriority::ppNormal:
    return 0;
  case TProcessPriority::ppAboveNormal:
    return -5;
  case TProcessPriority::ppHigh:
    return -10;
  case TProcessPriority::ppRealtime:
    return -20;
  default:
    return std::nullopt;
  }
}

// Where the bytes end inside a UTF-8 sequence, the length of that unfinished tail.
std::size_t UnfinishedUtf8Tail(const std::string& ABytes) {
  const std::size_t n = ABytes.size();
  // A sequence has at most four bytes, so an unfinished one has at most three. For E2 82 the loop
  // skips 82 as a continuation byte, finds the lead E2 at back = 2, needs 3 and returns 2. With E2
  // 82 AC the lead is at back = 3, which is enough, and the result is 0.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(ABytes[n - back]);
    if ((c & 0xC0) == 0x80)
      continue;
    // The high bits of the lead byte give the length. A byte that is no valid lead counts as 1 and
    // is not held back.
    const std::size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return need > back ? back : 0;
  }
  // Reached for empty input or when the bytes looked at are all continuation bytes, as at the end
  // of a complete four-byte sequence.
  return 0;
}

} // namespace

// Turns the bytes of one end into text; a UTF-8 sequence cut by a read waits for its rest.
struct TAdvancedProcess::TDecoder {
  TMessageEvent Handler;
  TTextEncoding Encoding;
  // The cut sequence kept between two reads, at most three bytes and used for UTF-8 alone.
  std::string Carry;
  void Feed(std::string ABytes) {
    if (Encoding == TTextEncoding::Utf8) {
      ABytes = Carry + ABytes;
      const std::size_t tail = UnfinishedUtf8Tail(ABytes);
      Carry = ABytes.substr(ABytes.size() - tail);
      ABytes.resize(ABytes.size() - tail);
    }
    // A read that brought nothing but part of a character makes no call to the handler.
    if (ABytes.empty() || !Handler)
      return;
    // The handler gets UTF-8 whatever encoding the program writes.
    Handler(Encoding == TTextEncoding::Utf16LE ? Utf16LEToUtf8(ABytes)
            : Encoding == TTextEncoding::Ansi  ? Win1252ToUtf8(ABytes)
                                               : SanitizeUtf8(ABytes));
  }
  // For the end of the output, when the rest of a cut sequence can no longer arrive: what is left
  // goes out through SanitizeUtf8.
  void Flush() {
    if (!Carry.empty() && Handler)
      Handler(SanitizeUtf8(Carry));
    Carry.clear();
  }
};

TAdvancedProcess::TAdvancedProcess() = default;

// Without an application, RunAsync takes the first word of the command line as the program.
TAdvancedProcess::TAdvancedProcess(const std::string& ACommandLine) : FCommandLine(Trim(ACommandLine)) {}

TAdvancedProcess::TAdvancedProcess(const std::string& AApplication, const std::string& AArguments)
    : FCommandLine(Trim(AArguments)), FApplication(Trim(AApplication)) {
  // The application becomes the first argument, quoted because its path may hold spaces: a.exe
  // with -x gives "a.exe" -x. With no arguments the command line stays empty and RunAsync fills in
  // the program name.
  if (!FApplication.empty() && !FCommandLine.empty())
    FCommandLine = "\"" + FApplication + "\" " + FCommandLine;
}

// The listener reads from the pipe ends, so it is stopped before they are closed.
TAdvancedProcess::~TAdvancedProcess() {
  if (FKillOnFree)
    Kill();
  StopListener();
  ClosePipes();
}

std::uintptr_t TAdvancedProcess::GetHandle() {
  return FProcess ? static_cast<std::uintptr_t>(FProcess->PidFd()) : 0;
}

TProcessInformation TAdvancedProcess::GetInformation() {
  TProcessInformation info;
  if (FProcess) {
    info.hProcess = static_cast<std::uintptr_t>(FProcess->PidFd());
    info.dwProcessId = static_cast<std::uint32_t>(FProcess->Pid());
  }
  return info;
}

// A wait of zero is a poll. The exit code it yields is dropped; WaitFor is what stores it.
bool TAdvancedProcess::GetIsRunning() {
  std::uint32_t code = 0;
  return FProcess && !FProcess->Wait(0, code);
}

void TAdvancedProcess::SetWindowsError(std::uint32_t ACode) {
  FErrorCode = ACode;
  FErrorMessage = ACode ? SysErrorMessage(static_cast<int>(ACode)) : std::string();
  if (ACode)
    UlvexLogger()->LogWarning("Error " + std::to_string(ACode) + ": " + FErrorMessage);
}

// Callers see Windows error codes, so an errno is translated first; 0 clears the error.
void TAdvancedProcess::SetError(int AErrno) {
  SetWindowsError(AErrno ? static_cast<std::uint32_t>(WindowsErrorFromErrno(AErrno)) : 0);
}

// A call while the program still runs returns false and leaves the stored error as it was.
bool TAdvancedProcess::RunAsync() {
  if (GetIsRunning())
    return false;
  SetWindowsError(0);
  StopListener();
  ClosePipes();
  FProcess.reset();
  FExitCode = 0;

  platform::TStartRequest request;
  request.Arguments = platform::SplitCommandLine(FCommandLine);
  request.Program = !FApplication.empty() ? FApplication : (request.Arguments.empty() ? "" : request.Arguments[0]);
  if (request.Arguments.empty())
    request.Arguments.push_back(request.Program);
  request.Directory = Trim(FCurrentDirectory);
  request.Nice = NiceOf(FPriority);
  request.RedirectInput = FRedirectInput;
  // Output is redirected when a handler is set at this moment; one added later has no effect on
  // this run.
  request.RedirectOutput = static_cast<bool>(FOnMessage);
  request.ErrorToOutput = FRedirectErrorToStdOut;
  request.RedirectError = static_cast<bool>(FOnError);

  if (FUserName.empty()) {
    request.Environment = platform::CurrentEnvironment();
  } else {
    // The credentials are checked as a logon would; an unknown account fails the same way.
    auto account = platform::LookupUserAccount(FUserName);
    const std::string domain = Trim(FUserDomain);
    std::string error;
    // Only local accounts pass: the domain must be empty, "." or this computer's name. The
    // password is checked last, so an unknown account or foreign domain leaves the error text
    // empty.
    if (!account || !(domain.empty() || domain == "." || SameText(domain, platform::ComputerName())) ||
        !platform::CheckUserPassword(FUserName, FUserPassword, error)) {
      UlvexLogger()->LogWarning("Logon of %s failed: %s", FUserName, error);
      SetWindowsError(ERROR_LOGON_FAILURE);
      return false;
    }
    if (FUserElevation == TUserElevation::ueHighestAvailable)
      UlvexLogger()->LogWarning("Requested elevation failed: running as %s", FUserName);
    request.User = *account;
    request.Environment = platform::AccountEnvironment(*account);
  }
  return Start(request);
}

bool TAdvancedProcess::Start(platform::TStartRequest& ARequest) {
  int error = 0;
  auto started = platform::StartProgram(ARequest, error);
  if (!started) {
    SetError(error);
    return false;
  }
  FProcess = started->Process;
  FStdInWrite = started->StdIn;
  FStdOutRead = started->StdOut;
  FErrorRead = started->StdErr;
  if (FStdOutRead >= 0 || FErrorRead >= 0) {
    // The decoders copy handler and encoding, so changing either during a run takes effect at the
    // next start. They are shared with the callbacks so that StopListener can still flush them.
    FOutputText = std::make_shared<TDecoder>(TDecoder{FOnMessage, FEncoding, {}});
    FErrorText = std::make_shared<TDecoder>(TDecoder{FOnError, FEncoding, {}});
    FListener = std::make_unique<platform::TOutputListener>(
        FStdOutRead, [text = FOutputText](const std::string& ABytes) { text->Feed(ABytes); }, FErrorRead,
        [text = FErrorText](const std::string& ABytes) { text->Feed(ABytes); });
  }
  return true;
}

void TAdvancedProcess::StopListener() {
  if (!FListener)
    return;
  // Feed and Flush work on the same Carry without a lock, so the listener goes first.
  FListener->Stop();
  FListener.reset();
  FOutputText->Flush();
  FErrorText->Flush();
}

void TAdvancedProcess::ClosePipes() {
  platform::ClosePipeEnd(FStdInWrite);
  platform::ClosePipeEnd(FStdOutRead);
  platform::ClosePipeEnd(FErrorRead);
}

TRunResult TAdvancedProcess::Run(std::uint32_t ATimeout) {
  if (!RunAsync())
    return TRunResult::rrFailedToRun;
  // A timeout does not end the program; it runs on until it finishes, Kill is called or the object
  // is destroyed with FKillOnFree set.
  return WaitFor(ATimeout) ? TRunResult::rrSuccess : TRunResult::rrTimeout;
}

bool TAdvancedProcess::Run() {
  return Run(INFINITE_WAIT) == TRunResult::rrSuccess;
}

bool TAdvancedProcess::WaitFor(std::uint32_t ATimeout) {
  if (!FProcess)
    return false;
  // Capped so that a large value does not turn negative and read as no limit: 0xFFFFFFFE becomes
  // 0x7FFFFFFF.
  const int timeout = ATimeout == INFINITE_WAIT ? -1 : static_cast<int>(std::min<std::uint32_t>(ATimeout, 0x7FFFFFFF));
  std::uint32_t code = 0;
  if (!FProcess->Wait(timeout, code))
    return false;
  FExitCode = code;
  StopListener();
  return true;
}

void TAdvancedProcess::WriteLine(const std::string& AMessage) {
  if (FStdInWrite < 0)
    return;
  // The line end is added before the conversion, so in UTF-16 it is two bytes per character like
  // the rest.
  const std::string text = AMessage + "\r\n";
  const std::string bytes = FEncoding == TTextEncoding::Utf16LE ? Utf8ToUtf16LE(text)
                            : FEncoding == TTextEncoding::Ansi  ? Utf8ToWin1252(text)
                                                                : text;
  int error = 0;
  if (!platform::WriteToPipe(FStdInWrite, bytes, error))
    SetError(error);
}

void TAdvancedProcess::Kill() {
  if (FProcess)
    (void)FProcess->Signal(SIGKILL); // a process already gone needs no kill
}

IProcessPtr TProcessFactory::CreateProcess(const std::string& AApplication, const std::string& ACmdLine) {
  return std::make_shared<TAdvancedProcess>(AApplication, ACmdLine);
}

} // namespace quil
