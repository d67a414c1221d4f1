/*
 * Answers Windows-style service calls on a POSIX system. A handle carries a name and granted
 * rights; calls on a service check them, read its registry entry afresh and then turn to systemd
 * or to a supervisor process. Under the supervisor the state lives in the run folder: held file
 * locks show who is alive, and status files show what was last reported. A start spawns the
 * supervisor and waits on a pipe for its report, while a stop sends a signal through a process
 * descriptor. The calls that open or take a handle give the reason for a failure in the last
 * error.
 */
#include "platform/windows/ServiceControl.h"

#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/ServiceControlInternal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quil::platform {

// Reaches the private parts of a handle for the calls below that are not its friends.
struct TServiceHandleAccess {
  static bool IsManager(const TServiceHandle& AHandle) { return AHandle.FKind == TServiceHandle::TKind::hkManager; }
  static bool IsService(const TServiceHandle& AHandle) { return AHandle.FKind == TServiceHandle::TKind::hkService; }
  static std::uint32_t Access(const TServiceHandle& AHandle) { return AHandle.FAccess; }
};

namespace {

// Rights that a caller other than root may ask for; MayHaveRights refuses a request with a bit
// outside this set.
constexpr std::uint32_t kReadRights = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SERVICE_QUERY_CONFIG |
                                      SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE;
// How long a start may take until the supervisor has the program running. Until the program
// sends its first status, its wait hint says so, so that callers waiting on a start keep
// waiting however loaded the machine is.
constexpr std::chrono::seconds kStartReportTimeout{30};
// 30 seconds become 30000, as wait hints are in milliseconds.
constexpr auto kUntilFirstReportMs = static_cast<std::uint32_t>(std::chrono::milliseconds(kStartReportTimeout).count());

// -1 means that ServiceRunner decides for itself; another value is a TServiceRunner as a number.
std::atomic<int> GRunnerOverride{-1};

// Accepts the machine name with or without its leading two backslashes. When the kernel's names
// cannot be read, only the fixed spellings below count as local.
bool IsLocalMachine(std::string AName) {
  if (AName.rfind("\\\\", 0) == 0)
    AName.erase(0, 2);
  if (AName.empty() || AName == "." || AName == "127.0.0.1" || AName == "::1" || SameText(AName, "localhost"))
    return true;
  const auto names = KernelNames();
  return names && SameText(AName, names->HostName);
}

// Rights are settled when a handle is opened, so later calls need only look at what the handle
// holds. Asking for SERVICE_START without being root, for example, fails at the opening and not at
// the start.
bool MayHaveRights(std::uint32_t AAccess) {
  return (AAccess & ~kReadRights) == 0 || geteuid() == 0;
}

// Every bit of ARight must have been granted. An ARight of 0 checks only that the handle is a
// service's, which ControlService uses for controls it does not know.
bool CheckService(const TServiceHandle& AService, std::uint32_t ARight) {
  if (!TServiceHandleAccess::IsService(AService))
    return Fail(ERROR_INVALID_HANDLE);
  if ((TServiceHandleAccess::Access(AService) & ARight) != ARight)
    return Fail(ERROR_ACCESS_DENIED);
  return true;
}

// The entry of an open handle; ERROR_SERVICE_DOES_NOT_EXIST once it was deleted.
std::optional<TServiceEntry> EntryOf(const TServiceHandle& AService) {
  try {
    // Read anew for each call, so an open handle sees changes and deletions made since it was
    // opened.
    auto entry = ReadServiceEntry(AService.ServiceName());
    if (!entry)
      SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return entry;
  } catch (const std::exception&) {
    SetLastError(ERROR_REGISTRY_IO_FAILED);
    return std::nullopt;
  }
}

// ---- The supervisor's state --------------------------------------------------------------

// True while some process holds the file's lock.
bool LockIsHeld(const std::filesystem::path& AFile) {
  TFileDescriptor fd(::open(AFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd)
    return false;
  // A shared request conflicts with an exclusive lock but not with another probe like this one. If
  // it succeeds, closing the descriptor on return gives the lock up again.
  if (RetryOnInterrupt([&] { return ::flock(fd.Get(), LOCK_SH | LOCK_NB); }) == 0)
    return false;
  // Only a conflicting lock counts as held; another failure of flock reads as not held.
  return errno == EWOULDBLOCK;
}

// A missing key and a text that is not a number both give the default, so a process ID of 0 means
// that none is known.
std::uint32_t ReadNumber(const TKeyValues& AValues, const char* AKey, std::uint32_t ADefault = 0) {
  auto it = AValues.find(AKey);
  if (it == AValues.end())
    return ADefault;
  std::uint32_t value = 0;
  return ParseUnsigned(it->second, value) ? value : ADefault;
}

// Goes by the strongest evidence first: a held service lock means the program runs, a held
// supervisor lock means it is between states, and with neither the last ending written down
// decides. Fields not set on the path taken keep the defaults that QueryEntry gave them.
void QuerySupervised(const TServiceEntry& AEntry, TServiceStatus& AStatus) {
  const TKeyValues supervisor = ReadKeyValueFile(SupervisorStatusFile(AEntry.Name));
  const std::uint32_t childPid = ReadNumber(supervisor, "Pid");
  if (LockIsHeld(ServiceLockFile(AEntry.Name))) {
    const TKeyValues host = ReadKeyValueFile(ServiceStatusFile(AEntry.Name));
    // If the supervisor names process 812 and this file says 640, the file is stale and the
    // service is reported as start pending with 812. With no process ID from the supervisor, this
    // file is believed on its own.
    const std::uint32_t hostPid = ReadNumber(host, "Pid");
    const auto state = host.find("State");
    // A status file of an earlier run names another process.
    if (state != host.end() && hostPid != 0 && (childPid == 0 || hostPid == childPid)) {
      AStatus.ProcessId = hostPid;
      AStatus.CheckPoint = ReadNumber(host, "CheckPoint");
      AStatus.WaitHint = ReadNumber(host, "WaitHint");
      if (state->second == "running")
        AStatus.CurrentState = SERVICE_RUNNING;
      else if (state->second == "starting")
        AStatus.CurrentState = SERVICE_START_PENDING;
      else
        AStatus.CurrentState = SERVICE_STOP_PENDING; // "stopping", or "stopped" while it still runs
      // Stands in when the program's file gives no ControlsAccepted: a running service takes stop
      // and shutdown, a pending one takes nothing.
      const std::uint32_t usual =
          AStatus.CurrentState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
      AStatus.ControlsAccepted = ReadNumber(host, "ControlsAccepted", usual);
    } else {
      // The lock is held but no report of this run can be used yet, so the long hint keeps callers
      // waiting.
      AStatus.CurrentState = SERVICE_START_PENDING;
      AStatus.ProcessId = childPid;
      AStatus.WaitHint = kUntilFirstReportMs;
    }
    return;
  }
  // The supervisor writes its last word before it lets its lock go, so the file is read after
  // the lock was looked at.
  bool supervising = LockIsHeld(SupervisorLockFile(AEntry.Name));
  TKeyValues ending = ReadKeyValueFile(SupervisorStatusFile(AEntry.Name));
  auto state = ending.find("State");
  // The program has ended and the supervisor is writing down how: that takes it moments, and
  // a caller that asks now wants the end, not a passing "stop pending".
  for (int i = 0; i < 200 && supervising && state != ending.end() && state->second == "running"; ++i) {
    // 200 rounds of 10 ms bound this wait to about two seconds of sleep; if the supervisor is
    // still not done, the code below reports stop pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Lock first and file second again, so that a lock found free guarantees that the file read
    // next holds the final word.
    supervising = LockIsHeld(SupervisorLockFile(AEntry.Name));
    ending = ReadKeyValueFile(SupervisorStatusFile(AEntry.Name));
    state = ending.find("State");
  }
  if (supervising && state != ending.end() && state->second == "restarting") {
    // Between a failure and the next start: pending, and a stop ends the supervisor.
    AStatus.CurrentState = SERVICE_START_PENDING;
    // No program runs during the pause, so the supervisor's own process ID is given.
    // ControlService lets a stop through because of the control accepted here, and
    // SignalSupervised sends it to the supervisor.
    AStatus.ProcessId = ReadNumber(ending, "SupervisorPid");
    AStatus.ControlsAccepted = SERVICE_ACCEPT_STOP;
    AStatus.WaitHint = 30000;
    return;
  }
  if (supervising && state != ending.end() && state->second != "ended") {
    // The supervisor is starting the program, or has seen it end and not yet written how.
    AStatus.CurrentState = state->second == "starting" ? SERVICE_START_PENDING : SERVICE_STOP_PENDING;
    AStatus.ProcessId = childPid;
    if (AStatus.CurrentState == SERVICE_START_PENDING)
      AStatus.WaitHint = kUntilFirstReportMs;
    return;
  }
  // Reached when no supervisor holds its lock, or when its file says "ended" or has no state.
  // Without a state there is no ending to report, and the exit codes keep their defaults.
  AStatus.CurrentState = SERVICE_STOPPED;
  if (state == ending.end())
    return;
  if (state->second == "ended") {
    // The exit codes come from the supervisor's file, as the program's own status file is not
    // consulted once its lock is free.
    AStatus.Win32ExitCode = ReadNumber(ending, "Win32ExitCode");
    AStatus.ServiceSpecificExitCode = ReadNumber(ending, "ServiceSpecificExitCode");
  } else {
    AStatus.Win32ExitCode = ERROR_PROCESS_ABORTED; // the supervisor itself was ended
  }
}

// Starts the supervisor with the service's program and arguments after "--", then waits until it
// reports success, reports an error code or runs out of time. The caller has already made sure
// that the service is stopped.
bool StartSupervised(const TServiceEntry& AEntry, const std::vector<std::string>& AArgs) {
  std::vector<std::string> program = SplitImagePath(AEntry.ImagePath);
  if (program.empty())
    return Fail(ERROR_BAD_PATHNAME);
  // Checked before anything is spawned, so that a missing or non-executable program gives its own
  // error at once.
  if (::access(program[0].c_str(), X_OK) != 0)
    return Fail(WindowsErrorFromErrno(errno));
  program.insert(program.end(), AArgs.begin(), AArgs.end());
  if (!PrepareRunFolder())
    return Fail(WindowsErrorFromErrno(errno));

  // The supervisor gets the write end as its descriptor 3 and sends its report through it; this
  // side only reads.
  TFileDescriptor readEnd, writeEnd;
  if (!MakePipe(readEnd, writeEnd))
    return Fail(WindowsErrorFromErrno(errno));
  constexpr int kReportFd = 3;
  // Above the child's report descriptor, so that the dup2 below always copies (and so clears
  // close-on-exec) rather than meeting the same number.
  writeEnd.Reset(::fcntl(writeEnd.Get(), F_DUPFD_CLOEXEC, 10));
  if (!writeEnd)
    return Fail(WindowsErrorFromErrno(errno));

  // The supervisor of the service's own folder, so that the one of the folder a service was
  // installed from (the installation media) is not kept running.
  std::filesystem::path supervisor = std::filesystem::path(program[0]).parent_path() / kSupervisorProgramName;
  if (::access(supervisor.c_str(), X_OK) != 0)
    supervisor = SupervisorProgram();
  std::vector<std::string> args = {supervisor.string(),       "--service", AEntry.Name, "--report-fd",
                                   std::to_string(kReportFd), "--"};
  args.insert(args.end(), program.begin(), program.end());
  TSpawnOptions options;
  options.Redirects = {{kReportFd, writeEnd.Get()}};
  options.NewSession = true;
  options.SearchPath = false;
  const pid_t pid = SpawnProcess(args, options);
  // Saved before the pipe end is closed, since closing may change errno.
  const int error = pid < 0 ? errno : 0;
  // This copy has to go: while it is open, the read below would not see end of file when the
  // supervisor closes its end or dies, and the loop would run to the deadline.
  writeEnd.Close();
  if (pid < 0)
    return Fail(WindowsErrorFromErrno(error));
  // The supervisor leaves its first process at once; the one that stays is not our child.
  int status = 0;
  // Collects the first process so that it does not remain as a zombie; its exit status is not
  // used, as the report on the pipe decides.
  RetryOnInterrupt([&] { return ::waitpid(pid, &status, 0); });

  std::string report;
  // One deadline covers all reads together, so a report that arrives in pieces cannot stretch the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + kStartReportTimeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
    pollfd wait{readEnd.Get(), POLLIN, 0};
    const int ready = RetryOnInterrupt([&] { return ::poll(&wait, 1, static_cast<int>(left.count())); });
    // A timeout or a failed poll goes round again, and the check of the time left ends the loop.
    if (ready <= 0)
      continue;
    char buffer[64];
    const ssize_t n = RetryOnInterrupt([&] { return ::read(readEnd.Get(), buffer, sizeof buffer); });
    // End of file is the usual way out: the report is complete once the write end is closed
    // everywhere. The size check below stops a sender that writes on without end.
    if (n <= 0)
      break;
    report.append(buffer, static_cast<std::size_t>(n));
    if (report.size() > 256)
      break;
  }
  // "OK <pid>" or "ERR <code>".
  if (report.rfind("OK ", 0) == 0)
    return true;
  // For "ERR 5" and a newline, the newline is at index 5, so one character is taken and the code
  // is 5. Without a newline the rest of the text is taken. A code of 0, an unreadable code or an
  // empty report ends as a timeout error.
  std::uint32_t code = 0;
  if (report.rfind("ERR ", 0) == 0 && ParseUnsigned(report.substr(4, report.find('\n') - 4), code) && code != 0)
    return Fail(static_cast<int>(code));
  return Fail(ERROR_SERVICE_REQUEST_TIMEOUT);
}

// Signals the service's supervisor, which then knows the end is asked for and passes the
// signal on, or else the service's main process. The process descriptor, taken while a lock
// proves the process alive, cannot meet a reused process ID.
bool SignalSupervised(const TServiceEntry& AEntry, std::uint32_t APid, int ASignal) {
  const std::uint32_t supervisorPid = ReadNumber(ReadKeyValueFile(SupervisorStatusFile(AEntry.Name)), "SupervisorPid");
  if (supervisorPid != 0) {
    TFileDescriptor supervisor(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(supervisorPid), 0)));
    if (supervisor && LockIsHeld(SupervisorLockFile(AEntry.Name)) &&
        ::syscall(SYS_pidfd_send_signal, supervisor.Get(), ASignal, nullptr, 0) == 0)
      return true;
  }
  // The way taken when the supervisor has no known process ID, no longer holds its lock or could
  // not be signalled. The service's own lock then vouches for APid.
  TFileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(APid), 0)));
  if (!pidfd || !LockIsHeld(ServiceLockFile(AEntry.Name)))
    return Fail(ERROR_SERVICE_NOT_ACTIVE);
  // ESRCH means that the process ended after the lock was looked at, which is the same to the
  // caller as a service that was not active.
  if (::syscall(SYS_pidfd_send_signal, pidfd.Get(), ASignal, nullptr, 0) != 0)
    return Fail(errno == ESRCH ? ERROR_SERVICE_NOT_ACTIVE : WindowsErrorFromErrno(errno));
  return true;
}

