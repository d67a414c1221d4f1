#include "repositories/ftpbridge/FtpRepo.h"

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/logging/UlvexLogger.h"
#include "core/osutils/IOUtils.h"
#include "core/osutils/TempFile.h"
#include "platform/MachineLimits.h"
#include "platform/SecretFile.h"
#include "platform/rtl/TextCompare.h"
#include "repositories/repomesh/RepoPaths.h"
#include "platform/windows/Registry.h"
#include "repositories/repomesh/RepoReports.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

std::string MachineSetting(const char* AName, const std::string& ADefault) {
  try {
    TRegistry LRegistry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (LRegistry.OpenKeyReadOnly(platform::SecretSettingsKey))
      if (std::optional<std::string> LValue = LRegistry.ReadStringValue(AName); LValue && !LValue->empty())
        return *LValue;
  } catch (const Exception&) {
    // no store: the default holds
  }
  return ADefault;
}

// What a partial download was started from; it is resumed only while the server's file is
// still the same.
struct TPartialSource {
  std::string Path;
  std::int64_t Size = -1;
  std::int64_t Time = -1;
  bool operator==(const TPartialSource&) const = default;
};

std::optional<TPartialSource> ReadPartialSource(const fs::path& AFile) {
  std::ifstream LIn(AFile);
  TPartialSource LSource;
  if (!(LIn >> LSource.Size >> LSource.Time) || !LIn.ignore(1) || !std::getline(LIn, LSource.Path)) return std::nullopt;
  return LSource;
}

void WritePartialSource(const fs::path& AFile, const TPartialSource& ASource) {
  std::ofstream LOut(AFile, std::ios::trunc);
  LOut << ASource.Size << ' ' << ASource.Time << '\n' << ASource.Path << '\n';
  if (!LOut.flush()) throw EInOutError("Cannot write \"" + AFile.string() + "\"");
}

} // namespace

std::string TFtpConnectionErrors::ResolveErrorCode(int AErrorCode) {
  switch (AErrorCode) {
  case GetHostNotReachable(): return "Host unreachable";
  case GetLoginFailed(): return "Login failed";
  default: return "Unknown error";
  }
}

std::string ConvertFtpPath(std::string_view APath) {
  std::string LResult(APath);
  for (char& LChar : LResult)
    if (LChar == '\\') LChar = '/';
  if (!LResult.empty() && LResult.front() == '/') LResult.erase(0, 1);
  return LResult;
}

namespace {
// A password written into the server setting ("user:secret@host") stays out of the log.
std::string MaskUserInfo(const std::string& AText) {
  const std::size_t LScheme = AText.find("://");
  const std::size_t LStart = LScheme == std::string::npos ? 0 : LScheme + 3;
  const std::size_t LAt = AText.rfind('@', AText.find('/', LStart));
  if (LAt == std::string::npos || LAt < LStart) return AText;
  return AText.substr(0, LStart) + "***" + AText.substr(LAt);
}
} // namespace

void ExtractServerNameFromUrl(const std::string& AUrl, std::string& AServerName, std::string& ARemoteDirectory) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("ExtractServerNameFromUrl");
  LLog->LogValue("AUrl", MaskUserInfo(AUrl));
  const std::string LUrl = Trim(AUrl);
  // Only a leading scheme counts: "host/ftp://x" is a host with a folder.
  std::size_t LStart = 0;
  for (const std::string_view LScheme : {std::string_view("ftp://"), std::string_view("ftps://")})
    if (LUrl.size() >= LScheme.size() && SameText(std::string_view(LUrl).substr(0, LScheme.size()), LScheme))
      LStart = LScheme.size();
  std::size_t LEnd = LUrl.find('/', LStart);
  if (LEnd == std::string::npos) LEnd = LUrl.size();
  AServerName = LUrl.substr(LStart, LEnd - LStart);
  std::string LFolder = LEnd < LUrl.size() ? LUrl.substr(LEnd + 1) : std::string();
  if (LFolder.empty() || (LFolder.back() != '/' && LFolder.back() != '\\')) LFolder += '/';
  for (char& LChar : LFolder)
    if (LChar == '\\') LChar = '/';
  ARemoteDirectory = LFolder;
  LLog->LogValue("ServerName", MaskUserInfo(AServerName));
  LLog->LogValue("Remote directory", ARemoteDirectory);
}

TFtpRepo::TFtpRepo(std::unique_ptr<TFtpClient> AConnection) : FFtpConnection(std::move(AConnection)) {}

