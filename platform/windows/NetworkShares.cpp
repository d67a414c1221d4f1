/*
 * Serves files and folders under UNC paths through the WNet calls and the Net file functions,
 * either from a locally mounted folder or through an SMB session of libsmbclient.
 * WNetAddConnection2 parses the remote name, prefers a mount configured in the registry, otherwise
 * logs on over SMB, and records the result in one list for the whole process. Opening, listing and
 * querying go through Resolve, which turns a path into a local path or a session with a URL. An
 * SMB path therefore needs a recorded connection first, while a mounted one works without. One
 * mutex guards the list and each session has its own for its context, so slow network calls never
 * run under the list's lock.
 */
#include "platform/windows/NetworkShares.h"

#include "platform/Posix.h"
#include "platform/net/NameLookup.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/Registry.h"

#include <libsmbclient.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace quil {
namespace {

// ---- UNC paths ------------------------------------------------------------------------------

struct TUncPath {
  // Host, share and folders keep the letter case they were given in; code that compares them uses
  // SameText.
  std::string Host;
  std::string Share;
  std::vector<std::string> Rest;

  // Rebuilds the path with single backslashes and no trailing one, so two spellings of a path
  // differ at most in letter case. "//srv/data//in/" parses and comes back as "\\srv\data\in".
  std::string Name() const {
    std::string name = "\\\\" + Host + "\\" + Share;
    for (const auto& part : Rest)
      name += "\\" + part;
    return name;
  }
};

bool IsDelimiter(char AChar) {
  return AChar == '\\' || AChar == '/';
}

// Splits a UNC path; empty components (doubled or trailing delimiters) are dropped. "." and
// ".." are refused so that no path leaves its share or the folder a share is mounted on.
int ParseUnc(std::string_view APath, TUncPath& AResult) {
  if (!platform::IsUncPath(APath))
    return ERROR_BAD_NETPATH;
  // For "\\srv\data\\in\" the loop collects srv, data and in: the doubled and the trailing
  // backslash each end an empty part, which is not stored. Host and share come out of the first
  // two, Rest holds "in".
  std::vector<std::string> parts;
  std::string part;
  // Starts behind the two leading delimiters and runs one step past the last character, so that
  // the end of the text closes the last part just as a delimiter does.
  for (std::size_t i = 2; i <= APath.size(); ++i) {
    if (i == APath.size() || IsDelimiter(APath[i])) {
      if (part == "." || part == "..")
        return ERROR_BAD_PATHNAME;
      if (!part.empty())
        parts.push_back(std::move(part));
      // Needed after the move as well, since a moved-from string has no specified content.
      part.clear();
    } else if (APath[i] == '\0') {
      // The path later reaches C functions that stop at a NUL, so a NUL inside it would make them
      // act on a shorter path than the one checked here.
      return ERROR_BAD_PATHNAME;
    } else {
      part += APath[i];
    }
  }
  if (parts.empty())
    return ERROR_BAD_NETPATH;
  // A host alone, such as "\\srv", names no share.
  if (parts.size() < 2)
    return ERROR_BAD_NET_NAME;
  AResult.Host = parts[0];
  AResult.Share = parts[1];
  AResult.Rest.assign(parts.begin() + 2, parts.end());
  return ERROR_SUCCESS;
}

// ABase's folders lead to APath (ignoring case): host, share and each folder of ABase.
bool IsBelow(const TUncPath& APath, const TUncPath& ABase) {
  if (!SameText(APath.Host, ABase.Host) || !SameText(APath.Share, ABase.Share))
    return false;
  if (ABase.Rest.size() > APath.Rest.size())
    return false;
  // Compares whole components, so \\srv\data\in2 is not below \\srv\data\in. A path counts as
  // below itself.
  for (std::size_t i = 0; i < ABase.Rest.size(); ++i)
    if (!SameText(APath.Rest[i], ABase.Rest[i]))
      return false;
  return true;
}

// ---- mounted folders ------------------------------------------------------------------------

struct TMount {
  // Prefix is the configured UNC path and Folder the local folder that stands for it. Folders of a
  // path beyond Prefix are looked up below Folder.
  TUncPath Prefix;
  std::filesystem::path Folder;
};

// The longest configured prefix that APath lies below.
bool FindMount(const TUncPath& APath, TMount& AMount) {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
    if (!reg.OpenKeyReadOnly(CNetworkShareMountsKey))
      return false;
    bool found = false;
    // Each value name is a UNC prefix and its data the local folder. Names that do not parse and
    // values with an empty folder are passed over, so one bad entry does not disable the others.
    for (const auto& name : reg.GetValueNames()) {
      TUncPath prefix;
      if (ParseUnc(name, prefix) != ERROR_SUCCESS || !IsBelow(APath, prefix))
        continue;
      // Only a strictly longer prefix replaces the current one. With \\srv\data and \\srv\data\in
      // configured, \\srv\data\in\x takes the second, as 1 folder beats 0, in whichever order the
      // registry lists them.
      if (found && prefix.Rest.size() <= AMount.Prefix.Rest.size())
        continue;
      const auto folder = reg.ReadString(name);
      if (folder.empty())
        continue;
      AMount = {prefix, folder};
      found = true;
    }
    return found;
  } catch (const std::exception&) {
    // A registry failure counts as no mount, so the callers go on as for a share that is not
    // mounted. AMount means something only when the answer is true.
    return false;
  }
}