bool QueryEntry(const TServiceEntry& AEntry, TServiceStatus& AStatus) {
  // Callers reuse their status object, so it is reset first; otherwise fields that the chosen path
  // leaves alone would keep values of an earlier query.
  AStatus = TServiceStatus{};
  AStatus.ServiceType = AEntry.ServiceType;
  if (ServiceRunner() == TServiceRunner::srSystemd)
    return QuerySystemd(AEntry, AStatus);
  QuerySupervised(AEntry, AStatus);
  return true;
}

} // namespace

// ---- Paths and the lock of a running service ----------------------------------------------

std::filesystem::path ServiceLockFile(const std::string& AServiceName) {
  // The lock decides whether the program counts as running; the contents of the file are not read.
  return RunDir() / (AServiceName + ".lock");
}
// Read for the program's own report: Pid, State, CheckPoint, WaitHint and ControlsAccepted.
std::filesystem::path ServiceStatusFile(const std::string& AServiceName) {
  return RunDir() / (AServiceName + ".status");
}
// Read for the program's Pid, the SupervisorPid, the State and, after an end, the two exit codes.
std::filesystem::path SupervisorStatusFile(const std::string& AServiceName) {
  return RunDir() / (AServiceName + ".supervisor");
}
std::filesystem::path SupervisorLockFile(const std::string& AServiceName) {
  return RunDir() / (AServiceName + ".supervisor.lock");
}

