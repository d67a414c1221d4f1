#include "platform/windows/NetworkShares.h"

#include "platform/net/Tcp.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"
#include "platform/rtl/WindowsErrors.h"

#include <libsmbclient.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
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
  std::string Host;
  std::string Share;
  std::vector<std::string> Rest;

  std::string Name() const {
    std::string LName = "\\\\" + Host + "\\" + Share;
    for (const auto& LPart : Rest) LName += "\\" + LPart;
    return LName;
  }
};

bool IsDelimiter(char AChar) { return AChar == '\\' || AChar == '/'; }

// Splits a UNC path; empty components (doubled or trailing delimiters) are dropped. "." and
// ".." are refused so that no path leaves its share or the folder a share is mounted on.
int ParseUnc(std::string_view APath, TUncPath& AResult) {
  if (!platform::IsUncPath(APath)) return ERROR_BAD_NETPATH;
  std::vector<std::string> LParts;
  std::string LPart;
  for (std::size_t I = 2; I <= APath.size(); ++I) {
    if (I == APath.size() || IsDelimiter(APath[I])) {
      if (LPart == "." || LPart == "..") return ERROR_BAD_PATHNAME;
      if (!LPart.empty()) LParts.push_back(std::move(LPart));
      LPart.clear();
    } else if (APath[I] == '\0') {
      return ERROR_BAD_PATHNAME;
    } else {
      LPart += APath[I];
    }
  }
  if (LParts.empty()) return ERROR_BAD_NETPATH;
  if (LParts.size() < 2) return ERROR_BAD_NET_NAME;
  AResult.Host = LParts[0];
  AResult.Share = LParts[1];
  AResult.Rest.assign(LParts.begin() + 2, LParts.end());
  return ERROR_SUCCESS;
}

// ABase's folders lead to APath (ignoring case): host, share and each folder of ABase.
bool IsBelow(const TUncPath& APath, const TUncPath& ABase) {
  if (!SameText(APath.Host, ABase.Host) || !SameText(APath.Share, ABase.Share)) return false;
  if (ABase.Rest.size() > APath.Rest.size()) return false;
  for (std::size_t I = 0; I < ABase.Rest.size(); ++I)
    if (!SameText(APath.Rest[I], ABase.Rest[I])) return false;
  return true;
}

// ---- mounted folders ------------------------------------------------------------------------

struct TMount {
  TUncPath Prefix;
  std::filesystem::path Folder;
};

// The longest configured prefix that APath lies below.
bool FindMount(const TUncPath& APath, TMount& AMount) {
  try {
    TRegistry LReg(HKEY_LOCAL_MACHINE, KEY_READ);
    if (!LReg.OpenKeyReadOnly(CNetworkShareMountsKey)) return false;
    bool LFound = false;
    for (const auto& LName : LReg.GetValueNames()) {
      TUncPath LPrefix;
      if (ParseUnc(LName, LPrefix) != ERROR_SUCCESS || !IsBelow(APath, LPrefix)) continue;
      if (LFound && LPrefix.Rest.size() <= AMount.Prefix.Rest.size()) continue;
      const auto LFolder = LReg.ReadString(LName);
      if (LFolder.empty()) continue;
      AMount = {LPrefix, LFolder};
      LFound = true;
    }
    return LFound;
  } catch (const std::exception&) {
    return false;
  }
}

std::filesystem::path MountedPath(const TMount& AMount, const TUncPath& APath) {
  auto LPath = AMount.Folder;
  for (std::size_t I = AMount.Prefix.Rest.size(); I < APath.Rest.size(); ++I) LPath /= APath.Rest[I];
  return LPath;
}

int SmbPort() {
  try {
    TRegistry LReg(HKEY_LOCAL_MACHINE, KEY_READ);
    if (LReg.OpenKeyReadOnly(CNetworkSharesKey) && LReg.ValueExists("SmbPort")) {
      const int LPort = LReg.ReadInteger("SmbPort");
      if (LPort > 0 && LPort < 65536) return LPort;
    }
  } catch (const std::exception&) {
  }
  return 445;
}

// ---- libsmbclient, loaded on first use ------------------------------------------------------

