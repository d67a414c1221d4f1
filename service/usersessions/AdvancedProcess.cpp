#include "service/usersessions/AdvancedProcess.h"

#include "core/logging/UlvexLogger.h"
#include "platform/windows/Security.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/WindowsErrors.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quil {

namespace {

constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

std::optional<int> NiceOf(TProcessPriority APriority) {
  switch (APriority) {
  case TProcessPriority::ppIdle: return 19;
  case TProcessPriority::ppBelowNormal: return 10;
  case TProcessPriority::ppNormal: return 0;
  case TProcessPriority::ppAboveNormal: return -5;
  case TProcessPriority::ppHigh: return -10;
  case TProcessPriority::ppRealtime: return -20;
  default: return std::nullopt;
  }
}

// Where the bytes end inside a UTF-8 sequence, the length of that unfinished tail.
std::size_t UnfinishedUtf8Tail(const std::string& ABytes) {
  const std::size_t n = ABytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(ABytes[n - back]);
    if ((c & 0xC0) == 0x80)
      continue;
    const std::size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

void CloseIf(int& AHandle) {
  if (AHandle >= 0)
    ::close(AHandle);
  AHandle = -1;
}

} // namespace

TAdvancedProcess::TAdvancedProcess() = default;

TAdvancedProcess::TAdvancedProcess(const std::string& ACommandLine) : FCommandLine(Trim(ACommandLine)) {}

TAdvancedProcess::TAdvancedProcess(const std::string& AApplication, const std::string& AArguments)
    : FCommandLine(Trim(AArguments)), FApplication(Trim(AApplication)) {
  if (!FApplication.empty() && !FCommandLine.empty())
    FCommandLine = "\"" + FApplication + "\" " + FCommandLine;
}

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

void TAdvancedProcess::SetError(int AErrno) {
  SetWindowsError(AErrno ? static_cast<std::uint32_t>(WindowsErrorFromErrno(AErrno)) : 0);
}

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
  request.RedirectOutput = static_cast<bool>(FOnMessage);
  request.ErrorToOutput = FRedirectErrorToStdOut;
  request.RedirectError = static_cast<bool>(FOnError);

  if (FUserName.empty()) {
    for (char** value = environ; value && *value; ++value)
      request.Environment.emplace_back(*value);
  } else {
    // The credentials are checked as a logon would; an unknown account fails the same way.
    auto account = platform::LookupUserAccount(FUserName);
    const std::string domain = Trim(FUserDomain);
    std::string error;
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
    FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    FListener = std::thread([this, out = FStdOutRead, err = FErrorRead, wake = FWake] { Listen(out, err, wake); });
  }
  return true;
}

void TAdvancedProcess::Listen(int AOutput, int AError, int AWake) {
  struct TSource {
    int Handle;
    TMessageEvent Handler;
    std::string Carry;
  };
  TSource sources[2] = {{AOutput, FOnMessage, {}}, {AError, FOnError, {}}};
  auto deliver = [&](TSource& ASource, std::string ABytes) {
    if (FEncoding == TTextEncoding::Utf8) {
      ABytes = ASource.Carry + ABytes;
      const std::size_t tail = UnfinishedUtf8Tail(ABytes);
      ASource.Carry = ABytes.substr(ABytes.size() - tail);
      ABytes.resize(ABytes.size() - tail);
    }
    if (!ABytes.empty() && ASource.Handler) {
      const std::string text = FEncoding == TTextEncoding::Utf16LE ? Utf16LEToUtf8(ABytes)
                               : FEncoding == TTextEncoding::Ansi  ? Win1252ToUtf8(ABytes)
                                                                   : SanitizeUtf8(ABytes);
      ASource.Handler(text);
    }
  };
  // Reads what is there; false when the other end has closed.
  auto drain = [&](TSource& ASource, bool AWait) {
    char buffer[65536];
    for (;;) {
      if (!AWait) {
        pollfd fd{ASource.Handle, POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0)
          return true;
      }
      const ssize_t got = ::read(ASource.Handle, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        return false;
      deliver(ASource, std::string(buffer, static_cast<std::size_t>(got)));
      if (AWait)
        return true;
    }
  };
  bool stop = false;
  while (!stop) {
    pollfd fds[3];
    nfds_t count = 0;
    TSource* order[2];
    for (auto& source : sources)
      if (source.Handle >= 0) {
        order[count] = &source;
        fds[count++] = {source.Handle, POLLIN, 0};
      }
    fds[count] = {AWake, POLLIN, 0};
    if (::poll(fds, count + 1, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i)
      if (fds[i].revents && !drain(*order[i], true))
        order[i]->Handle = -1;
    stop = fds[count].revents != 0;
  }
  // What the program wrote before it ended is still handed over.
  for (auto& source : sources)
    if (source.Handle >= 0)
      drain(source, false);
  for (auto& source : sources)
    if (!source.Carry.empty())
      deliver(source, {});
}

void TAdvancedProcess::StopListener() {
  if (FListener.joinable()) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto w = ::write(FWake, &one, sizeof one);
    FListener.join();
  }
  CloseIf(FWake);
}

void TAdvancedProcess::ClosePipes() {
  CloseIf(FStdInWrite);
  CloseIf(FStdOutRead);
  CloseIf(FErrorRead);
}

TRunResult TAdvancedProcess::Run(std::uint32_t ATimeout) {
  if (!RunAsync())
    return TRunResult::rrFailedToRun;
  return WaitFor(ATimeout) ? TRunResult::rrSuccess : TRunResult::rrTimeout;
}

bool TAdvancedProcess::Run() { return Run(INFINITE_WAIT) == TRunResult::rrSuccess; }

bool TAdvancedProcess::WaitFor(std::uint32_t ATimeout) {
  if (!FProcess)
    return false;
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
  const std::string text = AMessage + "\r\n";
  const std::string bytes = FEncoding == TTextEncoding::Utf16LE ? Utf8ToUtf16LE(text)
                            : FEncoding == TTextEncoding::Ansi  ? Utf8ToWin1252(text)
                                                                : text;
  // A program that closed its input must not take the caller down with SIGPIPE.
  sigset_t pipeSignal, old;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(FStdInWrite, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0) {
      SetError(errno);
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  const timespec none{0, 0};
  while (::sigtimedwait(&pipeSignal, nullptr, &none) > 0) {
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void TAdvancedProcess::Kill() {
  if (FProcess)
    FProcess->Signal(SIGKILL);
}

IProcessPtr TProcessFactory::CreateProcess(const std::string& AApplication, const std::string& ACmdLine) {
  return std::make_shared<TAdvancedProcess>(AApplication, ACmdLine);
}

} // namespace quil
