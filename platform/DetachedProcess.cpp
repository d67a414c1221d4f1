#include "platform/DetachedProcess.h"
#include "platform/Posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quil::platform {

bool StartDetachedProcess(const std::vector<std::string>& AArgs, const std::filesystem::path& AWorkDir) {
  if (AArgs.empty()) return false;
  // Everything the children use is made before fork: after it only async-signal-safe calls.
  std::vector<char*> LArgv;
  for (const std::string& LArg : AArgs) LArgv.push_back(const_cast<char*>(LArg.c_str()));
  LArgv.push_back(nullptr);
  const std::string LDir = AWorkDir.string();
  // A pipe tells whether the program could be started: it closes on exec, an error arrives as errno.
  int LReport[2];
  if (::pipe2(LReport, O_CLOEXEC) != 0) return false;
  TFileDescriptor LReadEnd(LReport[0]), LWriteEnd(LReport[1]);
  const pid_t LChild = ::fork();
  if (LChild < 0) return false;
  if (LChild == 0) {
    // No destructor runs in the child: it leaves through exec or _exit.
    ::close(LReport[0]);
    ::setsid();
    // The middle child ends at once, so the program is nobody's child to wait for.
    const pid_t LGrandChild = ::fork();
    if (LGrandChild != 0) ::_exit(LGrandChild < 0 ? 1 : 0);
    sigset_t LNone;
    ::sigemptyset(&LNone);
    ::sigprocmask(SIG_SETMASK, &LNone, nullptr);
    for (int LSignal = 1; LSignal < NSIG; ++LSignal) ::signal(LSignal, SIG_DFL);
    const int LNull = ::open("/dev/null", O_RDWR);
    if (LNull >= 0) {
      ::dup2(LNull, 0);
      ::dup2(LNull, 1);
      ::dup2(LNull, 2);
    }
    int LError = 0;
    if (::chdir(LDir.c_str()) == 0) {
      ::close_range(3, static_cast<unsigned>(LReport[1]) - 1, 0);
      ::close_range(static_cast<unsigned>(LReport[1]) + 1, ~0U, 0);
      ::execv(LArgv[0], LArgv.data());
    }
    LError = errno;
    (void)!::write(LReport[1], &LError, sizeof LError);
    ::_exit(127);
  }
  LWriteEnd.Close();
  int LStatus = 0;
  RetryOnInterrupt([&] { return ::waitpid(LChild, &LStatus, 0); });
  int LError = 0;
  const ssize_t LRead = RetryOnInterrupt([&] { return ::read(LReport[0], &LError, sizeof LError); });
  return WIFEXITED(LStatus) && WEXITSTATUS(LStatus) == 0 && LRead == 0;
}

} // namespace quil::platform