// Loaded at run time: the library pulls in about a hundred others, which no process should
// pay for unless it reaches a share.
struct TSmbLibrary {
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
    if (!Handle) return false;
    bool LOk = true;
    auto LBind = [&](auto& AFunc, const char* AName) {
      AFunc = reinterpret_cast<std::remove_reference_t<decltype(AFunc)>>(dlsym(Handle, AName));
      LOk = LOk && AFunc != nullptr;
    };
    LBind(NewContext, "smbc_new_context");
    LBind(InitContext, "smbc_init_context");
    LBind(FreeContext, "smbc_free_context");
    LBind(SetAuth, "smbc_setFunctionAuthDataWithContext");
    LBind(SetUserData, "smbc_setOptionUserData");
    LBind(GetUserData, "smbc_getOptionUserData");
    LBind(SetPort, "smbc_setPort");
    LBind(SetTimeout, "smbc_setTimeout");
    LBind(SetDebug, "smbc_setDebug");
    LBind(SetNoAnonymous, "smbc_setOptionNoAutoAnonymousLogin");
    LBind(SetUseKerberos, "smbc_setOptionUseKerberos");
    LBind(Open, "smbc_getFunctionOpen");
    LBind(Read, "smbc_getFunctionRead");
    LBind(Lseek, "smbc_getFunctionLseek");
    LBind(Close, "smbc_getFunctionClose");
    LBind(Stat, "smbc_getFunctionStat");
    LBind(Opendir, "smbc_getFunctionOpendir");
    LBind(Readdir, "smbc_getFunctionReaddir");
    LBind(Closedir, "smbc_getFunctionClosedir");
    return LOk;
  }
};

// Null when the library is missing; kept for the process's life.
const TSmbLibrary* SmbLibrary() {
  static TSmbLibrary* LLibrary = [] {
    auto* LLib = new TSmbLibrary();
    if (LLib->Load()) return LLib;
    delete LLib;
    return static_cast<TSmbLibrary*>(nullptr);
  }();
  return LLibrary;
}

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

std::string SmbUrl(const TUncPath& APath) {
  std::string LUrl = "smb://" + APath.Host + "/" + APath.Share;
  for (const auto& LPart : APath.Rest) LUrl += "/" + LPart;
  return LUrl;
}

// One client context with its credentials: what a connection to a share holds. A context
// serves one thread at a time.
class TSmbSession {
public:
  TSmbSession(const TSmbLibrary& ALib, const std::string& AUserName, const std::string& APassword)
      : FLib(ALib), FPassword(APassword) {
    if (const auto LPos = AUserName.find('\\'); LPos != std::string::npos) {
      FWorkgroup = AUserName.substr(0, LPos);
      FUserName = AUserName.substr(LPos + 1);
    } else {
      FUserName = AUserName;
    }
  }
  ~TSmbSession() {
    if (FContext) FLib.FreeContext(FContext, 1);
  }
  TSmbSession(const TSmbSession&) = delete;
  TSmbSession& operator=(const TSmbSession&) = delete;

  // 0 or an errno value.
  int Init(int APort) {
    FContext = FLib.NewContext();
    if (!FContext) return errno ? errno : ENOMEM;
    FLib.SetDebug(FContext, 0);
    FLib.SetUserData(FContext, this);
    FLib.SetAuth(FContext, &TSmbSession::Auth);
    FLib.SetPort(FContext, static_cast<std::uint16_t>(APort));
    FLib.SetTimeout(FContext, 15000);
    // A refused password must not turn into a guest session.
    FLib.SetNoAnonymous(FContext, 1);
    FLib.SetUseKerberos(FContext, 0);
    if (!FLib.InitContext(FContext)) {
      const int LError = errno ? errno : EINVAL;
      FLib.FreeContext(FContext, 1);
      FContext = nullptr;
      return LError;
    }
    return 0;
  }

  std::mutex& Lock() { return FLock; }
  SMBCCTX* Context() const { return FContext; }
  const TSmbLibrary& Lib() const { return FLib; }