// Skips as many folders as the prefix has, by count and without comparing, so APath must lie below
// the prefix. With \\srv\data\in mounted on /mnt/in, \\srv\data\in\a\b starts at index 1 and gives
// /mnt/in/a/b. The folders keep the caller's letter case, which matters on a case-sensitive file
// system.
std::filesystem::path MountedPath(const TMount& AMount, const TUncPath& APath) {
  auto path = AMount.Folder;
  for (std::size_t i = AMount.Prefix.Rest.size(); i < APath.Rest.size(); ++i)
    path /= APath.Rest[i];
  return path;
}

// The configured port counts only within 1 to 65535. A missing key or value, a number outside that
// range or a failed read leaves the standard SMB port 445.
int SmbPort() {
  try {
    TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
    if (reg.OpenKeyReadOnly(CNetworkSharesKey) && reg.ValueExists("SmbPort")) {
      const int port = reg.ReadInteger("SmbPort");
      if (port > 0 && port < 65536)
        return port;
    }
  } catch (const std::exception&) {
  }
  return 445;
}

// ---- libsmbclient, loaded on first use ------------------------------------------------------

// Loaded at run time: the library pulls in about a hundred others, which no process should
// pay for unless it reaches a share.
struct TSmbLibrary {
  // The pointer types come from the library's header through decltype, so calls are checked by the
  // compiler although the functions are only found at run time.
  void* Handle = nullptr;
  decltype(&smbc_new_context) NewContext = nullptr;
  decltype(&smbc_init_context) InitContext = nullptr;
  decltype(&smbc_free_context) FreeContext = nullptr;
  decltype(&smbc_setFunctionAuthDataWithContext) SetAuth = nullptr;
  decltype(&smbc_setOptionUserData) SetUserData = nullptr;
  decltype(&smbc_getOptionUserData) GetUserData = nullptr;
  decltype(&smbc_setPort) SetPort = nullptr;
  decltype(&smbc_setTimeout) SetTimeout = nullptr;
  decltype(&smbc_setDebug) SetDebug = nullptr;
  decltype(&smbc_setOptionNoAutoAnonymousLogin) SetNoAnonymous = nullptr;
  decltype(&smbc_setOptionUseKerberos) SetUseKerberos = nullptr;
  // From here on the functions are getters: each answers the operation that belongs to a context.
  // That is why callers write two calls in a row, as in Open(context)(context, ...).
  decltype(&smbc_getFunctionOpen) Open = nullptr;
  decltype(&smbc_getFunctionRead) Read = nullptr;
  decltype(&smbc_getFunctionLseek) Lseek = nullptr;
  decltype(&smbc_getFunctionClose) Close = nullptr;
  decltype(&smbc_getFunctionStat) Stat = nullptr;
  decltype(&smbc_getFunctionOpendir) Opendir = nullptr;
  decltype(&smbc_getFunctionReaddir) Readdir = nullptr;
  decltype(&smbc_getFunctionClosedir) Closedir = nullptr;

