#pragma once
// An FTP and FTPS client over libcurl. One client keeps one control connection: the login
// happens once and every later call reuses it until Disconnect. Paths are sent as they are
// given, "/" separated; a path starting with "/" is absolute, any other is relative to the
// current folder.

#include "platform/net/Tcp.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// The libcurl result code travels with every failure.
class EFtpError : public Exception {
public:
  EFtpError(std::string AMessage, int ACurlCode) : Exception(std::move(AMessage)), FCurlCode(ACurlCode) {}
  int CurlCode() const noexcept { return FCurlCode; }
  const char* ClassName() const noexcept override { return "EFtpError"; }

private:
  int FCurlCode;
};
#define QUIL_FTP_EXCEPTION(NAME)                                                                                       \
  class NAME : public EFtpError {                                                                                      \
  public:                                                                                                              \
    using EFtpError::EFtpError;                                                                                        \
    const char* ClassName() const noexcept override { return #NAME; }                                                  \
  }
// The server was not reached: name, connection, time-out.
QUIL_FTP_EXCEPTION(EFtpConnectError);
QUIL_FTP_EXCEPTION(EFtpLoginError);
// A folder that cannot be entered or a file that does not exist.
QUIL_FTP_EXCEPTION(EFtpNotFound);
QUIL_FTP_EXCEPTION(EFtpTlsError);
// The local file could not be written.
QUIL_FTP_EXCEPTION(EFtpLocalError);
#undef QUIL_FTP_EXCEPTION

enum class TFtpIPResolve { Any, IPv4, IPv6 };
enum class TFtpTlsMode { None, Explicit, Implicit };

struct TFtpTlsSettings {
  TFtpTlsMode Mode = TFtpTlsMode::None;
  // False protects only the control connection (logins, commands), not the file data.
  bool EncryptData = true;
  // CAFile adds to the system's store; VerifyPeer off warns through OnWarning, as the
  // transport to the management server does.
  TTlsSettings Verify;
  // A certificate that signs itself passes when it names the host.
  bool AcceptSelfSigned = false;
};

struct TFtpFileInfo {
  std::int64_t Size = -1;
  // Seconds since 1970 (UTC); -1 when the server does not tell.
  std::int64_t ModifiedTime = -1;
};

class TFtpClient {
public:
  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // Settings take effect with the next Connect.
  const std::string& GetHost() const noexcept { return FHost; }
  void SetHost(std::string AValue) { FHost = std::move(AValue); }
  void SetPort(int AValue) noexcept { FPort = AValue; }
  void SetCredentials(std::string AUserName, std::string APassword);
  void SetPassive(bool AValue) noexcept { FPassive = AValue; }
  void SetIPResolve(TFtpIPResolve AValue) noexcept { FIPResolve = AValue; }
  void SetTls(TFtpTlsSettings AValue) { FTls = std::move(AValue); }
  void SetConnectTimeout(std::chrono::milliseconds AValue) noexcept { FConnectTimeout = AValue; }
  // A server answer or a transfer that stalls longer than this ends the call.
  void SetStallTimeout(std::chrono::milliseconds AValue) noexcept { FStallTimeout = AValue; }
  void SetMaxListingBytes(std::size_t AValue) noexcept { FMaxListingBytes = AValue; }
  // Every call must end within AGrace plus the time its bytes (the announced size, or what came
  // so far) take at AMinBytesPerSecond; a slower one ends with EFtpConnectError.
  void SetTimeLimit(std::chrono::milliseconds AGrace, std::uint64_t AMinBytesPerSecond) noexcept {
    FLimitGrace = AGrace;
    FMinBytesPerSecond = std::max<std::uint64_t>(AMinBytesPerSecond, 1);
  }
  using TSteadyClock = std::function<std::chrono::steady_clock::time_point()>;
  // The clock the time limit is measured by; the steady clock when unset.
  void SetClock(TSteadyClock AClock) { FClock = std::move(AClock); }
  // From any thread, for a client that is to stop for good: the running call and every later
  // one end with EFtpError at once.
  void RequestStop() noexcept;

  // Connects and logs in; the current folder is the login folder. Closes an older connection.
  void Connect();
  void Disconnect() noexcept;
  bool Connected() const noexcept { return FConnected; }
  // Enters the folder (relative to the current one unless absolute); raises EFtpNotFound
  // when the server refuses it.
  void ChangeDir(const std::string& ADir);
  const std::string& CurrentDir() const noexcept { return FCurrentDir; }

  // Size and modification time of a file; raises EFtpNotFound for a missing one.
  TFtpFileInfo GetFileInfo(const std::string& APath);
  // A download of unknown size stops here, so that a server cannot fill the disk.
  static constexpr std::int64_t kMaxDownloadBytes = std::int64_t{16} << 30;
  // Writes the file into ATarget. AResumeFrom > 0 keeps that many bytes of ATarget and
  // fetches the rest; 0 writes it anew. Raises EFtpError once more than AMaxBytes arrive.
  // Answers the bytes received.
  std::int64_t Download(const std::string& APath, const std::filesystem::path& ATarget, std::int64_t AResumeFrom = 0,
                        std::int64_t AMaxBytes = kMaxDownloadBytes);
  // The names the server lists for a folder ("" is the current one), as it sends them.
  std::vector<std::string> ListNames(const std::string& ADir);

  // The URL of a path for the settings: each segment percent-encoded, an absolute path's
  // leading "/" as "%2F". Raises EArgumentException for a bad host or a control character.
  static std::string BuildUrl(TFtpTlsMode AMode, const std::string& AHost, int APort, std::string_view APath);

private:
  void* Handle();
  void Prepare(const std::string& AUrl);
  void Perform(const std::string& AWhat);
  // The current folder joined with APath ("" for the folder itself).
  std::string Resolve(std::string_view APath, bool AIsDir) const;
  [[noreturn]] void Fail(int ACode, const std::string& AWhat);

  struct TSink;
  static std::size_t WriteCallback(char* AData, std::size_t ASize, std::size_t ACount, void* AUser);
  static int SslContextCallback(void* ACurl, void* ASslContext, void* AUser);

  void* FMulti = nullptr;
  void* FCurl = nullptr;
  char FErrorBuffer[256] = {};
  std::string FHost;
  int FPort = 21;
  std::string FUserName;
  std::string FPassword;
  bool FPassive = true;
  TFtpIPResolve FIPResolve = TFtpIPResolve::Any;
  TFtpTlsSettings FTls;
  std::chrono::milliseconds FConnectTimeout{30000};
  std::chrono::milliseconds FStallTimeout{60000};
  std::size_t FMaxListingBytes = 16u << 20;
  std::chrono::milliseconds FLimitGrace{120000};
  std::uint64_t FMinBytesPerSecond = 1024;
  TSteadyClock FClock;
  std::atomic<bool> FStopRequested{false};
  // Guards FMulti against a RequestStop while the handle goes.
  std::mutex FMultiLock;
  bool FConnected = false;
  std::string FCurrentDir;
  TSink* FSink = nullptr;
};

} // namespace quil