  // 0, or an errno value, for opening and closing a folder.
  int ProbeDirectory(const std::string& AUrl) {
    std::lock_guard LGuard(FLock);
    errno = 0;
    SMBCFILE* LDir = FLib.Opendir(FContext)(FContext, AUrl.c_str());
    if (!LDir) return errno ? errno : EIO;
    FLib.Closedir(FContext)(FContext, LDir);
    return 0;
  }

private:
  static void Auth(SMBCCTX* AContext, const char*, const char*, char* AWorkgroup, int AWorkgroupLen,
                   char* AUser, int AUserLen, char* APassword, int APasswordLen) {
    const TSmbLibrary* LLib = SmbLibrary();
    if (!LLib) return;
    auto* LSelf = static_cast<TSmbSession*>(LLib->GetUserData(AContext));
    if (!LSelf) return;
    auto LCopy = [](char* ADest, int ALen, const std::string& AValue) {
      if (ALen <= 0) return;
      const auto LCount = std::min<std::size_t>(AValue.size(), static_cast<std::size_t>(ALen - 1));
      std::memcpy(ADest, AValue.data(), LCount);
      ADest[LCount] = '\0';
    };
    if (!LSelf->FWorkgroup.empty()) LCopy(AWorkgroup, AWorkgroupLen, LSelf->FWorkgroup);
    LCopy(AUser, AUserLen, LSelf->FUserName);
    LCopy(APassword, APasswordLen, LSelf->FPassword);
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
  TUncPath Remote;
  std::string UserName;
  std::shared_ptr<TSmbSession> Smb; // null for a mounted folder
  TMount Mount;
};

std::mutex GConnectionsLock;
std::vector<std::shared_ptr<TConnection>>& Connections() {
  static auto* LList = new std::vector<std::shared_ptr<TConnection>>();
  return *LList;
}

std::shared_ptr<TConnection> FindConnectionFor(const TUncPath& APath) {
  std::lock_guard LGuard(GConnectionsLock);
  for (const auto& LConnection : Connections())
    if (SameText(LConnection->Remote.Host, APath.Host) && SameText(LConnection->Remote.Share, APath.Share))
      return LConnection;
  return nullptr;
}

// Under the lock: 0 when the connection exists with that user, 1219 when the host is
// connected as another user, -1 when nothing stands in the way.
int CheckExisting(const TUncPath& ARemote, const std::string& AUserName) {
  for (const auto& LConnection : Connections()) {
    if (!SameText(LConnection->Remote.Host, ARemote.Host)) continue;
    if (!SameText(LConnection->UserName, AUserName)) return ERROR_SESSION_CREDENTIAL_CONFLICT;
    if (SameText(LConnection->Remote.Name(), ARemote.Name())) return ERROR_SUCCESS;
  }
  return -1;
}

int ConnectSmb(const TUncPath& ARemote, const std::string& APassword, const std::string& AUserName,
               std::shared_ptr<TSmbSession>& ASession) {
  // The service has no network identity of its own to fall back on.
  if (AUserName.empty()) return ERROR_NO_SUCH_LOGON_SESSION;
  const auto LName = AUserName.substr(AUserName.find('\\') + 1);
  if (LName.empty() || LName.find_first_of("\"/[]:|<>+=;,?*") != std::string::npos) return ERROR_BAD_USERNAME;
  const TSmbLibrary* LLib = SmbLibrary();
  if (!LLib) return ERROR_MOD_NOT_FOUND;
  const int LPort = SmbPort();
  // The host first, so that an unreachable host is told apart from refused credentials.
  try {
    TTcpClient LProbe;
    LProbe.SetHost(ARemote.Host);
    LProbe.SetPort(LPort);
    LProbe.SetConnectTimeout(TTimeout(10000));
    LProbe.Connect();
  } catch (const std::exception&) {
    return ERROR_BAD_NETPATH;
  }
  auto LSession = std::make_shared<TSmbSession>(*LLib, AUserName, APassword);
  if (const int LError = LSession->Init(LPort)) return FromErrno(LError);
  // The share and the folder below it.
  TUncPath LShare = ARemote;
  LShare.Rest.clear();
  if (const int LError = LSession->ProbeDirectory(SmbUrl(LShare))) {
    if (LError == ENOENT || LError == ENODEV || LError == ENXIO) return ERROR_BAD_NET_NAME;
    if (LError == EACCES || LError == EPERM) {
      // Refused logon or refused share: the logon alone (IPC$) tells them apart. Only on
      // this path, as it costs the server a remote procedure call.
      const int LSessionError = LSession->ProbeDirectory("smb://" + ARemote.Host + "/IPC$");
      return LSessionError == EACCES || LSessionError == EPERM ? ERROR_INVALID_PASSWORD : ERROR_ACCESS_DENIED;
    }
    return FromErrno(LError);
  }
  if (!ARemote.Rest.empty()) {
    if (const int LError = LSession->ProbeDirectory(SmbUrl(ARemote))) {
      if (LError == ENOENT || LError == ENOTDIR) return ERROR_BAD_NET_NAME;
      return FromErrno(LError);
    }
  }
  ASession = std::move(LSession);
  return ERROR_SUCCESS;
}

// ---- file access ----------------------------------------------------------------------------

void FillInfo(const struct stat& AStat, platform::TNetFileInfo& AInfo) {
  AInfo.IsDirectory = S_ISDIR(AStat.st_mode);
  AInfo.Size = AStat.st_size;
  AInfo.LastWrite = AStat.st_mtim;
  AInfo.LastAccess = AStat.st_atim;
}

[[noreturn]] void RaiseCode(int ACode, const std::string& APath) {
  SetLastError(ACode);
  throw EOSError(SysErrorMessage(ACode) + ": " + APath, ACode);
}

class TLocalFile final : public platform::INetFile {
public:
  explicit TLocalFile(const std::string& APath) : FPath(APath) {
    FHandle = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0) RaiseCode(WindowsErrorFromErrno(errno), APath);
    struct stat LStat {};
    if (::fstat(FHandle, &LStat) != 0) {
      const int LError = errno;
      ::close(FHandle);
      RaiseCode(WindowsErrorFromErrno(LError), APath);
    }
    if (S_ISDIR(LStat.st_mode)) {
      ::close(FHandle);
      RaiseCode(ERROR_ACCESS_DENIED, APath);
    }
    FillInfo(LStat, FInfo);
    posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  ~TLocalFile() override { ::close(FHandle); }

