/*
 * Fetches repository files over FTP or FTPS through one TFtpClient that the object keeps between
 * connections. OpenConnection has Connect apply the current configuration, then changes to the
 * remote directory taken from the server setting; downloads and listings use paths relative to
 * that directory, so it must run first. Connection failures are caught and kept as a test result
 * and a last error, while file operations log them and answer false. Downloads go through a
 * partial file and a small record of its source, which together allow a later call to resume.
 */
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
#include "platform/windows/Registry.h"
#include "repositories/repomesh/RepoPaths.h"
#include "repositories/repomesh/RepoReports.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

// An empty value counts as missing, and so does a registry that cannot be read: both give
// ADefault.
std::string MachineSetting(const char* AName, const std::string& ADefault) {
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (registry.OpenKeyReadOnly(platform::SecretSettingsKey))
      if (std::optional<std::string> value = registry.ReadStringValue(AName); value && !value->empty())
        return *value;
  } catch (const Exception&) {
    // no store: the default holds
  }
  return ADefault;
}

// What a partial download was started from; it is resumed only while the server's file is
// still the same.
struct TPartialSource {
  // The server's current directory and the file's relative path joined, so the same name in
  // another repository folder does not match.
  std::string Path;
  // Here and in Time a negative value means unknown; DownloadFile does not resume from such a
  // source.
  std::int64_t Size = -1;
  std::int64_t Time = -1;
  bool operator==(const TPartialSource&) const = default;
};

// Reads back what WritePartialSource wrote: size and time on one line, the path on the next. A
// missing or malformed file gives no value, which equals no source, so the download starts afresh.
std::optional<TPartialSource> ReadPartialSource(const fs::path& AFile) {
  std::ifstream in(AFile);
  TPartialSource source;
  // ignore(1) drops the line break after the time; getline then takes the whole line, so a path
  // with spaces survives.
  if (!(in >> source.Size >> source.Time) || !in.ignore(1) || !std::getline(in, source.Path))
    return std::nullopt;
  return source;
}

void WritePartialSource(const fs::path& AFile, const TPartialSource& ASource) {
  std::ofstream out(AFile, std::ios::trunc);
  out << ASource.Size << ' ' << ASource.Time << '\n' << ASource.Path << '\n';
  // The stream buffers its output, so a full disk may show only at the flush. Throwing here stops
  // the download before it starts.
  if (!out.flush())
    throw EInOutError("Cannot write \"" + AFile.string() + "\"");
}

} // namespace

std::string TFtpConnectionErrors::ResolveErrorCode(int AErrorCode) {
  // The getters serve as case labels, so they must stay constant expressions with different
  // values.
  switch (AErrorCode) {
  case GetHostNotReachable():
    return "Host unreachable";
  case GetLoginFailed():
    return "Login failed";
  default:
    return "Unknown error";
  }
}

// Removes one leading slash only: "\a\b.zip" becomes "a/b.zip", but "//a" becomes "/a" and is
// still absolute, which the callers' JoinRepoPath check has to deal with.
std::string ConvertFtpPath(std::string_view APath) {
  std::string result(APath);
  for (char& ch : result)
    if (ch == '\\')
      ch = '/';
  if (!result.empty() && result.front() == '/')
    result.erase(0, 1);
  return result;
}

namespace {
// A password written into the server setting ("user:secret@host") stays out of the log.
std::string MaskUserInfo(const std::string& AText) {
  const std::size_t scheme = AText.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t at = AText.rfind('@', AText.find('/', start));
  if (at == std::string::npos || at < start)
    return AText;
  return AText.substr(0, start) + "***" + AText.substr(at);
}
} // namespace

