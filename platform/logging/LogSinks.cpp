/*
 * Parses a connection text into protocols with options, builds a sink for each and writes batches
 * of finished lines to it. The parser and CreateLogSink raise ELogBackendError on bad input, while
 * file and socket sinks open their target only in Write, so an unreachable target shows up there.
 * Write returns how many entries were lost; the socket and memory sinks report none. After a
 * failure the file and socket sinks close their descriptor and try to open it again at the next
 * Write. These two take no lock and rely on their caller to write from one thread at a time.
 */
#include "platform/logging/LogSinks.h"
#include "platform/Posix.h"

#include "platform/PlatformPaths.h"
#include "platform/logging/LogBackend.h"
#include "platform/net/NameLookup.h"
#include "platform/rtl/TextCompare.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil {

namespace {

// Default for the tcp option "timeout" and the fixed value for pipe. The sink applies it
// separately to the name lookup, to each connection attempt and to a blocked send.
constexpr int kConnectTimeoutMs = 1000;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

[[noreturn]] void BadConnections(std::string_view AText, std::string_view AWhy) {
  throw ELogBackendError("Invalid connections \"" + std::string(AText) + "\": " + std::string(AWhy));
}

} // namespace

// ParseLogConnections stores the keys in lower case, so callers ask for them that way. An option
// that is present but empty gives the empty text, not the default.
std::string TLogConnection::Option(std::string_view AKey, std::string_view ADefault) const {
  auto it = Options.find(AKey);
  return it != Options.end() ? it->second : std::string(ADefault);
}

int64_t TLogConnection::IntOption(std::string_view AKey, int64_t ADefault) const {
  auto it = Options.find(AKey);
  if (it == Options.end())
    return ADefault;
  int64_t value = 0;
  const std::string& text = it->second;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "5k", an empty value and a number too large for 64 bits all
  // raise.
  if (ec != std::errc() || end != text.data() + text.size())
    throw ELogBackendError("Option " + std::string(AKey) + " of " + Protocol + " is not a number: \"" + text + "\"");
  return value;
}

bool TLogConnection::BoolOption(std::string_view AKey, bool ADefault) const {
  auto it = Options.find(AKey);
  if (it == Options.end())
    return ADefault;
  // Any other text counts as false, whatever the default: append="on" turns appending off.
  return SameText(it->second, "true") || it->second == "1" || SameText(it->second, "yes");
}

