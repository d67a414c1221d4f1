/*
 * Runs FTP and FTPS transfers through libcurl. An operation resolves its path against FCurrentDir,
 * calls Prepare to reset and fill the easy handle, adds its own options and calls Perform, which
 * drives the multi handle until the transfer ends, is stopped or exceeds its time limit. Received
 * data goes from WriteCallback to the TSink that FSink points to during that one call. Fail turns
 * libcurl's result codes into exception classes. A stop can come from another thread, so
 * FMultiLock covers the creation, wake-up and release of FMulti.
 */
#include "platform/net/FtpClient.h"

#include "platform/Posix.h"
#include "platform/rtl/StopSignal.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace quil {

namespace {

// libcurl is loaded with the first transfer: it brings some twenty libraries (several MB
// resident) that a process which never reaches an FTP server should not carry.
struct TCurlLibrary {
  decltype(&curl_global_init) GlobalInit = nullptr;
  decltype(&curl_easy_init) EasyInit = nullptr;
  decltype(&curl_easy_reset) EasyReset = nullptr;
  decltype(&curl_easy_setopt) EasySetopt = nullptr;
  decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
  decltype(&curl_easy_strerror) EasyStrerror = nullptr;
  decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
  decltype(&curl_multi_init) MultiInit = nullptr;
  decltype(&curl_multi_add_handle) MultiAddHandle = nullptr;
  decltype(&curl_multi_perform) MultiPerform = nullptr;
  decltype(&curl_multi_poll) MultiPoll = nullptr;
  decltype(&curl_multi_info_read) MultiInfoRead = nullptr;
  decltype(&curl_multi_remove_handle) MultiRemoveHandle = nullptr;
  decltype(&curl_multi_strerror) MultiStrerror = nullptr;
  decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
  decltype(&curl_multi_wakeup) MultiWakeup = nullptr;
  std::string Failure;