void ExtractServerNameFromUrl(const std::string& AUrl, std::string& AServerName, std::string& ARemoteDirectory) {
  auto log = UlvexLogger();
  log->LogMessage("ExtractServerNameFromUrl");
  log->LogValue("AUrl", MaskUserInfo(AUrl));
  const std::string url = Trim(AUrl);
  // Only a leading scheme counts: "host/ftp://x" is a host with a folder.
  std::size_t start = 0;
  for (const std::string_view scheme : {std::string_view("ftp://"), std::string_view("ftps://")})
    if (url.size() >= scheme.size() && SameText(std::string_view(url).substr(0, scheme.size()), scheme))
      start = scheme.size();
  std::size_t end = url.find('/', start);
  if (end == std::string::npos)
    end = url.size();
  AServerName = url.substr(start, end - start);
  std::string folder = end < url.size() ? url.substr(end + 1) : std::string();
  // The folder ends in a slash in every case. An address without a folder gives "/", the server's
  // root, whereas "host/pub" gives "pub/", which is relative to the login directory.
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
    folder += '/';
  for (char& ch : folder)
    if (ch == '\\')
      ch = '/';
  ARemoteDirectory = folder;
  log->LogValue("ServerName", MaskUserInfo(AServerName));
  log->LogValue("Remote directory", ARemoteDirectory);
}

// The connection must not be null: the other methods use it without a test.
TFtpRepo::TFtpRepo(std::unique_ptr<TFtpClient> AConnection) : FFtpConnection(std::move(AConnection)) {}

// Runs at each connect, so a changed configuration takes effect on the client that is reused. It
// also sets FRemoteDirectory, which OpenConnection changes to afterwards.
void TFtpRepo::Configure() {
  const TDistribFileRepoConfig* config = GetClientConfig();
  if (config == nullptr)
    throw EInvalidOperation("No repository set");
  std::string server;
  ExtractServerNameFromUrl(config->GetFtpServer(), server, FRemoteDirectory);
  TFtpClient& client = *FFtpConnection;
  client.SetHost(server);
  // A port of 0 or below means that none is configured; 21 is FTP's standard port.
  client.SetPort(config->GetFtpPort() > 0 ? config->GetFtpPort() : 21);
  client.SetPassive(config->GetFtpIsPassive());
  if (config->GetFtpIsAnonymous())
    client.SetCredentials(MachineSetting(CFtpAnonymousUserNameSetting, CFtpAnonymousDefault),
                          MachineSetting(CFtpAnonymousPasswordSetting, CFtpAnonymousDefault));
  else
    client.SetCredentials(config->GetUserName(), config->GetPassword());
  client.SetConnectTimeout(std::chrono::seconds(platform::MachineLimit("FtpConnectTimeoutSeconds", 30)));
  client.SetStallTimeout(std::chrono::seconds(platform::MachineLimit("FtpStallTimeoutSeconds", 60)));
  // 16 << 20 is 16,777,216 bytes, or 16 MiB.
  client.SetMaxListingBytes(static_cast<std::size_t>(platform::MachineLimit("FtpMaxListingBytes", 16 << 20)));

  // Built anew and handed over in both cases, so a client that last used FTPS does not keep those
  // settings for a plain FTP repository.
  TFtpTlsSettings tls;
  if (config->GetConnectionType() == TConnectionType::ctFTPS) {
    tls.Mode = config->GetTLSMode() == TTlsMode::tmExplicit ? TFtpTlsMode::Explicit : TFtpTlsMode::Implicit;
    tls.EncryptData = config->GetChannelEncryption() == TChannelEncryption::ceCommandAndData;
    // The same trust as the connection to the management server.
    tls.Verify.CAFile = platform::MachineSettingPath("ServerCAFile", {}).string();
    tls.Verify.VerifyPeer = !config->GetAcceptUntrustedCertificates();
    tls.Verify.OnWarning = [](const std::string& AText) { UlvexLogger()->LogWarning(AText); };
    tls.AcceptSelfSigned = config->GetAcceptSelfSignedCertificates();
  } else {
    const TDistribFileRepo* repo = GetCurrentFileRepo();
    // insert reports true only for an ID not yet in the set, so this object warns once per
    // repository and not at every connect.
    if (FPlainWarned.insert(repo->GetID()).second)
      UlvexLogger()->LogWarning("Repository \"%s\": plain FTP sends the login in the clear", repo->GetName());
  }
  client.SetTls(std::move(tls));
}

