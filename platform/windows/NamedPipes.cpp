/*
 * Carries named pipes over Unix stream sockets, with one socket file per pipe name in a folder
 * under RunDir(). On the server side, PipeCreateInstance binds a listener for the first instance
 * of a name and hands out duplicates of it, PipeAccept takes connections from a duplicate, and
 * PipeCloseInstance removes the socket file with the last one. Clients reach the same file through
 * PipeConnect, as both sides derive the path with PipeSocketPath. The instance tables are shared
 * under GInstanceLock, while a lock file orders creation between processes. Connected sockets are
 * non-blocking, so the transfer functions try first and poll only when they would have to wait.
 */
#include "platform/windows/NamedPipes.h"

#include "platform/PlatformPaths.h"
#include "platform/Posix.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace quil::platform {

namespace {

constexpr std::size_t MaxSocketNameLength = 64;
constexpr int ListenBacklog = 16;

std::filesystem::path PipeDir() {
  return RunDir() / "pipes";
}

// ASCII capitals are folded before hashing, so names that differ only in such case get the same
// hash, as they get the same reduced text in PipeSocketPath.
std::uint64_t NameHash(std::string_view AName) {
  std::uint64_t hash = 14695981039346656037ull; // FNV-1a
  for (unsigned char c : AName) {
    hash ^= static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool FillAddress(const std::filesystem::path& APath, sockaddr_un& AAddress) {
  std::memset(&AAddress, 0, sizeof(AAddress));
  AAddress.sun_family = AF_UNIX;
  const std::string& text = APath.native();
  // A path exactly as long as sun_path is refused too, because the copy below includes the
  // terminating zero.
  if (text.size() >= sizeof(AAddress.sun_path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(AAddress.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// The pipe folder must be ours and closed to others, or anyone could plant a socket. Others
// may pass through it to a pipe they know but not list it.
bool EnsurePipeDir() {
  const auto dir = PipeDir();
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0711) != 0 && errno != EEXIST)
    return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0)
    return false;
  // The lstat above does not follow links, so a symbolic link in the folder's place fails the
  // directory test here.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    errno = EPERM;
    return false;
  }
  // Left listable by an earlier version.
  if ((st.st_mode & 07777) != 0711 && ::chmod(dir.c_str(), 0711) != 0)
    return false;
  return true;
}

// The state of one pipe name within this process, kept from its first instance to its last.
struct TInstanceGroup {
  // The listening socket, the group's own: each instance is a duplicate, so closing any of
  // them leaves it to the others.
  int Handle = InvalidPipeHandle;
  int Count = 0;
  int MaxInstances = 1;
  // The inode of the socket file as bound, compared before the file is removed.
  ino_t Inode = 0;
};

// Guards both maps below. PipeCreateInstance holds it through the whole creation, so two threads
// cannot both find a name missing and bind it.
std::mutex GInstanceLock;
std::map<std::string, TInstanceGroup> GGroups; // by socket path
std::map<int, std::string> GInstancePaths;     // instance handle -> socket path

// Serialises the stale-socket check with other processes creating the same pipe.
class TPipeDirLock {
public:
  // The lock file lies in the pipe folder, so EnsurePipeDir must have succeeded first. Closing
  // FHandle on destruction releases the flock.
  TPipeDirLock() : FHandle(::open((PipeDir() / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (FHandle)
      RetryOnInterrupt([&] { return ::flock(FHandle.Get(), LOCK_EX); });
  }
  bool Held() const { return FHandle.Valid(); }

private:
  TFileDescriptor FHandle;
};

bool SomeoneListens(const sockaddr_un& AAddress) {
  const TFileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe)
    return true; // be careful: do not remove what we cannot test
  // A non-blocking connect answers EAGAIN when the listener's backlog is full, which still proves
  // that someone listens.
  return ::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&AAddress), sizeof(AAddress)) == 0 || errno == EAGAIN;
}

// Binds and listens on APath, replacing a socket file nobody listens on. The caller owns the
// returned handle; on failure no handle is left open and errno holds the cause.
int CreateListener(const std::filesystem::path& APath, std::optional<uid_t> AOwner, ino_t& AInode) {
  sockaddr_un address{};
  if (!FillAddress(APath, address) || !EnsurePipeDir())
    return InvalidPipeHandle;
  TPipeDirLock lock;
  if (!lock.Held())
    return InvalidPipeHandle;
  struct stat st {};
  if (::lstat(APath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      errno = EEXIST;
      return InvalidPipeHandle;
    }
    if (SomeoneListens(address)) {
      errno = EADDRINUSE;
      return InvalidPipeHandle;
    }
    ::unlink(APath.c_str()); // left behind by a process that ended
  }
  TFileDescriptor handle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!handle)
    return InvalidPipeHandle;
  // The socket file is born with at most the owner's access, so that nobody slips in before
  // it gets its final owner and mode.
  const mode_t mode = AOwner ? 0600 : 0666;
  // The order matters: fchmod comes before bind because bind creates the file with the socket's
  // mode, and listen comes after the owner and mode are final, since connections are refused until
  // then.
  if (::fchmod(handle.Get(), 0600) != 0 ||
      ::bind(handle.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      (AOwner && *AOwner != ::geteuid() && ::lchown(APath.c_str(), *AOwner, static_cast<gid_t>(-1)) != 0) ||
      ::chmod(APath.c_str(), mode) != 0 || ::listen(handle.Get(), ListenBacklog) != 0 ||
      ::lstat(APath.c_str(), &st) != 0) {
    int err = errno;
    ::unlink(APath.c_str());
    handle.Reset();
    errno = err;
    return InvalidPipeHandle;
  }
  AInode = st.st_ino;
  return handle.Release();
}

// Answers a negative value on error, 0 on timeout, else the events seen. A positive answer may
// hold just POLLERR, POLLHUP or POLLNVAL, so callers that need readiness must look at the bits.
int PollOne(int AHandle, short AEvents, int ATimeoutMs) {
  pollfd fd{AHandle, AEvents, 0};
  const int rc = RetryOnInterrupt([&] { return ::poll(&fd, 1, ATimeoutMs); });
  return rc <= 0 ? rc : fd.revents;
}

// Zero or a negative stall timeout becomes -1, which makes poll wait without a limit.
int StallLimit(int AStallTimeoutMs) {
  return AStallTimeoutMs > 0 ? AStallTimeoutMs : -1;
}

} // namespace

// Maps a pipe name to its socket file: "My.Pipe" becomes "my.pipe", while "a b" becomes "a_b-" and
// 16 hex digits. A leading dot is replaced, so no pipe name can land on the folder's ".lock" file.
std::filesystem::path PipeSocketPath(std::string_view AName) {
  std::string reduced;
  bool changed = false;
  for (char c : AName) {
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    bool allowed = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '_' || lower == '-' ||
                   (lower == '.' && !reduced.empty());
    reduced += allowed ? lower : '_';
    changed = changed || !allowed;
  }
  // A reduced or cut name carries a hash of the original, so distinct names stay distinct.
  if (changed || reduced.empty() || reduced.size() > MaxSocketNameLength) {
    char suffix[18];
    std::snprintf(suffix, sizeof(suffix), "-%016llx", static_cast<unsigned long long>(NameHash(AName)));
    // The suffix is 17 characters without its terminator, so the text is cut to 47 and the whole
    // stays within 64.
    reduced = reduced.substr(0, MaxSocketNameLength - (sizeof(suffix) - 1)) + suffix;
  }
  return PipeDir() / reduced;
}

// The first instance of a name fixes the owner and the instance limit; for later ones AOwner and
// AMaxInstances are ignored. The handle must go back through PipeCloseInstance, which keeps the
// count.
int PipeCreateInstance(std::string_view AName, int AMaxInstances, std::optional<uid_t> AOwner) {
  const auto path = PipeSocketPath(AName);
  std::lock_guard guard(GInstanceLock);
  auto it = GGroups.find(path.native());
  if (it != GGroups.end()) {
    if (it->second.Count >= it->second.MaxInstances) {
      errno = EBUSY;
      return InvalidPipeHandle;
    }
    // The duplicate refers to the same listening socket, so all instances share one backlog and
    // any of them may accept the next client.
    int handle = ::fcntl(it->second.Handle, F_DUPFD_CLOEXEC, 0);
    if (handle < 0)
      return InvalidPipeHandle;
    ++it->second.Count;
    GInstancePaths[handle] = path.native();
    return handle;
  }
  TInstanceGroup group;
  group.Handle = CreateListener(path, AOwner, group.Inode);
  if (group.Handle < 0)
    return InvalidPipeHandle;
  const int handle = ::fcntl(group.Handle, F_DUPFD_CLOEXEC, 0);
  if (handle < 0) {
    // The group is not in the map yet, so the socket file and listener must be undone here.
    const int err = errno;
    ::unlink(path.c_str());
    ::close(group.Handle);
    errno = err;
    return InvalidPipeHandle;
  }
  group.Count = 1;
  group.MaxInstances = AMaxInstances < 1 ? 1 : AMaxInstances;
  GGroups[path.native()] = group;
  GInstancePaths[handle] = path.native();
  return handle;
}

// A handle that is not a recorded instance is ignored and stays open.
void PipeCloseInstance(int AListenHandle) {
  if (AListenHandle < 0)
    return;
  std::lock_guard guard(GInstanceLock);
  auto pathIt = GInstancePaths.find(AListenHandle);
  if (pathIt == GInstancePaths.end())
    return;
  auto groupIt = GGroups.find(pathIt->second);
  if (groupIt != GGroups.end() && --groupIt->second.Count == 0) {
    struct stat st {};
    // Remove the socket file only while it is still the one this process bound.
    if (::lstat(pathIt->second.c_str(), &st) == 0 && st.st_ino == groupIt->second.Inode)
      ::unlink(pathIt->second.c_str());
    ::close(groupIt->second.Handle);
    GGroups.erase(groupIt);
  }
  // Erased only now, because the clean-up above reads the path through this entry.
  GInstancePaths.erase(pathIt);
  ::close(AListenHandle);
}

// Tries to accept before looking at the clock, so a timeout of 0 makes one attempt without
// waiting. The accepted handle is non-blocking.
int PipeAccept(int AListenHandle, int ATimeoutMs) {
  if (AListenHandle < 0)
    return InvalidPipeHandle;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    int handle =
        RetryOnInterrupt([&] { return ::accept4(AListenHandle, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); });
    if (handle >= 0)
      return handle;
    // After a successful poll another instance may have taken the client, or the client may have
    // gone. Both lead to another wait for the time left: of 500 ms with 200 used, 300 remain.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
      return InvalidPipeHandle;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0)
      return InvalidPipeHandle;
    if (PollOne(AListenHandle, POLLIN, static_cast<int>(left)) <= 0)
      return InvalidPipeHandle;
  }
}