void TFtpRepo::Configure() {
  const TDistribFileRepoConfig* LConfig = GetClientConfig();
  if (LConfig == nullptr) throw EInvalidOperation("No repository set");
  std::string LServer;
  ExtractServerNameFromUrl(LConfig->GetFtpServer(), LServer, FRemoteDirectory);
  TFtpClient& LClient = *FFtpConnection;
  LClient.SetHost(LServer);
  LClient.SetPort(LConfig->GetFtpPort() > 0 ? LConfig->GetFtpPort() : 21);
  LClient.SetPassive(LConfig->GetFtpIsPassive());
  if (LConfig->GetFtpIsAnonymous())
    LClient.SetCredentials(MachineSetting(CFtpAnonymousUserNameSetting, CFtpAnonymousDefault),
                           MachineSetting(CFtpAnonymousPasswordSetting, CFtpAnonymousDefault));
  else
    LClient.SetCredentials(LConfig->GetUserName(), LConfig->GetPassword());
  LClient.SetConnectTimeout(std::chrono::seconds(platform::MachineLimit("FtpConnectTimeoutSeconds", 30)));
  LClient.SetStallTimeout(std::chrono::seconds(platform::MachineLimit("FtpStallTimeoutSeconds", 60)));
  LClient.SetMaxListingBytes(static_cast<std::size_t>(platform::MachineLimit("FtpMaxListingBytes", 16 << 20)));

  TFtpTlsSettings LTls;
  if (LConfig->GetConnectionType() == TConnectionType::ctFTPS) {
    LTls.Mode = LConfig->GetTLSMode() == TTlsMode::tmExplicit ? TFtpTlsMode::Explicit : TFtpTlsMode::Implicit;
    LTls.EncryptData = LConfig->GetChannelEncryption() == TChannelEncryption::ceCommandAndData;
    // The same trust as the connection to the management server.
    LTls.Verify.CAFile = platform::MachineSettingPath("ServerCAFile", {}).string();
    LTls.Verify.VerifyPeer = !LConfig->GetAcceptUntrustedCertificates();
    LTls.Verify.OnWarning = [](const std::string& AText) { UlvexLogger()->LogWarning(AText); };
    LTls.AcceptSelfSigned = LConfig->GetAcceptSelfSignedCertificates();
  } else {
    const TDistribFileRepo* LRepo = GetCurrentFileRepo();
    if (FPlainWarned.insert(LRepo->GetID()).second)
      UlvexLogger()->LogWarning("Repository \"%s\": plain FTP sends the login in the clear", LRepo->GetName());
  }
  LClient.SetTls(std::move(LTls));
}

void TFtpRepo::Connect() {
  FConnectionTestResult = TConnectionTestResult::trUnspecified;
  try {
    Configure();
    TFtpClient& LClient = *FFtpConnection;
    if (!FHostProtocol) FHostProtocol = std::make_shared<THostProtocol>(THostProtocolType::hpIPv4);
    THostProtocolType LProtocol;
    if (FHostProtocol->TryResolve(LClient.GetHost(), LProtocol))
      LClient.SetIPResolve(LProtocol == THostProtocolType::hpIPv6 ? TFtpIPResolve::IPv6 : TFtpIPResolve::IPv4);
    else
      LClient.SetIPResolve(TFtpIPResolve::Any);
    LClient.Connect();
  } catch (const EFtpLoginError& E) {
    UlvexLogger()->LogException(E, "Connect");
    FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
    // The server is told the code of an unreachable host, as for every failed connect; only
    // the text names the refused login.
    SetLastError(TFtpConnectionErrors::GetHostNotReachable(),
                 TFtpConnectionErrors::ResolveErrorCode(TFtpConnectionErrors::GetLoginFailed()));
    FHostProtocol.reset();
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "Connect");
    FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
    SetLastError(TFtpConnectionErrors::GetHostNotReachable(),
                 TFtpConnectionErrors::ResolveErrorCode(TFtpConnectionErrors::GetHostNotReachable()));
    FHostProtocol.reset();
  }
}

void TFtpRepo::OpenConnection() {
  auto LLog = UlvexLogger();
  LLog->LogMessage("OpenConnection");
  Connect();
  if (!FFtpConnection->Connected()) return;
  FConnectionTestResult = TConnectionTestResult::trSuccessful;
  try {
    FFtpConnection->ChangeDir(FRemoteDirectory);
  } catch (const std::exception& E) {
    LLog->LogException(E, "OpenConnection");
    FLastErrorMsg = std::string(RShareNotFound);
    FConnectionTestResult = TConnectionTestResult::trOtherError;
  }
  LLog->LogMessage("Connection established");
}