  bool Load() {
    Handle = dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!Handle)
      return false;
    bool ok = true;
    // Looks up one symbol and stores it with the type of its field. Once a symbol is missing, ok
    // stays false, so a library that lacks any of them is refused as a whole and no caller has to
    // test single pointers.
    auto bind = [&](auto& AFunc, const char* AName) {
      AFunc = reinterpret_cast<std::remove_reference_t<decltype(AFunc)>>(dlsym(Handle, AName));
      ok = ok && AFunc != nullptr;
    };
    bind(NewContext, "smbc_new_context");
    bind(InitContext, "smbc_init_context");
    bind(FreeContext, "smbc_free_context");
    bind(SetAuth, "smbc_setFunctionAuthDataWithContext");
    bind(SetUserData, "smbc_setOptionUserData");
    bind(GetUserData, "smbc_getOptionUserData");
    bind(SetPort, "smbc_setPort");
    bind(SetTimeout, "smbc_setTimeout");
    bind(SetDebug, "smbc_setDebug");
    bind(SetNoAnonymous, "smbc_setOptionNoAutoAnonymousLogin");
    bind(SetUseKerberos, "smbc_setOptionUseKerberos");
    bind(Open, "smbc_getFunctionOpen");
    bind(Read, "smbc_getFunctionRead");
    bind(Lseek, "smbc_getFunctionLseek");
    bind(Close, "smbc_getFunctionClose");
    bind(Stat, "smbc_getFunctionStat");
    bind(Opendir, "smbc_getFunctionOpendir");
    bind(Readdir, "smbc_getFunctionReaddir");
    bind(Closedir, "smbc_getFunctionClosedir");
    return ok;
  }
};

// Null when the library is missing; kept for the process's life.
const TSmbLibrary* SmbLibrary() {
  // The initialiser of a static local runs once, even when several threads arrive together. A
  // failed load is remembered too: the answer stays null until the process restarts. Sessions may
  // keep a reference to the table because it is never deleted once loaded.
  static TSmbLibrary* library = [] {
    auto* lib = new TSmbLibrary();
    if (lib->Load())
      return lib;
    delete lib;
    return static_cast<TSmbLibrary*>(nullptr);
  }();
  return library;
}

// For errors on a session in use, where a reset or aborted connection means that an established
// link was lost. ConnectSmb asks IsUnreachable first, because the same two values mean an
// unreached host on the first connection.
int FromErrno(int AErrno) {
  switch (AErrno) {
  case ECONNREFUSED:
  case EHOSTUNREACH:
  case ENETUNREACH:
  case ETIMEDOUT:
  case EHOSTDOWN:
    return ERROR_BAD_NETPATH;
  case ECONNRESET:
  case ECONNABORTED:
    return ERROR_NETNAME_DELETED;
  default:
    return WindowsErrorFromErrno(AErrno);
  }
}

// What the first connection of a session fails with when the host is not reached; libsmbclient
// reports its own connect time-out as an aborted connection.
bool IsUnreachable(int AErrno) {
  switch (AErrno) {
  case ECONNREFUSED:
  case EHOSTUNREACH:
  case ENETUNREACH:
  case ETIMEDOUT:
  case EHOSTDOWN:
  case ECONNRESET:
  case ECONNABORTED:
    return true;
  default:
    return false;
  }
}

// Only the success of the lookup counts; the addresses are not used, as libsmbclient gets the host
// by name.
bool HostResolves(const std::string& AHost) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  TAddressInfo list;
  return LookUpAddresses(AHost.c_str(), nullptr, hints, list) == 0;
}

std::string SmbUrl(const TUncPath& APath) {
  std::string url = "smb://" + APath.Host + "/" + APath.Share;
  for (const auto& part : APath.Rest)
    url += "/" + part;
  return url;
}

// One client context with its credentials: what a connection to a share holds. A context
// serves one thread at a time.
class TSmbSession {
public:
  TSmbSession(const TSmbLibrary& ALib, const std::string& AUserName, const std::string& APassword)
      : FLib(ALib), FPassword(APassword) {
    // "DOM\bob" gives workgroup DOM and user bob. Without a backslash the whole text is the user
    // and the workgroup stays empty, which makes Auth leave the library's own value in place.
    if (const auto pos = AUserName.find('\\'); pos != std::string::npos) {
      FWorkgroup = AUserName.substr(0, pos);
      FUserName = AUserName.substr(pos + 1);
    } else {
      FUserName = AUserName;
    }
  }
  ~TSmbSession() {
    // FContext is null when Init was not called or failed. The 1 makes libsmbclient shut down what
    // is still open in the context instead of refusing to free it.
    if (FContext)
      FLib.FreeContext(FContext, 1);
  }
  // The context holds a pointer to this object as its user data, so the object must stay at one
  // address.
  TSmbSession(const TSmbSession&) = delete;
  TSmbSession& operator=(const TSmbSession&) = delete;

