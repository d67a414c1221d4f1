#include "platform/DetachedProcess.h"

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
  const pid_t LChild = ::fork();
  if (LChild < 0) {
    ::close(LReport[0]);
    ::close(LReport[1]);
    return false;
  }
  if (LChild == 0) {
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
  ::close(LReport[1]);
  int LStatus = 0;
  while (::waitpid(LChild, &LStatus, 0) < 0 && errno == EINTR) {
  }
  int LError = 0;
  ssize_t LRead;
  while ((LRead = ::read(LReport[0], &LError, sizeof LError)) < 0 && errno == EINTR) {
  }
  ::close(LReport[0]);
  return WIFEXITED(LStatus) && WEXITSTATUS(LStatus) == 0 && LRead == 0;
}

} // namespace quil::platform