// Reads protocol(key=value, ...) items separated by commas, moving the one index i forward through
// the text. An empty text gives an empty list, and a comma after the last item is accepted.
// Nothing is returned from a text with an error, as BadConnections throws.
std::vector<TLogConnection> ParseLogConnections(std::string_view AText) {
  std::vector<TLogConnection> result;
  size_t i = 0;
  const size_t n = AText.size();
  auto skipBlanks = [&] {
    while (i < n && IsBlank(AText[i]))
      ++i;
  };
  auto readName = [&] {
    size_t start = i;
    auto nameChar = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    };
    while (i < n && nameChar(AText[i]))
      ++i;
    // Lower case here is what lets CreateLogSink and the option lookups compare exactly.
    return LowerCase(AText.substr(start, i - start));
  };
  skipBlanks();
  while (i < n) {
    TLogConnection connection;
    connection.Protocol = readName();
    if (connection.Protocol.empty())
      BadConnections(AText, "protocol name expected");
    skipBlanks();
    if (i >= n || AText[i] != '(')
      BadConnections(AText, "\"(\" expected");
    ++i;
    skipBlanks();
    while (i < n && AText[i] != ')') {
      std::string key = readName();
      if (key.empty())
        BadConnections(AText, "option name expected");
      skipBlanks();
      if (i >= n || AText[i] != '=')
        BadConnections(AText, "\"=\" expected");
      ++i;
      skipBlanks();
      std::string value;
      if (i < n && AText[i] == '"') {
        ++i;
        for (;;) {
          if (i >= n)
            BadConnections(AText, "unterminated value");
          if (AText[i] == '"') {
            // A doubled quote stands for one quote inside the value: "a""b" reads as a"b. A
            // backslash has no special meaning.
            if (i + 1 < n && AText[i + 1] == '"') {
              value.push_back('"');
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          value.push_back(AText[i++]);
        }
      } else {
        // An unquoted value ends at a comma or closing bracket, so a value containing either needs
        // quotes. Blanks before that end are removed.
        while (i < n && AText[i] != ',' && AText[i] != ')')
          value.push_back(AText[i++]);
        while (!value.empty() && IsBlank(value.back()))
          value.pop_back();
      }
      // If a key is repeated, the last value wins.
      connection.Options[key] = value;
      skipBlanks();
      if (i < n && AText[i] == ',') {
        ++i;
        skipBlanks();
      }
    }
    if (i >= n)
      BadConnections(AText, "\")\" expected");
    ++i;
    result.push_back(std::move(connection));
    skipBlanks();
    if (i < n) {
      if (AText[i] != ',')
        BadConnections(AText, "\",\" expected");
      ++i;
      skipBlanks();
    }
  }
  return result;
}

std::filesystem::path LogViewerSocketPath() {
  return platform::RunDir() / "log.sock";
}

std::unique_ptr<TLogSink> CreateLogSink(const TLogConnection& AConnection) {
  const std::string& protocol = AConnection.Protocol;
  if (protocol == "file") {
    std::string fileName = AConnection.Option("filename");
    if (fileName.empty())
      throw ELogBackendError("The file connection needs a filename");
    // The size is given in units of 1024 bytes: 5120 becomes 5242880 bytes. Zero or less means no
    // limit, and then the file is never rotated.
    int64_t maxSize = AConnection.IntOption("maxsize", 0);
    int64_t maxParts = AConnection.IntOption("maxparts", 5);
    return std::make_unique<TFileLogSink>(fileName, maxSize > 0 ? static_cast<uint64_t>(maxSize) * 1024 : 0,
                                          maxParts > 0 ? static_cast<int>(std::min<int64_t>(maxParts, 1000)) : 1,
                                          AConnection.BoolOption("append", true));
  }
  if (protocol == "tcp") {
    std::string host = AConnection.Option("host", "127.0.0.1");
    int64_t port = AConnection.IntOption("port", 0);
    // Checked while still 64 bits wide; cut to 16 bits, 65616 would silently become port 80.
    if (host.empty() || port <= 0 || port > 65535)
      throw ELogBackendError("The tcp connection needs a host and a port from 1 to 65535");
    // Kept between 1 millisecond and one minute, because the writer thread is held up for this
    // long by a host that does not answer.
    int64_t timeout = AConnection.IntOption("timeout", kConnectTimeoutMs);
    return std::make_unique<TSocketLogSink>(host, static_cast<uint16_t>(port), std::filesystem::path(),
                                            static_cast<int>(std::clamp<int64_t>(timeout, 1, 60000)));
  }
  if (protocol == "pipe")
    return std::make_unique<TSocketLogSink>(std::string(), 0, LogViewerSocketPath(), kConnectTimeoutMs);
  if (protocol == "console")
    return std::make_unique<TConsoleLogSink>();
  if (protocol == "mem") {
    // Also in units of 1024 bytes. Zero or less falls back to 2048 units, since a memory sink
    // always has a limit.
    int64_t maxSize = AConnection.IntOption("maxsize", 2048);
    return std::make_unique<TMemoryLogSink>(maxSize > 0 ? static_cast<uint64_t>(maxSize) * 1024 : 2048 * 1024);
  }
  throw ELogBackendError("Unknown log connection \"" + protocol + "\"");
}

// ---- file ----

TFileLogSink::TFileLogSink(std::filesystem::path AFileName, uint64_t AMaxSize, int AMaxParts, bool AAppend)
    : FFileName(std::move(AFileName)), FMaxSize(AMaxSize), FMaxParts(AMaxParts), FAppend(AAppend) {}

TFileLogSink::~TFileLogSink() = default;

// Index 0 is the file being written; higher numbers are older parts. For "agent.sil", index 2
// gives "agent.2.sil" in the same folder.
std::filesystem::path TFileLogSink::PartName(const std::filesystem::path& AFileName, int AIndex) {
  if (AIndex == 0)
    return AFileName;
  std::filesystem::path result = AFileName;
  result.replace_filename(AFileName.stem().string() + "." + std::to_string(AIndex) + AFileName.extension().string());
  return result;
}

bool TFileLogSink::Open() {
  // O_NOFOLLOW makes the open fail if the file name itself is a symbolic link. The mode applies
  // only when the file is created.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (FAppend ? O_APPEND : O_TRUNC);
  FFd.Reset(::open(FFileName.c_str(), flags, 0640));
  if (!FFd)
    return false;
  struct stat st {};
  // Devices, pipes and the like are refused, since rotation and cutting back need a regular file.
  if (::fstat(FFd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    FFd.Reset();
    return false;
  }
  // Later opens, after a rotation or a failed write, must append, or they would wipe what this
  // sink wrote before.
  if (!FAppend) {
    FAppend = true; // only the first open of this sink starts the file anew
    ::ftruncate(FFd.Get(), 0);
    ::lseek(FFd.Get(), 0, SEEK_SET);
  }
  // What an existing file already holds counts towards the size limit.
  FSize = static_cast<uint64_t>(st.st_size);
  return true;
}

// With three parts, "agent.2.sil" is deleted, then 1 is renamed to 2 and 0 to 1. Going from the
// highest number down keeps a part from overwriting one not yet moved. Errors are ignored because
// some parts may not exist yet.
void TFileLogSink::Rotate() {
  FFd.Reset();
  std::error_code ec;
  // With a single part there is nowhere to move the old text, so it is deleted.
  if (FMaxParts <= 1) {
    std::filesystem::remove(FFileName, ec);
  } else {
    std::filesystem::remove(PartName(FFileName, FMaxParts - 1), ec);
    for (int i = FMaxParts - 2; i >= 0; --i)
      std::filesystem::rename(PartName(FFileName, i), PartName(FFileName, i + 1), ec);
  }
  FAppend = true;
}

// AEnds holds the rising end offsets of the entries in AText. Returns how many entries are
// completely in the file, continuing after short writes.
size_t TFileLogSink::WriteEntries(std::string_view AText, std::span<const size_t> AEnds) {
  const uint64_t start = FSize;
  size_t done = 0;
  while (done < AText.size()) {
    const ssize_t n =
        platform::RetryOnInterrupt([&] { return ::write(FFd.Get(), AText.data() + done, AText.size() - done); });
    if (n <= 0) {
      // Half an entry must not stay: the next one would start in the middle of its line.
      const size_t complete = static_cast<size_t>(std::upper_bound(AEnds.begin(), AEnds.end(), done) - AEnds.begin());
      // With ends at 10, 30 and 35 and a failure after 32 bytes, two entries are complete, and the
      // file is cut back to 30 bytes past the start.
      const uint64_t keep = start + (complete > 0 ? AEnds[complete - 1] : 0);
      if (::ftruncate(FFd.Get(), static_cast<off_t>(keep)) == 0)
        FSize = keep;
      // Closing makes the next Write open the file again and read its real size.
      FFd.Reset();
      return complete;
    }
    done += static_cast<size_t>(n);
    FSize = start + done;
  }
  return AEnds.size();
}

size_t TFileLogSink::Write(std::span<const std::string> AEntries) {
  if (!FFd && !Open())
    return AEntries.size();
  // Entries are gathered into as few writes as the part boundaries allow.
  std::string chunk;
  std::vector<size_t> ends; // where each entry of the chunk ends
  size_t written = 0;
  // Writes the gathered entries and empties the chunk. It gives false if some did not get through;
  // written then still counts those that did.
  auto flush = [&] {
    const size_t complete = WriteEntries(chunk, ends);
    written += complete;
    const bool ok = complete == ends.size();
    chunk.clear();
    ends.clear();
    return ok;
  };
  for (const std::string& entry : AEntries) {
    // FSize covers only what is in the file, so the waiting chunk is added. With a limit of 1000,
    // a file of 700, a chunk of 200 and an entry of 150, the sum is 1050 and a new part begins. An
    // entry larger than the limit goes whole into an empty file, since the second condition
    // prevents rotating again and again.
    if (FMaxSize > 0 && FSize + chunk.size() > 0 && FSize + chunk.size() + entry.size() > FMaxSize) {
      if (!flush())
        return AEntries.size() - written;
      Rotate();
      // The flushed entries are in the old part; only the rest is reported as lost.
      if (!Open())
        return AEntries.size() - written;
    }
    chunk += entry;
    ends.push_back(chunk.size());
  }
  flush();
  return AEntries.size() - written;
}

// ---- sockets ----

TSocketLogSink::TSocketLogSink(std::string AHost, uint16_t APort, std::filesystem::path AUnixPath, int ATimeoutMs)
    : FHost(std::move(AHost)), FPort(APort), FUnixPath(std::move(AUnixPath)), FTimeoutMs(ATimeoutMs) {}

TSocketLogSink::~TSocketLogSink() {
  Disconnect();
}

void TSocketLogSink::Disconnect() {
  FFd.Reset();
}

namespace {

// Connects in non-blocking mode so that poll can limit the wait. On failure the socket stays
// non-blocking, and the caller must close it.
bool ConnectWithTimeout(int AFd, const sockaddr* AAddress, socklen_t ALength, int ATimeoutMs) {
  int flags = ::fcntl(AFd, F_GETFL);
  ::fcntl(AFd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(AFd, AAddress, ALength);
  if (rc != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN)
      return false;
    pollfd pfd{AFd, POLLOUT, 0};
    if (::poll(&pfd, 1, ATimeoutMs) != 1)
      return false;
    // A refused connection also makes the socket ready for writing; only SO_ERROR tells the two
    // cases apart.
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(AFd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0)
      return false;
  }
  ::fcntl(AFd, F_SETFL, flags);
  // The socket blocks again from here on, so a send needs its own limit: 1500 ms becomes 1 second
  // and 500000 microseconds.
  timeval tv{ATimeoutMs / 1000, (ATimeoutMs % 1000) * 1000};
  ::setsockopt(AFd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return true;
}

// Our entries may only go to a viewer socket in a folder that nobody but root or this user
// can change, so that no other account can pose as the viewer.
bool TrustedSocketFolder(const std::filesystem::path& ASocket) {
  struct stat st {};
  // lstat does not follow links, so a folder that is itself a symbolic link is refused.
  if (::lstat(ASocket.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  if (st.st_uid != 0 && st.st_uid != ::geteuid())
    return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool TSocketLogSink::Connect() {
  if (!FUnixPath.empty()) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = FUnixPath.string();
    // The path must be shorter than the array, because copy adds no terminating zero; the one
    // after it comes from the zeroed structure.
    if (path.size() >= sizeof address.sun_path || !TrustedSocketFolder(FUnixPath))
      return false;
    path.copy(address.sun_path, path.size());
    FFd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!FFd)
      return false;
    if (!ConnectWithTimeout(FFd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address, FTimeoutMs)) {
      Disconnect();
      return false;
    }
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  TAddressInfo list;
  // The log goes on through a stop, so only the sink's own time-out ends its lookup.
  if (LookUpAddresses(FHost.c_str(), std::to_string(FPort).c_str(), hints, list,
                      {.Timeout = std::chrono::milliseconds(FTimeoutMs), .EndAtStop = false}) != 0)
    return false;
  // Tries the addresses in the order of the lookup until one connects. The time-out applies to
  // each, so three silent addresses at 1000 ms can take three seconds.
  for (addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
    FFd.Reset(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (!FFd)
      continue;
    if (ConnectWithTimeout(FFd.Get(), ai->ai_addr, ai->ai_addrlen, FTimeoutMs)) {
      int one = 1;
      ::setsockopt(FFd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      break;
    }
    Disconnect();
  }
  // A failed attempt closes its socket, so a valid descriptor means connected.
  return FFd.Valid();
}

size_t TSocketLogSink::Write(std::span<const std::string> AEntries) {
  // A viewer that went away shows as a hang-up or as data to read; we never read from it.
  if (FFd) {
    pollfd pfd{FFd.Get(), POLLIN, 0};
    // The zero time-out makes this a check without waiting. Incoming bytes are taken and dropped,
    // and a result of 0 from recv means the other side has closed, so the sink connects anew
    // below.
    if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buffer[256];
      ssize_t n = ::recv(FFd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0 || (pfd.revents & (POLLHUP | POLLERR)) != 0)
        Disconnect();
    }
  }
  // An absent viewer is no loss: the entries are discarded and 0 is returned, so the back end
  // writes no note about them.
  if (!FFd && !Connect())
    return 0;
  std::string text;
  for (const std::string& entry : AEntries)
    text += entry;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that could end the
    // process.
    const ssize_t n = platform::RetryOnInterrupt([&] { return ::send(FFd.Get(), p, left, MSG_NOSIGNAL); });
    if (n < 0) {
      // Part of a line may have been sent, for example when the send timed out. Closing keeps the
      // next batch from continuing in the middle of it.
      Disconnect();
      return 0;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// ---- memory ----

size_t TConsoleLogSink::Write(std::span<const std::string> AEntries) {
  std::string text;
  for (const std::string& entry : AEntries)
    text += entry;
  // A console whose reader has gone must not end the program: the signal of the broken pipe is
  // held for this thread and taken back out.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  size_t done = 0;
  bool broken = false;
  while (done < text.size()) {
    const ssize_t n = platform::RetryOnInterrupt([&] { return ::write(FFd, text.data() + done, text.size() - done); });
    if (n <= 0) {
      broken = n < 0 && errno == EPIPE;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // If the thread had SIGPIPE blocked before, a pending one may belong to its own code and is left
  // alone. Otherwise it must be taken out before the old mask returns, or it would be delivered at
  // that moment.
  if (broken && !sigismember(&previous, SIGPIPE)) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Whole batch or nothing: after a partial write, entries already shown are counted as lost too.
  return done < text.size() ? AEntries.size() : 0;
}

size_t TMemoryLogSink::Write(std::span<const std::string> AEntries) {
  std::lock_guard lock(FLock);
  for (const std::string& entry : AEntries) {
    FEntries.push_back(entry);
    FSize += entry.size();
  }
  // Oldest entries go first. With a limit of 100, entries of 40, 40 and 30 make 110, so the first
  // goes and 70 remain. An entry larger than the limit pushes out everything, itself included.
  while (FSize > FMaxSize && !FEntries.empty()) {
    FSize -= FEntries.front().size();
    FEntries.pop_front();
  }
  return 0;
}

std::string TMemoryLogSink::Contents() const {
  std::lock_guard lock(FLock);
  std::string result;
  // FSize is kept equal to the sum of the entry lengths, so the text is built with one allocation.
  result.reserve(FSize);
  for (const std::string& entry : FEntries)
    result += entry;
  return result;
}

} // namespace quil