  std::size_t Read(void* ABuffer, std::size_t ACount) override {
    for (;;) {
      const ssize_t LRead = ::read(FHandle, ABuffer, ACount);
      if (LRead >= 0) return static_cast<std::size_t>(LRead);
      if (errno != EINTR) RaiseCode(ERROR_READ_FAULT, FPath);
    }
  }
  void Seek(std::int64_t APosition) override {
    if (::lseek(FHandle, APosition, SEEK_SET) < 0) RaiseCode(WindowsErrorFromErrno(errno), FPath);
  }
  const platform::TNetFileInfo& Info() const override { return FInfo; }
  int LocalHandle() const noexcept override { return FHandle; }

private:
  std::string FPath;
  int FHandle = -1;
  platform::TNetFileInfo FInfo;
};

class TSmbFile final : public platform::INetFile {
public:
  TSmbFile(std::shared_ptr<TSmbSession> ASession, const std::string& AUrl, const std::string& APath)
      : FSession(std::move(ASession)), FPath(APath) {
    std::lock_guard LGuard(FSession->Lock());
    auto* LContext = FSession->Context();
    const auto& LLib = FSession->Lib();
    struct stat LStat {};
    errno = 0;
    if (LLib.Stat(LContext)(LContext, AUrl.c_str(), &LStat) != 0) RaiseCode(FromErrno(errno), APath);
    if (S_ISDIR(LStat.st_mode)) RaiseCode(ERROR_ACCESS_DENIED, APath);
    FillInfo(LStat, FInfo);
    errno = 0;
    FFile = LLib.Open(LContext)(LContext, AUrl.c_str(), O_RDONLY, 0);
    if (!FFile) RaiseCode(FromErrno(errno), APath);
  }
  ~TSmbFile() override {
    std::lock_guard LGuard(FSession->Lock());
    FSession->Lib().Close(FSession->Context())(FSession->Context(), FFile);
  }