// Tries at least once, even with a timeout of 0, and uses a fresh socket for each attempt. Errors
// that waiting may cure are retried until the deadline: no socket file, no listener behind it, or
// a full backlog. Others, such as a denied permission, fail at once.
int PipeConnect(std::string_view AName, int ATimeoutMs) {
  sockaddr_un address{};
  if (!FillAddress(PipeSocketPath(AName), address))
    return InvalidPipeHandle;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  for (;;) {
    TFileDescriptor handle(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!handle)
      return InvalidPipeHandle;
    if (::connect(handle.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
      return handle.Release();
    int err = errno;
    handle.Reset();
    bool worthWaiting = err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR;
    if (!worthWaiting || std::chrono::steady_clock::now() >= deadline) {
      errno = err;
      return InvalidPipeHandle;
    }
    // The server is between instances or has not started yet: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The shutdown ends the connection for the other side even if another descriptor still refers to
// the socket, which close alone would not do.
void PipeDisconnect(int AHandle) {
  if (AHandle < 0)
    return;
  ::shutdown(AHandle, SHUT_RDWR);
  ::close(AHandle);
}

// The stall limit runs anew for each wait, so it bounds silence and not the total time: with 1000
// ms, a reader that makes room every 900 ms never times out. After a false answer part of the data
// may already have been sent.
bool PipeSendAll(int AHandle, const void* AData, std::size_t ASize, int AStallTimeoutMs) {
  auto* data = static_cast<const char*>(AData);
  while (ASize > 0) {
    const ssize_t sent = RetryOnInterrupt([&] { return ::send(AHandle, data, ASize, MSG_NOSIGNAL | MSG_DONTWAIT); });
    if (sent > 0) {
      data += sent;
      ASize -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    int events = PollOne(AHandle, POLLOUT, StallLimit(AStallTimeoutMs));
    if (events <= 0 || (events & (POLLERR | POLLHUP | POLLNVAL)))
      return false;
  }
  return true;
}

bool PipeReceiveAll(int AHandle, void* AData, std::size_t ASize, int AStallTimeoutMs) {
  auto* data = static_cast<char*>(AData);
  while (ASize > 0) {
    const ssize_t got = RetryOnInterrupt([&] { return ::recv(AHandle, data, ASize, MSG_DONTWAIT); });
    if (got > 0) {
      data += got;
      ASize -= static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0)
      return false; // the other end closed
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return false;
    int events = PollOne(AHandle, POLLIN, StallLimit(AStallTimeoutMs));
    // Unlike in PipeSendAll, a hang-up is no failure here: bytes may still be buffered, and the
    // next recv returns them or reports the end.
    if (events <= 0 || (events & POLLNVAL))
      return false;
  }
  return true;
}

// Looks at one byte without consuming it. Data still buffered from a peer that has closed is
// reported as Data first; errors other than "would block" count as Closed.
TPipePeek PipePeek(int AHandle) {
  if (AHandle < 0)
    return TPipePeek::Closed;
  char byte;
  const ssize_t got = RetryOnInterrupt([&] { return ::recv(AHandle, &byte, 1, MSG_PEEK | MSG_DONTWAIT); });
  if (got > 0)
    return TPipePeek::Data;
  if (got == 0)
    return TPipePeek::Closed;
  return (errno == EAGAIN || errno == EWOULDBLOCK) ? TPipePeek::Empty : TPipePeek::Closed;
}

// Also answers true on a hang-up or socket error, so true does not promise data; PipePeek can tell
// these apart. A negative timeout waits without limit.
bool PipeWaitReadable(int AHandle, int ATimeoutMs) {
  return AHandle >= 0 && PollOne(AHandle, POLLIN | POLLRDHUP, ATimeoutMs < 0 ? -1 : ATimeoutMs) > 0;
}

// The kernel recorded these values when the connection was made, so they do not follow later
// changes in the peer.
std::optional<TPipePeer> PipePeerCredentials(int AHandle) {
  ucred cred{};
  socklen_t size = sizeof(cred);
  if (::getsockopt(AHandle, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
    return std::nullopt;
  return TPipePeer{cred.pid, cred.uid, cred.gid};
}

} // namespace quil::platform
