/*
 * Carries bytes over TCP, plain or under TLS 1.2, for clients and servers. The sockets of
 * connections are non-blocking: ReceiveOnce and SendOnce try once and report 0 when nothing moves,
 * and the layers above them wait in Poll, which runs the wait hook, until a deadline ends the
 * wait. Small reads pass through a buffer and writes may be held back, so a read that needs the
 * socket first sends what is held. TTcpClient and TTcpServer produce the connections, and StartTls
 * lays a TLS session over one, with a context from a cache shared by the process.
 */
#include "platform/net/Tcp.h"

#include "platform/rtl/Clock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quil {

namespace {

constexpr std::size_t kReadBufferSize = 64 * 1024;
// Held writes leave once this much waits.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

using TSteady = std::chrono::steady_clock;

using platform::ErrnoText;

// Milliseconds left until ADeadline for poll; -1 without a deadline.
int PollTimeout(TTimeout ATimeout) {
  if (ATimeout.count() < 0)
    return -1;
  // Capped so that the 64-bit count fits poll's int: 5000 stays 5000, while 3,000,000,000 becomes
  // 1,073,741,824, about twelve days.
  return static_cast<int>(std::min<std::int64_t>(ATimeout.count(), 1 << 30));
}

// poll that calls AHook before each slice of at most kWaitHookSlice; plain poll without one.
int PollHooked(pollfd* AFds, nfds_t ACount, TTimeout ATimeout, const TWaitHook& AHook) {
  if (!AHook)
    return ::poll(AFds, ACount, PollTimeout(ATimeout));
  const auto deadline = ATimeout.count() < 0 ? TSteady::time_point::max() : TSteady::now() + ATimeout;
  for (;;) {
    // The hook runs before the first poll too, so a stop already asked for ends the call before it
    // waits. What it raises passes on to the caller.
    AHook();
    TTimeout slice = kWaitHookSlice;
    if (deadline != TSteady::time_point::max()) {
      // Rounded up: with 0.4 ms left the slice is 1 ms, where rounding down would give 0 and
      // report the timeout early. A timeout of 250 ms makes slices of about 100, 100 and 50 ms.
      const auto left = std::chrono::ceil<TTimeout>(deadline - TSteady::now());
      if (left.count() <= 0)
        return 0;
      slice = std::min(slice, left);
    }
    const int n = ::poll(AFds, ACount, static_cast<int>(slice.count()));
    if (n != 0)
      return n;
  }
}

// ReceiveOnce and SendOnce rely on EAGAIN instead of blocking. Connect creates its sockets
// non-blocking, so the early return spares them the second call; accepted ones get the flag here.
void SetNonBlocking(int ASocket) {
  const int flags = ::fcntl(ASocket, F_GETFL, 0);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0)
    return;
  if (flags < 0 || ::fcntl(ASocket, F_SETFL, flags | O_NONBLOCK) < 0)
    throw ESocketError::CreateFmt("Socket Error # {}\n{}", errno, ErrnoText(errno));
}

// The error queue of OpenSSL as one text, emptied.
std::string TlsErrorText() {
  // The queue belongs to the thread and is read oldest first. An empty queue gives an empty text,
  // which StartTls takes as its cue to name another reason.
  std::string text;
  while (const unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty())
      text += "; ";
    text += buffer;
  }
  return text;
}

struct TSslCtxDeleter {
  void operator()(SSL_CTX* ACtx) const noexcept { SSL_CTX_free(ACtx); }
};

// The certificate bundle of the system's trust, parsed once per process and only when a chain
// needs an issuer that the hashed folder lacks.
const std::vector<X509*>& TrustBundle() {
  // Kept to the process's end: contexts still in use may hold its certificates.
  static const std::vector<X509*>* const bundle = [] {
    auto* certificates = new std::vector<X509*>();
    const char* env = std::getenv(X509_get_default_cert_file_env());
    const std::string file = env != nullptr ? env : X509_get_default_cert_file();
    X509_STORE* store = X509_STORE_new();
    if (store != nullptr && X509_STORE_load_file(store, file.c_str()) == 1) {
      STACK_OF(X509)* all = X509_STORE_get1_all_certs(store);
      for (int i = 0; i < sk_X509_num(all); ++i) {
        // sk_X509_value only lends the certificate, so the vector takes a reference of its own,
        // which outlasts the freeing of the stack and the store below.
        X509* certificate = sk_X509_value(all, i);
        if (X509_up_ref(certificate) == 1)
          certificates->push_back(certificate);
      }
      sk_X509_pop_free(all, X509_free);
    }
    X509_STORE_free(store);
    ERR_clear_error();
    return certificates;
  }();
  return *bundle;
}

// Hands the bundle's certificates of a subject to the store that asks, as the hashed-folder
// lookup does; the answer is borrowed, the store holds the references.
int BundleBySubject(X509_LOOKUP* ALookup, X509_LOOKUP_TYPE AType, const X509_NAME* AName, X509_OBJECT* AResult) {
  if (AType != X509_LU_X509 || AResult == nullptr)
    return 0;
  X509_STORE* store = X509_LOOKUP_get_store(ALookup);
  X509* first = nullptr;
  for (X509* certificate : TrustBundle())
    if (X509_NAME_cmp(X509_get_subject_name(certificate), AName) == 0) {
      // Several certificates may bear one subject, as when an authority renews its own. All of
      // them go into the store so that the chain check can try each, while the first is the direct
      // answer.
      if (store != nullptr)
        X509_STORE_add_cert(store, certificate);
      if (first == nullptr)
        first = certificate;
    }
  ERR_clear_error();
  if (first == nullptr || X509_OBJECT_set1_X509(AResult, first) != 1)
    return 0;
  // X509_OBJECT_set1_X509 took a reference for AResult that the asking store does not release.
  // Dropping it here makes the answer a borrowed one; the bundle's own reference keeps the
  // certificate alive.
  X509_free(first);
  return 1;
}