  std::size_t Read(void* ABuffer, std::size_t ACount) override {
    std::lock_guard LGuard(FSession->Lock());
    errno = 0;
    const ssize_t LRead = FSession->Lib().Read(FSession->Context())(FSession->Context(), FFile, ABuffer, ACount);
    if (LRead < 0) RaiseCode(errno ? FromErrno(errno) : ERROR_READ_FAULT, FPath);
    return static_cast<std::size_t>(LRead);
  }
  void Seek(std::int64_t APosition) override {
    std::lock_guard LGuard(FSession->Lock());
    errno = 0;
    if (FSession->Lib().Lseek(FSession->Context())(FSession->Context(), FFile, APosition, SEEK_SET) < 0)
      RaiseCode(FromErrno(errno), FPath);
  }
  const platform::TNetFileInfo& Info() const override { return FInfo; }
  int LocalHandle() const noexcept override { return -1; }

private:
  std::shared_ptr<TSmbSession> FSession;
  std::string FPath;
  SMBCFILE* FFile = nullptr;
  platform::TNetFileInfo FInfo;
};

// Where a path is served: a local path, or a connection's session with the URL.
struct TTarget {
  std::string LocalPath;
  std::shared_ptr<TSmbSession> Smb;
  std::string Url;
};

int Resolve(const std::string& APath, TTarget& ATarget) {
  if (!platform::IsUncPath(APath)) {
    ATarget.LocalPath = APath;
    return ERROR_SUCCESS;
  }
  TUncPath LPath;
  if (const int LError = ParseUnc(APath, LPath)) return LError;
  if (auto LConnection = FindConnectionFor(LPath)) {
    if (LConnection->Smb) {
      ATarget.Smb = LConnection->Smb;
      ATarget.Url = SmbUrl(LPath);
    } else {
      ATarget.LocalPath = MountedPath(LConnection->Mount, LPath).string();
    }
    return ERROR_SUCCESS;
  }
  // A mounted share is there whether or not a connection was opened.
  TMount LMount;
  if (FindMount(LPath, LMount)) {
    ATarget.LocalPath = MountedPath(LMount, LPath).string();
    return ERROR_SUCCESS;
  }
  return ERROR_NOT_CONNECTED;
}

} // namespace

// ---- connections ----------------------------------------------------------------------------

int WNetAddConnection2(const TNetResource& ANetResource, const std::string& APassword,
                       const std::string& AUserName, std::uint32_t) {
  try {
    if (ANetResource.dwType != RESOURCETYPE_DISK) return ERROR_INVALID_PARAMETER;
    TUncPath LRemote;
    if (const int LError = ParseUnc(ANetResource.lpRemoteName, LRemote)) return LError;
    {
      std::lock_guard LGuard(GConnectionsLock);
      if (const int LExisting = CheckExisting(LRemote, AUserName); LExisting >= 0) return LExisting;
    }
    auto LConnection = std::make_shared<TConnection>();
    LConnection->Remote = LRemote;
    LConnection->UserName = AUserName;
    if (FindMount(LRemote, LConnection->Mount)) {
      std::error_code LError;
      if (!std::filesystem::is_directory(LConnection->Mount.Folder, LError)) return ERROR_BAD_NETPATH;
      if (!std::filesystem::is_directory(MountedPath(LConnection->Mount, LRemote), LError))
        return ERROR_BAD_NET_NAME;
    } else if (const int LError = ConnectSmb(LRemote, APassword, AUserName, LConnection->Smb)) {
      return LError;
    }
    std::lock_guard LGuard(GConnectionsLock);
    // Another thread may have connected meanwhile.
    if (const int LExisting = CheckExisting(LRemote, AUserName); LExisting >= 0) return LExisting;
    Connections().push_back(std::move(LConnection));
    return ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  } catch (const std::exception&) {
    return ERROR_UNEXP_NET_ERR;
  }
}

int WNetCancelConnection2(const std::string& AName, std::uint32_t, bool) {
  TUncPath LRemote;
  if (ParseUnc(AName, LRemote) != ERROR_SUCCESS) return ERROR_NOT_CONNECTED;
  std::shared_ptr<TConnection> LGone;
  {
    std::lock_guard LGuard(GConnectionsLock);
    auto& LList = Connections();
    for (auto LIt = LList.begin(); LIt != LList.end(); ++LIt) {
      if (SameText((*LIt)->Remote.Name(), LRemote.Name())) {
        LGone = *LIt;
        LList.erase(LIt);
        break;
      }
    }
  }
  // Open files keep their session until they close.
  return LGone ? ERROR_SUCCESS : ERROR_NOT_CONNECTED;
}

class TNetEnum {
public:
  std::vector<std::string> Names;
  std::size_t Next = 0;
};

void TNetEnumDeleter::operator()(TNetEnum* AEnum) const noexcept { delete AEnum; }