  // Records a problem instead of throwing. An exception would leave the static in Curl()
  // unconstructed and repeat the load with each call; this way the first outcome holds for the
  // process.
  TCurlLibrary() {
    // RTLD_NOW resolves the library's functions here, so a broken installation shows up at load
    // time and not in the middle of a transfer.
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      Failure = why != nullptr ? why : "libcurl.so.4 cannot be loaded";
      return;
    }
    // The cast takes its type from the member, which has the signature declared in curl.h. Failure
    // keeps the first missing name only.
    auto bind = [&](auto& AFunction, const char* AName) {
      AFunction = reinterpret_cast<std::remove_reference_t<decltype(AFunction)>>(::dlsym(handle, AName));
      if (AFunction == nullptr && Failure.empty())
        Failure = std::string("libcurl.so.4 lacks ") + AName;
    };
    bind(GlobalInit, "curl_global_init");
    bind(EasyInit, "curl_easy_init");
    bind(EasyReset, "curl_easy_reset");
    bind(EasySetopt, "curl_easy_setopt");
    bind(EasyGetinfo, "curl_easy_getinfo");
    bind(EasyStrerror, "curl_easy_strerror");
    bind(EasyCleanup, "curl_easy_cleanup");
    bind(MultiInit, "curl_multi_init");
    bind(MultiAddHandle, "curl_multi_add_handle");
    bind(MultiPerform, "curl_multi_perform");
    bind(MultiPoll, "curl_multi_poll");
    bind(MultiInfoRead, "curl_multi_info_read");
    bind(MultiRemoveHandle, "curl_multi_remove_handle");
    bind(MultiStrerror, "curl_multi_strerror");
    bind(MultiCleanup, "curl_multi_cleanup");
    bind(MultiWakeup, "curl_multi_wakeup");
    // The test of Failure comes first because GlobalInit itself may be null after a failed bind.
    if (Failure.empty() && GlobalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      Failure = "libcurl could not be initialised";
  }
};

// Loaded and initialised once for the process; an error names what is missing.
const TCurlLibrary& Curl() {
  static const TCurlLibrary library;
  if (!library.Failure.empty())
    throw EFtpError("The FTP client is not available: " + library.Failure, CURLE_FAILED_INIT);
  return library;
}

constexpr long kReceiveBufferBytes = 256 * 1024;

bool IsHostChar(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '-' || C == '.' || C == '_';
}

// An IPv6 address comes out in brackets whether or not it had them: "::1" and "[::1]" both give
// "[::1]". Any other host may hold only the characters of IsHostChar, so a "/", "@" or ":" in it
// cannot shift the other parts of the URL. Brackets around anything but IPv6 are refused.
std::string UrlHost(const std::string& AHost) {
  const bool bracketed = AHost.size() > 2 && AHost.front() == '[' && AHost.back() == ']';
  const std::string inner = bracketed ? AHost.substr(1, AHost.size() - 2) : AHost;
  in6_addr address6{};
  if (inet_pton(AF_INET6, inner.c_str(), &address6) == 1)
    return "[" + inner + "]";
  const bool ok = !bracketed && !inner.empty() && std::all_of(inner.begin(), inner.end(), IsHostChar);
  if (!ok)
    throw EArgumentException("Not a host name: \"" + AHost + "\"");
  return AHost;
}

// Takes one path segment, since a slash would be encoded as well. Bytes outside the unreserved set
// become "%" and two hexadecimal digits: "a b#1" gives "a%20b%231".
std::string Escape(std::string_view ASegment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(ASegment.size());
  for (const char c : ASegment) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
        u == '_' || u == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

} // namespace

// Receives the data of one transfer. It lives on the stack of the operation, which must clear
// FSink before it returns. Write answers false to end the transfer; Received counts the accepted
// bytes, and Perform derives its time limit from it.
struct TFtpClient::TSink {
  std::function<bool(const char*, std::size_t)> Write;
  std::int64_t Received = 0;
  bool Stopped = false;
};

TFtpClient::TFtpClient() = default;

TFtpClient::~TFtpClient() {
  Disconnect();
  // Overwrites the password before the string releases its memory. A plain memset just before that
  // could be dropped by the optimiser.
  OPENSSL_cleanse(FPassword.data(), FPassword.size());
}

void TFtpClient::SetCredentials(std::string AUserName, std::string APassword) {
  // The old password is wiped before the assignment gives up its buffer. The new values reach
  // libcurl with the next Prepare.
  OPENSSL_cleanse(FPassword.data(), FPassword.size());
  FUserName = std::move(AUserName);
  FPassword = std::move(APassword);
}

// In an FTP URL the slash after the port only separates, so a path is relative to the login folder
// unless it starts with an encoded slash. "pub/a b" ends the URL in "/pub/a%20b", "/pub/a b" in
// "/%2Fpub/a%20b", and an empty path leaves the login folder itself.
std::string TFtpClient::BuildUrl(TFtpTlsMode AMode, const std::string& AHost, int APort, std::string_view APath) {
  if (APort <= 0 || APort > 65535)
    throw EArgumentException(fmt::format("Not a port: {}", APort));
  // FTP commands end at a line break, so a path holding one could not be sent as a single command.
  for (const char c : APath) {
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      throw EArgumentException("Control character in the FTP path \"" + std::string(APath) + "\"");
  }
  std::string url = fmt::format("{}://{}:{}/", AMode == TFtpTlsMode::Implicit ? "ftps" : "ftp", UrlHost(AHost), APort);
  std::string_view rest = APath;
  const bool absolute = !rest.empty() && rest.front() == '/';
  if (absolute)
    url += "%2F";
  bool first = true;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Empty segments are dropped: "a//b" gives "a/b".
    if (!segment.empty()) {
      if (!first)
        url += '/';
      url += Escape(segment);
      first = false;
    }
    // The last segment had no slash after it, so the URL names a file. A path that ends in a slash
    // leaves the loop instead.
    if (slash == std::string_view::npos)
      return url;
    rest.remove_prefix(slash + 1);
  }
  // Ends in a folder: libcurl lists or enters a path with a trailing slash.
  if (!first || absolute)
    url += '/';
  return url;
}