  // 0 or an errno value.
  int Init(int APort) {
    FContext = FLib.NewContext();
    if (!FContext)
      return errno ? errno : ENOMEM;
    FLib.SetDebug(FContext, 0);
    // Auth is a static function and finds its session through this pointer. This and the settings
    // below have to be in place before InitContext.
    FLib.SetUserData(FContext, this);
    FLib.SetAuth(FContext, &TSmbSession::Auth);
    FLib.SetPort(FContext, static_cast<std::uint16_t>(APort));
    // In milliseconds, so 15 seconds.
    FLib.SetTimeout(FContext, 15000);
    // A refused password must not turn into a guest session.
    FLib.SetNoAnonymous(FContext, 1);
    // Without Kerberos the logon rests on the name and password that Auth hands over, not on a
    // ticket of the process's user.
    FLib.SetUseKerberos(FContext, 0);
    if (!FLib.InitContext(FContext)) {
      // Saved before FreeContext, which may change errno. Clearing FContext afterwards keeps the
      // destructor from freeing it a second time.
      const int error = errno ? errno : EINVAL;
      FLib.FreeContext(FContext, 1);
      FContext = nullptr;
      return error;
    }
    return 0;
  }

  // Must be held around every use of Context(). It is not recursive: ProbeDirectory takes it
  // itself and must not be called with it held.
  std::mutex& Lock() { return FLock; }
  SMBCCTX* Context() const { return FContext; }
  const TSmbLibrary& Lib() const { return FLib; }

  // 0, or an errno value, for opening and closing a folder.
  int ProbeDirectory(const std::string& AUrl) {
    std::lock_guard guard(FLock);
    // Cleared so that a value left by an earlier call is not taken for this failure. If the
    // library sets none, EIO stands in, because 0 would read as success.
    errno = 0;
    SMBCFILE* dir = FLib.Opendir(FContext)(FContext, AUrl.c_str());
    if (!dir)
      return errno ? errno : EIO;
    FLib.Closedir(FContext)(FContext, dir);
    return 0;
  }

private:
  // Called back by libsmbclient from within an operation on the context. The thread running that
  // operation already holds FLock, so taking it here would deadlock.
  static void Auth(SMBCCTX* AContext, const char*, const char*, char* AWorkgroup, int AWorkgroupLen, char* AUser,
                   int AUserLen, char* APassword, int APasswordLen) {
    const TSmbLibrary* lib = SmbLibrary();
    if (!lib)
      return;
    auto* self = static_cast<TSmbSession*>(lib->GetUserData(AContext));
    if (!self)
      return;
    auto copy = [](char* ADest, int ALen, const std::string& AValue) {
      if (ALen <= 0)
        return;
      // Leaves room for the NUL and cuts longer values: a buffer of 4 takes "bob" whole but only
      // "ali" of "alice".
      const auto count = std::min<std::size_t>(AValue.size(), static_cast<std::size_t>(ALen - 1));
      std::memcpy(ADest, AValue.data(), count);
      ADest[count] = '\0';
    };
    if (!self->FWorkgroup.empty())
      copy(AWorkgroup, AWorkgroupLen, self->FWorkgroup);
    copy(AUser, AUserLen, self->FUserName);
    copy(APassword, APasswordLen, self->FPassword);
  }

  const TSmbLibrary& FLib;
  std::string FWorkgroup;
  std::string FUserName;
  std::string FPassword;
  SMBCCTX* FContext = nullptr;
  std::mutex FLock;
};

// ---- the process's connections --------------------------------------------------------------

struct TConnection {
  // Filled in before the entry joins the list and not changed afterwards, so whoever holds the
  // shared pointer may read it without the list's lock.
  TUncPath Remote;
  std::string UserName;
  std::shared_ptr<TSmbSession> Smb; // null for a mounted folder
  TMount Mount;
};

// Guards the list itself, not the sessions. It is held for short list work only, so a slow server
// does not block threads that use other shares.
std::mutex GConnectionsLock;
std::vector<std::shared_ptr<TConnection>>& Connections() {
  // Allocated and never freed, so the list stays usable for code that still runs while static
  // objects are destroyed at exit.
  static auto* list = new std::vector<std::shared_ptr<TConnection>>();
  return *list;
}

// Answers a shared pointer, not a reference into the list, so the connection outlives the lock
// even if another thread cancels it meanwhile.
std::shared_ptr<TConnection> FindConnectionFor(const TUncPath& APath) {
  std::lock_guard guard(GConnectionsLock);
  for (const auto& connection : Connections())
    if (SameText(connection->Remote.Host, APath.Host) && SameText(connection->Remote.Share, APath.Share))
      return connection;
  return nullptr;
}

// Under the lock: 0 when the connection exists with that user, 1219 when the host is
// connected as another user, -1 when nothing stands in the way.
int CheckExisting(const TUncPath& ARemote, const std::string& AUserName) {
  // Since additions pass this check, all connections to one host carry the same user name. With
  // \\srv\data open as bob, \\srv\data\in as bob gives -1 and becomes an entry of its own, while
  // any share of srv as eve gives 1219.
  for (const auto& connection : Connections()) {
    if (!SameText(connection->Remote.Host, ARemote.Host))
      continue;
    if (!SameText(connection->UserName, AUserName))
      return ERROR_SESSION_CREDENTIAL_CONFLICT;
    if (SameText(connection->Remote.Name(), ARemote.Name()))
      return ERROR_SUCCESS;
  }
  return -1;
}