// Standard exceptions do not leave this method; callers learn the outcome from Connected() on the
// client, with the details in the last error.
void TFtpRepo::Connect() {
  FConnectionTestResult = TConnectionTestResult::trUnspecified;
  try {
    Configure();
    TFtpClient& client = *FFtpConnection;
    // The resolver is kept across successful connects and dropped in both handlers below, so the
    // connect after a failure begins with a new one and not with an earlier choice.
    if (!FHostProtocol)
      FHostProtocol = std::make_shared<THostProtocol>(THostProtocolType::hpIPv4);
    THostProtocolType protocol;
    if (FHostProtocol->TryResolve(client.GetHost(), protocol))
      client.SetIPResolve(protocol == THostProtocolType::hpIPv6 ? TFtpIPResolve::IPv6 : TFtpIPResolve::IPv4);
    else
      client.SetIPResolve(TFtpIPResolve::Any);
    client.Connect();
  } catch (const EFtpLoginError& e) {
    // This handler has to stand before the general one, which would otherwise take the refused
    // login and report its text as an unreachable host.
    UlvexLogger()->LogException(e, "Connect");
    FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
    // The server is told the code of an unreachable host, as for every failed connect; only
    // the text names the refused login.
    SetLastError(TFtpConnectionErrors::GetHostNotReachable(),
                 TFtpConnectionErrors::ResolveErrorCode(TFtpConnectionErrors::GetLoginFailed()));
    FHostProtocol.reset();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "Connect");
    FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
    SetLastError(TFtpConnectionErrors::GetHostNotReachable(),
                 TFtpConnectionErrors::ResolveErrorCode(TFtpConnectionErrors::GetHostNotReachable()));
    FHostProtocol.reset();
  }
}

void TFtpRepo::OpenConnection() {
  auto log = UlvexLogger();
  log->LogMessage("OpenConnection");
  Connect();
  // Connect has already recorded the result and the error.
  if (!FFtpConnection->Connected())
    return;
  FConnectionTestResult = TConnectionTestResult::trSuccessful;
  try {
    // Later relative paths start from here. If the change fails, the connection stays open and
    // only the result tells of it.
    FFtpConnection->ChangeDir(FRemoteDirectory);
  } catch (const std::exception& e) {
    log->LogException(e, "OpenConnection");
    FLastErrorMsg = std::string(RShareNotFound);
    FConnectionTestResult = TConnectionTestResult::trOtherError;
  }
  log->LogMessage("Connection established");
}

// Goes as far as fetching a known file, because a login alone does not show that files can be
// read. The connection is left open; CloseConnection ends it.
TConnectionTestResult TFtpRepo::TestConnection() {
  UlvexLogger()->LogMessage("TestConnection");
  OpenConnection();
  // A missing folder is reported as such; its test file would be looked for elsewhere.
  if (FFtpConnection->Connected() && FConnectionTestResult == TConnectionTestResult::trSuccessful &&
      !DownloadTestFile()) {
    // A test file that cannot be fetched counts as an unreachable host, told apart by the code -1.
    FConnectionTestResult = TConnectionTestResult::trHostUnreachable;
    FLastErrorCode = -1;
  }
  return FConnectionTestResult;
}

bool TFtpRepo::DownloadTestFile() {
  auto log = UlvexLogger();
  bool result = false;
  // Declared outside the try block so that the cleanup below also runs after a failed download. It
  // is still empty when no name could be made, and then nothing is removed.
  std::string tempFile;
  try {
    tempFile = GetTempFilename();
    FFtpConnection->Download(std::string(TDfrFlagFiles::ConnectionTestFile()), tempFile);
    std::error_code error;
    result = fs::exists(tempFile, error);
  } catch (const std::exception& e) {
    log->LogException(e, "DownloadTestFile");
  }
  if (!tempFile.empty()) {
    std::error_code error;
    fs::remove(tempFile, error);
  }
  log->LogValue("Result", result);
  return result;
}