namespace {
// libcurl makes its wake-up socket pair without close-on-exec when a multi handle is made.
void MarkSocketsCloseOnExec() {
  std::error_code error;
  // Goes through all open descriptors because libcurl does not tell which ones it made; other
  // sockets of the process get the flag too.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
      continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC))
      ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}
} // namespace

// Creates what is missing, so the first call after a Disconnect starts with new handles. FMulti is
// set under the lock because RequestStop looks at it from other threads.
void* TFtpClient::Handle() {
  if (FMulti == nullptr) {
    std::lock_guard lock(FMultiLock);
    FMulti = Curl().MultiInit();
    if (FMulti == nullptr)
      throw EFtpError("Could not create the FTP client", CURLE_FAILED_INIT);
    MarkSocketsCloseOnExec();
  }
  if (FCurl == nullptr) {
    FCurl = Curl().EasyInit();
    if (FCurl == nullptr)
      throw EFtpError("Could not create the FTP client", CURLE_FAILED_INIT);
  }
  return FCurl;
}

// libcurl takes any count other than the one it passed as a failure, so data without a sink is
// dropped but reported as consumed. A refusal by the sink ends the transfer with
// CURLE_WRITE_ERROR, which reaches Download and ListNames as EFtpLocalError.
std::size_t TFtpClient::WriteCallback(char* AData, std::size_t ASize, std::size_t ACount, void* AUser) {
  auto* self = static_cast<TFtpClient*>(AUser);
  const std::size_t bytes = ASize * ACount;
  TSink* sink = self->FSink;
  if (sink == nullptr || !sink->Write)
    return bytes;
  if (!sink->Write(AData, bytes)) {
    sink->Stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  sink->Received += static_cast<std::int64_t>(bytes);
  return bytes;
}

namespace {
// Sockets must not leak into the programs the agent starts.
curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* AAddress) {
  // Setting the flag in the same call leaves no moment in which another thread could start a
  // program that inherits the socket.
  return ::socket(AAddress->family, AAddress->socktype | SOCK_CLOEXEC, AAddress->protocol);
}
int MarkCloseOnExec(void*, curl_socket_t ASocket, curlsocktype) {
  // also the data connections that active mode accepts
  const int flags = ::fcntl(ASocket, F_GETFD);
  return flags >= 0 && ::fcntl(ASocket, F_SETFD, flags | FD_CLOEXEC) == 0 ? CURL_SOCKOPT_OK : CURL_SOCKOPT_ERROR;
}

// OpenSSL calls this during the check of the chain. Just one error is overridden, a server
// certificate that is its own issuer and not in the store; an expired one, for example, still
// fails. The stored error is reset too, because the result of the check is read again after the
// handshake.
int AcceptSelfSignedLeaf(int AOk, X509_STORE_CTX* AContext) {
  if (!AOk && X509_STORE_CTX_get_error(AContext) == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT) {
    X509_STORE_CTX_set_error(AContext, X509_V_OK);
    return 1;
  }
  return AOk;
}
} // namespace

// libcurl calls this before the handshake, and a code other than CURLE_OK ends the transfer with
// that code. With verification off there is nothing to set up.
int TFtpClient::SslContextCallback(void*, void* ASslContext, void* AUser) {
  auto* self = static_cast<TFtpClient*>(AUser);
  auto* ctx = static_cast<SSL_CTX*>(ASslContext);
  const TFtpTlsSettings& tls = self->FTls;
  if (!tls.Verify.VerifyPeer)
    return CURLE_OK;
  // Adds the file's certificates to the context's store; CURLOPT_CAINFO would replace the default
  // ones instead.
  if (!tls.Verify.CAFile.empty() && SSL_CTX_load_verify_locations(ctx, tls.Verify.CAFile.c_str(), nullptr) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  if (tls.AcceptSelfSigned)
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, AcceptSelfSignedLeaf);
  return CURLE_OK;
}

