#pragma once
// The installer as the agent sees it: products by code, their properties, their state and
// removal. On this system the products are the packages of the package manager, a product's
// code is its package name, and results keep the installer's numbers.

#include <map>
#include <string>
#include <vector>

namespace quil {

// Installer results, numbered as the installer numbers them.
inline constexpr int INSTALL_SUCCESS = 0;
inline constexpr int INSTALL_INVALID_PARAMETER = 87;
inline constexpr int INSTALL_NO_MORE_ITEMS = 259;
inline constexpr int INSTALL_FAILURE = 1603;
inline constexpr int INSTALL_UNKNOWN_PRODUCT = 1605;
inline constexpr int INSTALL_SOURCE_ABSENT = 1612;
inline constexpr int INSTALL_PACKAGE_INVALID = 1620;
inline constexpr int INSTALL_INVALID_COMMAND_LINE = 1639;
inline constexpr int INSTALL_PATCH_TARGET_NOT_FOUND = 1642;
inline constexpr int INSTALL_SUCCESS_REBOOT_REQUIRED = 3010;

// Product states.
inline constexpr int INSTALLSTATE_UNKNOWN = -1;
inline constexpr int INSTALLSTATE_ADVERTISED = 1;
inline constexpr int INSTALLSTATE_ABSENT = 2;
inline constexpr int INSTALLSTATE_DEFAULT = 5;

using TInstallerProperties = std::map<std::string, std::string>;

class IInstallerBackend {
public:
  virtual ~IInstallerBackend() = default;
  // The installed products by code with their properties; INSTALL_SUCCESS or the error.
  virtual int EnumProducts(std::map<std::string, TInstallerProperties>& AProducts) = 0;
  virtual int ProductProperties(const std::string& ACode, TInstallerProperties& AProperties) = 0;
  [[nodiscard]] virtual int PackageProperties(const std::string& AFileName, TInstallerProperties& AProperties) = 0;
  virtual int VerifyPackage(const std::string& AFileName) = 0;
  [[nodiscard]] virtual int InstallPackage(const std::string& AFileName) = 0;
  virtual int QueryProductState(const std::string& ACode) = 0;
  [[nodiscard]] virtual int RemoveProduct(const std::string& ACode) = 0;
  // The installed product again, from its own package.
  virtual int ReinstallProduct(const std::string& ACode) = 0;
  // A package that updates an installed product; with ACode, only that product.
  [[nodiscard]] virtual int ApplyPatch(const std::string& APatchPackage, const std::string& ACode) = 0;
  // Where the following changes are logged; empty: not logged.
  virtual int EnableLog(const std::string& ALogFile) = 0;
};

// A product code that the package manager accepts as a package name: lower-case letters,
// digits, "+", "." and "-", beginning with a letter or digit (so never an option).
bool IsValidProductCode(const std::string& ACode);

struct TDpkgSettings {
  std::string AdminDir; // the package database; empty for the system's
  std::string InstDir;  // the root packages go to; empty for the system's
  bool NotRoot = false; // lets a private database be used without administrator rights
  // Where the package files of installed packages are kept, under the names the package
  // downloader gives them.
  std::string PackageCache = "/var/cache/apt/archives";
};

class TDpkgInstallerBackend : public IInstallerBackend {
public:
  explicit TDpkgInstallerBackend(TDpkgSettings ASettings = {});
  int EnumProducts(std::map<std::string, TInstallerProperties>& AProducts) override;
  int ProductProperties(const std::string& ACode, TInstallerProperties& AProperties) override;
  [[nodiscard]] int PackageProperties(const std::string& AFileName, TInstallerProperties& AProperties) override;
  int VerifyPackage(const std::string& AFileName) override;
  [[nodiscard]] int InstallPackage(const std::string& AFileName) override;
  int QueryProductState(const std::string& ACode) override;
  [[nodiscard]] int RemoveProduct(const std::string& ACode) override;
  // The package file of the installed version from the package cache; without one, and on
  // the system's own database only, the package downloader fetches it again.
  int ReinstallProduct(const std::string& ACode) override;
  [[nodiscard]] int ApplyPatch(const std::string& APatchPackage, const std::string& ACode) override;
  // An absolute path below an existing folder.
  int EnableLog(const std::string& ALogFile) override;

private:
  std::vector<std::string> Command(const char* ATool) const;
  // Name and version of a package file; false when it is none.
  [[nodiscard]] bool PackageIdentity(const std::string& AFileName, std::string& AName, std::string& AVersion);
  int RunInstall(const std::string& AFileName);
  TDpkgSettings FSettings;
  std::string FLogFile;
};

} // namespace quil