int ConnectSmb(const TUncPath& ARemote, const std::string& APassword, const std::string& AUserName,
               std::shared_ptr<TSmbSession>& ASession) {
  // The service has no network identity of its own to fall back on.
  if (AUserName.empty())
    return ERROR_NO_SUCH_LOGON_SESSION;
  // Without a backslash find answers npos, and npos + 1 wraps to 0, so the whole text is the name.
  // "DOM\bob" gives bob; "DOM\" gives an empty name and is refused.
  const auto name = AUserName.substr(AUserName.find('\\') + 1);
  if (name.empty() || name.find_first_of("\"/[]:|<>+=;,?*") != std::string::npos)
    return ERROR_BAD_USERNAME;
  const TSmbLibrary* lib = SmbLibrary();
  if (!lib)
    return ERROR_MOD_NOT_FOUND;
  // A name that does not resolve is an unreachable host, not a refused logon.
  if (!HostResolves(ARemote.Host))
    return ERROR_BAD_NETPATH;
  auto session = std::make_shared<TSmbSession>(*lib, AUserName, APassword);
  if (const int error = session->Init(SmbPort()))
    return FromErrno(error);
  // The share and the folder below it, over the session's first connection: a host that
  // cannot be reached fails here, before any logon, so it is told apart from refused
  // credentials without a connection of its own.
  TUncPath share = ARemote;
  // The share is probed without its folders first, so that a missing share, a refused logon and a
  // missing folder can be told apart.
  share.Rest.clear();
  if (const int error = session->ProbeDirectory(SmbUrl(share))) {
    if (IsUnreachable(error))
      return ERROR_BAD_NETPATH;
    if (error == ENOENT || error == ENODEV || error == ENXIO)
      return ERROR_BAD_NET_NAME;
    if (error == EACCES || error == EPERM) {
      // Refused logon or refused share: the logon alone (IPC$) tells them apart. Only on
      // this path, as it costs the server a remote procedure call.
      const int sessionError = session->ProbeDirectory("smb://" + ARemote.Host + "/IPC$");
      // If IPC$ is refused as well, the logon itself failed. Any other outcome there, success
      // included, leaves the refusal with the share.
      return sessionError == EACCES || sessionError == EPERM ? ERROR_INVALID_PASSWORD : ERROR_ACCESS_DENIED;
    }
    return FromErrno(error);
  }
  if (!ARemote.Rest.empty()) {
    if (const int error = session->ProbeDirectory(SmbUrl(ARemote))) {
      // The share opened just before, so a missing entry here means the folder below it.
      if (error == ENOENT || error == ENOTDIR)
        return ERROR_BAD_NET_NAME;
      return FromErrno(error);
    }
  }
  // Set only after each probe has passed; on an error the local pointer ends the session and the
  // caller's stays as it was.
  ASession = std::move(session);
  return ERROR_SUCCESS;
}

// ---- file access ----------------------------------------------------------------------------

void FillInfo(const struct stat& AStat, platform::TNetFileInfo& AInfo) {
  AInfo.IsDirectory = S_ISDIR(AStat.st_mode);
  AInfo.Size = AStat.st_size;
  AInfo.LastWrite = AStat.st_mtim;
  AInfo.LastAccess = AStat.st_atim;
}

// Reports the code twice, as the thread's last error and inside the exception, so callers of
// either style find it.
[[noreturn]] void RaiseCode(int ACode, const std::string& APath) {
  SetLastError(ACode);
  throw EOSError(SysErrorMessage(ACode) + ": " + APath, ACode);
}