// Must run before an operation sets its own options, since the reset would clear them. libcurl
// copies the strings but keeps the pointers to FErrorBuffer and to this object, so the client must
// stay at its address while the handle exists.
void TFtpClient::Prepare(const std::string& AUrl) {
  CURL* curl = static_cast<CURL*>(Handle());
  // Keeps the connection cache of the handle and clears the options of the last call.
  Curl().EasyReset(curl);
  FErrorBuffer[0] = '\0';
  Curl().EasySetopt(curl, CURLOPT_URL, AUrl.c_str());
  Curl().EasySetopt(curl, CURLOPT_ERRORBUFFER, FErrorBuffer);
  // Keeps libcurl from using signals for its timeouts, which does not suit a process with several
  // threads.
  Curl().EasySetopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Verbose output would carry the password.
  Curl().EasySetopt(curl, CURLOPT_VERBOSE, 0L);
  Curl().EasySetopt(curl, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
  Curl().EasySetopt(curl, CURLOPT_USERNAME, FUserName.c_str());
  Curl().EasySetopt(curl, CURLOPT_PASSWORD, FPassword.c_str());
  // Enters the target folder with one CWD for the whole path instead of one for each segment.
  Curl().EasySetopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  Curl().EasySetopt(curl, CURLOPT_IPRESOLVE,
                    FIPResolve == TFtpIPResolve::IPv4   ? CURL_IPRESOLVE_V4
                    : FIPResolve == TFtpIPResolve::IPv6 ? CURL_IPRESOLVE_V6
                                                        : CURL_IPRESOLVE_WHATEVER);
  // Setting this option at all selects active mode; "-" leaves the choice of the own address to
  // libcurl.
  if (!FPassive)
    Curl().EasySetopt(curl, CURLOPT_FTPPORT, "-");
  Curl().EasySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FConnectTimeout.count()));
  // Rounded up to whole seconds and at least 1, because a low-speed time of 0 would turn the check
  // off: 1500 ms gives 2 s, 0 ms gives 1 s.
  const long stallSeconds = std::max<long>(1, static_cast<long>((FStallTimeout.count() + 999) / 1000));
  Curl().EasySetopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, stallSeconds);
  // With a limit of one byte a second, only a transfer that has practically gone silent for
  // stallSeconds is ended; Perform handles the merely slow ones.
  Curl().EasySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  Curl().EasySetopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  Curl().EasySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  Curl().EasySetopt(curl, CURLOPT_SOCKOPTFUNCTION, &MarkCloseOnExec);
  // libcurl's default of 16 KiB takes a large file in six times the reads (and writes) that
  // the command-line tool's 100 KiB need.
  Curl().EasySetopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  Curl().EasySetopt(curl, CURLOPT_WRITEFUNCTION, &TFtpClient::WriteCallback);
  Curl().EasySetopt(curl, CURLOPT_WRITEDATA, this);
  if (FTls.Mode != TFtpTlsMode::None) {
    // Both values demand TLS and fail when the server refuses it; they differ in whether the data
    // connection is covered as well.
    Curl().EasySetopt(curl, CURLOPT_USE_SSL, static_cast<long>(FTls.EncryptData ? CURLUSESSL_ALL : CURLUSESSL_CONTROL));
    // This sets the lowest version accepted; newer ones are still negotiated.
    Curl().EasySetopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Curl().EasySetopt(curl, CURLOPT_SSL_VERIFYPEER, FTls.Verify.VerifyPeer ? 1L : 0L);
    Curl().EasySetopt(curl, CURLOPT_SSL_VERIFYHOST, FTls.Verify.VerifyPeer ? 2L : 0L);
    if (!FTls.Verify.CipherList.empty())
      Curl().EasySetopt(curl, CURLOPT_SSL_CIPHER_LIST, FTls.Verify.CipherList.c_str());
    Curl().EasySetopt(curl, CURLOPT_SSL_CTX_FUNCTION, &TFtpClient::SslContextCallback);
    Curl().EasySetopt(curl, CURLOPT_SSL_CTX_DATA, this);
  }
}

