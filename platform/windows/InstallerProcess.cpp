/*
 * Runs a tool as a child process with three pipes as its standard input, output and error. RunTool
 * starts the child, closes this process's copies of the child's pipe ends, then moves data both
 * ways in one poll loop until both output pipes have ended, and only then reaps the child. A
 * failure before the child exists comes back as an errno value in the result. The write to the
 * child goes through WriteWithoutSigpipe, because the child may close its input at any moment.
 */
#include "platform/windows/InstallerProcess.h"

#include "platform/Posix.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quil::platform {

namespace {

// A tool that exits before reading its input must not end this process with SIGPIPE.
ssize_t WriteWithoutSigpipe(int AFd, const char* AData, std::size_t ASize) {
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  // A SIGPIPE that was pending before the write is not ours, so it is noted here and not consumed
  // below.
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  const ssize_t n = ::write(AFd, AData, ASize);
  const int saved = errno;
  // The failed write left a SIGPIPE pending behind the block. It is taken out without waiting, or
  // it would be delivered as soon as the old mask returns.
  if (n < 0 && saved == EPIPE && !wasPending) {
    const timespec zero{0, 0};
    RetryOnInterrupt([&] { return ::sigtimedwait(&pipeSet, nullptr, &zero); });
  }
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

} // namespace

TToolResult RunTool(const std::vector<std::string>& AArgs, const std::string& AInput, std::size_t ALimit) {
  TToolResult result;
  if (AArgs.empty() || AArgs[0].empty()) {
    result.StartError = EINVAL;
    return result;
  }
  TFileDescriptor inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (!MakePipe(inRead, inWrite) || !MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
    result.StartError = errno;
    return result;
  }
  TSpawnOptions options;
  options.Redirects = {{0, inRead.Get()}, {1, outWrite.Get()}, {2, errWrite.Get()}};
  const int pid = SpawnProcess(AArgs, options);
  // Saved first, since the closes below may overwrite errno.
  const int error = pid < 0 ? errno : 0;
  // While a write end stayed open here, the output pipes would never report their end and the loop
  // below would not finish.
  inRead.Close();
  outWrite.Close();
  errWrite.Close();
  if (pid < 0) {
    result.StartError = error;
    return result;
  }

  // One loop feeds the input and drains both outputs, so a tool that writes much before it
  // reads all its input cannot block us or itself.
  ::fcntl(inWrite.Get(), F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (AInput.empty())
    inWrite.Close();
  char buffer[65536];
  while (outRead || errRead) {
    pollfd fds[3];
    int count = 0;
    auto add = [&](TFileDescriptor& AFd, short AEvents) {
      if (AFd)
        fds[count++] = pollfd{AFd.Get(), AEvents, 0};
    };
    add(outRead, POLLIN);
    add(errRead, POLLIN);
    add(inWrite, POLLOUT);
    if (RetryOnInterrupt([&] { return ::poll(fds, count, -1); }) < 0)
      break;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0)
        continue;
      if (inWrite && fds[i].fd == inWrite.Get()) {
        const ssize_t n = RetryOnInterrupt(
            [&] { return WriteWithoutSigpipe(inWrite.Get(), AInput.data() + written, AInput.size() - written); });
        if (n > 0)
          written += static_cast<std::size_t>(n);
        // EAGAIN only means the pipe is full, so the next poll waits for room. Closing the pipe is
        // what tells the tool that its input has ended.
        if ((n < 0 && errno != EAGAIN) || written == AInput.size())
          inWrite.Close();
        continue;
      }
      TFileDescriptor& source = (outRead && fds[i].fd == outRead.Get()) ? outRead : errRead;
      std::string& target = (&source == &outRead) ? result.Output : result.Errors;
      const ssize_t n = RetryOnInterrupt([&] { return ::read(source.Get(), buffer, sizeof buffer); });
      if (n <= 0) {
        source.Close();
        continue;
      }
      // With a limit of 100 and 90 bytes kept, a read of 30 appends 10 and sets Truncated. Later
      // reads find no room but still drain the pipe, so the tool does not block on it.
      const std::size_t room = ALimit - std::min(ALimit, target.size());
      if (static_cast<std::size_t>(n) > room)
        result.Truncated = true;
      target.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
  }
  inWrite.Close();
  int status = 0;
  if (RetryOnInterrupt([&] { return ::waitpid(pid, &status, 0); }) < 0)
    return result;
  // A tool killed by signal 9 gives 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

} // namespace quil::platform