class TLocalFile final : public platform::INetFile {
public:
  explicit TLocalFile(const std::string& APath) : FPath(APath), FHandle(::open(APath.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (!FHandle)
      RaiseCode(WindowsErrorFromErrno(errno), APath);
    struct stat st {};
    // Asks the open handle, not the path, so the information belongs to the file being read even
    // if the path is replaced meanwhile.
    if (::fstat(FHandle.Get(), &st) != 0)
      RaiseCode(WindowsErrorFromErrno(errno), APath);
    // On Linux a folder opens for reading without an error, so it has to be refused here and not
    // by open.
    if (S_ISDIR(st.st_mode))
      RaiseCode(ERROR_ACCESS_DENIED, APath);
    FillInfo(st, FInfo);
    // Only a hint to the kernel to read ahead, so its result does not matter.
    posix_fadvise(FHandle.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }

  // May deliver fewer bytes than asked for; 0 means the end of the file.
  std::size_t Read(void* ABuffer, std::size_t ACount) override {
    const ssize_t read = platform::RetryOnInterrupt([&] { return ::read(FHandle.Get(), ABuffer, ACount); });
    if (read < 0)
      RaiseCode(ERROR_READ_FAULT, FPath);
    return static_cast<std::size_t>(read);
  }
  void Seek(std::int64_t APosition) override {
    if (::lseek(FHandle.Get(), APosition, SEEK_SET) < 0)
      RaiseCode(WindowsErrorFromErrno(errno), FPath);
  }
  const platform::TNetFileInfo& Info() const override { return FInfo; }
  int LocalHandle() const noexcept override { return FHandle.Get(); }

private:
  std::string FPath;
  platform::TFileDescriptor FHandle;
  platform::TNetFileInfo FInfo;
};

class TSmbFile final : public platform::INetFile {
public:
  // AUrl is what the library opens, while APath is the caller's spelling and appears only in error
  // messages.
  TSmbFile(std::shared_ptr<TSmbSession> ASession, const std::string& AUrl, const std::string& APath)
      : FSession(std::move(ASession)), FPath(APath) {
    std::lock_guard guard(FSession->Lock());
    auto* context = FSession->Context();
    const auto& lib = FSession->Lib();
    struct stat st {};
    errno = 0;
    if (lib.Stat(context)(context, AUrl.c_str(), &st) != 0)
      RaiseCode(FromErrno(errno), APath);
    if (S_ISDIR(st.st_mode))
      RaiseCode(ERROR_ACCESS_DENIED, APath);
    FillInfo(st, FInfo);
    errno = 0;
    FFile = lib.Open(context)(context, AUrl.c_str(), O_RDONLY, 0);
    if (!FFile)
      RaiseCode(FromErrno(errno), APath);
  }
  ~TSmbFile() override {
    // Runs only for a fully constructed object, so FFile is valid here. The guard unlocks before
    // the members go, so the mutex is free again by the time FSession, perhaps the last owner,
    // lets go of the session.
    std::lock_guard guard(FSession->Lock());
    FSession->Lib().Close(FSession->Context())(FSession->Context(), FFile);
  }

  std::size_t Read(void* ABuffer, std::size_t ACount) override {
    // Files of one session share its context, so their reads take turns. Files on different
    // sessions do not hold each other up.
    std::lock_guard guard(FSession->Lock());
    errno = 0;
    const ssize_t read = FSession->Lib().Read(FSession->Context())(FSession->Context(), FFile, ABuffer, ACount);
    if (read < 0)
      RaiseCode(errno ? FromErrno(errno) : ERROR_READ_FAULT, FPath);
    return static_cast<std::size_t>(read);
  }
  void Seek(std::int64_t APosition) override {
    std::lock_guard guard(FSession->Lock());
    errno = 0;
    if (FSession->Lib().Lseek(FSession->Context())(FSession->Context(), FFile, APosition, SEEK_SET) < 0)
      RaiseCode(FromErrno(errno), FPath);
  }
  const platform::TNetFileInfo& Info() const override { return FInfo; }
  // The file exists only inside libsmbclient and has no descriptor of the kernel, hence -1.
  int LocalHandle() const noexcept override { return -1; }

private:
  std::shared_ptr<TSmbSession> FSession;
  std::string FPath;
  SMBCFILE* FFile = nullptr;
  platform::TNetFileInfo FInfo;
};

// Where a path is served: a local path, or a connection's session with the URL.
struct TTarget {
  // Smb decides which half counts: when it is null LocalPath is used, otherwise Smb together with
  // Url.
  std::string LocalPath;
  std::shared_ptr<TSmbSession> Smb;
  std::string Url;
};

int Resolve(const std::string& APath, TTarget& ATarget) {
  if (!platform::IsUncPath(APath)) {
    ATarget.LocalPath = APath;
    return ERROR_SUCCESS;
  }
  TUncPath path;
  if (const int error = ParseUnc(APath, path))
    return error;
  // An open connection comes before the mounts, so it decides how its share is served even if the
  // configuration changes later.
  if (auto connection = FindConnectionFor(path)) {
    if (connection->Smb) {
      ATarget.Smb = connection->Smb;
      ATarget.Url = SmbUrl(path);
    } else {
      ATarget.LocalPath = MountedPath(connection->Mount, path).string();
    }
    return ERROR_SUCCESS;
  }
  // A mounted share is there whether or not a connection was opened.
  TMount mount;
  if (FindMount(path, mount)) {
    ATarget.LocalPath = MountedPath(mount, path).string();
    return ERROR_SUCCESS;
  }
  return ERROR_NOT_CONNECTED;
}

} // namespace

// ---- connections ----------------------------------------------------------------------------

int WNetAddConnection2(const TNetResource& ANetResource, const std::string& APassword, const std::string& AUserName,
                       std::uint32_t) {
  try {
    if (ANetResource.dwType != RESOURCETYPE_DISK)
      return ERROR_INVALID_PARAMETER;
    TUncPath remote;
    if (const int error = ParseUnc(ANetResource.lpRemoteName, remote))
      return error;
    {
      std::lock_guard guard(GConnectionsLock);
      // Zero and 1219 are both final answers, so >= 0 covers them; only -1 goes on. The lock ends
      // with this block, as the connecting below can take many seconds.
      if (const int existing = CheckExisting(remote, AUserName); existing >= 0)
        return existing;
    }
    auto connection = std::make_shared<TConnection>();
    connection->Remote = remote;
    connection->UserName = AUserName;
    // A mounted share needs no logon. The user name is still recorded, as CheckExisting compares
    // it for later connections to the host.
    if (FindMount(remote, connection->Mount)) {
      std::error_code error;
      // The overload with an error code does not throw; a folder that cannot be examined counts as
      // missing. A missing mount folder reads as an unreachable host, a missing folder below it as
      // a bad share name.
      if (!std::filesystem::is_directory(connection->Mount.Folder, error))
        return ERROR_BAD_NETPATH;
      if (!std::filesystem::is_directory(MountedPath(connection->Mount, remote), error))
        return ERROR_BAD_NET_NAME;
    } else if (const int error = ConnectSmb(remote, APassword, AUserName, connection->Smb)) {
      return error;
    }
    // Declared after connection, so it unlocks first: a session that lost the race below is closed
    // outside the lock.
    std::lock_guard guard(GConnectionsLock);
    // Another thread may have connected meanwhile.
    if (const int existing = CheckExisting(remote, AUserName); existing >= 0)
      return existing;
    Connections().push_back(std::move(connection));
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::exception&) {
    return ERROR_UNEXP_NET_ERR;
  }
}

int WNetCancelConnection2(const std::string& AName, std::uint32_t, bool) {
  TUncPath remote;
  if (ParseUnc(AName, remote) != ERROR_SUCCESS)
    return ERROR_NOT_CONNECTED;
  // Outlives the inner block, so a last reference is dropped after the lock is released, since
  // closing the session may talk to the server.
  std::shared_ptr<TConnection> gone;
  {
    std::lock_guard guard(GConnectionsLock);
    auto& list = Connections();
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (SameText((*it)->Remote.Name(), remote.Name())) {
        gone = *it;
        list.erase(it);
        break;
      }
    }
  }
  // Open files keep their session until they close.
  return gone ? ERROR_SUCCESS : ERROR_NOT_CONNECTED;
}