void TFtpClient::Fail(int ACode, const std::string& AWhat) {
  const auto code = static_cast<CURLcode>(ACode);
  // The buffer holds the details of this transfer, often the server's reply; the general text of
  // the code serves when it is empty.
  std::string reason = FErrorBuffer[0] != '\0' ? FErrorBuffer : Curl().EasyStrerror(code);
  const std::string text = fmt::format("{}: {}", AWhat, reason);
  switch (code) {
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
  case CURLE_OPERATION_TIMEDOUT:
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_GOT_NOTHING:
    throw EFtpConnectError(text, ACode);
  // A refused folder change arrives as CURLE_REMOTE_ACCESS_DENIED, so ChangeDir to a missing
  // folder raises EFtpNotFound as well.
  case CURLE_REMOTE_ACCESS_DENIED:
  case CURLE_REMOTE_FILE_NOT_FOUND:
    throw EFtpNotFound(text, ACode);
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_USE_SSL_FAILED:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CIPHER:
    throw EFtpTlsError(text, ACode);
  case CURLE_WRITE_ERROR:
    throw EFtpLocalError(text, ACode);
  case CURLE_LOGIN_DENIED:
    throw EFtpLoginError(text, ACode);
  default:
    throw EFtpError(text, ACode);
  }
}

// The flag is set before the wake-up so that the woken loop finds it. The lock keeps Disconnect
// from releasing the multi handle during the call. While the flag is set, Perform refuses to
// start.
void TFtpClient::RequestStop() noexcept {
  FStopRequested = true;
  std::lock_guard lock(FMultiLock);
  if (FMulti != nullptr)
    Curl().MultiWakeup(static_cast<CURLM*>(FMulti));
}