int WNetOpenEnum(std::uint32_t AScope, std::uint32_t AType, HNETENUM& AEnum) {
  if (AScope != RESOURCE_CONNECTED || (AType != RESOURCETYPE_DISK && AType != 0))
    return ERROR_INVALID_PARAMETER;
  try {
    HNETENUM LEnum(new TNetEnum());
    std::lock_guard LGuard(GConnectionsLock);
    for (const auto& LConnection : Connections()) LEnum->Names.push_back(LConnection->Remote.Name());
    AEnum = std::move(LEnum);
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

int WNetEnumResource(TNetEnum& AEnum, TNetResource& AEntry) {
  if (AEnum.Next >= AEnum.Names.size()) return ERROR_NO_MORE_ITEMS;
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
  return APath.size() > 2 && IsDelimiter(APath[0]) && IsDelimiter(APath[1]) && !IsDelimiter(APath[2]);
}

void CancelAllNetworkConnections() noexcept {
  std::vector<std::shared_ptr<TConnection>> LGone;
  std::lock_guard LGuard(GConnectionsLock);
  LGone.swap(Connections());
}

int NetFileInfo(const std::string& APath, TNetFileInfo& AInfo) noexcept {
  try {
    TTarget LTarget;
    if (const int LError = Resolve(APath, LTarget)) return LError;
    struct stat LStat {};
    if (!LTarget.Smb) {
      if (::stat(LTarget.LocalPath.c_str(), &LStat) != 0) return WindowsErrorFromErrno(errno);
    } else {
      std::lock_guard LGuard(LTarget.Smb->Lock());
      auto* LContext = LTarget.Smb->Context();
      errno = 0;
      if (LTarget.Smb->Lib().Stat(LContext)(LContext, LTarget.Url.c_str(), &LStat) != 0)
        return errno ? FromErrno(errno) : ERROR_GEN_FAILURE;
    }
    FillInfo(LStat, AInfo);
    return ERROR_SUCCESS;
  } catch (const std::exception&) {
    return ERROR_GEN_FAILURE;
  }
}

std::unique_ptr<INetFile> NetOpenRead(const std::string& APath) {
  TTarget LTarget;
  if (const int LError = Resolve(APath, LTarget)) RaiseCode(LError, APath);
  if (!LTarget.Smb) return std::make_unique<TLocalFile>(LTarget.LocalPath);
  return std::make_unique<TSmbFile>(LTarget.Smb, LTarget.Url, APath);
}

bool IsPlainEntryName(std::string_view AName) noexcept {
  return !AName.empty() && AName != "." && AName != ".." && AName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<TNetDirEntry> NetListDirectory(const std::string& APath, std::vector<std::string>* ADropped) {
  TTarget LTarget;
  if (const int LError = Resolve(APath, LTarget)) RaiseCode(LError, APath);
  std::vector<TNetDirEntry> LEntries;
  if (!LTarget.Smb) {
    std::error_code LError;
    std::filesystem::directory_iterator LIt(LTarget.LocalPath, LError);
    if (LError) RaiseCode(WindowsErrorFromErrno(LError.value()), APath);
    for (const auto& LEntry : LIt) {
      std::error_code LTypeError;
      const bool LIsDirectory = LEntry.is_directory(LTypeError);
      // A link to a folder could lead in a circle; links to files are followed.
      if (LIsDirectory && LEntry.is_symlink(LTypeError)) continue;
      std::string LName = LEntry.path().filename().string();
      if (!IsPlainEntryName(LName)) {
        if (ADropped) ADropped->push_back(std::move(LName));
        continue;
      }
      LEntries.push_back({std::move(LName), LIsDirectory});
    }
    return LEntries;
  }
  auto& LSession = *LTarget.Smb;
  std::lock_guard LGuard(LSession.Lock());
  auto* LContext = LSession.Context();
  errno = 0;
  SMBCFILE* LDir = LSession.Lib().Opendir(LContext)(LContext, LTarget.Url.c_str());
  if (!LDir) RaiseCode(errno ? FromErrno(errno) : ERROR_GEN_FAILURE, APath);
  while (const smbc_dirent* LEntry = LSession.Lib().Readdir(LContext)(LContext, LDir)) {
    const std::string LName(LEntry->name, ::strnlen(LEntry->name, LEntry->namelen));
    if (LName == "." || LName == "..") continue;
    // A NUL before namelen would cut the name the server sent short.
    if (LName.size() != LEntry->namelen || !IsPlainEntryName(LName)) {
      if (ADropped) ADropped->push_back(LName);
      continue;
    }
    if (LEntry->smbc_type == SMBC_DIR)
      LEntries.push_back({LName, true});
    else if (LEntry->smbc_type == SMBC_FILE)
      LEntries.push_back({LName, false});
  }
  LSession.Lib().Closedir(LContext)(LContext, LDir);
  return LEntries;
}

} // namespace platform
} // namespace quil