X509_LOOKUP_METHOD* BundleLookupMethod() {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("quil trust bundle");
    if (m != nullptr && X509_LOOKUP_meth_set_get_by_subject(m, BundleBySubject) != 1) {
      X509_LOOKUP_meth_free(m);
      m = nullptr;
    }
    return m;
  }();
  return method;
}

// The system's trusted certificates, looked up by subject in their hashed folder as a chain is
// checked rather than all parsed into the context (some 850 kB that a cached context keeps).
// Where the folder has no such entries, or the environment names its own places, the bundle
// file and the folders of OpenSSL's default places are used: the bundle through the lookup
// above, the folders as they are.
void LoadSystemTrust(SSL_CTX* ACtx) {
  const char* dir = X509_get_default_cert_dir();
  bool hashed = false;
  if (std::getenv(X509_get_default_cert_file_env()) == nullptr &&
      std::getenv(X509_get_default_cert_dir_env()) == nullptr) {
    // With an error code a missing or unreadable folder ends the loop instead of raising. One
    // entry ending in .0 is enough, since hashed names are a subject hash, a dot and a counter
    // from 0.
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
      if (it->path().extension() == ".0") {
        hashed = true;
        break;
      }
  }
  if (hashed && SSL_CTX_load_verify_dir(ACtx, dir) == 1)
    return;
  X509_STORE* store = SSL_CTX_get_cert_store(ACtx);
  if (X509_LOOKUP_METHOD* method = BundleLookupMethod())
    X509_STORE_add_lookup(store, method);
  if (X509_LOOKUP* folders = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()))
    X509_LOOKUP_add_dir(folders, nullptr, X509_FILETYPE_DEFAULT);
  ERR_clear_error();
}

struct TSslSessionDeleter {
  void operator()(SSL_SESSION* ASession) const noexcept { SSL_SESSION_free(ASession); }
};
using TSslSession = std::unique_ptr<SSL_SESSION, TSslSessionDeleter>;

// A client context with the sessions it made, one per peer: a later connection to the same
// peer resumes its session and skips the key exchange and the certificate check, which cost
// most of a call to a near server. The sessions belong to their context, so a changed CA
// file or verification setting never resumes a session that was checked under another.
struct TClientContext {
  std::shared_ptr<SSL_CTX> Ctx;
  std::mutex Lock;
  std::map<std::string, TSslSession> Sessions;

  // The peer's session while it may still be resumed; a copy the caller frees.
  TSslSession Resumable(const std::string& APeer) {
    std::lock_guard guard(Lock);
    const auto found = Sessions.find(APeer);
    if (found == Sessions.end())
      return nullptr;
    SSL_SESSION* session = found->second.get();
    // Whole seconds since the session was made. With a timeout of 300 it is offered at age 299 and
    // dropped at 300; a negative age means that the clock was set back, so the age says nothing.
    const std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - SSL_SESSION_get_time(session);
    if (SSL_SESSION_is_resumable(session) != 1 || age < 0 || age >= SSL_SESSION_get_timeout(session)) {
      Sessions.erase(found);
      return nullptr;
    }
    // The extra reference keeps the session valid for the caller even if another thread replaces
    // or forgets it once the lock is released.
    SSL_SESSION_up_ref(session);
    return TSslSession(session);
  }
  void Keep(const std::string& APeer, SSL* ASsl) {
    TSslSession session(SSL_get1_session(ASsl));
    std::lock_guard guard(Lock);
    if (!session || SSL_SESSION_is_resumable(session.get()) != 1) {
      Sessions.erase(APeer);
      return;
    }
    // A few servers are called; an agent that meets many starts afresh.
    if (Sessions.size() >= 64 && !Sessions.contains(APeer))
      Sessions.clear();
    Sessions[APeer] = std::move(session);
  }
  void Forget(const std::string& APeer) {
    std::lock_guard guard(Lock);
    Sessions.erase(APeer);
  }
};