// Looks in the folder of the module that contains this very function, found by its address.
// StartSupervised falls back to it when the service's own folder has no executable supervisor.
std::filesystem::path SupervisorProgram() {
  return ModulePathOf(reinterpret_cast<const void*>(&SupervisorProgram)).parent_path() / kSupervisorProgramName;
}

// Makes the run folder if needed and accepts it only as a real folder of the effective user that
// nobody else may write, since locks and status files in it are believed. On refusal errno is
// EACCES.
bool PrepareRunFolder() {
  const std::filesystem::path folder = RunDir();
  std::error_code error;
  std::filesystem::create_directories(folder.parent_path(), error);
  if (!MakeFolder(folder, 0755))
    return false;
  struct stat info {};
  // lstat does not follow a link, so a link in the folder's place fails the folder test below.
  if (::lstat(folder.c_str(), &info) != 0)
    return false;
  // Mode 0775 masked with 022 leaves 020 and is refused; 0755 leaves 0 and passes.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    errno = EACCES;
    return false;
  }
  return true;
}

// Opens or creates the file but does not lock it. Without ACloseOnExec the descriptor survives an
// exec, and an flock taken on it then lives on in the new program. On failure the descriptor is
// empty and errno is set.
TFileDescriptor OpenServiceLock(const std::filesystem::path& AFile, bool ACloseOnExec) {
  TFileDescriptor fd(::open(AFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | (ACloseOnExec ? O_CLOEXEC : 0), 0600));
  if (!fd)
    return fd;
  // One that an earlier version left open to others is closed; one of another user is not used.
  struct stat info {};
  // A file of mode 0644 has 044 left under the mask 077, so it is narrowed to 0600; the file is
  // refused only if that fails.
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      ((info.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0600) != 0)) {
    fd.Reset();
    // Set after the descriptor is closed, so that closing cannot overwrite it.
    errno = EACCES;
  }
  return fd;
}