// Needs a preceding Prepare, which makes sure that both handles exist. Returns only after a
// complete success, and the easy handle then still holds the values that GetFileInfo reads.
void TFtpClient::Perform(const std::string& AWhat) {
  // Through a multi handle of our own, which keeps the connection between calls.
  CURLM* multi = static_cast<CURLM*>(FMulti);
  CURL* curl = static_cast<CURL*>(FCurl);
  // The calling thread's stop ends the call too, and wakes its wait at once.
  const std::stop_token threadStop = ThisThreadStopToken();
  const auto stopped = [&] { return FStopRequested || threadStop.stop_requested(); };
  // Runs at once if the stop was requested before this line; otherwise it runs in the thread that
  // requests it, hence the lock.
  const std::stop_callback wake(threadStop, [this] {
    std::lock_guard lock(FMultiLock);
    if (FMulti != nullptr)
      Curl().MultiWakeup(static_cast<CURLM*>(FMulti));
  });
  if (stopped())
    throw EFtpError(AWhat + ": stopped", CURLE_ABORTED_BY_CALLBACK);
  const auto now = [this] { return FClock ? FClock() : std::chrono::steady_clock::now(); };
  const auto started = now();
  CURLcode code = CURLE_OK;
  CURLMcode multiCode = Curl().MultiAddHandle(multi, curl);
  std::string givenUp;
  int running = 1;
  while (multiCode == CURLM_OK && running > 0) {
    // Does what is possible without blocking; running drops to 0 once the transfer has ended, well
    // or badly.
    multiCode = Curl().MultiPerform(multi, &running);
    if (multiCode != CURLM_OK || running == 0)
      break;
    if (stopped()) {
      givenUp = "stopped";
      break;
    }
    curl_off_t announced = -1;
    Curl().EasyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const std::uint64_t received =
        FSink != nullptr ? static_cast<std::uint64_t>(std::max<std::int64_t>(FSink->Received, 0)) : 0;
    // The larger of the announced and the received size sets the time allowed. At a floor of 1000
    // bytes a second, an announced 5,000,000 bytes allow FLimitGrace plus 5000 s. Without an
    // announced size the limit grows as data comes in.
    const std::uint64_t bytes =
        std::max<std::uint64_t>(received, announced > 0 ? static_cast<std::uint64_t>(announced) : 0);
    // A day at most per floor-rate share, so that a huge size cannot overflow the limit.
    const auto limit =
        FLimitGrace + std::chrono::seconds(std::min<std::uint64_t>(bytes / FMinBytesPerSecond, 1u << 30));
    if (now() - started > limit) {
      givenUp = fmt::format("slower than {} bytes a second: {} bytes after {} s", FMinBytesPerSecond, received,
                            std::chrono::duration_cast<std::chrono::seconds>(limit).count());
      break;
    }
    // Returns on socket activity or a wake-up, and after a second at the latest, so the stop and
    // the time limit are checked even when the server is silent.
    multiCode = Curl().MultiPoll(multi, nullptr, 0, 1000, nullptr);
  }
  if (!givenUp.empty()) {
    Curl().MultiRemoveHandle(multi, curl);
    // The control connection is in the middle of a transfer: it cannot serve another call.
    Disconnect();
    if (givenUp == "stopped")
      throw EFtpError(AWhat + ": stopped", CURLE_ABORTED_BY_CALLBACK);
    throw EFtpConnectError(AWhat + ": " + givenUp, CURLE_OPERATION_TIMEDOUT);
  }
  int left = 0;
  // The transfer's own result comes only through this queue; multiCode tells merely whether the
  // multi handle worked.
  while (CURLMsg* message = Curl().MultiInfoRead(multi, &left))
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
      code = message->data.result;
  Curl().MultiRemoveHandle(multi, curl);
  if (multiCode != CURLM_OK) {
    FConnected = false;
    throw EFtpError(fmt::format("{}: {}", AWhat, Curl().MultiStrerror(multiCode)), CURLE_FAILED_INIT);
  }
  if (code != CURLE_OK) {
    // A missing file or a local failure leaves the control connection usable.
    if (code != CURLE_REMOTE_ACCESS_DENIED && code != CURLE_REMOTE_FILE_NOT_FOUND && code != CURLE_WRITE_ERROR)
      FConnected = false;
    Fail(code, AWhat);
  }
}

// With FCurrentDir "/pub", "a.txt" gives "/pub/a.txt", an empty folder name gives "/pub/", and
// "/x" stays as it is. The slash added for a folder is what makes BuildUrl and libcurl treat the
// path as one.
std::string TFtpClient::Resolve(std::string_view APath, bool AIsDir) const {
  std::string path;
  if (!APath.empty() && APath.front() == '/')
    path = APath;
  else if (FCurrentDir.empty())
    path = APath;
  else if (APath.empty())
    path = FCurrentDir;
  else
    path = FCurrentDir + (FCurrentDir.back() == '/' ? "" : "/") + std::string(APath);
  // An empty path stays the login folder; "/" would be the server's root.
  if (AIsDir && !path.empty() && path.back() != '/')
    path += '/';
  return path;
}