// The client context of a set of TLS settings, made once: loading the trusted certificates
// costs far more than a handshake. A changed CA file makes a new one.
std::shared_ptr<TClientContext> ClientContext(const TTlsSettings& ASettings) {
  // The key holds what shapes the context, parted by line breaks: cipher list, verification, CA
  // file and, below, that file's time and size. The name to check is left out because StartTls
  // sets it per session, so connections to different hosts share one context.
  std::string key = ASettings.CipherList + '\n' + (ASettings.VerifyPeer ? "verify\n" : "\n") + ASettings.CAFile;
  if (ASettings.VerifyPeer && !ASettings.CAFile.empty()) {
    struct stat status {};
    if (::stat(ASettings.CAFile.c_str(), &status) == 0)
      key += fmt::format("\n{}.{}\n{}", status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_size);
  }
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<TClientContext>> contexts;
  // Held until the context is built, so threads that start with the same settings wait for one
  // context instead of each loading the certificates. A build that raises stores nothing, and the
  // next call tries again.
  std::lock_guard guard(lock);
  if (const auto found = contexts.find(key); found != contexts.end())
    return found->second;

  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_client_method()), TSslCtxDeleter());
  if (!ctx)
    throw ETlsError("Could not create the TLS context: " + TlsErrorText());
  // Both limits are TLS 1.2, where the session is complete when the handshake ends. StartTls can
  // therefore keep it right after SSL_connect; TLS 1.3 sends its tickets later.
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
  // Whatever has arrived is taken in one read, not a record header and a body at a time.
  SSL_CTX_set_read_ahead(ctx.get(), 1);
  SSL_CTX_set_default_read_buffer_len(ctx.get(), kReadBufferSize);
  if (!ASettings.CipherList.empty() && SSL_CTX_set_cipher_list(ctx.get(), ASettings.CipherList.c_str()) != 1)
    throw ETlsError("No usable cipher in \"" + ASettings.CipherList + "\": " + TlsErrorText());
  if (ASettings.VerifyPeer) {
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    if (ASettings.CAFile.empty())
      LoadSystemTrust(ctx.get());
    else if (SSL_CTX_load_verify_locations(ctx.get(), ASettings.CAFile.c_str(), nullptr) != 1)
      throw ETlsError("Could not load the CA file \"" + ASettings.CAFile + "\": " + TlsErrorText());
  } else {
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  }
  // A few settings are in use at a time; a process that keeps making new ones starts afresh.
  if (contexts.size() >= 16)
    contexts.clear();
  auto client = std::make_shared<TClientContext>();
  client->Ctx = std::move(ctx);
  contexts.emplace(std::move(key), client);
  return client;
}

} // namespace

// Builds and caches the context ahead of the first connection, so that StartTls with the same
// settings finds it ready. False means that it could not be built, for example because the CA file
// does not load; the reason is dropped.
bool PrepareTlsClient(const TTlsSettings& ASettings) noexcept {
  try {
    ClientContext(ASettings);
    return true;
  } catch (const std::exception&) {
    ERR_clear_error();
    return false;
  }
}

namespace {

// The socket under a TLS session. OpenSSL's own socket BIO writes with write(2), which raises
// SIGPIPE on a lost peer; this one sends with MSG_NOSIGNAL, so a lost peer is an error and the
// process's signal handling is left alone.
int SocketBioWrite(BIO* ABio, const char* AData, int ACount) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(ABio)));
  BIO_clear_retry_flags(ABio);
  const ssize_t n =
      platform::RetryOnInterrupt([&] { return ::send(fd, AData, static_cast<std::size_t>(ACount), MSG_NOSIGNAL); });
  if (n >= 0)
    return static_cast<int>(n);
  // The retry flag makes SSL_get_error answer SSL_ERROR_WANT_WRITE, on which the caller polls.
  // Without it a full send buffer would count as a failed connection.
  if (errno == EAGAIN || errno == EWOULDBLOCK)
    BIO_set_retry_write(ABio);
  return -1;
}

int SocketBioRead(BIO* ABio, char* AData, int ACount) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(ABio)));
  BIO_clear_retry_flags(ABio);
  const ssize_t n = platform::RetryOnInterrupt([&] { return ::recv(fd, AData, static_cast<std::size_t>(ACount), 0); });
  if (n > 0)
    return static_cast<int>(n);
  if (n == 0) {
    // OpenSSL asks for this to tell a lost peer from an orderly TLS end.
    BIO_set_flags(ABio, BIO_FLAGS_IN_EOF);
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK)
    BIO_set_retry_read(ABio);
  return -1;
}

// Flush has to succeed: OpenSSL flushes during the handshake and would take a 0 as a failure,
// though nothing is buffered here. Commands that are not listed get 0, for not supported.
long SocketBioCtrl(BIO* ABio, int ACommand, long, void*) {
  switch (ACommand) {
  case BIO_CTRL_FLUSH:
  case BIO_CTRL_DUP:
    return 1;
  case BIO_CTRL_EOF:
    return BIO_test_flags(ABio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
  default:
    return 0;
  }
}

int SocketBioCreate(BIO* ABio) {
  // No socket yet. The BIO has no destroy callback, since it does not own the descriptor: the
  // connection's FSocket closes it.
  BIO_set_data(ABio, reinterpret_cast<void*>(std::intptr_t{-1}));
  return 1;
}

const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quil socket");
    if (m == nullptr || BIO_meth_set_write(m, SocketBioWrite) != 1 || BIO_meth_set_read(m, SocketBioRead) != 1 ||
        BIO_meth_set_ctrl(m, SocketBioCtrl) != 1 || BIO_meth_set_create(m, SocketBioCreate) != 1)
      return static_cast<BIO_METHOD*>(nullptr);
    return m;
  }();
  return method;
}

BIO* NewSocketBio(int ASocket) {
  const BIO_METHOD* method = SocketBioMethod();
  BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
  if (bio == nullptr)
    return nullptr;
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(ASocket)));
  BIO_set_init(bio, 1);
  return bio;
}

} // namespace

// ---- TTcpConnection -----------------------------------------------------------------------

