#include "platform/windows/NamedMutex.h"

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quil {

// One per name and process; every handle of the process shares it. Two files carry it: the
// ".open" file holds a shared byte-range lock of each process with a handle (so others can
// tell that the mutex exists) and a guard byte that serialises creation and clean-up; the
// ".lock" file holds the flock of the owning process and, while owned, the owner's pid.
struct TNamedMutex::TState {
  std::string FileName;
  std::uint64_t Serial = 0;
  int Handles = 0;
  platform::TFileDescriptor OpenFd;
  platform::TFileDescriptor LockFd;
  std::mutex Lock;
  std::condition_variable Changed;
  std::thread::id Owner;
  int Count = 0;
  bool Busy = false; // a thread of this process is waiting for the file lock
};

namespace {

constexpr std::size_t MaxFileNameLength = 180;
constexpr off_t HandleByte = 0;
constexpr off_t GuardByte = 1;

[[noreturn]] void RaiseOS(const std::string& AWhat, int AErrno) {
  const int code = WindowsErrorFromErrno(AErrno);
  throw EOSError(AWhat + ": " + SysErrorMessage(code), code);
}

// Never destroyed: handles may close from other libraries' exit code.
std::mutex& GStatesLock = *new std::mutex;
auto& GStates = *new std::map<std::string, std::unique_ptr<TNamedMutex::TState>>;
std::uint64_t GNextSerial = 1;

bool ByteLock(int AFd, off_t AByte, short AType, bool AWait) {
  struct flock fl {};
  fl.l_type = AType;
  fl.l_whence = SEEK_SET;
  fl.l_start = AByte;
  fl.l_len = 1;
  return platform::RetryOnInterrupt([&] { return fcntl(AFd, AWait ? F_SETLKW : F_SETLK, &fl); }) == 0;
}

// True when another process holds a lock on the byte.
bool ByteLockedByOthers(int AFd, off_t AByte) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = AByte;
  fl.l_len = 1;
  if (fcntl(AFd, F_GETLK, &fl) != 0)
    return true; // when in doubt the mutex exists
  return fl.l_type != F_UNLCK;
}

bool SameFile(int AFd, const std::filesystem::path& APath) {
  struct stat a {
  }, b{};
  return fstat(AFd, &a) == 0 && stat(APath.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::filesystem::path LockDir() {
  return platform::RunDir() / "locks";
}

// Makes the lock folder, or takes the one there, as the process owner's alone. A folder that
// another user owns, or that is no folder, is refused: its files could be anyone's.
void PrepareLockDir() {
  const std::filesystem::path dir = LockDir();
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    RaiseOS("cannot create the lock folder " + dir.string(), errno);
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0)
    RaiseOS("cannot read the lock folder " + dir.string(), errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
    throw EOSError("The lock folder " + dir.string() + " is not this service's own", ERROR_ACCESS_DENIED);
  if ((info.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
    RaiseOS("cannot close the lock folder " + dir.string(), errno);
}

// Opens a lock file for reading and writing, made 0600 when new; one left by an earlier
// version with a wider mode is closed to others, and one that is not the owner's is refused.
platform::TFileDescriptor OpenLockFile(const std::filesystem::path& APath, bool ACreate) {
  platform::TFileDescriptor fd(open(APath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (ACreate ? O_CREAT : 0), 0600));
  if (!fd)
    return fd;
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      ((info.st_mode & 077) != 0 && fchmod(fd.Get(), 0600) != 0)) {
    fd.Reset();
    errno = EACCES;
  }
  return fd;
}

// Opens the ".open" file and takes its guard byte, retrying when a clean-up removed the file
// in between. Answers none with errno set when it cannot be opened.
platform::TFileDescriptor OpenGuarded(const std::filesystem::path& APath, bool ACreate) {
  for (;;) {
    platform::TFileDescriptor fd = OpenLockFile(APath, ACreate);
    if (!fd)
      return fd;
    if (!ByteLock(fd.Get(), GuardByte, F_WRLCK, true)) {
      int err = errno;
      fd.Reset();
      errno = err;
      return fd;
    }
    if (SameFile(fd.Get(), APath))
      return fd;
    fd.Reset();
    if (!ACreate) {
      errno = ENOENT;
      return fd;
    }
  }
}

// Releases the file lock of an owned mutex. With AAbandon the owner's pid stays in the file,
// so that the next owner sees that the mutex was abandoned.
void UnlockFile(TNamedMutex::TState& AState, bool AAbandon) {
  if (!AAbandon && ftruncate(AState.LockFd.Get(), 0) != 0) {
    // The next owner will report the mutex abandoned; nothing else is lost.
  }
  flock(AState.LockFd.Get(), LOCK_UN);
}

// The mutexes owned by this thread; released as abandoned when the thread ends.
struct TOwnedByThread {
  std::vector<std::pair<std::string, std::uint64_t>> Items;

  ~TOwnedByThread() {
    std::lock_guard global(GStatesLock);
    for (const auto& [name, serial] : Items) {
      auto it = GStates.find(name);
      if (it == GStates.end() || it->second->Serial != serial)
        continue;
      TNamedMutex::TState& state = *it->second;
      std::lock_guard lock(state.Lock);
      if (state.Owner != std::this_thread::get_id())
        continue;
      state.Owner = {};
      state.Count = 0;
      UnlockFile(state, true);
      state.Changed.notify_all();
    }
  }
};

thread_local TOwnedByThread GOwned;

// Records the calling thread as the owner of a mutex whose file lock it has just taken, with
// its pid in the file. Answers whether the last owner ended without releasing it: then its
// pid is still there.
bool MarkOwned(TNamedMutex::TState& AState) {
  char marker[32];
  bool abandoned = pread(AState.LockFd.Get(), marker, sizeof(marker), 0) > 0;
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(AState.LockFd.Get(), 0) != 0 ||
      pwrite(AState.LockFd.Get(), pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    // Without the marker an abandonment goes unnoticed; ownership itself holds.
  }
  AState.Owner = std::this_thread::get_id();
  AState.Count = 1;
  GOwned.Items.emplace_back(AState.FileName, AState.Serial);
  return abandoned;
}

// Holds its handle byte, opens the ".lock" file and releases the guard: the process now has a
// handle. A new mutex created owned is taken while the guard keeps others out. AOpenFd is
// closed on failure.
std::unique_ptr<TNamedMutex::TState> MakeState(const std::string& AFileName, platform::TFileDescriptor AOpenFd,
                                               bool AIsNew, bool ATakeOwnership) {
  auto fail = [&](const char* AWhat) { RaiseOS(std::string(AWhat) + " " + AFileName, errno); };
  if (!ByteLock(AOpenFd.Get(), HandleByte, F_RDLCK, false))
    fail("cannot lock the mutex file");
  auto lockPath = LockDir() / (AFileName + ".lock");
  platform::TFileDescriptor lockFd = OpenLockFile(lockPath, true);
  if (!lockFd)
    fail("cannot open the mutex file");
  // A new mutex starts unowned, whatever an ended process left behind.
  if (AIsNew && ftruncate(lockFd.Get(), 0) != 0)
    fail("cannot reset the mutex file");
  auto state = std::make_unique<TNamedMutex::TState>();
  state->FileName = AFileName;
  state->Serial = GNextSerial++;
  state->OpenFd = std::move(AOpenFd);
  state->LockFd = std::move(lockFd);
  // Nobody else has a handle, so nobody can hold the lock.
  if (AIsNew && ATakeOwnership && flock(state->LockFd.Get(), LOCK_EX | LOCK_NB) == 0)
    MarkOwned(*state);
  ByteLock(state->OpenFd.Get(), GuardByte, F_UNLCK, false);
  return state;
}

std::string StripNamespace(const std::string& AName) {
  for (std::string_view prefix : {"Global\\", "Local\\"}) {
    if (AName.size() >= prefix.size() && SameText(std::string_view(AName).substr(0, prefix.size()), prefix))
      return AName.substr(prefix.size());
  }
  return AName;
}

std::string HexDigest(const std::string& AText) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(AText.data(), AText.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string result;
  for (unsigned int i = 0; i < size; ++i) {
    result += hex[digest[i] >> 4];
    result += hex[digest[i] & 15];
  }
  return result;
}

} // namespace

std::string platform::MutexFileName(const std::string& AName) {
  std::string name = StripNamespace(AName);
  static const char* hex = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += hex[c >> 4];
      result += hex[c & 15];
    }
  }
  if (result.size() > MaxFileNameLength)
    result = result.substr(0, MaxFileNameLength - 65) + "~" + HexDigest(name);
  return result;
}

TNamedMutex::TNamedMutex(const std::string& AName, TState* AState, bool AAlreadyExisted)
    : FName(AName), FState(AState), FAlreadyExisted(AAlreadyExisted) {}

TNamedMutex::TNamedMutex(const std::string& AName, bool AInitialOwner) : FName(AName) {
  if (StripNamespace(AName).empty())
    throw EArgumentException("A named mutex needs a name");
  std::string fileName = platform::MutexFileName(AName);
  {
    std::lock_guard global(GStatesLock);
    auto it = GStates.find(fileName);
    if (it != GStates.end()) {
      FState = it->second.get();
      FAlreadyExisted = true;
    } else {
      PrepareLockDir();
      auto openPath = LockDir() / (fileName + ".open");
      platform::TFileDescriptor fd = OpenGuarded(openPath, true);
      if (!fd)
        RaiseOS("cannot create the mutex " + AName, errno);
      FAlreadyExisted = ByteLockedByOthers(fd.Get(), HandleByte);
      auto state = MakeState(fileName, std::move(fd), !FAlreadyExisted, AInitialOwner);
      FState = state.get();
      GStates.emplace(fileName, std::move(state));
    }
    ++FState->Handles;
  }
}

std::unique_ptr<TNamedMutex> TNamedMutex::OpenExisting(const std::string& AName, int* AError) {
  auto answer = [&](int ACode) {
    SetLastError(ACode);
    if (AError != nullptr)
      *AError = ACode;
  };
  std::string fileName = platform::MutexFileName(AName);
  if (StripNamespace(AName).empty()) {
    answer(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard global(GStatesLock);
  auto it = GStates.find(fileName);
  if (it != GStates.end()) {
    ++it->second->Handles;
    answer(ERROR_SUCCESS);
    return std::unique_ptr<TNamedMutex>(new TNamedMutex(AName, it->second.get(), true));
  }
  auto openPath = LockDir() / (fileName + ".open");
  platform::TFileDescriptor fd = OpenGuarded(openPath, false);
  if (!fd) {
    answer(WindowsErrorFromErrno(errno));
    return nullptr;
  }
  if (!ByteLockedByOthers(fd.Get(), HandleByte)) {
    // Left behind by processes that ended; nobody has a handle.
    unlink((LockDir() / (fileName + ".lock")).c_str());
    unlink(openPath.c_str());
    fd.Reset();
    answer(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::unique_ptr<TState> state;
  try {
    state = MakeState(fileName, std::move(fd), false, false);
  } catch (const EOSError& e) {
    answer(e.ErrorCode());
    return nullptr;
  }
  TState* raw = state.get();
  raw->Handles = 1;
  GStates.emplace(fileName, std::move(state));
  answer(ERROR_SUCCESS);
  return std::unique_ptr<TNamedMutex>(new TNamedMutex(AName, raw, true));
}

TNamedMutex::~TNamedMutex() {
  std::lock_guard global(GStatesLock);
  if (--FState->Handles > 0)
    return;
  TState& state = *FState;
  {
    std::lock_guard lock(state.Lock);
    if (state.Count > 0)
      UnlockFile(state, false);
  }
  state.LockFd.Reset();
  // The last handle anywhere removes the files; the guard keeps openers out meanwhile.
  if (ByteLock(state.OpenFd.Get(), GuardByte, F_WRLCK, true) &&
      ByteLock(state.OpenFd.Get(), HandleByte, F_WRLCK, false)) {
    unlink((LockDir() / (state.FileName + ".lock")).c_str());
    unlink((LockDir() / (state.FileName + ".open")).c_str());
  }
  state.OpenFd.Reset();
  GStates.erase(state.FileName);
}

TWaitResult TNamedMutex::WaitFor(std::uint32_t ATimeoutMs) {
  return WaitFor(ATimeoutMs, nullptr);
}

TWaitResult TNamedMutex::WaitFor(std::uint32_t ATimeoutMs, const std::function<bool()>& AStopRequested) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kStopSlice = std::chrono::milliseconds(100);
  const bool forever = ATimeoutMs == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : ATimeoutMs);
  TState& state = *FState;
  const auto me = std::this_thread::get_id();

  std::unique_lock lock(state.Lock);
  if (state.Owner == me) {
    ++state.Count;
    return TWaitResult::wrSignaled;
  }
  auto free = [&] { return state.Owner == std::thread::id{} && !state.Busy; };
  if (AStopRequested) {
    while (!free()) {
      if (AStopRequested() || (!forever && Clock::now() >= deadline))
        return TWaitResult::wrTimeout;
      const auto until = forever ? Clock::now() + kStopSlice : std::min(deadline, Clock::now() + kStopSlice);
      state.Changed.wait_until(lock, until, free);
    }
  } else if (forever) {
    state.Changed.wait(lock, free);
  } else if (!state.Changed.wait_until(lock, deadline, free)) {
    return TWaitResult::wrTimeout;
  }
  state.Busy = true;
  lock.unlock();

  // Another process may own it: without a limit a blocking flock, else short tries that end
  // at the deadline.
  TWaitResult result = TWaitResult::wrError;
  if (forever && !AStopRequested) {
    const int rc = platform::RetryOnInterrupt([&] { return flock(state.LockFd.Get(), LOCK_EX); });
    result = rc == 0 ? TWaitResult::wrSignaled : TWaitResult::wrError;
  } else {
    // A waiter without a limit looks less often; one with a stop looks at it between tries.
    const auto longest = forever ? kStopSlice : std::chrono::milliseconds(20);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      if (platform::RetryOnInterrupt([&] { return flock(state.LockFd.Get(), LOCK_EX | LOCK_NB); }) == 0) {
        result = TWaitResult::wrSignaled;
        break;
      }
      if (errno != EWOULDBLOCK)
        break;
      auto now = Clock::now();
      if ((!forever && now >= deadline) || (AStopRequested && AStopRequested())) {
        result = TWaitResult::wrTimeout;
        break;
      }
      std::this_thread::sleep_for(forever ? Clock::duration(pause) : std::min<Clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, longest);
    }
  }
  lock.lock();
  state.Busy = false;
  if (result == TWaitResult::wrSignaled && MarkOwned(state))
    result = TWaitResult::wrAbandoned;
  state.Changed.notify_all();
  return result;
}

void TNamedMutex::Acquire() {
  if (WaitFor(INFINITE) == TWaitResult::wrError)
    throw EOSError("Waiting for the mutex " + FName + " failed", ERROR_GEN_FAILURE);
}

void TNamedMutex::Release() {
  TState& state = *FState;
  std::lock_guard lock(state.Lock);
  if (state.Owner != std::this_thread::get_id())
    throw EOSError("Attempt to release mutex not owned by caller", ERROR_NOT_OWNER);
  if (--state.Count > 0)
    return;
  UnlockFile(state, false);
  state.Owner = {};
  std::erase(GOwned.Items, std::make_pair(state.FileName, state.Serial));
  state.Changed.notify_all();
}

} // namespace quil