TConnectionTestResult TFtpRepo::TestConnection() {
  UlvexLogger()->LogMessage("TestConnection");
  OpenConnection();
  // A missing folder is reported as such; its test file would be looked for elsewhere.
  if (FFtpConnection->Connected() && FConnectionTestResult == TConnectionTestResult::trSuccessful &&
      !DownloadTestFile()) {
    FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
    FLastErrorCode = -1;
  }
  return FConnectionTestResult;
}

bool TFtpRepo::DownloadTestFile() {
  auto LLog = UlvexLogger();
  bool LResult = false;
  std::string LTempFile;
  try {
    LTempFile = GetTempFilename();
    FFtpConnection->Download(std::string(TDfrFlagFiles::ConnectionTestFile()), LTempFile);
    std::error_code LError;
    LResult = fs::exists(LTempFile, LError);
  } catch (const std::exception& E) {
    LLog->LogException(E, "DownloadTestFile");
  }
  if (!LTempFile.empty()) {
    std::error_code LError;
    fs::remove(LTempFile, LError);
  }
  LLog->LogValue("Result", LResult);
  return LResult;
}

bool TFtpRepo::DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) {
  UlvexLogger()->LogMessage("DownloadFile");
  try {
    const std::string LSource = ConvertFtpPath(ASourceFile);
    // ".." or a name that stays absolute would leave the repository's folder on the server
    (void)JoinRepoPath("/", LSource);
    const fs::path LTarget(ATargetFile);
    // The download goes to "<target>~" and replaces the target only when complete; the
    // partial is resumed only while the server's file has the size and time it had.
    const fs::path LPartial = LTarget.string() + "~";
    const fs::path LSourceFile = LTarget.string() + "~source";
    const TFtpFileInfo LInfo = FFtpConnection->GetFileInfo(LSource);
    const TPartialSource LNow{FFtpConnection->CurrentDir() + "/" + LSource, LInfo.Size, LInfo.ModifiedTime};
    std::error_code LError;
    std::int64_t LResumeFrom = 0;
    const auto LPartialSize = fs::file_size(LPartial, LError);
    if (!LError && LPartialSize > 0 && LNow.Size >= 0 && LNow.Time >= 0 &&
        static_cast<std::int64_t>(LPartialSize) <= LNow.Size && ReadPartialSource(LSourceFile) == LNow)
      LResumeFrom = static_cast<std::int64_t>(LPartialSize);
    else
      WritePartialSource(LSourceFile, LNow);
    FFtpConnection->Download(LSource, LPartial, LResumeFrom,
                             LNow.Size >= 0 ? LNow.Size - LResumeFrom : TFtpClient::kMaxDownloadBytes);
    const auto LDone = fs::file_size(LPartial);
    if (LNow.Size >= 0 && static_cast<std::int64_t>(LDone) != LNow.Size)
      throw EInOutError(fmt::format("\"{}\" arrived with {} of {} bytes", LSource, LDone, LNow.Size));
    fs::rename(LPartial, LTarget);
    fs::remove(LSourceFile, LError);
    return true;
  } catch (const std::exception& E) {
    UlvexLogger()->LogException(E, "DownloadFile");
    return false;
  }
}

bool TFtpRepo::FileExistsInRepo(TDfrContentType, const std::string& AFileName) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("FileExistsInRepo");
  bool LResult = false;
  try {
    const std::string LPath = ConvertFtpPath(AFileName);
    (void)JoinRepoPath("/", LPath);
    const std::size_t LSlash = LPath.rfind('/');
    const std::string LFolder = LSlash == std::string::npos ? std::string() : LPath.substr(0, LSlash);
    const std::string_view LName = LSlash == std::string::npos ? std::string_view(LPath)
                                                               : std::string_view(LPath).substr(LSlash + 1);
    // Servers list bare names or paths (relative or absolute) of the folder's entries.
    for (const std::string& LListed : FFtpConnection->ListNames(LFolder)) {
      std::string_view LEntry = LListed;
      if (const auto LLast = LEntry.rfind('/'); LLast != std::string_view::npos) LEntry.remove_prefix(LLast + 1);
      if (SameText(LEntry, LName)) {
        LResult = true;
        break;
      }
    }
  } catch (const std::exception& E) {
    LLog->LogException(E, "FileExistsInRepo");
  }
  LLog->LogValue("Result", LResult);
  return LResult;
}

void TFtpRepo::CloseConnection() {
  UlvexLogger()->LogMessage("CloseConnection");
  FFtpConnection->Disconnect();
}

} // namespace quil