TTcpConnection::TTcpConnection(int ASocket) : FSocket(ASocket), FBuffer(new std::uint8_t[kReadBufferSize]) {
  SetNonBlocking(FSocket.Get());
  const int one = 1;
  ::setsockopt(FSocket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TTcpConnection::~TTcpConnection() {
  Close();
}

// Can be called repeatedly. Held writes are dropped, not sent, so a caller that wants them out
// calls Flush first.
void TTcpConnection::Close() noexcept {
  if (FSsl != nullptr) {
    // The closing alert travels through the socket, so this comes before FSocket.Reset. It is
    // skipped after a failed read or write, when OpenSSL permits no shutdown. The single call
    // sends the alert without waiting for the peer's.
    if (!FPeerClosed && FSocket.Valid())
      SSL_shutdown(FSsl);
    SSL_free(FSsl);
    FSsl = nullptr;
  }
  FSocket.Reset();
  FStart = FEnd = 0;
  FHeld.clear();
  FHolding = false;
  FReadError = nullptr;
}

void TTcpConnection::StartTls(const TTlsSettings& ASettings, const std::string& AHost, int APort, TTimeout ATimeout) {
  // Shared ownership keeps the context and its sessions alive through the handshake even if
  // another thread empties the cache. Afterwards FSsl has its own reference to the SSL_CTX.
  const std::shared_ptr<TClientContext> client = ClientContext(ASettings);
  SSL_CTX* const ctx = client->Ctx.get();
  const std::string name = ASettings.HostName.empty() ? AHost : ASettings.HostName;
  // The checked name is part of the key beside host and port, because a resumed session skips the
  // certificate check: one checked for name a must not serve a connection that expects name b.
  const std::string peer = fmt::format("{}\n{}\n{}", AHost, APort, name);
  if (!ASettings.VerifyPeer && ASettings.OnWarning)
    ASettings.OnWarning(fmt::format("TLS certificate verification is turned off for {}:{}", AHost, APort));

  FSsl = SSL_new(ctx);
  if (FSsl == nullptr)
    throw ETlsError("Could not create the TLS session: " + TlsErrorText());
  BIO* bio = NewSocketBio(FSocket.Get());
  if (bio == nullptr) {
    SSL_free(FSsl);
    FSsl = nullptr;
    throw ETlsError("Could not create the TLS session: " + TlsErrorText());
  }
  SSL_set_bio(FSsl, bio, bio);
  in6_addr address6;
  in_addr address4;
  // A numeric address is not sent as the server name, which TLS defines for DNS names only. It is
  // compared with the certificate's address entries instead of its names.
  const bool isAddress =
      inet_pton(AF_INET, name.c_str(), &address4) == 1 || inet_pton(AF_INET6, name.c_str(), &address6) == 1;
  if (!isAddress)
    SSL_set_tlsext_host_name(FSsl, name.c_str());
  if (ASettings.VerifyPeer) {
    X509_VERIFY_PARAM* param = SSL_get0_param(FSsl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const int set = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str())
                              : X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
    if (set != 1)
      throw ETlsError("Cannot check the certificate against \"" + name + "\"");
  }

  const TSslSession resumable = client->Resumable(peer);
  if (resumable)
    SSL_set_session(FSsl, resumable.get());

  const auto deadline = ATimeout.count() < 0 ? TSteady::time_point::max() : TSteady::now() + ATimeout;
  for (;;) {
    // SSL_get_error also looks at the thread's error queue, so leftovers of earlier calls must go
    // first. ReceiveOnce and SendOnce clear it for the same reason.
    ERR_clear_error();
    const int result = SSL_connect(FSsl);
    if (result == 1) {
      if (SSL_session_reused(FSsl) != 1)
        client->Keep(peer, FSsl);
      break;
    }
    const int error = SSL_get_error(FSsl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      TTimeout left = kNoTimeout;
      if (deadline != TSteady::time_point::max()) {
        left = std::chrono::duration_cast<TTimeout>(deadline - TSteady::now());
        if (left.count() <= 0) {
          SSL_free(FSsl);
          FSsl = nullptr;
          throw EReadTimeout("TLS handshake timed out.");
        }
      }
      try {
        // The result is not needed: whether ready, timed out or interrupted, the loop tries
        // SSL_connect again, and the deadline check above decides when to stop.
        Poll(static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), left);
      } catch (...) {
        SSL_free(FSsl);
        FSsl = nullptr;
        throw;
      }
      continue;
    }
    // The offered session may be the cause, so the next attempt makes a full handshake.
    client->Forget(peer);
    std::string reason = TlsErrorText();
    // A failed certificate check is reported in its own words, such as an expired certificate,
    // rather than as OpenSSL's general handshake error. It has to be read before SSL_free.
    const long verify = SSL_get_verify_result(FSsl);
    if (verify != X509_V_OK)
      reason = X509_verify_cert_error_string(verify);
    if (reason.empty())
      reason = error == SSL_ERROR_SYSCALL ? "the peer closed the connection" : "handshake failed";
    SSL_free(FSsl);
    FSsl = nullptr;
    throw ETlsError(fmt::format("TLS handshake with {}:{} failed: {}", AHost, APort, reason));
  }
}

std::string TTcpConnection::TlsProtocol() const {
  return FSsl ? SSL_get_version(FSsl) : "";
}

bool TTcpConnection::TlsResumed() const noexcept {
  return FSsl != nullptr && SSL_session_reused(FSsl) == 1;
}

std::string TTcpConnection::TlsCipher() const {
  return FSsl ? SSL_get_cipher_name(FSsl) : "";
}

// One attempt without waiting. A result above 0 is the number of bytes; 0 means not ready, and the
// caller waits for POLLOUT if AWantWrite is set, else for POLLIN. The peer's end and errors are
// raised, not returned. ACount must be above 0, since a plain recv of 0 bytes also returns 0 and
// would pass for the end.
std::size_t TTcpConnection::ReceiveOnce(void* ABuffer, std::size_t ACount, bool& AWantWrite) {
  AWantWrite = false;
  if (!FSocket)
    throw EConnectionClosed("Connection Closed Gracefully.");
  // Set by Fill when an error came after bytes that were still to be read. It stays until Close,
  // so each later attempt meets the same error.
  if (FReadError)
    std::rethrow_exception(FReadError);
  if (FSsl != nullptr) {
    ERR_clear_error();
    const int n = SSL_read(FSsl, ABuffer, static_cast<int>(std::min<std::size_t>(ACount, 1 << 30)));
    if (n > 0)
      return static_cast<std::size_t>(n);
    const int error = SSL_get_error(FSsl, n);
    if (error == SSL_ERROR_WANT_READ)
      return 0;
    if (error == SSL_ERROR_WANT_WRITE) {
      AWantWrite = true;
      return 0;
    }
    FPeerClosed = true;
    if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
      throw EConnectionClosed("Connection Closed Gracefully.");
    // The stream broke off without the closing alert, so data may be missing at its end. The
    // separate message lets this be told from an orderly end.
    if (error == SSL_ERROR_SSL && ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
      ERR_clear_error();
      throw EConnectionClosed("Connection closed by the peer without ending TLS.");
    }
    throw ETlsError("TLS read failed: " + TlsErrorText());
  }
  const ssize_t n = platform::RetryOnInterrupt([&] { return ::recv(FSocket.Get(), ABuffer, ACount, 0); });
  if (n > 0)
    return static_cast<std::size_t>(n);
  if (n == 0) {
    FPeerClosed = true;
    throw EConnectionClosed("Connection Closed Gracefully.");
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK)
    return 0;
  FPeerClosed = true;
  if (errno == ECONNRESET)
    throw EConnectionClosed("Connection reset by peer.");
  throw ESocketError::CreateFmt("Socket Error # {}\n{}", errno, ErrnoText(errno));
}

// The counterpart of ReceiveOnce: 0 means wait for POLLOUT, or for POLLIN if AWantRead is set.
// Once FPeerClosed is set, it raises without touching the socket.
std::size_t TTcpConnection::SendOnce(const void* ABuffer, std::size_t ACount, bool& AWantRead) {
  AWantRead = false;
  if (!FSocket || FPeerClosed)
    throw EConnectionClosed("Connection Closed Gracefully.");
  if (FSsl != nullptr) {
    ERR_clear_error();
    const int n = SSL_write(FSsl, ABuffer, static_cast<int>(std::min<std::size_t>(ACount, 1 << 30)));
    if (n > 0)
      return static_cast<std::size_t>(n);
    const int error = SSL_get_error(FSsl, n);
    if (error == SSL_ERROR_WANT_WRITE)
      return 0;
    if (error == SSL_ERROR_WANT_READ) {
      AWantRead = true;
      return 0;
    }
    FPeerClosed = true;
    if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_ZERO_RETURN)
      throw EConnectionClosed("Connection Closed Gracefully.");
    throw ETlsError("TLS write failed: " + TlsErrorText());
  }
  const ssize_t n = platform::RetryOnInterrupt([&] { return ::send(FSocket.Get(), ABuffer, ACount, MSG_NOSIGNAL); });
  if (n >= 0)
    return static_cast<std::size_t>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK)
    return 0;
  FPeerClosed = true;
  if (errno == EPIPE || errno == ECONNRESET)
    throw EConnectionClosed("Connection Closed Gracefully.");
  throw ESocketError::CreateFmt("Socket Error # {}\n{}", errno, ErrnoText(errno));
}