class TNetEnum {
public:
  // A copy of the names made when the enumeration opens. Connections added or cancelled later do
  // not change it, and stepping through it needs no lock.
  std::vector<std::string> Names;
  std::size_t Next = 0;
};

void TNetEnumDeleter::operator()(TNetEnum* AEnum) const noexcept {
  delete AEnum;
}

int WNetOpenEnum(std::uint32_t AScope, std::uint32_t AType, HNETENUM& AEnum) {
  if (AScope != RESOURCE_CONNECTED || (AType != RESOURCETYPE_DISK && AType != 0))
    return ERROR_INVALID_PARAMETER;
  try {
    HNETENUM enumHandle(new TNetEnum());
    std::lock_guard guard(GConnectionsLock);
    for (const auto& connection : Connections())
      enumHandle->Names.push_back(connection->Remote.Name());
    // Handed over only when complete, so a failure leaves the caller's handle untouched.
    AEnum = std::move(enumHandle);
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

int WNetEnumResource(TNetEnum& AEnum, TNetResource& AEntry) {
  if (AEnum.Next >= AEnum.Names.size())
    return ERROR_NO_MORE_ITEMS;
  // Reset first, so nothing from the previous entry remains when the caller reuses one variable.
  AEntry = TNetResource{};
  AEntry.lpRemoteName = AEnum.Names[AEnum.Next++];
  return ERROR_SUCCESS;
}

int WNetCloseEnum(HNETENUM& AEnum) {
  AEnum.reset();
  return ERROR_SUCCESS;
}

namespace platform {

bool IsUncPath(std::string_view APath) noexcept {
  // Both kinds of slash count and may be mixed: "\\srv" and "//srv/x" are UNC paths, "\\" and
  // "///x" are not. A local path with two leading slashes therefore counts as UNC.
  return APath.size() > 2 && IsDelimiter(APath[0]) && IsDelimiter(APath[1]) && !IsDelimiter(APath[2]);
}

void CancelAllNetworkConnections() noexcept {
  // Declared before the guard and so destroyed after it: the sessions close once the lock is free.
  // Those that open files still hold live on until the files close.
  std::vector<std::shared_ptr<TConnection>> gone;
  std::lock_guard guard(GConnectionsLock);
  gone.swap(Connections());
}

int NetFileInfo(const std::string& APath, TNetFileInfo& AInfo) noexcept {
  try {
    TTarget target;
    if (const int error = Resolve(APath, target))
      return error;
    struct stat st {};
    if (!target.Smb) {
      if (::stat(target.LocalPath.c_str(), &st) != 0)
        return WindowsErrorFromErrno(errno);
    } else {
      std::lock_guard guard(target.Smb->Lock());
      auto* context = target.Smb->Context();
      errno = 0;
      if (target.Smb->Lib().Stat(context)(context, target.Url.c_str(), &st) != 0)
        return errno ? FromErrno(errno) : ERROR_GEN_FAILURE;
    }
    FillInfo(st, AInfo);
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_GEN_FAILURE;
  }
}

std::unique_ptr<INetFile> NetOpenRead(const std::string& APath) {
  TTarget target;
  if (const int error = Resolve(APath, target))
    RaiseCode(error, APath);
  if (!target.Smb)
    return std::make_unique<TLocalFile>(target.LocalPath);
  return std::make_unique<TSmbFile>(target.Smb, target.Url, APath);
}

bool IsPlainEntryName(std::string_view AName) noexcept {
  // The explicit length 3 keeps the NUL in the set; as a plain C string it would end before it.
  // The backslash is refused because a Linux folder can hold a file named "a\b", which would read
  // as two components in a UNC path.
  return !AName.empty() && AName != "." && AName != ".." &&
         AName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<TNetDirEntry> NetListDirectory(const std::string& APath, std::vector<std::string>* ADropped) {
  TTarget target;
  if (const int error = Resolve(APath, target))
    RaiseCode(error, APath);
  std::vector<TNetDirEntry> entries;
  if (!target.Smb) {
    std::error_code error;
    std::filesystem::directory_iterator it(target.LocalPath, error);
    if (error)
      RaiseCode(WindowsErrorFromErrno(error.value()), APath);
    for (const auto& entry : it) {
      std::error_code typeError;
      // If the type cannot be read the answer is false, so the entry is listed as a file.
      const bool isDirectory = entry.is_directory(typeError);
      // A link to a folder could lead in a circle; links to files are followed.
      if (isDirectory && entry.is_symlink(typeError))
        continue;
      std::string name = entry.path().filename().string();
      if (!IsPlainEntryName(name)) {
        if (ADropped)
          ADropped->push_back(std::move(name));
        continue;
      }
      entries.push_back({std::move(name), isDirectory});
    }
    return entries;
  }
  auto& session = *target.Smb;
  // Held for the whole listing, so other work on this session waits until the folder has been
  // read.
  std::lock_guard guard(session.Lock());
  auto* context = session.Context();
  errno = 0;
  SMBCFILE* dir = session.Lib().Opendir(context)(context, target.Url.c_str());
  if (!dir)
    RaiseCode(errno ? FromErrno(errno) : ERROR_GEN_FAILURE, APath);
  while (const smbc_dirent* entry = session.Lib().Readdir(context)(context, dir)) {
    // Never reads past namelen. If the server sends the 5 bytes ab, NUL, cd, the name becomes
    // "ab", and its size of 2 against 5 drops it below.
    const std::string name(entry->name, ::strnlen(entry->name, entry->namelen));
    if (name == "." || name == "..")
      continue;
    // A NUL before namelen would cut the name the server sent short.
    if (name.size() != entry->namelen || !IsPlainEntryName(name)) {
      if (ADropped)
        ADropped->push_back(name);
      continue;
    }
    // Entries that are neither folder nor file, such as printer shares, are left out without being
    // added to ADropped.
    if (entry->smbc_type == SMBC_DIR)
      entries.push_back({name, true});
    else if (entry->smbc_type == SMBC_FILE)
      entries.push_back({name, false});
  }
  session.Lib().Closedir(context)(context, dir);
  return entries;
}

} // namespace platform
} // namespace quil
