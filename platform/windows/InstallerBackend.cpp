/*
 * Answers installer calls by running the package manager's command-line tools and turning their
 * exit codes and tab-separated output into INSTALL_ and INSTALLSTATE_ numbers. Calls about an
 * installed product check the form of its code, ask QueryProductState, and only then run the tool
 * that does the work; calls about a package file check its name and let dpkg-deb read it. Command
 * starts the argument lists of dpkg and dpkg-query, so both work on the same configured database.
 * No package state is kept between calls; only the log file set by EnableLog changes after
 * construction.
 */
#include "platform/windows/InstallerBackend.h"

#include "platform/windows/InstallerProcess.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string_view>

namespace quil {

namespace {

// The fields read from a package, separated by tabs, in this order; the summary comes last
// because only it may hold a tab.
constexpr const char* PackageFormat =
    "${Package}\\t${Version}\\t${Maintainer}\\t${Architecture}\\t${binary:Summary}\\n";
// The PackageFormat fields behind a leading status, so dropping the first field leaves the order
// MapPackageFields expects. The doubled backslashes hand "\t" and "\n" to the tool as written,
// which expands them itself.
constexpr const char* ListFormat =
    "${db:Status-Status}\\t${Package}\\t${Version}\\t${Maintainer}\\t${Architecture}\\t${binary:Summary}\\n";

// Splits off the first AFields - 1 tab-separated fields; the rest of the line is the last.
std::vector<std::string> SplitFields(std::string_view ALine, std::size_t AFields) {
  // With AFields 2, "a\tb\tc" gives "a" and "b\tc".
  std::vector<std::string> fields;
  while (fields.size() + 1 < AFields) {
    const auto tab = ALine.find('\t');
    if (tab == std::string_view::npos)
      break;
    fields.emplace_back(ALine.substr(0, tab));
    ALine.remove_prefix(tab + 1);
  }
  fields.emplace_back(ALine);
  // A short line is padded with empty fields, so callers may index up to AFields - 1 without
  // checking.
  fields.resize(AFields);
  return fields;
}

// Needs at least five fields in PackageFormat's order. The package name serves as code and as both
// names.
void MapPackageFields(const std::vector<std::string>& AFields, TInstallerProperties& AProperties) {
  AProperties["ProductCode"] = AFields[0];
  AProperties["ProductName"] = AFields[0];
  AProperties["InstalledProductName"] = AFields[0];
  AProperties["ProductVersion"] = AFields[1];
  AProperties["Manufacturer"] = AFields[2];
  AProperties["ARCHITECTURE"] = AFields[3];
  AProperties["ARPCOMMENTS"] = AFields[4];
  // Packages are always installed for the whole machine.
  AProperties["ALLUSERS"].assign(1, '1');
}

void MapPackageFields(const std::string& AOutput, TInstallerProperties& AProperties) {
  // Without a line break find gives npos, and the minimum then takes the whole output.
  const std::string_view line(AOutput.data(), std::min(AOutput.size(), AOutput.find('\n')));
  MapPackageFields(SplitFields(line, 5), AProperties);
}

// Looks at the name alone and never at the disk: an empty name, or one beginning with "-" that a
// tool could take for an option, is refused.
bool FileIsReadable(const std::string& AFileName) {
  return !AFileName.empty() && AFileName[0] != '-';
}

} // namespace

// "g++-12" passes; "Foo", "-x" and "libc6:i386" do not. As "/" is refused too, a code stays a
// single file name when ReinstallProduct builds a path from it.
bool IsValidProductCode(const std::string& ACode) {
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

TDpkgInstallerBackend::TDpkgInstallerBackend(TDpkgSettings ASettings) : FSettings(std::move(ASettings)) {}

// Callers append the action and its operands after these options. An empty setting adds no option,
// which leaves the tool its own default.
std::vector<std::string> TDpkgInstallerBackend::Command(const char* ATool) const {
  std::vector<std::string> args{ATool};
  auto option = [&](std::string_view AName, const std::string& AValue) {
    std::string text(AName);
    text.append(AValue);
    args.push_back(std::move(text));
  };
  if (!FSettings.AdminDir.empty())
    option("--admindir=", FSettings.AdminDir);
  // These options belong to dpkg; dpkg-query is given the database alone.
  if (std::string_view(ATool) == "dpkg") {
    if (!FSettings.InstDir.empty())
      option("--instdir=", FSettings.InstDir);
    if (FSettings.NotRoot)
      args.push_back("--force-not-root");
    if (!FLogFile.empty())
      option("--log=", FLogFile);
  }
  return args;
}

// Leaves AName and AVersion untouched when the tool fails. The format ends without a line break,
// so the version can be compared as it stands.
bool TDpkgInstallerBackend::PackageIdentity(const std::string& AFileName, std::string& AName, std::string& AVersion) {
  if (!FileIsReadable(AFileName))
    return false;
  const auto result =
      platform::RunTool({"dpkg-deb", "--showformat", "${Package}\\t${Version}", "--show", "--", AFileName});
  if (result.ExitCode != 0)
    return false;
  const auto fields = SplitFields(result.Output, 2);
  AName = fields[0];
  AVersion = fields[1];
  return !AName.empty();
}

// Checks nothing itself: callers have already had dpkg-deb read the file. Every non-zero exit
// becomes INSTALL_FAILURE.
int TDpkgInstallerBackend::RunInstall(const std::string& AFileName) {
  auto args = Command("dpkg");
  args.insert(args.end(), {"--install", "--", AFileName});
  return platform::RunTool(args).ExitCode == 0 ? INSTALL_SUCCESS : INSTALL_FAILURE;
}

int TDpkgInstallerBackend::EnumProducts(std::map<std::string, TInstallerProperties>& AProducts) {
  // One query for all: a process per package would take seconds on a full machine.
  auto args = Command("dpkg-query");
  args.insert(args.end(), {"-W", "-f", ListFormat});
  const auto result = platform::RunTool(args);
  // Cut-off output counts as a failure before AProducts is touched, so a partial list is never
  // taken for the full one.
  if (result.ExitCode != 0 || result.Truncated)
    return INSTALL_FAILURE;
  std::istringstream lines(result.Output);
  for (std::string line; std::getline(lines, line);) {
    auto fields = SplitFields(line, 6);
    // The database also lists packages that were removed with their configuration kept; those are
    // skipped.
    if (fields[0] != "installed" || fields[1].empty())
      continue;
    // With the status gone, fields[0] is the package name, which keys the map. A second line of
    // the same name overwrites the first.
    fields.erase(fields.begin());
    MapPackageFields(fields, AProducts[fields[0]]);
  }
  return INSTALL_SUCCESS;
}

int TDpkgInstallerBackend::ProductProperties(const std::string& ACode, TInstallerProperties& AProperties) {
  if (!IsValidProductCode(ACode))
    return INSTALL_INVALID_PARAMETER;
  // dpkg-query also succeeds for a removed package whose configuration remains, so its exit code
  // alone does not prove an installation.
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

int TDpkgInstallerBackend::PackageProperties(const std::string& AFileName, TInstallerProperties& AProperties) {
  if (!FileIsReadable(AFileName))
    return INSTALL_INVALID_PARAMETER;
  const auto result = platform::RunTool({"dpkg-deb", "--showformat", PackageFormat, "--show", "--", AFileName});
  if (result.ExitCode != 0)
    return INSTALL_PACKAGE_INVALID;
  MapPackageFields(result.Output, AProperties);
  return INSTALL_SUCCESS;
}

int TDpkgInstallerBackend::VerifyPackage(const std::string& AFileName) {
  if (!FileIsReadable(AFileName))
    return INSTALL_INVALID_PARAMETER;
  return platform::RunTool({"dpkg-deb", "--info", "--", AFileName}).ExitCode == 0 ? INSTALL_SUCCESS
                                                                                  : INSTALL_PACKAGE_INVALID;
}

int TDpkgInstallerBackend::InstallPackage(const std::string& AFileName) {
  if (!FileIsReadable(AFileName))
    return INSTALL_INVALID_PARAMETER;
  // Checked first so that a file that is no package is told apart from an installation that
  // failed.
  if (VerifyPackage(AFileName) != INSTALL_SUCCESS)
    return INSTALL_PACKAGE_INVALID;
  return RunInstall(AFileName);
}

int TDpkgInstallerBackend::QueryProductState(const std::string& ACode) {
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

int TDpkgInstallerBackend::RemoveProduct(const std::string& ACode) {
  if (!IsValidProductCode(ACode))
    return INSTALL_INVALID_PARAMETER;
  if (QueryProductState(ACode) != INSTALLSTATE_DEFAULT)
    return INSTALL_UNKNOWN_PRODUCT;
  auto args = Command("dpkg");
  args.insert(args.end(), {"--remove", "--", ACode});
  return platform::RunTool(args).ExitCode == 0 ? INSTALL_SUCCESS : INSTALL_FAILURE;
}

int TDpkgInstallerBackend::ReinstallProduct(const std::string& ACode) {
  if (!IsValidProductCode(ACode))
    return INSTALL_INVALID_PARAMETER;
  if (QueryProductState(ACode) != INSTALLSTATE_DEFAULT)
    return INSTALL_UNKNOWN_PRODUCT;
  auto query = Command("dpkg-query");
  query.insert(query.end(), {"-W", "-f", "${Version}\\t${Architecture}", "--", ACode});
  const auto installed = platform::RunTool(query);
  if (installed.ExitCode != 0)
    return INSTALL_UNKNOWN_PRODUCT;
  const auto fields = SplitFields(installed.Output, 2);
  // The downloader's file name writes the epoch's colon escaped.
  std::string version = fields[0];
  // The replacement holds no colon, so the search moves on and ends. Package foo, version
  // "1:2.3-1", architecture amd64 gives "foo_1%3a2.3-1_amd64.deb".
  for (std::size_t at = version.find(':'); at != std::string::npos; at = version.find(':', at))
    version.replace(at, 1, "%3a");
  const std::string cached =
      (std::filesystem::path(FSettings.PackageCache) / (ACode + "_" + version + "_" + fields[1] + ".deb")).string();
  std::error_code error;
  // With an empty PackageCache the path would be relative to the current folder, so the lookup is
  // skipped. The error_code overload makes an unreachable cache count as a missing file instead of
  // throwing.
  if (!FSettings.PackageCache.empty() && std::filesystem::is_regular_file(cached, error)) {
    std::string name, fileVersion;
    // A file of that name may hold anything: only the very package and version is taken.
    if (!PackageIdentity(cached, name, fileVersion) || name != ACode || fileVersion != fields[0])
      return INSTALL_PACKAGE_INVALID;
    return RunInstall(cached);
  }
  // The downloader works on the system's database alone.
  if (!FSettings.AdminDir.empty() || !FSettings.InstDir.empty())
    return INSTALL_SOURCE_ABSENT;
  std::vector<std::string> args{"apt-get", "install", "--reinstall", "-y", "-q"};
  // The downloader runs dpkg itself, so the log option is passed through it as one argument.
  if (!FLogFile.empty())
    args.push_back("-oDpkg::Options::=--log=" + FLogFile);
  args.insert(args.end(), {"--", ACode});
  return platform::RunTool(args).ExitCode == 0 ? INSTALL_SUCCESS : INSTALL_FAILURE;
}

// An empty ACode accepts whichever installed product the package names. QueryProductState also
// turns down a malformed name read from the file.
int TDpkgInstallerBackend::ApplyPatch(const std::string& APatchPackage, const std::string& ACode) {
  if (!FileIsReadable(APatchPackage) || (!ACode.empty() && !IsValidProductCode(ACode)))
    return INSTALL_INVALID_PARAMETER;
  std::string name, version;
  if (!PackageIdentity(APatchPackage, name, version))
    return INSTALL_PACKAGE_INVALID;
  // A patch changes an installed product and no other.
  if ((!ACode.empty() && name != ACode) || QueryProductState(name) != INSTALLSTATE_DEFAULT)
    return INSTALL_PATCH_TARGET_NOT_FOUND;
  return RunInstall(APatchPackage);
}

int TDpkgInstallerBackend::EnableLog(const std::string& ALogFile) {
  if (ALogFile.empty()) {
    FLogFile.clear();
    return INSTALL_SUCCESS;
  }
  // The log file need not exist yet, but its folder must. A refused path leaves the previous log
  // in force.
  const std::filesystem::path file(ALogFile);
  std::error_code error;
  if (!file.is_absolute() || !file.has_filename() || ALogFile.find('\0') != std::string::npos ||
      !std::filesystem::is_directory(file.parent_path(), error) || std::filesystem::is_directory(file, error))
    return INSTALL_INVALID_PARAMETER;
  FLogFile = ALogFile;
  return INSTALL_SUCCESS;
}

} // namespace quil