int TTcpConnection::Poll(short AEvents, TTimeout ATimeout) {
  pollfd fd{FSocket.Get(), AEvents, 0};
  return PollHooked(&fd, 1, ATimeout, FWaitHook);
}

// Turns the result of Poll into exceptions and returns only when the socket is ready; ARead picks
// which timeout is raised. A hang-up also counts as ready, and the next attempt then reports it.
void TTcpConnection::WaitFor(short AEvents, TTimeout ATimeout, bool ARead) {
  const int n = platform::RetryOnInterrupt([&] { return Poll(AEvents, ATimeout); });
  if (n > 0)
    return;
  if (n == 0 && ARead)
    throw EReadTimeout("Read timed out.");
  if (n == 0)
    throw EWriteTimeout("Write timed out.");
  throw ESocketError::CreateFmt("Socket Error # {}\n{}", errno, ErrnoText(errno));
}

// Makes sure that unread bytes stand in the buffer, from FStart up to FEnd. False means that the
// time ran out. A timeout of 0 tries the socket once and does not poll, which HasBufferedData
// builds on.
bool TTcpConnection::Fill(TTimeout ATimeout) {
  if (FStart < FEnd)
    return true;
  // The peer may be waiting for the held request before it answers; without this the read would
  // wait for a reply to something not yet sent.
  if (!FHeld.empty())
    Flush();
  FStart = FEnd = 0;
  const auto deadline = ATimeout.count() < 0 ? TSteady::time_point::max() : TSteady::now() + ATimeout;
  for (;;) {
    bool wantWrite = false;
    // Tried before polling: OpenSSL may already hold records that have left the socket, and poll
    // would not see them.
    std::size_t n = ReceiveOnce(FBuffer.get(), kReadBufferSize, wantWrite);
    if (n > 0) {
      // TLS hands out one record a read; the records that came with it are taken too.
      while (FSsl != nullptr && n < kReadBufferSize && SSL_has_pending(FSsl) == 1) {
        std::size_t more = 0;
        try {
          more = ReceiveOnce(FBuffer.get() + n, kReadBufferSize - n, wantWrite);
        } catch (const ESocketError&) {
          // the bytes so far are read first; the reads after them meet the end
          FReadError = std::current_exception();
          break;
        }
        // SSL_has_pending also counts an incomplete record, which yields nothing yet. Without this
        // the loop would spin until the rest arrives.
        if (more == 0)
          break;
        n += more;
      }
      FEnd = n;
      Throttle(n);
      return true;
    }
    TTimeout left = kNoTimeout;
    if (deadline != TSteady::time_point::max()) {
      left = std::chrono::duration_cast<TTimeout>(deadline - TSteady::now());
      if (left.count() <= 0)
        return false;
    }
    const int ready = Poll(static_cast<short>(wantWrite ? POLLOUT : POLLIN), left);
    if (ready == 0)
      return false;
    if (ready < 0 && errno != EINTR)
      throw ESocketError::CreateFmt("Socket Error # {}\n{}", errno, ErrnoText(errno));
  }
}