// Starts from new handles, so the login really takes place instead of reusing a cached connection.
// The warning about unchecked certificates is given before any credentials are sent.
void TFtpClient::Connect() {
  Disconnect();
  if (FTls.Mode != TFtpTlsMode::None && !FTls.Verify.VerifyPeer && FTls.Verify.OnWarning)
    FTls.Verify.OnWarning(fmt::format("TLS certificate verification is turned off for {}:{}", FHost, FPort));
  // An empty path together with NOBODY logs in and transfers nothing.
  Prepare(BuildUrl(FTls.Mode, FHost, FPort, ""));
  Curl().EasySetopt(static_cast<CURL*>(FCurl), CURLOPT_NOBODY, 1L);
  Perform(fmt::format("Login at {}:{} failed", FHost, FPort));
  FConnected = true;
  FCurrentDir.clear();
}

void TFtpClient::Disconnect() noexcept {
  // A handle that is not null proves that the library was loaded, so Curl() cannot throw inside
  // this noexcept function. The easy handle goes before the multi handle, the order libcurl asks
  // for.
  if (FCurl != nullptr) {
    Curl().EasyCleanup(static_cast<CURL*>(FCurl));
    FCurl = nullptr;
  }
  std::lock_guard lock(FMultiLock);
  if (FMulti != nullptr) {
    // Closing the multi handle's connections sends QUIT.
    Curl().MultiCleanup(static_cast<CURLM*>(FMulti));
    FMulti = nullptr;
  }
  FConnected = false;
  FCurrentDir.clear();
}

// Tests the folder by entering it and remembers it only after success. Later calls put the
// remembered folder into their own URL, so they do not depend on where the server's session
// stands.
void TFtpClient::ChangeDir(const std::string& ADir) {
  std::string dir = Resolve(ADir, true);
  Prepare(BuildUrl(FTls.Mode, FHost, FPort, dir));
  Curl().EasySetopt(static_cast<CURL*>(FCurl), CURLOPT_NOBODY, 1L);
  Perform("Cannot change to the folder \"" + dir + "\"");
  FConnected = true;
  // "/pub/" is kept as "/pub", while the size test lets "/" remain the root.
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  FCurrentDir = dir;
}

// Asks for the size and time without fetching the file. A value that the server does not give
// stays -1.
TFtpFileInfo TFtpClient::GetFileInfo(const std::string& APath) {
  const std::string path = Resolve(APath, false);
  Prepare(BuildUrl(FTls.Mode, FHost, FPort, path));
  CURL* curl = static_cast<CURL*>(FCurl);
  Curl().EasySetopt(curl, CURLOPT_NOBODY, 1L);
  Curl().EasySetopt(curl, CURLOPT_FILETIME, 1L);
  Perform("No size of \"" + path + "\"");
  FConnected = true;
  TFtpFileInfo info;
  curl_off_t size = -1;
  curl_off_t time = -1;
  Curl().EasyGetinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  Curl().EasyGetinfo(curl, CURLINFO_FILETIME_T, &time);
  info.Size = size;
  info.ModifiedTime = time;
  return info;
}

