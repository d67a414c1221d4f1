#include "platform/windows/InstallerBackend.h"

#include "platform/windows/InstallerProcess.h"

#include <sstream>

namespace quil {

namespace {

// The fields read from a package, one per line, in this order.
constexpr const char *PackageFormat =
    "${Package}\\n${Version}\\n${Maintainer}\\n${Architecture}\\n${binary:Summary}\\n";

void MapPackageFields(const std::string &AOutput, TInstallerProperties &AProperties) {
  std::istringstream lines(AOutput);
  std::string package, version, maintainer, architecture, summary;
  std::getline(lines, package);
  std::getline(lines, version);
  std::getline(lines, maintainer);
  std::getline(lines, architecture);
  std::getline(lines, summary);
  AProperties["ProductCode"] = package;
  AProperties["ProductName"] = package;
  AProperties["InstalledProductName"] = package;
  AProperties["ProductVersion"] = version;
  AProperties["Manufacturer"] = maintainer;
  AProperties["ARPCOMMENTS"] = summary;
  AProperties["ARCHITECTURE"] = architecture;
  // Packages are always installed for the whole machine.
  AProperties["ALLUSERS"].assign(1, '1');
}

bool FileIsReadable(const std::string &AFileName) {
  return !AFileName.empty() && AFileName[0] != '-';
}

} // namespace

bool IsValidProductCode(const std::string &ACode) {
  if (ACode.empty() || ACode.size() > 256)
    return false;
  auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (!lowerOrDigit(ACode[0]))
    return false;
  for (char c : ACode)
    if (!lowerOrDigit(c) && c != '+' && c != '.' && c != '-')
      return false;
  return true;
}

TDpkgInstallerBackend::TDpkgInstallerBackend(TDpkgSettings ASettings)
    : FSettings(std::move(ASettings)) {}

std::vector<std::string> TDpkgInstallerBackend::Command(const char *ATool) const {
  std::vector<std::string> args{ATool};
  auto option = [&](std::string_view AName, const std::string &AValue) {
    std::string text(AName);
    text.append(AValue);
    args.push_back(std::move(text));
  };
  if (!FSettings.AdminDir.empty())
    option("--admindir=", FSettings.AdminDir);
  if (std::string_view(ATool) == "dpkg") {
    if (!FSettings.InstDir.empty())
      option("--instdir=", FSettings.InstDir);
    if (FSettings.NotRoot)
      args.push_back("--force-not-root");
  }
  return args;
}

int TDpkgInstallerBackend::EnumProducts(std::vector<std::string> &ACodes) {
  auto args = Command("dpkg-query");
  args.insert(args.end(), {"-W", "-f", "${db:Status-Status}\\t${Package}\\n"});
  const auto result = platform::RunTool(args);
  if (result.ExitCode != 0)
    return INSTALL_FAILURE;
  std::istringstream lines(result.Output);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    if (tab != std::string::npos && line.compare(0, tab, "installed") == 0)
      ACodes.push_back(line.substr(tab + 1));
  }
  return INSTALL_SUCCESS;
}

int TDpkgInstallerBackend::ProductProperties(const std::string &ACode,
                                             TInstallerProperties &AProperties) {
  if (!IsValidProductCode(ACode))
    return INSTALL_INVALID_PARAMETER;
  if (QueryProductState(ACode) != INSTALLSTATE_DEFAULT)
    return INSTALL_UNKNOWN_PRODUCT;
  auto args = Command("dpkg-query");
  args.insert(args.end(), {"-W", "-f", PackageFormat, "--", ACode});
  const auto result = platform::RunTool(args);
  if (result.ExitCode != 0)
    return INSTALL_UNKNOWN_PRODUCT;
  MapPackageFields(result.Output, AProperties);
  return INSTALL_SUCCESS;
}

int TDpkgInstallerBackend::PackageProperties(const std::string &AFileName,
                                             TInstallerProperties &AProperties) {
  if (!FileIsReadable(AFileName))
    return INSTALL_INVALID_PARAMETER;
  const auto result =
      platform::RunTool({"dpkg-deb", "--showformat", PackageFormat, "--show", "--", AFileName});
  if (result.ExitCode != 0)
    return INSTALL_PACKAGE_INVALID;
  MapPackageFields(result.Output, AProperties);
  return INSTALL_SUCCESS;
}

int TDpkgInstallerBackend::VerifyPackage(const std::string &AFileName) {
  if (!FileIsReadable(AFileName))
    return INSTALL_INVALID_PARAMETER;
  return platform::RunTool({"dpkg-deb", "--info", "--", AFileName}).ExitCode == 0
             ? INSTALL_SUCCESS
             : INSTALL_PACKAGE_INVALID;
}

int TDpkgInstallerBackend::InstallPackage(const std::string &AFileName) {
  if (!FileIsReadable(AFileName))
    return INSTALL_INVALID_PARAMETER;
  if (VerifyPackage(AFileName) != INSTALL_SUCCESS)
    return INSTALL_PACKAGE_INVALID;
  auto args = Command("dpkg");
  args.insert(args.end(), {"--install", "--", AFileName});
  return platform::RunTool(args).ExitCode == 0 ? INSTALL_SUCCESS : INSTALL_FAILURE;
}

int TDpkgInstallerBackend::QueryProductState(const std::string &ACode) {
  if (!IsValidProductCode(ACode))
    return INSTALLSTATE_UNKNOWN;
  auto args = Command("dpkg-query");
  args.insert(args.end(), {"-W", "-f", "${db:Status-Status}", "--", ACode});
  const auto result = platform::RunTool(args);
  if (result.ExitCode != 0)
    return INSTALLSTATE_UNKNOWN;
  if (result.Output == "installed")
    return INSTALLSTATE_DEFAULT;
  // Removed with its configuration kept, or only known: the product is not there.
  return result.Output == "not-installed" ? INSTALLSTATE_UNKNOWN : INSTALLSTATE_ABSENT;
}

int TDpkgInstallerBackend::RemoveProduct(const std::string &ACode) {
  if (!IsValidProductCode(ACode))
    return INSTALL_INVALID_PARAMETER;
  if (QueryProductState(ACode) != INSTALLSTATE_DEFAULT)
    return INSTALL_UNKNOWN_PRODUCT;
  auto args = Command("dpkg");
  args.insert(args.end(), {"--remove", "--", ACode});
  return platform::RunTool(args).ExitCode == 0 ? INSTALL_SUCCESS : INSTALL_FAILURE;
}

} // namespace quil