std::size_t TTcpConnection::ReadSome(void* ABuffer, std::size_t AMaxCount) {
  if (AMaxCount == 0)
    return 0;
  if (!FHeld.empty())
    Flush();
  if (FStart == FEnd && AMaxCount >= kReadBufferSize) {
    // Large reads bypass the buffer.
    const auto deadline = FReadTimeout.count() < 0 ? TSteady::time_point::max() : TSteady::now() + FReadTimeout;
    for (;;) {
      bool wantWrite = false;
      const std::size_t n = ReceiveOnce(ABuffer, AMaxCount, wantWrite);
      if (n > 0) {
        Throttle(n);
        return n;
      }
      TTimeout left = kNoTimeout;
      if (deadline != TSteady::time_point::max()) {
        left = std::chrono::duration_cast<TTimeout>(deadline - TSteady::now());
        if (left.count() <= 0)
          throw EReadTimeout("Read timed out.");
      }
      WaitFor(wantWrite ? POLLOUT : POLLIN, left, true);
    }
  }
  if (!Fill(FReadTimeout))
    throw EReadTimeout("Read timed out.");
  const std::size_t n = std::min(AMaxCount, FEnd - FStart);
  std::memcpy(ABuffer, FBuffer.get() + FStart, n);
  FStart += n;
  return n;
}

// The read timeout starts anew with each piece, so it limits the silence between pieces, not the
// whole read. If a piece fails, those before it are already consumed.
void TTcpConnection::ReadExact(void* ABuffer, std::size_t ACount) {
  auto* target = static_cast<std::uint8_t*>(ABuffer);
  while (ACount > 0) {
    const std::size_t n = ReadSome(target, ACount);
    target += n;
    ACount -= n;
  }
}

std::uint8_t TTcpConnection::ReadByte() {
  if (FStart < FEnd)
    return FBuffer[FStart++];
  std::uint8_t value = 0;
  ReadExact(&value, 1);
  return value;
}

// Goes on after partial sends: if 60 of 100 bytes are taken, the next call offers the remaining
// 40. After a 0 the same bytes are offered again, as SSL_write requires. FWriteTimeout covers each
// wait for room, not the whole transfer.
void TTcpConnection::SendAll(const std::uint8_t* ASource, std::size_t ACount) {
  while (ACount > 0) {
    bool wantRead = false;
    const std::size_t n = SendOnce(ASource, ACount, wantRead);
    if (n > 0) {
      ASource += n;
      ACount -= n;
      Throttle(n);
      continue;
    }
    WaitFor(wantRead ? POLLIN : POLLOUT, FWriteTimeout, false);
  }
}

// Without holding, the bytes go straight out. While holding, FHeld stays below 64 KiB between
// calls, and the order is kept because large pieces are sent directly only when FHeld is empty.
void TTcpConnection::WriteAll(const void* ABuffer, std::size_t ACount) {
  const auto* source = static_cast<const std::uint8_t*>(ABuffer);
  if (!FHolding) {
    SendAll(source, ACount);
    return;
  }
  if (!FSocket || FPeerClosed)
    throw EConnectionClosed("Connection Closed Gracefully.");
  // A full buffer leaves at once; what does not fill it waits for more.
  if (!FHeld.empty() && FHeld.size() + ACount >= kWriteBufferSize) {
    // With 60,000 bytes held and 10,000 more, 5,536 fill the buffer to 65,536 and are flushed, and
    // the other 4,464 are held. The condition ensures that take is not above ACount.
    const std::size_t take = kWriteBufferSize - FHeld.size();
    FHeld.insert(FHeld.end(), source, source + take);
    source += take;
    ACount -= take;
    Flush();
    FHolding = true;
  }
  if (ACount >= kWriteBufferSize) {
    SendAll(source, ACount);
    return;
  }
  if (FHeld.capacity() < kWriteBufferSize)
    FHeld.reserve(kWriteBufferSize);
  FHeld.insert(FHeld.end(), source, source + ACount);
}

// Lasts until Flush, DiscardHeldWrites or Close. A read that has to flush held bytes ends the
// holding too.
void TTcpConnection::HoldWrites() noexcept {
  FHolding = true;
}