std::int64_t TFtpClient::Download(const std::string& APath, const std::filesystem::path& ATarget,
                                  std::int64_t AResumeFrom, std::int64_t AMaxBytes) {
  // The target is opened before the server is contacted, so an unwritable one fails early.
  // O_NOFOLLOW refuses a target that is itself a symbolic link, and the old content is dropped
  // only when the download does not resume.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (AResumeFrom > 0 ? 0 : O_TRUNC);
  const platform::TFileDescriptor file(::open(ATarget.c_str(), flags, 0644));
  if (!file)
    throw EFtpLocalError(fmt::format("Cannot write \"{}\": {}", ATarget.string(), platform::ErrnoText(errno)),
                         CURLE_WRITE_ERROR);
  const int fd = file.Get();
  // Drops what lies beyond the resume point: with AResumeFrom 1000 and a file of 1200 bytes, the
  // last 200 are fetched again.
  if (AResumeFrom > 0 && (::ftruncate(fd, AResumeFrom) != 0 || ::lseek(fd, AResumeFrom, SEEK_SET) < 0))
    throw EFtpLocalError(fmt::format("Cannot resume \"{}\": {}", ATarget.string(), platform::ErrnoText(errno)),
                         CURLE_WRITE_ERROR);
  const std::string path = Resolve(APath, false);
  Prepare(BuildUrl(FTls.Mode, FHost, FPort, path));
  if (AResumeFrom > 0)
    Curl().EasySetopt(static_cast<CURL*>(FCurl), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(AResumeFrom));
  int writeError = 0;
  bool tooLong = false;
  // Counts down the bytes this call may still receive; the part already present on a resume is not
  // included. A negative AMaxBytes acts as 0.
  std::int64_t room = std::max<std::int64_t>(AMaxBytes, 0);
  TSink sink{[fd, &writeError, &tooLong, &room](const char* AData, std::size_t ASize) {
    // Checked before the write, so a block that does not fit is not written at all and room cannot
    // become negative.
    if (static_cast<std::uint64_t>(ASize) > static_cast<std::uint64_t>(room)) {
      tooLong = true;
      return false;
    }
    room -= static_cast<std::int64_t>(ASize);
    if (!platform::WriteAll(fd, AData, ASize)) {
      // Saved here because the calls made while the transfer winds down can change errno.
      writeError = errno;
      return false;
    }
    return true;
  }};
  FSink = &sink;
  try {
    Perform("Download of \"" + path + "\" failed");
  } catch (const EFtpLocalError&) {
    FSink = nullptr;
    // Both refusals of the sink arrive as the same exception; the two captured variables tell a
    // failed write from a file that is too long.
    if (writeError != 0)
      throw EFtpLocalError(fmt::format("Cannot write \"{}\": {}", ATarget.string(), platform::ErrnoText(writeError)),
                           CURLE_WRITE_ERROR);
    if (tooLong)
      throw EFtpError(fmt::format("\"{}\" is longer than {} bytes", path, AMaxBytes), CURLE_FILESIZE_EXCEEDED);
    throw;
  } catch (...) {
    FSink = nullptr;
    throw;
  }
  FSink = nullptr;
  FConnected = true;
  // Counts the bytes of this call only, without the part before AResumeFrom.
  return sink.Received;
}

// DIRLISTONLY asks for bare names instead of the server's long listing format. The text is
// collected whole and split only after the transfer has succeeded.
std::vector<std::string> TFtpClient::ListNames(const std::string& ADir) {
  const std::string dir = Resolve(ADir, true);
  Prepare(BuildUrl(FTls.Mode, FHost, FPort, dir));
  Curl().EasySetopt(static_cast<CURL*>(FCurl), CURLOPT_DIRLISTONLY, 1L);
  std::string text;
  bool tooLong = false;
  TSink sink{[&](const char* AData, std::size_t ASize) {
    // Tested before the append, so the text in memory never exceeds FMaxListingBytes.
    if (text.size() + ASize > FMaxListingBytes) {
      tooLong = true;
      return false;
    }
    text.append(AData, ASize);
    return true;
  }};
  FSink = &sink;
  try {
    Perform("Listing of \"" + dir + "\" failed");
  } catch (const EFtpLocalError&) {
    FSink = nullptr;
    if (tooLong)
      throw EFtpError(fmt::format("The listing of \"{}\" is longer than {} bytes", dir, FMaxListingBytes),
                      CURLE_FILESIZE_EXCEEDED);
    throw;
  } catch (...) {
    // The sink goes out of scope with this function, so the pointer is cleared on the failure
    // paths too.
    FSink = nullptr;
    throw;
  }
  FSink = nullptr;
  FConnected = true;
  std::vector<std::string> names;
  std::size_t start = 0;
  // Accepts both line endings and skips blank lines: "a\r\n\r\nb" gives "a" and "b". A last line
  // without a line break ends at the end of the text, and start then moves past it and ends the
  // loop.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty())
      names.push_back(std::move(line));
    start = end + 1;
  }
  return names;
}

} // namespace quil
