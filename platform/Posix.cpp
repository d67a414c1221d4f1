/*
 * Wraps the system calls that the platform code shares: owned descriptors, whole-buffer and append
 * I/O, waiting, file creation, thread priorities, module lookup and child processes. Many of the
 * helpers report failure through their result and leave the reason in errno, so the steps after a
 * failing call must not disturb it. A child goes from SpawnProcess through StartProcess into a
 * TChildProcess, which holds its ID and, where the kernel gives one, a process descriptor. Reaping
 * then falls to Wait or WaitFor, or to a background thread after Detach.
 */
#include "platform/Posix.h"

#include "platform/PlatformPaths.h"
#include "platform/rtl/Runnable.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quil::platform {

namespace {
// The GNU strerror_r answers its text, which may not be in the buffer; the XSI one fills it.
[[maybe_unused]] const char* StrErrorResult(const char* AText, const char*) {
  return AText;
}
// The return type of strerror_r picks the overload, so one of the two stays unused in any build.
[[maybe_unused]] const char* StrErrorResult(int AFailed, const char* ABuffer) {
  return AFailed == 0 ? ABuffer : nullptr;
}
} // namespace

std::string ErrnoText(int AErrno) {
  // Building the string may change errno, so the caller's value is kept and put back.
  const int saved = errno;
  char buffer[256];
  const char* text = StrErrorResult(::strerror_r(AErrno, buffer, sizeof buffer), buffer);
  std::string result = text != nullptr ? text : "Unknown error " + std::to_string(AErrno);
  errno = saved;
  return result;
}

void TFileDescriptor::Reset(int AFd) noexcept {
  // Taking the descriptor already held must not close it, or FFd would keep a dead number.
  if (FFd >= 0 && FFd != AFd)
    ::close(FFd);
  FFd = AFd;
}

bool TFileDescriptor::Close() noexcept {
  if (FFd < 0)
    return true;
  // Linux releases the descriptor even when close reports EINTR: never close it twice.
  const int result = ::close(std::exchange(FFd, -1));
  return result == 0 || errno == EINTR;
}

bool MakePipe(TFileDescriptor& ARead, TFileDescriptor& AWrite) noexcept {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return false;
  // Both outputs change only after the pipe exists, so a failure leaves the descriptors the caller
  // held open.
  ARead.Reset(ends[0]);
  AWrite.Reset(ends[1]);
  return true;
}

bool WriteAll(int AFd, const void* AData, std::size_t ASize) noexcept {
  const auto* data = static_cast<const char*>(AData);
  while (ASize > 0) {
    const ssize_t written = RetryOnInterrupt([&] { return ::write(AFd, data, ASize); });
    if (written < 0)
      return false;
    // A write that takes nothing sets no errno and could repeat forever, so it ends here as EIO.
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data += written;
    ASize -= static_cast<std::size_t>(written);
  }
  return true;
}

