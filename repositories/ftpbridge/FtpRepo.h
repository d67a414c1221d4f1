#pragma once
// The repository plug-in for FTP servers: logs in with the repository's client settings,
// enters the repository's folder and keeps that connection for the downloads and checks
// that follow until the connector closes it.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "model/wire/HostProtocol.h"
#include "platform/net/FtpClient.h"
#include "repositories/repomesh/RepoPlugin.h"

namespace quil {

class TFtpConnectionErrors {
public:
  TFtpConnectionErrors() = delete;
  static constexpr int GetHostNotReachable() { return 67; }
  static constexpr int GetLoginFailed() { return 530; }
  static std::string ResolveErrorCode(int AErrorCode);
};

// The credentials of anonymous repositories, as machine settings with these defaults.
inline constexpr const char* CFtpAnonymousUserNameSetting = "FtpAnonymousUserName";
inline constexpr const char* CFtpAnonymousPasswordSetting = "FtpAnonymousPassword";
inline constexpr const char* CFtpAnonymousDefault = "anonymous";

// "\" to "/", then one leading "/" dropped.
std::string ConvertFtpPath(std::string_view APath);
// The host and the folder (with "/" separators and a trailing "/") of a repository's server
// setting: "ftp://host/repo/sub" gives "host" and "repo/sub/", a bare host the folder "/".
void ExtractServerNameFromUrl(const std::string& AUrl, std::string& AServerName, std::string& ARemoteDirectory);

class TFtpRepo : public TCustomDistribFileRepoClientPlugin {
public:
  explicit TFtpRepo(std::unique_ptr<TFtpClient> AConnection = std::make_unique<TFtpClient>());

  [[nodiscard]] bool DownloadFile(const std::string& ASourceFile, const std::string& ATargetFile) override;
  TConnectionTestResult TestConnection() override;
  bool FileExistsInRepo(TDfrContentType AContent, const std::string& AFileName) override;
  TConnectionType GetConnectionType() override { return TConnectionType::ctFTP; }
  void CloseConnection() override;

  TFtpClient& Connection() noexcept { return *FFtpConnection; }
  const std::string& GetRemoteDirectory() const noexcept { return FRemoteDirectory; }

private:
  void Configure();
  void Connect();
  void OpenConnection();
  [[nodiscard]] bool DownloadTestFile();

  TConnectionTestResult FConnectionTestResult = TConnectionTestResult::trUnspecified;
  std::unique_ptr<TFtpClient> FFtpConnection;
  std::string FRemoteDirectory;
  IHostProtocolPtr FHostProtocol;
  // Repositories already warned about credentials sent in the clear.
  std::set<std::string> FPlainWarned;
};

} // namespace quil
