#pragma once
// The few operating-system helpers that the stand-ins and the system's code share: the text of
// an errno value, an owned file descriptor, the one loop around calls that a signal can
// interrupt, writing a whole buffer, the file of a loaded module, and starting a program by
// argument vector.

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quil::platform {

// The system's text of an errno value, as strerror words it, but safe on any thread.
std::string ErrnoText(int AErrno);

// A file descriptor that is closed when its owner goes.
class TFileDescriptor {
public:
  TFileDescriptor() noexcept = default;
  explicit TFileDescriptor(int AFd) noexcept : FFd(AFd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(TFileDescriptor&& AOther) noexcept : FFd(AOther.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& AOther) noexcept {
    if (this != &AOther)
      Reset(AOther.Release());
    return *this;
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int Get() const noexcept { return FFd; }
  bool Valid() const noexcept { return FFd >= 0; }
  explicit operator bool() const noexcept { return Valid(); }
  // Gives the descriptor up without closing it.
  int Release() noexcept { return std::exchange(FFd, -1); }
  // Closes the one held and takes AFd.
  void Reset(int AFd = -1) noexcept;
  // Closes now; false, with errno, when the system reports an error (the descriptor is gone
  // either way).
  bool Close() noexcept;

private:
  int FFd = -1;
};

// A pipe whose two ends close on exec; false, with errno, when the system gives none.
[[nodiscard]] bool MakePipe(TFileDescriptor& ARead, TFileDescriptor& AWrite) noexcept;

// A wake-up for a thread that waits on descriptors: any thread signals it, the waiter drains it
// once its wait has seen it.
class TWakeEvent {
public:
  // Raises std::system_error when the system has no event to give.
  TWakeEvent();
  int Handle() const noexcept { return FHandle.Get(); }
  void Signal() noexcept;
  void Drain() noexcept;

private:
  TFileDescriptor FHandle;
};

// Waits until one of AHandles can be read (or is closed or broken), at most ATimeoutMs (negative:
// no limit); AReady tells which. False, with errno, when the wait itself fails; an interrupted
// wait ends early with none ready.
[[nodiscard]] bool WaitForReadable(const std::vector<int>& AHandles, std::vector<bool>& AReady, int ATimeoutMs);

// How reading a file the agent keeps ended.
enum class TReadFileResult { rfOk, rfMissing, rfCannotOpen, rfNotRegular, rfTooLarge, rfUnreadable };
// Reads a whole regular file of at most AMaxSize bytes into AText. The file is opened without
// blocking, so a FIFO or device planted at the path is refused instead of holding the caller.
TReadFileResult ReadRegularFile(const std::string& AFileName, std::size_t AMaxSize, std::string& AText);

// Calls ACall again while it fails (answers -1) with EINTR; answers its last result.
template <typename F>
auto RetryOnInterrupt(F&& ACall) {
  for (;;) {
    auto result = ACall();
    if (result != -1 || errno != EINTR)
      return result;
  }
}

// Writes all ASize bytes, across short writes and interruptions; false, with errno, when the
// system refuses.
[[nodiscard]] bool WriteAll(int AFd, const void* AData, std::size_t ASize) noexcept;
// Reads until ASize bytes are in or the end of the file; answers the bytes read, or -1 with
// errno.
[[nodiscard]] long ReadFull(int AFd, void* AData, std::size_t ASize) noexcept;

// Appends AText to the file in one write, creating it (mode 0644) when missing; a link in
// the file's place is refused. False, with errno, when not all of it was written.
[[nodiscard]] bool AppendToFile(const std::filesystem::path& AFile, std::string_view AText) noexcept;

// Opens a file that is there to append to it; a link in the file's place is refused. Not
// valid, with errno, when it cannot be opened.
TFileDescriptor OpenForAppend(const std::filesystem::path& AFile) noexcept;
// Puts what was written to the file on disk; false, with errno, when the system fails.
[[nodiscard]] bool SyncData(int AFd) noexcept;

// Makes one folder with the mode (less the process's umask); true also when a folder is there
// already.
[[nodiscard]] bool MakeFolder(const std::filesystem::path& APath, unsigned AMode) noexcept;
// A folder that only this process's user may enter or change, and no link; made so (mode
// 0700) when it is missing and ACreate.
[[nodiscard]] bool EnsurePrivateFolder(const std::filesystem::path& APath, bool ACreate);
// Makes a new file (mode 0600) under a name from ATemplate, whose six "X" before the last
// ASuffixLength characters are replaced; ATemplate becomes the name. Not valid, with errno,
// when no file could be made.
TFileDescriptor CreateUniqueFile(std::string& ATemplate, int ASuffixLength = 0);
// A file in AFolder that no other process can open: it has no name, or loses it at once
// where the file system cannot do without one.
TFileDescriptor CreateAnonymousFile(const std::filesystem::path& AFolder);

// Waits at most ATimeout for the process behind a process descriptor to end; false when it
// still runs then, or the wait fails.
[[nodiscard]] bool WaitForProcessDescriptor(int AProcessFd, std::chrono::milliseconds ATimeout) noexcept;

// Sets the mask for new files and folders to 022: only the owner may change them.
void CloseNewFilesToOthers() noexcept;

// The process and the thread as the system numbers them.
int ProcessId() noexcept;
int ThreadId() noexcept;
// Names the calling thread after its owner, as ps, top and gdb show it: the first 15
// characters of AName (a leading type prefix "T" dropped), the most the kernel keeps.
void NameThisThread(std::string_view AName) noexcept;
// Runs the calling thread at the lowest priority.
void LowerThreadPriority() noexcept;
// Runs the calling thread behind the process's others (normal scheduling at nice 19), never starved.
void IdleThreadPriority() noexcept;
// Runs the calling thread at the process's own priority (normal scheduling at the main thread's
// nice value), whatever the thread that made it runs at: a new thread inherits its maker's.
void NormalThreadPriority() noexcept;

// The names of the running kernel and of this host.
struct TKernelNames {
  std::string HostName, System, Release, Machine;
};
std::optional<TKernelNames> KernelNames();

// The loaded program or library that holds an address, as the loader knows it. Handle stays
// the same while the module is loaded; FileName is the name the loader holds (owned by the
// loader, empty for the program).
struct TLoadedModule {
  const void* Handle = nullptr;
  const char* FileName = nullptr;
  bool IsProgram = false;
};
// Takes no lock and allocates nothing, so it may run on every log call; false when no module
// holds the address.
bool FindLoadedModule(const void* AAddress, TLoadedModule& AModule) noexcept;
// The file of the module that holds AAddress, the program's own file for the program; empty
// when no module holds it.
std::filesystem::path ModulePathOf(const void* AAddress);

// One descriptor of a program to start: AChildFd becomes a copy of AParentFd, or "/dev/null"
// opened for reading (AChildFd 0) or writing (any other) when AParentFd is negative.
struct TSpawnRedirect {
  int ChildFd = -1;
  int ParentFd = -1;
};

struct TSpawnOptions {
  std::vector<TSpawnRedirect> Redirects;
  // The child leads a session of its own.
  bool NewSession = false;
  // A program name without a slash is looked for in PATH.
  bool SearchPath = true;
};

// Starts AArgs[0] with the arguments AArgs[1...], never through a shell, with the environment,
// no blocked signals and every signal at its default. The process ID, or -1 with errno.
[[nodiscard]] int SpawnProcess(const std::vector<std::string>& AArgs, const TSpawnOptions& AOptions = {});

// Reaps the child APid on a thread of its own once it ends, then closes its descriptor; for a
// child that is still running when nobody waits for it any longer.
void ReapInBackground(int APid, TFileDescriptor APidFd) noexcept;

// A program started by StartProcess. Waiting for it and ending it go through a process
// descriptor, so a reused process ID can never be hit.
class TChildProcess {
public:
  TChildProcess() = default;
  // A child not waited for is waited for in the background, so none is left as a zombie.
  ~TChildProcess();
  TChildProcess(TChildProcess&& AOther) noexcept;
  TChildProcess& operator=(TChildProcess&& AOther) noexcept;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const noexcept { return FPid > 0; }
  int Pid() const noexcept { return FPid; }
  // Waits for the end: the exit code, or 128 + the signal that ended it; -1 when not started.
  int Wait();
  // Waits at most ATimeout for the end: as Wait once it has ended, none while it still runs.
  std::optional<int> WaitFor(std::chrono::milliseconds ATimeout);
  // Asks it to end (SIGTERM, or SIGKILL with AForce); false when it has ended already.
  [[nodiscard]] bool Terminate(bool AForce = false);
  // Lets it run on; it is waited for in the background.
  void Detach();

private:
  friend TChildProcess StartProcess(const std::vector<std::string>&);
  int FPid = -1;
  TFileDescriptor FPidFd;
};

// Starts AArgs[0] with the arguments AArgs[1...], never through a shell; a program name
// without a slash is looked for in PATH. The child inherits the environment and no blocked
// signals. Answers a process that is not Started, with errno, when the start fails.
TChildProcess StartProcess(const std::vector<std::string>& AArgs);

} // namespace quil::platform