long ReadFull(int AFd, void* AData, std::size_t ASize) noexcept {
  auto* data = static_cast<char*>(AData);
  std::size_t done = 0;
  while (done < ASize) {
    const ssize_t got = RetryOnInterrupt([&] { return ::read(AFd, data + done, ASize - done); });
    // An error discards the count: after 100 bytes and then a failure the answer is -1, although
    // those bytes are already in AData.
    if (got < 0)
      return -1;
    // End of file is no error: 300 bytes left of 512 wanted gives 300.
    if (got == 0)
      break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

bool AppendToFile(const std::filesystem::path& AFile, std::string_view AText) noexcept {
  TFileDescriptor file(RetryOnInterrupt(
      [&] { return ::open(AFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644); }));
  if (!file)
    return false;
  // One write: lines of concurrent writers never mix.
  const ssize_t written = RetryOnInterrupt([&] { return ::write(file.Get(), AText.data(), AText.size()); });
  // A short write sets no errno, so one is supplied. The part that was written stays in the file.
  if (written >= 0 && static_cast<std::size_t>(written) != AText.size())
    errno = ENOSPC;
  // Close comes first in the test, so the file is closed whatever the write did, and an error
  // reported only at closing also gives false.
  return file.Close() && written == static_cast<ssize_t>(AText.size());
}

TFileDescriptor OpenForAppend(const std::filesystem::path& AFile) noexcept {
  return TFileDescriptor(
      RetryOnInterrupt([&] { return ::open(AFile.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC); }));
}

bool SyncData(int AFd) noexcept {
  return RetryOnInterrupt([&] { return ::fdatasync(AFd); }) == 0;
}

bool MakeFolder(const std::filesystem::path& APath, unsigned AMode) noexcept {
  if (::mkdir(APath.c_str(), static_cast<mode_t>(AMode)) == 0)
    return true;
  struct stat st {};
  // EEXIST comes back for whatever sits at the path, so stat has to confirm a folder. It follows
  // links, so a link to a folder passes here, unlike in EnsurePrivateFolder.
  return errno == EEXIST && ::stat(APath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsurePrivateFolder(const std::filesystem::path& APath, bool ACreate) {
  // A failed mkdir is not an answer yet: the folder may be there already, and the checks below
  // decide either way.
  if (ACreate && ::mkdir(APath.c_str(), 0700) == 0)
    ::chmod(APath.c_str(), 0700); // whatever the umask left
  struct stat st {};
  // lstat looks at a link itself, which then fails the folder test. Any group or other bit refuses
  // the folder: 0750 & 077 is 050, while 0700 gives 0. A folder already there with wider rights is
  // refused, not narrowed.
  return ::lstat(APath.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

TFileDescriptor CreateUniqueFile(std::string& ATemplate, int ASuffixLength) {
  // The name is written into ATemplate's own buffer. With ASuffixLength 4, "log-XXXXXX.tmp" keeps
  // its ".tmp".
  return TFileDescriptor(::mkostemps(ATemplate.data(), ASuffixLength, O_CLOEXEC));
}

TFileDescriptor CreateAnonymousFile(const std::filesystem::path& AFolder) {
  TFileDescriptor file(::open(AFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file)
    return file;
  // Some file systems lack O_TMPFILE. A named file is made there and unlinked at once; its data
  // stays reachable through the descriptor until that is closed.
  std::string name = (AFolder / "scratch-XXXXXX").string();
  file = CreateUniqueFile(name);
  if (file)
    ::unlink(name.c_str());
  return file;
}

TWakeEvent::TWakeEvent() : FHandle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!FHandle)
    throw std::system_error(errno, std::generic_category(), "eventfd");
}

// Adds one to the event's counter. The write fails with EAGAIN only when the counter is full, and
// then the handle is readable anyway, so the waiter still wakes.
void TWakeEvent::Signal() noexcept {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(FHandle.Get(), &one, sizeof one);
}

// One read takes the whole counter and sets it to zero, so five signals before a drain make one
// wake-up. With none pending it returns at once, as the descriptor does not block.
void TWakeEvent::Drain() noexcept {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto read = ::read(FHandle.Get(), &count, sizeof count);
}

bool WaitForReadable(const std::vector<int>& AHandles, std::vector<bool>& AReady, int ATimeoutMs) {
  std::vector<pollfd> fds;
  fds.reserve(AHandles.size());
  for (int handle : AHandles)
    fds.push_back(pollfd{handle, POLLIN, 0});
  AReady.assign(AHandles.size(), false);
  if (::poll(fds.data(), fds.size(), ATimeoutMs) < 0)
    return errno == EINTR;
  // poll reports POLLHUP, POLLERR and POLLNVAL unasked, so a broken handle counts as ready too. A
  // negative handle is skipped by poll and stays not ready.
  for (std::size_t i = 0; i < fds.size(); ++i)
    AReady[i] = fds[i].revents != 0;
  return true;
}

// Only rfOk means that AText is whole: a failure midway leaves the part read so far in it. A file
// of exactly AMaxSize bytes is still accepted.
TReadFileResult ReadRegularFile(const std::string& AFileName, std::size_t AMaxSize, std::string& AText) {
  AText.clear();
  // O_NOCTTY keeps a terminal at the path from becoming the process's controlling terminal.
  TFileDescriptor file(::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file)
    return errno == ENOENT ? TReadFileResult::rfMissing : TReadFileResult::rfCannotOpen;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0)
    return TReadFileResult::rfUnreadable;
  if (!S_ISREG(status.st_mode))
    return TReadFileResult::rfNotRegular;
  if (static_cast<std::uintmax_t>(status.st_size) > AMaxSize)
    return TReadFileResult::rfTooLarge;
  // room for what the file holds now, so that the text is not moved as it grows
  AText.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t read = RetryOnInterrupt([&] { return ::read(file.Get(), buffer, sizeof buffer); });
    if (read < 0)
      return TReadFileResult::rfUnreadable;
    // End of file ends the loop, not st_size, so files under /proc that report size 0 are read
    // whole.
    if (read == 0)
      return TReadFileResult::rfOk;
    // The file may grow while it is read.
    if (AText.size() + static_cast<std::size_t>(read) > AMaxSize)
      return TReadFileResult::rfTooLarge;
    AText.append(buffer, static_cast<std::size_t>(read));
  }
}

int ProcessId() noexcept {
  return ::getpid();
}

int ThreadId() noexcept {
  return static_cast<int>(::gettid());
}

// On Linux a thread ID given to setpriority changes that thread alone, not the whole process.
void LowerThreadPriority() noexcept {
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

void NameThisThread(std::string_view AName) noexcept {
  // The "T" goes only before another capital: "TLogWriter" becomes "LogWriter", while "Timer"
  // stays as it is.
  if (AName.size() > 1 && AName[0] == 'T' && AName[1] >= 'A' && AName[1] <= 'Z')
    AName.remove_prefix(1);
  // The kernel's limit of 16 bytes includes the closing zero. Copying at most 15 into a zeroed
  // buffer keeps it, and a longer name would be refused outright.
  char name[16] = {};
  AName.copy(name, sizeof name - 1);
  ::pthread_setname_np(::pthread_self(), name);
}

void IdleThreadPriority() noexcept {
  // SCHED_IDLE would give the thread a weight of 3 against 1024, so any other load starves it.
  // Nice 19 ranks it behind the process's other threads and still lets it run; batch
  // scheduling on top would make each of its wake-ups wait for the running task's slice,
  // which a job that waits on the server many times pays for under load.
  sched_param param{};
  ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param);
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

void NormalThreadPriority() noexcept {
  // -1 is also a valid nice value, so only an errno cleared beforehand tells it from a failure.
  errno = 0;
  // The main thread's ID equals the process ID, so this reads the main thread's nice value.
  const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  if (nice == -1 && errno != 0)
    return;
  sched_param param{};
  ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &param);
  // raising a thread back above its maker needs the right to, which the service has
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);
}

std::optional<TKernelNames> KernelNames() {
  utsname names{};
  if (::uname(&names) != 0)
    return std::nullopt;
  return TKernelNames{names.nodename, names.sysname, names.release, names.machine};
}

bool FindLoadedModule(const void* AAddress, TLoadedModule& AModule) noexcept {
  const int savedErrno = errno;
  AModule = {};
  // The loader's lock-free lookup; it knows every mapped object, the program included.
  dl_find_object found; // filled by the loader; zeroing it costs more than the lookup
  if (_dl_find_object(const_cast<void*>(AAddress), &found) == 0 && found.dlfo_link_map != nullptr) {
    const link_map* map = found.dlfo_link_map;
    AModule.Handle = map;
    AModule.FileName = map->l_name != nullptr ? map->l_name : "";
    // The loader lists the program first and under an empty name. Both are tested, so that a
    // nameless object further down the list is not taken for it.
    AModule.IsProgram = AModule.FileName[0] == '\0' && map->l_prev == nullptr;
    errno = savedErrno;
    return true;
  }
  // The fallback for addresses the first lookup does not resolve. IsProgram stays false on this
  // way, so ModulePathOf answers the name dladdr gives.
  Dl_info info{};
  const bool known = ::dladdr(AAddress, &info) != 0 && info.dli_fname != nullptr;
  if (known) {
    AModule.Handle = info.dli_fbase;
    AModule.FileName = info.dli_fname;
  }
  errno = savedErrno;
  return known;
}

std::filesystem::path ModulePathOf(const void* AAddress) {
  TLoadedModule module;
  if (!FindLoadedModule(AAddress, module))
    return {};
  // The loader's name for the program is empty, so its path has to come from /proc.
  if (module.IsProgram)
    return ProgramPath();
  return module.FileName;
}

// ---- processes -----------------------------------------------------------------------------

namespace {

// exit(3) gives 3, and an end by SIGKILL gives 128 + 9 = 137. A program that exits with 137 by
// itself looks the same.
int ExitCodeOf(int AStatus) {
  if (WIFEXITED(AStatus))
    return WEXITSTATUS(AStatus);
  if (WIFSIGNALED(AStatus))
    return 128 + WTERMSIG(AStatus);
  return -1;
}

} // namespace

void ReapInBackground(int APid, TFileDescriptor APidFd) noexcept {
  // Allocating the shared descriptor or starting the thread may throw, which must not leave a
  // noexcept function. The shared pointer keeps the closure copyable, which the move-only
  // descriptor would not allow.
  try {
    // Without a thread to spare the child is left to the init process when this one ends.
    (void)ThreadReaper().Run("ProcessReaper", [APid, pidFd = std::make_shared<TFileDescriptor>(std::move(APidFd))] {
      int status = 0;
      RetryOnInterrupt([&] { return ::waitpid(APid, &status, 0); });
    });
  } catch (...) {
  }
}

bool WaitForProcessDescriptor(int AProcessFd, std::chrono::milliseconds ATimeout) noexcept {
  // The deadline is fixed once, so a retry after a signal waits only for the rest: 500 ms
  // interrupted after 200 leaves about 300.
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  pollfd process{AProcessFd, POLLIN, 0};
  return RetryOnInterrupt([&] {
           const auto left =
               std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count();
           // A negative timeout would make poll wait without limit, so a passed deadline becomes
           // 0, which only asks.
           return ::poll(&process, 1, static_cast<int>(std::max<long long>(0, left)));
         }) > 0;
}

// The mask belongs to the process, so this changes it for all threads.
void CloseNewFilesToOthers() noexcept {
  ::umask(022);
}

TChildProcess::~TChildProcess() {
  Detach();
}

// The source is left with the ID -1, so its destructor reaps nothing and the child keeps a single
// owner.
TChildProcess::TChildProcess(TChildProcess&& AOther) noexcept
    : FPid(std::exchange(AOther.FPid, -1)), FPidFd(std::move(AOther.FPidFd)) {}

TChildProcess& TChildProcess::operator=(TChildProcess&& AOther) noexcept {
  if (this != &AOther) {
    // The child held so far goes to the background before its ID is overwritten; otherwise nothing
    // would reap it.
    Detach();
    FPid = std::exchange(AOther.FPid, -1);
    FPidFd = std::move(AOther.FPidFd);
  }
  return *this;
}

int TChildProcess::Wait() {
  if (FPid <= 0)
    return -1;
  // The child is ours and not yet waited for, so its ID cannot have been reused.
  int status = 0;
  const pid_t done = RetryOnInterrupt([&] { return ::waitpid(FPid, &status, 0); });
  // Once reaped, the ID may be given to another process, so it is forgotten at once. A second Wait
  // answers -1 and Terminate answers false.
  FPid = -1;
  FPidFd.Close();
  return done < 0 ? -1 : ExitCodeOf(status);
}

std::optional<int> TChildProcess::WaitFor(std::chrono::milliseconds ATimeout) {
  if (FPid <= 0)
    return -1;
  // The descriptor turns readable when the child ends, so the Wait that follows only collects the
  // status.
  if (FPidFd.Valid())
    return WaitForProcessDescriptor(FPidFd.Get(), ATimeout) ? std::optional<int>(Wait()) : std::nullopt;
  // No process descriptor (an older kernel): ask now and then, so the time limit holds.
  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  for (;;) {
    int status = 0;
    const pid_t done = RetryOnInterrupt([&] { return ::waitpid(FPid, &status, WNOHANG); });
    // 0 means still running. The child is asked before the deadline is looked at, so a zero
    // timeout still asks once.
    if (done != 0) {
      FPid = -1;
      return done < 0 ? -1 : ExitCodeOf(status);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return std::nullopt;
    // Sleeps 10 ms at most and no longer than the time left: with 4 ms to go it sleeps about 4 and
    // asks a last time.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(10)));
  }
}

bool TChildProcess::Terminate(bool AForce) {
  if (FPid <= 0)
    return false;
  const int signal = AForce ? SIGKILL : SIGTERM;
  if (FPidFd.Valid())
    return ::syscall(SYS_pidfd_send_signal, FPidFd.Get(), signal, nullptr, 0) == 0;
  return ::kill(FPid, signal) == 0;
}

void TChildProcess::Detach() {
  if (FPid <= 0)
    return;
  ReapInBackground(std::exchange(FPid, -1), std::move(FPidFd));
}

int SpawnProcess(const std::vector<std::string>& AArgs, const TSpawnOptions& AOptions) {
  if (AArgs.empty() || AArgs[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  std::vector<char*> argv;
  argv.reserve(AArgs.size() + 1);
  // argv points into the strings of AArgs, which must stay unchanged until the spawn call returns.
  for (const std::string& arg : AArgs)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  // The posix_spawn family returns its error instead of setting errno, so each failure is copied
  // there.
  if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) {
    errno = error;
    return -1;
  }
  posix_spawnattr_t attributes;
  if (int error = ::posix_spawnattr_init(&attributes); error != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    errno = error;
    return -1;
  }
  int error = 0;
  // The child applies the actions in list order, so a later one sees the earlier ones: ChildFd 1
  // from a file, then ChildFd 2 from ParentFd 1, sends both to that file. The first failure skips
  // the rest and the spawn, but not the cleanup.
  for (const TSpawnRedirect& redirect : AOptions.Redirects) {
    if (error == 0)
      error = redirect.ParentFd >= 0
                  ? ::posix_spawn_file_actions_adddup2(&actions, redirect.ParentFd, redirect.ChildFd)
                  : ::posix_spawn_file_actions_addopen(&actions, redirect.ChildFd, "/dev/null",
                                                       redirect.ChildFd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  // The caller may block signals for a signal descriptor; the child starts with none blocked
  // and every signal at its default.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (AOptions.NewSession)
    flags |= POSIX_SPAWN_SETSID;
  ::posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = 0;
  if (error == 0) {
    const bool search = AOptions.SearchPath && AArgs[0].find('/') == std::string::npos;
    error = search ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                   : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  // errno is set after the destroy calls, so they cannot overwrite it.
  if (error != 0) {
    errno = error;
    return -1;
  }
  return pid;
}

TChildProcess StartProcess(const std::vector<std::string>& AArgs) {
  TChildProcess child;
  if (AArgs.empty() || AArgs[0].empty()) {
    errno = EINVAL;
    return child;
  }
  const int pid = SpawnProcess(AArgs);
  if (pid < 0)
    return child;
  child.FPid = pid;
  // The child has not been waited for, so its ID still names it even if it has ended already.
  // Where the call fails, FPidFd holds -1, and WaitFor and Terminate work with the ID instead.
  child.FPidFd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return child;
}

} // namespace quil::platform