void TTcpConnection::Flush() {
  FHolding = false;
  if (FHeld.empty())
    return;
  // Taken out first: bytes that failed to leave must not go out with a later message.
  std::vector<std::uint8_t> held;
  held.swap(FHeld);
  // FHolding is off and FHeld empty by now, and the check needs both: it does not look at the
  // socket while writes are held, and its read through Fill would start another flush if bytes
  // were still there.
  CheckForDisconnect();
  SendAll(held.data(), held.size());
  held.clear();
  FHeld.swap(held);
}

void TTcpConnection::DiscardHeldWrites() noexcept {
  FHolding = false;
  FHeld.clear();
}

bool TTcpConnection::HasBufferedData() {
  if (FStart < FEnd)
    return true;
  if (!FSocket || FPeerClosed)
    return false;
  try {
    // May move bytes from the socket into the buffer, where the next read finds them. If the peer
    // has ended, ReceiveOnce has set FPeerClosed before the exception is caught here.
    return Fill(TTimeout(0));
  } catch (const EConnectionClosed&) {
    return false;
  }
}

bool TTcpConnection::WaitReadable(TTimeout ATimeout) {
  if (FStart < FEnd)
    return true;
  if (!FSocket || FPeerClosed)
    return false;
  return Fill(ATimeout);
}

// Raises when the peer is gone and nothing is left to read. Unread bytes let it pass, so an answer
// sent just before the close can still be fetched.
void TTcpConnection::CheckForDisconnect() {
  if (!FSocket)
    throw EConnectionClosed("Connection Closed Gracefully.");
  if (FStart < FEnd)
    return;
  // Nothing leaves while writes are held; the flush looks once for all of them.
  if (!FPeerClosed && !FHolding) {
    // A look without waiting. A hang-up counts only if HasBufferedData finds nothing more, as the
    // peer may have sent data and then closed.
    pollfd fd{FSocket.Get(), POLLIN | POLLRDHUP, 0};
    if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0 && !HasBufferedData())
      FPeerClosed = true;
  }
  if (FPeerClosed)
    throw EConnectionClosed("Connection Closed Gracefully.");
}

void TTcpConnection::Throttle(std::size_t ABytes) {
  if (FThrottle)
    FThrottle->Transferred(ABytes);
}

// ---- TTcpClient ---------------------------------------------------------------------------

void TTcpClient::SetReadTimeout(TTimeout AValue) {
  FReadTimeout = AValue;
  if (FConnection)
    FConnection->SetReadTimeout(AValue);
}

void TTcpClient::SetThrottle(std::shared_ptr<IBandwidthThrottle> AThrottle) {
  FThrottle = std::move(AThrottle);
  if (FConnection)
    FConnection->SetThrottle(FThrottle);
}

void TTcpClient::SetWaitHook(TWaitHook AHook) {
  FWaitHook = std::move(AHook);
  if (FConnection)
    FConnection->SetWaitHook(FWaitHook);
}

// Looks up the host, tries its addresses in order and keeps the first that connects. FConnection
// is set last, so a failure, also one in the TLS handshake, leaves the client disconnected.
void TTcpClient::Connect() {
  Disconnect();
  if (FPort <= 0 || FPort > 65535)
    throw ESocketError::CreateFmt("Invalid port {}", FPort);
  addrinfo hints{};
  hints.ai_family = FIPVersion == TSocketIPVersion::IPv6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  // One deadline covers the lookup and the attempts at the addresses; the TLS handshake gets the
  // full FConnectTimeout for itself.
  const auto deadline = FConnectTimeout.count() < 0 ? TSteady::time_point::max() : TSteady::now() + FConnectTimeout;
  TAddressInfo list;
  const std::string port = std::to_string(FPort);
  const int lookup =
      LookUpAddresses(FHost.empty() ? nullptr : FHost.c_str(), port.c_str(), hints, list, {FConnectTimeout, FWaitHook});
  // EAI_AGAIN also stands for a resolver's temporary failure or too many hanging lookups, so the
  // clock tells whether the deadline was the cause.
  if (lookup == EAI_AGAIN && TSteady::now() >= deadline)
    throw EConnectTimeout::CreateFmt("Connect to {}:{} timed out.", FHost, FPort);
  if (lookup != 0)
    throw ESocketError::CreateFmt("Could not resolve host \"{}\": {}", FHost, gai_strerror(lookup));
  std::string lastError = "no address";
  bool timedOut = false;
  for (addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    platform::TFileDescriptor fd(
        ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, entry->ai_protocol));
    if (!fd) {
      lastError = ErrnoText(errno);
      continue;
    }
    int result = ::connect(fd.Get(), entry->ai_addr, entry->ai_addrlen);
    int error = result == 0 ? 0 : errno;
    // A non-blocking connect goes on in the background. The socket turns writable when the attempt
    // has succeeded or failed, and SO_ERROR then says which.
    if (result != 0 && error == EINPROGRESS) {
      pollfd pfd{fd.Get(), POLLOUT, 0};
      // an interrupted wait goes on with what is left of the connect timeout
      const int ready = platform::RetryOnInterrupt([&] {
        TTimeout left = kNoTimeout;
        if (deadline != TSteady::time_point::max())
          left = std::max(TTimeout(0), std::chrono::duration_cast<TTimeout>(deadline - TSteady::now()));
        return PollHooked(&pfd, 1, left, FWaitHook);
      });
      if (ready == 0) {
        timedOut = true;
        lastError = "timed out";
        continue;
      }
      socklen_t length = sizeof error;
      ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if (error != 0) {
      lastError = ErrnoText(error);
      continue;
    }
    auto connection = std::make_unique<TTcpConnection>(fd.Release());
    connection->SetReadTimeout(FReadTimeout);
    connection->SetWriteTimeout(FReadTimeout);
    connection->SetThrottle(FThrottle);
    connection->SetWaitHook(FWaitHook);
    if (FTls.Enabled)
      connection->StartTls(FTls, FHost, FPort, FConnectTimeout);
    FConnection = std::move(connection);
    return;
  }
  if (timedOut)
    throw EConnectTimeout::CreateFmt("Connect to {}:{} timed out.", FHost, FPort);
  throw ESocketError::CreateFmt("Could not connect to {}:{}: {}", FHost, FPort, lastError);
}

