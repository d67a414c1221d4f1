#pragma once
// Queries and changes installed products through the installer backend.

#include "core/text/BasicHash.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/InstallerBackend.h"

#include <map>
#include <memory>
#include <string>

namespace quil {

class EMsiError : public Exception {
public:
  EMsiError(std::string AMessage, int AErrorCode) : Exception(std::move(AMessage)), FErrorCode(AErrorCode) {}
  // The message is the system's text for the code.
  explicit EMsiError(int AErrorCode);
  int ErrorCode() const noexcept { return FErrorCode; }
  const char* ClassName() const noexcept override { return "EMsiError"; }

private:
  int FErrorCode;
};

// The text of an installer or system result code; "Unknown error" when there is none.
std::string MsiErrorText(int ACode);

// The properties of an installer command line: PROPERTY=VALUE pairs apart by blanks, a value
// in double quotes with "" for a quote. False for anything else.
bool ParseInstallerCommandLine(const std::string& ACommandLine, std::map<std::string, std::string>& AProperties);

// The installer's user-interface levels.
inline constexpr int INSTALLUILEVEL_NOCHANGE = 0;
inline constexpr int INSTALLUILEVEL_NONE = 2;
inline constexpr int INSTALLSTATE_LOCAL = 3;
inline constexpr int INSTALLSTATE_SOURCE = 4;
inline constexpr int INSTALLLEVEL_MAXIMUM = 0xFFFF;
// All reinstall-mode flags the installer knows.
inline constexpr int REINSTALLMODE_ALL = 0x7FF;

class TMsiManager {
public:
  // Without a backend, the system's package manager.
  explicit TMsiManager(std::shared_ptr<IInstallerBackend> ABackend = nullptr);

  TStringList& ErrorCodeWhiteList() { return FErrorCodeWhiteList; }
  // True when the code is not 0 and not in the white list.
  bool CheckError(int AErrorCode) const;

  // Product name to product code.
  void GetInstalledProducts(TStringHash& AProducts);
  void ReadMsiFileProperties(const std::string& AFileName, TStringHash& AProperties, bool APublicOnly);
  void ReadProductProperties(const std::string& AProductName, TStringHash& AProperties, bool APublicOnly);
  void VerifyPackage(const std::string& AFileName);
  [[nodiscard]] int InstallProduct(const std::string& AFileName, const std::string& ACommandLine);
  int ConfigureProduct(const std::string& AProductCode, int AInstallLevel, int AInstallState);
  int ConfigureProductEx(const std::string& AProductCode, int AInstallLevel, int AInstallState,
                         const std::string& ACommandLine);
  // Any valid reinstall mode reinstalls the whole package.
  int ReinstallProduct(const std::string& AProductCode, int AReinstallMode);
  // The product code counts only when AInstallType is not 0.
  int PatchProduct(const std::string& APatchPackage, const std::string& AProductCode, const std::string& ACommandLine,
                   int AInstallType);

  // The log of the installing operations; the file counts only while the mode is not 0.
  void SetLogFile(std::string AValue) { FLogFile = std::move(AValue); }
  void SetLogMode(int AValue) { FLogMode = AValue; }
  void SetLogAttributes(int AValue) { FLogAttributes = AValue; }
  const std::string& GetLogFile() const noexcept { return FLogFile; }
  int GetLogMode() const noexcept { return FLogMode; }
  int GetLogAttributes() const noexcept { return FLogAttributes; }
  // Answers the previous level.
  int SetInternalUI(int AUILevel, void* AWindow = nullptr);
  bool MSIProductIsInstalled(const std::string& AProductCode);

private:
  void StoreProperties(const TInstallerProperties& ASource, TStringHash& AProperties, bool APublicOnly) const;
  // Raises EMsiError when the backend refuses the log.
  void EnableLog();
  // INSTALL_SUCCESS, or INSTALL_INVALID_COMMAND_LINE; properties without a counterpart are
  // logged as ignored.
  int CheckCommandLine(const std::string& ACommandLine, std::map<std::string, std::string>& AProperties) const;

  std::shared_ptr<IInstallerBackend> FBackend;
  TStringList FErrorCodeWhiteList;
  std::string FLogFile;
  int FLogAttributes = 0;
  int FLogMode = 0;
  int FUILevel = INSTALLUILEVEL_NONE;
};

// Names the installer treats as public properties: upper-case letters, digits, "." and "_",
// not beginning with a digit or ".".
bool IsPublicPropertyName(const std::string& AName);

} // namespace quil