bool TFtpRepo::DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) {
  UlvexLogger()->LogMessage("DownloadFile");
  try {
    const std::string source = ConvertFtpPath(ASourceFile);
    // ".." or a name that stays absolute would leave the repository's folder on the server
    (void)JoinRepoPath("/", source);
    const fs::path target(ATargetFile);
    // The download goes to "<target>~" and replaces the target only when complete; the
    // partial is resumed only while the server's file has the size and time it had.
    const fs::path partial = target.string() + "~";
    const fs::path sourceFile = target.string() + "~source";
    const TFtpFileInfo info = FFtpConnection->GetFileInfo(source);
    const TPartialSource now{FFtpConnection->CurrentDir() + "/" + source, info.Size, info.ModifiedTime};
    std::error_code error;
    std::int64_t resumeFrom = 0;
    // With a matching record, a partial of 400 bytes for a file of 1000 resumes at 400 and asks
    // for 600 more. A full partial of 1000 asks for 0 and only needs the rename. One of 1200 is
    // longer than the file, so the download starts at 0. On failure file_size returns a huge
    // number, hence the error is tested first.
    const auto partialSize = fs::file_size(partial, error);
    if (!error && partialSize > 0 && now.Size >= 0 && now.Time >= 0 &&
        static_cast<std::int64_t>(partialSize) <= now.Size && ReadPartialSource(sourceFile) == now)
      resumeFrom = static_cast<std::int64_t>(partialSize);
    else
      WritePartialSource(sourceFile, now);
    // The record is on disk by now, so if this call breaks off, the next one can tell what the
    // partial belongs to. An unknown size leaves only the general limit.
    FFtpConnection->Download(source, partial, resumeFrom,
                             now.Size >= 0 ? now.Size - resumeFrom : TFtpClient::kMaxDownloadBytes);
    const auto done = fs::file_size(partial);
    // Throws before the rename, so the old target stays untouched and a short partial is kept for
    // the next attempt. A file of unknown size cannot be checked.
    if (now.Size >= 0 && static_cast<std::int64_t>(done) != now.Size)
      throw EInOutError(fmt::format("\"{}\" arrived with {} of {} bytes", source, done, now.Size));
    // The partial lies beside the target and so normally on the same file system, where the rename
    // replaces an existing target in one step.
    fs::rename(partial, target);
    // A failure is ignored: without a partial the leftover record cannot cause a resume.
    fs::remove(sourceFile, error);
    return true;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "DownloadFile");
    return false;
  }
}

// The content type plays no part. False can also mean that the listing failed, for example on a
// lost connection or a missing folder; only the log tells the difference.
bool TFtpRepo::FileExistsInRepo(TDfrContentType, const std::string& AFileName) {
  auto log = UlvexLogger();
  log->LogMessage("FileExistsInRepo");
  bool result = false;
  try {
    const std::string path = ConvertFtpPath(AFileName);
    (void)JoinRepoPath("/", path);
    // "a/b.zip" is looked up as "b.zip" in the listing of "a"; a name without a slash is looked up
    // with an empty folder.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // Servers list bare names or paths (relative or absolute) of the folder's entries.
    for (const std::string& listed : FFtpConnection->ListNames(folder)) {
      // Cut down to what follows the last slash, so "b.zip", "a/b.zip" and "/repo/a/b.zip" all
      // compare as "b.zip".
      std::string_view entry = listed;
      if (const auto last = entry.rfind('/'); last != std::string_view::npos)
        entry.remove_prefix(last + 1);
      if (SameText(entry, name)) {
        result = true;
        break;
      }
    }
  } catch (const std::exception& e) {
    log->LogException(e, "FileExistsInRepo");
  }
  log->LogValue("Result", result);
  return result;
}

void TFtpRepo::CloseConnection() {
  UlvexLogger()->LogMessage("CloseConnection");
  FFtpConnection->Disconnect();
}

} // namespace quil