void TTcpClient::Disconnect() noexcept {
  FConnection.reset();
}

TTcpConnection& TTcpClient::Connection() {
  if (!FConnection)
    throw ESocketError("Not Connected");
  return *FConnection;
}

// ---- TTcpServer ---------------------------------------------------------------------------

TTcpServer::TTcpServer(const std::string& AHost, int APort, int ABacklog) {
  sockaddr_storage address{};
  socklen_t length = 0;
  in6_addr address6{};
  // A numeric IPv6 address selects IPv6; anything else has to be a numeric IPv4 address, and an
  // empty host listens on the IPv4 addresses of all interfaces. Names are not looked up.
  if (!AHost.empty() && inet_pton(AF_INET6, AHost.c_str(), &address6) == 1) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = address6;
    a->sin6_port = htons(static_cast<std::uint16_t>(APort));
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<std::uint16_t>(APort));
    if (AHost.empty())
      a->sin_addr.s_addr = htonl(INADDR_ANY);
    else if (inet_pton(AF_INET, AHost.c_str(), &a->sin_addr) != 1)
      throw ESocketError("Not an address to listen on: \"" + AHost + "\"");
    length = sizeof *a;
  }
  FSocket.Reset(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!FSocket)
    throw ESocketError::CreateFmt("Socket Error # {}\n{}", errno, ErrnoText(errno));
  const int one = 1;
  ::setsockopt(FSocket.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(FSocket.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(FSocket.Get(), ABacklog) != 0) {
    const int error = errno;
    Close();
    throw ESocketError::CreateFmt("Could not listen on {}:{}: {}", AHost, APort, ErrnoText(error));
  }
  // With port 0 the system picks a free port, so FPort is read back from the socket.
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  ::getsockname(FSocket.Get(), reinterpret_cast<sockaddr*>(&bound), &boundLength);
  FPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

TTcpServer::~TTcpServer() {
  Close();
}

void TTcpServer::Close() noexcept {
  FSocket.Reset();
}

void TTcpServer::Interrupt() noexcept {
  // Set before the shutdown, so that an Accept woken by it already sees the flag. The socket is
  // not closed here: its number stays taken while another thread may still be polling it.
  FInterrupted = true;
  // A shut-down listening socket reads as hung up, which ends the poll of Accept.
  if (FSocket)
    ::shutdown(FSocket.Get(), SHUT_RDWR);
}

// Null means a timeout or an interrupt; errors are raised. The flag is tested again after the poll
// because Interrupt may come during the wait, and the wake-up then brings no client.
std::unique_ptr<TTcpConnection> TTcpServer::Accept(TTimeout ATimeout) {
  if (FInterrupted)
    return nullptr;
  pollfd fd{FSocket.Get(), POLLIN, 0};
  const int ready = platform::RetryOnInterrupt([&] { return ::poll(&fd, 1, PollTimeout(ATimeout)); });
  if (FInterrupted || ready == 0)
    return nullptr;
  if (ready < 0)
    throw ESocketError::CreateFmt("Socket Error # {}\n{}", errno, ErrnoText(errno));
  const int client = ::accept4(FSocket.Get(), nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0)
    throw ESocketError::CreateFmt("Socket Error # {}\n{}", errno, ErrnoText(errno));
  return std::make_unique<TTcpConnection>(client);
}

// ---- TBandwidthThrottle -------------------------------------------------------------------

TBandwidthThrottle::TBandwidthThrottle(std::uint64_t ABytesPerSecond, TWait AWait)
    : FBytesPerSecond(ABytesPerSecond), FWait(std::move(AWait)) {
  if (!FWait)
    FWait = [](std::chrono::nanoseconds ADelay) { std::this_thread::sleep_for(ADelay); };
}

// Holds the average rate since the first call to the limit by waiting off any lead. At 1000 bytes
// per second, 500 bytes moved in 0.1 s are due after 0.5 s, so it waits 0.4 s. A limit of 0 turns
// it off.
void TBandwidthThrottle::Transferred(std::size_t ABytes) {
  if (FBytesPerSecond == 0)
    return;
  const auto now = SteadyNow();
  if (!FStarted) {
    FStarted = true;
    FStart = now;
  }
  // The total runs on from the first call, and quiet spells count as time spent. The product below
  // is formed in long double, because FBytes times 1e9 would no longer fit 64 bits from about 18
  // GB on.
  FBytes += ABytes;
  // The time the bytes so far may take at the limit, against the time they took.
  const auto due = std::chrono::nanoseconds(
      static_cast<std::int64_t>(static_cast<long double>(FBytes) * 1e9L / static_cast<long double>(FBytesPerSecond)));
  const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(now - FStart);
  if (due > spent)
    FWait(due - spent);
}

} // namespace quil