// Takes the service's lock for the rest of the process's life: the descriptor stays in the list
// below and nothing here closes it. False means that another holder has it or that the lock could
// not be set up.
bool HoldServiceLock(const std::string& AServiceName) {
  static std::mutex lock;
  static std::vector<std::pair<std::string, int>> held;
  const std::lock_guard guard(lock);
  // A repeated call must stop here. Opening the file a second time would give a separate holder in
  // the eyes of flock, and the process would be refused by its own lock.
  for (const auto& [name, fd] : held)
    if (name == AServiceName)
      return true;
  const std::filesystem::path file = ServiceLockFile(AServiceName);
  if (const char* inherited = std::getenv("QUIL_SERVICE_LOCK_FD")) {
    std::uint32_t number = 0;
    struct stat byFd = {}, byName = {};
    // The number in the environment is taken only if that descriptor and the service's lock file
    // are the same file by device and inode; otherwise the lock is taken in the ordinary way
    // below.
    if (ParseUnsigned(inherited, number) && ::fstat(static_cast<int>(number), &byFd) == 0 &&
        ::stat(file.c_str(), &byName) == 0 && byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino) {
      // Close-on-exec and the removed variable keep programs started later from holding the lock
      // open or taking the number for their own.
      const int fd = static_cast<int>(number);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      ::unsetenv("QUIL_SERVICE_LOCK_FD");
      held.emplace_back(AServiceName, fd);
      return true;
    }
  }
  if (!IsValidServiceName(AServiceName) || !PrepareRunFolder())
    return false;
  TFileDescriptor fd = OpenServiceLock(file, true);
  if (!fd || RetryOnInterrupt([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0)
    return false;
  // Release hands the descriptor to the list; if the local object closed it on return, the lock
  // would be lost at once.
  held.emplace_back(AServiceName, fd.Release());
  return true;
}

// ---- The runner ---------------------------------------------------------------------------

TServiceRunner ServiceRunner() {
  const int forced = GRunnerOverride.load();
  if (forced >= 0)
    return static_cast<TServiceRunner>(forced);
  // Units are the whole system's: only the system's own service database maps to them, and a
  // private one (a test's, a staged agent's) is run by the supervisor.
  std::error_code error;
  // Links and dots in the path are resolved first, so another spelling of the system database
  // still matches. If that fails, the path is empty and the supervisor is chosen.
  const bool systemDatabase = std::filesystem::weakly_canonical(RegistryPath(), error) == "/var/lib/quil/registry.db";
  // This folder exists when systemd is the running init system, not merely installed.
  return systemDatabase && std::filesystem::is_directory("/run/systemd/system", error) ? TServiceRunner::srSystemd
                                                                                       : TServiceRunner::srSupervisor;
}

// An empty value brings back the automatic choice.
void OverrideServiceRunner(std::optional<TServiceRunner> ARunner) {
  GRunnerOverride.store(ARunner ? static_cast<int>(*ARunner) : -1);
}

// ---- Handles -------------------------------------------------------------------------------

TServiceHandle OpenSCManager(const std::string& AMachineName, const std::string& ADatabaseName, std::uint32_t AAccess) {
  // Stays empty on each early return, with the reason in the last error.
  TServiceHandle handle;
  if (!IsLocalMachine(AMachineName)) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return handle;
  }
  if (!ADatabaseName.empty() && !SameText(ADatabaseName, kServicesActiveDatabase)) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return handle;
  }
  if (!MayHaveRights(AAccess)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return handle;
  }
  handle.FKind = TServiceHandle::TKind::hkManager;
  // Full access is stored as all bits set, so that any later test for a right passes. Other
  // requests gain the connect right even if they did not name it.
  handle.FAccess = AAccess == SC_MANAGER_ALL_ACCESS ? 0xFFFFFFFFu : AAccess | SC_MANAGER_CONNECT;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

TServiceHandle OpenService(const TServiceHandle& AManager, const std::string& AServiceName, std::uint32_t AAccess) {
  TServiceHandle handle;
  if (!TServiceHandleAccess::IsManager(AManager)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return handle;
  }
  if (AServiceName.empty() || AServiceName.size() > 256 || AServiceName.find_first_of("\\/") != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return handle;
  }
  if (!MayHaveRights(AAccess)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return handle;
  }
  std::optional<std::string> name;
  try {
    // The handle keeps the name returned here and not the caller's spelling, because later calls
    // look the entry up by it.
    name = StoredServiceName(AServiceName);
  } catch (const std::exception&) {
    SetLastError(ERROR_REGISTRY_IO_FAILED);
    return handle;
  }
  if (!name) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return handle;
  }
  handle.FKind = TServiceHandle::TKind::hkService;
  handle.FName = *name;
  // Kept just as asked: a handle opened for querying alone cannot start or stop the service, even
  // for root.
  handle.FAccess = AAccess == SERVICE_ALL_ACCESS ? 0xFFFFFFFFu : AAccess;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

TServiceHandle CreateService(const TServiceHandle& AManager, const TServiceEntry& AEntry, std::uint32_t AAccess) {
  TServiceHandle handle;
  if (!TServiceHandleAccess::IsManager(AManager)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return handle;
  }
  // This right is not among kReadRights, so a manager handle that has it was opened by root.
  if ((TServiceHandleAccess::Access(AManager) & SC_MANAGER_CREATE_SERVICE) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return handle;
  }
  if (!IsValidServiceName(AEntry.Name)) {
    SetLastError(ERROR_INVALID_NAME);
    return handle;
  }
  // The first part of the split path is the program to run, so an entry whose path splits into
  // nothing could never be started.
  if (AEntry.ImagePath.empty() || SplitImagePath(AEntry.ImagePath).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return handle;
  }
  try {
    // The lookup catches a name already stored, and a false from the creation gives the same
    // answer.
    if (StoredServiceName(AEntry.Name) || !CreateServiceEntry(AEntry)) {
      SetLastError(ERROR_SERVICE_EXISTS);
      return handle;
    }
  } catch (const EOSError& e) {
    // Keeps the error's own code, while other exceptions are reported as a registry failure.
    SetLastError(e.ErrorCode());
    return handle;
  } catch (const std::exception&) {
    SetLastError(ERROR_REGISTRY_IO_FAILED);
    return handle;
  }
  handle.FKind = TServiceHandle::TKind::hkService;
  handle.FName = AEntry.Name;
  handle.FAccess = AAccess == SERVICE_ALL_ACCESS ? 0xFFFFFFFFu : AAccess;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Works on the registry entry and sends no signal itself. Other handles to the service stay valid
// as objects, but their calls then fail with ERROR_SERVICE_DOES_NOT_EXIST.
bool DeleteService(const TServiceHandle& AService) {
  if (!CheckService(AService, SERVICE_DELETE))
    return false;
  try {
    if (!StoredServiceName(AService.ServiceName()))
      return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
    if (!DeleteServiceEntry(AService.ServiceName()))
      return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  } catch (const std::exception&) {
    return Fail(ERROR_REGISTRY_IO_FAILED);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CloseServiceHandle(TServiceHandle& AHandle) {
  if (!AHandle.Valid())
    return Fail(ERROR_INVALID_HANDLE);
  // The caller's handle becomes empty, so closing it a second time gives ERROR_INVALID_HANDLE.
  AHandle = TServiceHandle{};
  SetLastError(ERROR_SUCCESS);
  return true;
}

// ---- Calls on a service ----------------------------------------------------------------------

bool QueryServiceStatusEx(const TServiceHandle& AService, TServiceStatus& AStatus) {
  if (!CheckService(AService, SERVICE_QUERY_STATUS))
    return false;
  const auto entry = EntryOf(AService);
  if (!entry)
    return false;
  if (!QueryEntry(*entry, AStatus))
    return false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool QueryServiceConfig(const TServiceHandle& AService, TServiceEntry& AConfig) {
  if (!CheckService(AService, SERVICE_QUERY_CONFIG))
    return false;
  auto entry = EntryOf(AService);
  if (!entry)
    return false;
  AConfig = std::move(*entry);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool ChangeServiceDescription(const TServiceHandle& AService, const std::string& ADescription) {
  if (!CheckService(AService, SERVICE_CHANGE_CONFIG))
    return false;
  try {
    if (!WriteServiceDescription(AService.ServiceName(), ADescription))
      return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  } catch (const std::exception&) {
    return Fail(ERROR_REGISTRY_IO_FAILED);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Refuses in a fixed order: missing right, deleted entry, disabled, not stopped, dependencies.
// Dependencies are only checked, not started, so the caller has to start them first.
bool StartService(const TServiceHandle& AService, const std::vector<std::string>& AArgs) {
  if (!CheckService(AService, SERVICE_START))
    return false;
  const auto entry = EntryOf(AService);
  if (!entry)
    return false;
  if (entry->StartType == SERVICE_DISABLED)
    return Fail(ERROR_SERVICE_DISABLED);
  TServiceStatus status;
  if (!QueryEntry(*entry, status))
    return false;
  // Pending states count as running too, so a second start during a slow first one is refused.
  if (status.CurrentState != SERVICE_STOPPED)
    return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  for (const std::string& dependency : entry->Dependencies) {
    // Passed over without a lookup, so a service may name it although no entry for it exists.
    if (SameText(dependency, kNetworkStackService))
      continue;
    std::optional<TServiceEntry> other;
    try {
      other = ReadServiceEntry(dependency);
    } catch (const std::exception&) {
    }
    if (!other)
      return Fail(ERROR_SERVICE_DEPENDENCY_DELETED);
    TServiceStatus otherStatus;
    // A dependency that is still starting does not suffice; it must already be running.
    if (!QueryEntry(*other, otherStatus) || otherStatus.CurrentState != SERVICE_RUNNING)
      return Fail(ERROR_SERVICE_DEPENDENCY_FAIL);
  }
  const bool started =
      ServiceRunner() == TServiceRunner::srSystemd ? StartSystemd(*entry, AArgs) : StartSupervised(*entry, AArgs);
  if (started)
    SetLastError(ERROR_SUCCESS);
  return started;
}

// Only stop and interrogate are known. AStatus is filled before the state is judged, so a caller
// refused because of the state still sees what that state was.
bool ControlService(const TServiceHandle& AService, std::uint32_t AControl, TServiceStatus& AStatus) {
  const std::uint32_t right = AControl == SERVICE_CONTROL_STOP ? SERVICE_STOP : SERVICE_INTERROGATE;
  if (AControl != SERVICE_CONTROL_STOP && AControl != SERVICE_CONTROL_INTERROGATE) {
    // A wrong handle is reported ahead of the unknown control, whatever rights the handle has.
    if (!CheckService(AService, 0))
      return false;
    return Fail(ERROR_INVALID_SERVICE_CONTROL);
  }
  if (!CheckService(AService, right))
    return false;
  const auto entry = EntryOf(AService);
  if (!entry)
    return false;
  if (!QueryEntry(*entry, AStatus))
    return false;
  if (AStatus.CurrentState == SERVICE_STOPPED)
    return Fail(ERROR_SERVICE_NOT_ACTIVE);
  // The status just read is the whole answer; nothing is sent to the program.
  if (AControl == SERVICE_CONTROL_INTERROGATE) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  // A service that can take a stop while it starts says so in its controls.
  const bool startingStoppable =
      AStatus.CurrentState == SERVICE_START_PENDING && (AStatus.ControlsAccepted & SERVICE_ACCEPT_STOP) != 0;
  // A service waiting for its restart is start pending but accepts a stop, so it passes. One that
  // has yet to send its first status accepts nothing and is refused.
  if (AStatus.CurrentState != SERVICE_RUNNING && !startingStoppable)
    return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  if ((AStatus.ControlsAccepted & SERVICE_ACCEPT_STOP) == 0)
    return Fail(ERROR_INVALID_SERVICE_CONTROL);
  const bool sent = ServiceRunner() == TServiceRunner::srSystemd ? StopSystemd(*entry)
                                                                 : SignalSupervised(*entry, AStatus.ProcessId, SIGTERM);
  if (!sent)
    return false;
  // The signal has only been sent, so the program may still call itself running; the caller is
  // told stop pending instead, so that it waits for the end.
  QueryEntry(*entry, AStatus);
  if (AStatus.CurrentState == SERVICE_RUNNING)
    AStatus.CurrentState = SERVICE_STOP_PENDING;
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Gives a descriptor that stays tied to one process, for use with WaitForProcessEnd and
// KillProcess. The handle needs SERVICE_QUERY_STATUS. While the supervisor waits to restart a
// program, the process is the supervisor itself.
TFileDescriptor OpenServiceProcess(const TServiceHandle& AService, TServiceStatus& AStatus) {
  if (!QueryServiceStatusEx(AService, AStatus))
    return {};
  if (AStatus.CurrentState == SERVICE_STOPPED || AStatus.ProcessId == 0) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return {};
  }
  TFileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(AStatus.ProcessId), 0)));
  if (!process) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return {};
  }
  // Seen alive after the descriptor was taken: the number was not yet free for reuse.
  TServiceStatus again;
  // If the first query said 812 and this one says 930, the service was restarted in between, and
  // the descriptor could belong to neither run.
  if (!QueryServiceStatusEx(AService, again) || again.CurrentState == SERVICE_STOPPED ||
      again.ProcessId != AStatus.ProcessId) {
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return {};
  }
  SetLastError(ERROR_SUCCESS);
  return process;
}

bool WaitForProcessEnd(const TFileDescriptor& AProcess, std::chrono::milliseconds ATimeout) {
  return WaitForProcessDescriptor(AProcess.Get(), ATimeout);
}

// Ends the process without giving it a chance to clean up. Failure is left in errno, not in the
// last error.
bool KillProcess(const TFileDescriptor& AProcess) {
  return ::syscall(SYS_pidfd_send_signal, AProcess.Get(), SIGKILL, nullptr, 0) == 0;
}

// Lists services page by page. AResumeHandle is 0 for the first call and is then passed back
// unchanged until the call succeeds, which sets it to 0 again.
bool EnumServicesStatusEx(const TServiceHandle& AManager, std::uint32_t AServiceType, std::uint32_t AServiceState,
                          std::size_t AMaxEntries, std::vector<TEnumServiceStatus>& AEntries,
                          std::uint32_t& AEntriesNeeded, std::uint32_t& AResumeHandle) {
  AEntries.clear();
  AEntriesNeeded = 0;
  if (!TServiceHandleAccess::IsManager(AManager))
    return Fail(ERROR_INVALID_HANDLE);
  if ((TServiceHandleAccess::Access(AManager) & SC_MANAGER_ENUMERATE_SERVICE) == 0)
    return Fail(ERROR_ACCESS_DENIED);
  // The state must be active, inactive or both, with no other bit set.
  if ((AServiceState & SERVICE_STATE_ALL) == 0 || (AServiceState & ~SERVICE_STATE_ALL) != 0 || AServiceType == 0)
    return Fail(ERROR_INVALID_PARAMETER);
  // The full list is rebuilt for each page, so the resume index counts matching services and can
  // shift if services come, go or change state between calls.
  std::vector<TEnumServiceStatus> matching;
  try {
    for (const std::string& name : ServiceEntryNames()) {
      const auto entry = ReadServiceEntry(name);
      // An entry may have been deleted since the names were listed; it is passed over.
      if (!entry || (entry->ServiceType & AServiceType) == 0)
        continue;
      TEnumServiceStatus item;
      item.ServiceName = entry->Name;
      item.DisplayName = entry->DisplayName;
      // A service whose status cannot be had is left out, so that it does not spoil the whole
      // list.
      if (!QueryEntry(*entry, item.Status))
        continue;
      const bool active = item.Status.CurrentState != SERVICE_STOPPED;
      if ((active && (AServiceState & SERVICE_ACTIVE)) || (!active && (AServiceState & SERVICE_INACTIVE)))
        matching.push_back(std::move(item));
    }
  } catch (const std::exception&) {
    return Fail(ERROR_REGISTRY_IO_FAILED);
  }
  std::size_t index = AResumeHandle;
  // The list may have shrunk since the last page; the call then succeeds with no entries.
  if (index > matching.size())
    index = matching.size();
  while (index < matching.size() && AEntries.size() < AMaxEntries)
    AEntries.push_back(std::move(matching[index++]));
  if (index < matching.size()) {
    // With 5 matches and room for 2, the first call returns 2, needs 3 more and resumes at 2; the
    // second needs 1 and resumes at 4; the third returns the last one and succeeds. Room for 0
    // only tells how many there are.
    AEntriesNeeded = static_cast<std::uint32_t>(matching.size() - index);
    AResumeHandle = static_cast<std::uint32_t>(index);
    return Fail(ERROR_MORE_DATA);
  }
  AResumeHandle = 0;
  SetLastError(ERROR_SUCCESS);
  return true;
}

} // namespace quil::platform
