#include "platform/DetachedProcess.h"
#include "platform/Posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quil::platform {

bool StartDetachedProcess(const std::vector<std::string>& AArgs, const std::filesystem::path& AWorkDir) {
  if (AArgs.empty())
    return false;
  // Everything the children use is made before fork: after it only async-signal-safe calls.
  std::vector<char*> argv;
  for (const std::string& arg : AArgs)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string dir = AWorkDir.string();
  // A pipe tells whether the program could be started: it closes on exec, an error arrives as errno.
  TFileDescriptor readEnd, writeEnd;
  if (!MakePipe(readEnd, writeEnd))
    return false;
  const int reportFd = writeEnd.Get();
  const pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0) {
    // No destructor runs in the child: it leaves through exec or _exit.
    ::close(readEnd.Get());
    ::setsid();
    // The middle child ends at once, so the program is nobody's child to wait for.
    const pid_t grandChild = ::fork();
    if (grandChild != 0)
      ::_exit(grandChild < 0 ? 1 : 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig)
      ::signal(sig, SIG_DFL);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    int error = 0;
    if (::chdir(dir.c_str()) == 0) {
      ::close_range(3, static_cast<unsigned>(reportFd) - 1, 0);
      ::close_range(static_cast<unsigned>(reportFd) + 1, ~0U, 0);
      ::execv(argv[0], argv.data());
    }
    error = errno;
    (void)!::write(reportFd, &error, sizeof error);
    ::_exit(127);
  }
  writeEnd.Close();
  int status = 0;
  RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
  int error = 0;
  const ssize_t read = RetryOnInterrupt([&] { return ::read(readEnd.Get(), &error, sizeof error); });
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && read == 0;
}

} // namespace quil::platform
