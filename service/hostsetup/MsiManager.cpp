/*
 * Translates installer-style calls into operations of a package backend, and parses and checks the
 * installer command lines that come with them. Calls that reach the backend run under one
 * process-wide lock, which the private helpers expect their caller to hold. Listing, reading and
 * verifying throw EMsiError on a code that CheckError reports, while installing, patching and
 * configuring return the code to the caller. Even those can throw when the log has to be set first
 * and the backend refuses it. The error white list is shared by all these checks, so it has to be
 * filled before the calls it should affect.
 */
#include "service/hostsetup/MsiManager.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"

#include <mutex>

namespace quil {

namespace {

// The package manager is one per machine; calls from many threads would only fight for its lock.
std::mutex& InstallerLock() {
  // Created on first use, which the language makes thread-safe. The mutex is not recursive: a
  // method that holds it must not call another method that takes it, or the thread blocks on
  // itself.
  static std::mutex lock;
  return lock;
}

} // namespace

std::string MsiErrorText(int ACode) {
  switch (ACode) {
  case INSTALL_SUCCESS:
    return "The operation completed successfully";
  case INSTALL_INVALID_PARAMETER:
    return "The parameter is incorrect";
  case INSTALL_NO_MORE_ITEMS:
    return "No more data is available";
  case INSTALL_FAILURE:
    return "Fatal error during installation";
  case INSTALL_UNKNOWN_PRODUCT:
    return "This action is only valid for products that are currently installed";
  case INSTALL_SOURCE_ABSENT:
    return "The installation source for this product is not available";
  case INSTALL_PACKAGE_INVALID:
    return "This installation package could not be opened";
  case INSTALL_INVALID_COMMAND_LINE:
    return "Invalid command line argument";
  case INSTALL_PATCH_TARGET_NOT_FOUND:
    return "The upgrade cannot be installed because the program to be upgraded may be missing";
  case INSTALL_SUCCESS_REBOOT_REQUIRED:
    return "The requested operation is successful. Changes will not be effective until the system "
           "is rebooted";
  default:
    break;
  }
  // Codes that have no text of their own above are looked up as system errors.
  std::string text = SysErrorMessage(ACode);
  return text.empty() ? "Unknown error" : Trim(text);
}

// Works through the line one pair at a time. For example, A=1 B="x ""y""" yields A with the value
// 1 and B with the value x "y". An empty or blank line succeeds with no properties, which
// ConfigureProduct relies on.
bool ParseInstallerCommandLine(const std::string& ACommandLine, std::map<std::string, std::string>& AProperties) {
  // Pairs are collected here and handed over only at the end, so a line that fails halfway leaves
  // AProperties as it was.
  std::map<std::string, std::string> properties;
  std::size_t at = 0;
  const std::size_t size = ACommandLine.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  for (;;) {
    while (at < size && blank(ACommandLine[at]))
      ++at;
    if (at == size)
      break;
    // The name is everything up to the next equals sign, blanks included. "A =1" therefore fails,
    // because the name "A " does not pass IsPublicPropertyName.
    const std::size_t equals = ACommandLine.find('=', at);
    if (equals == std::string::npos)
      return false;
    const std::string name = ACommandLine.substr(at, equals - at);
    if (!IsPublicPropertyName(name))
      return false;
    at = equals + 1;
    std::string value;
    if (at < size && ACommandLine[at] == '"') {
      ++at;
      for (;;) {
        if (at == size)
          return false;
        if (ACommandLine[at] == '"') {
          // Two quotes in a row stand for one quote in the value and do not close it; a single one
          // ends the value.
          if (at + 1 < size && ACommandLine[at + 1] == '"') {
            value += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        value += ACommandLine[at++];
      }
      // A closing quote must be followed by a blank or the end of the line: A="1"B=2 is refused.
      if (at < size && !blank(ACommandLine[at]))
        return false;
    } else {
      // An unquoted value ends at the first blank and may be empty: "A= B=2" gives A an empty
      // value. A quote inside it makes the whole line invalid.
      while (at < size && !blank(ACommandLine[at])) {
        if (ACommandLine[at] == '"')
          return false;
        value += ACommandLine[at++];
      }
    }
    // When a name occurs twice, the later value wins.
    properties[name] = value;
  }
  AProperties = std::move(properties);
  return true;
}

EMsiError::EMsiError(int AErrorCode) : Exception(MsiErrorText(AErrorCode)), FErrorCode(AErrorCode) {}

bool IsPublicPropertyName(const std::string& AName) {
  if (AName.empty())
    return false;
  const char first = AName[0];
  // The first character is tested apart because digits and dots are allowed only after it: "_A.1"
  // passes, "1A" does not.
  if (!((first >= 'A' && first <= 'Z') || first == '_'))
    return false;
  for (char c : AName)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
      return false;
  return true;
}

// The fallback means FBackend is set from here on, so the methods use it without a test.
TMsiManager::TMsiManager(std::shared_ptr<IInstallerBackend> ABackend)
    : FBackend(ABackend ? std::move(ABackend) : std::make_shared<TDpkgInstallerBackend>()) {}

bool TMsiManager::CheckError(int AErrorCode) const {
  // The white list holds codes as decimal text, so adding "1605" makes this false for 1605. The
  // throwing methods then carry on with whatever the backend filled in.
  return AErrorCode != 0 && FErrorCodeWhiteList.IndexOf(std::to_string(AErrorCode)) < 0;
}

// Adds to the caller's hash without clearing it first, so entries under other names stay.
void TMsiManager::StoreProperties(const TInstallerProperties& ASource, TStringHash& AProperties,
                                  bool APublicOnly) const {
  for (const auto& [name, value] : ASource)
    if (!APublicOnly || IsPublicPropertyName(name))
      AProperties.SetItems(name, value);
}

void TMsiManager::GetInstalledProducts(TStringHash& AProducts) {
  std::lock_guard guard(InstallerLock());
  std::map<std::string, TInstallerProperties> products;
  if (const int code = FBackend->EnumProducts(products); CheckError(code)) {
    UlvexLogger()->LogError("Error %s occured while loading installed products", std::to_string(code));
    throw EMsiError(code);
  }
  for (auto& [productCode, properties] : products) {
    // A product lacking this property gets an empty name here and falls back to ProductName. If
    // that is missing too, the product is stored under an empty name.
    std::string name = properties["InstalledProductName"];
    if (name.empty()) {
      UlvexLogger()->LogMessage("Perhaps no InstalledProductName set?");
      UlvexLogger()->LogMessage("MSI product code: %s", productCode);
      name = properties["ProductName"];
    }
    AProducts.SetItems(name, productCode);
  }
}

void TMsiManager::ReadMsiFileProperties(const std::string& AFileName, TStringHash& AProperties, bool APublicOnly) {
  std::lock_guard guard(InstallerLock());
  TInstallerProperties properties;
  if (const int code = FBackend->PackageProperties(AFileName, properties); CheckError(code)) {
    UlvexLogger()->LogError("Error %s occured while reading MSI properties", std::to_string(code));
    throw EMsiError(code);
  }
  StoreProperties(properties, AProperties, APublicOnly);
}

void TMsiManager::ReadProductProperties(const std::string& AProductName, TStringHash& AProperties, bool APublicOnly) {
  TStringHash products(false);
  // Must come before the guard below: GetInstalledProducts takes and releases the same lock
  // itself, and calling it with the lock held would block forever.
  GetInstalledProducts(products);
  if (!products.Exists(AProductName))
    throw EMsiError(fmt::format("Product '{}' not found", AProductName), INSTALL_UNKNOWN_PRODUCT);
  std::lock_guard guard(InstallerLock());
  TInstallerProperties properties;
  // The lock was free for a moment after the listing, so the product may be gone by now; the
  // backend's code then decides.
  if (const int code = FBackend->ProductProperties(products.GetItems(AProductName), properties); CheckError(code)) {
    UlvexLogger()->LogError("Error %s occured while reading MSI properties", std::to_string(code));
    throw EMsiError(code);
  }
  StoreProperties(properties, AProperties, APublicOnly);
}

void TMsiManager::VerifyPackage(const std::string& AFileName) {
  std::lock_guard guard(InstallerLock());
  if (const int code = FBackend->VerifyPackage(AFileName); CheckError(code)) {
    UlvexLogger()->LogError("Error %s occured while verifying MSI package", std::to_string(code));
    throw EMsiError(code);
  }
}

// Called by the installing operations with the lock held, just before the backend call, so a new
// log file or mode counts from the next operation on. In mode 0 the backend gets an empty file
// name, whatever FLogFile holds.
void TMsiManager::EnableLog() {
  if (const int code = FBackend->EnableLog(FLogMode != 0 ? FLogFile : std::string()); CheckError(code)) {
    UlvexLogger()->LogError("Error %s occured while attempting to enable log", std::to_string(code));
    throw EMsiError(code);
  }
}

// Only a malformed line is an error. "REBOOT=Force ALLUSERS=1" logs one warning, for ALLUSERS, and
// still returns INSTALL_SUCCESS.
int TMsiManager::CheckCommandLine(const std::string& ACommandLine,
                                  std::map<std::string, std::string>& AProperties) const {
  if (!ParseInstallerCommandLine(ACommandLine, AProperties)) {
    UlvexLogger()->LogError("Invalid installer command line: %s", ACommandLine);
    return INSTALL_INVALID_COMMAND_LINE;
  }
  for (const auto& [name, value] : AProperties)
    // Packages never restart the computer, and removal is the install state's business.
    if (name != "REBOOT" && !(name == "REMOVE" && SameText(value, "ALL")))
      UlvexLogger()->LogWarning("The property %s has no counterpart for packages and is ignored", name);
  return INSTALL_SUCCESS;
}

// The command line is checked first, so a malformed one returns before the backend is touched. Its
// properties are not passed on to the backend.
int TMsiManager::InstallProduct(const std::string& AFileName, const std::string& ACommandLine) {
  std::lock_guard guard(InstallerLock());
  std::map<std::string, std::string> properties;
  if (const int code = CheckCommandLine(ACommandLine, properties); code != INSTALL_SUCCESS)
    return code;
  EnableLog();
  return FBackend->InstallPackage(AFileName);
}

int TMsiManager::ReinstallProduct(const std::string& AProductCode, int AReinstallMode) {
  std::lock_guard guard(InstallerLock());
  // Accepts 1 to 0x7FF, any mix of the known flags; 0x800 has a bit outside the mask and is
  // refused.
  if (AReinstallMode <= 0 || (AReinstallMode & ~REINSTALLMODE_ALL) != 0)
    return INSTALL_INVALID_PARAMETER;
  EnableLog();
  return FBackend->ReinstallProduct(AProductCode);
}

int TMsiManager::PatchProduct(const std::string& APatchPackage, const std::string& AProductCode,
                              const std::string& ACommandLine, int AInstallType) {
  std::lock_guard guard(InstallerLock());
  std::map<std::string, std::string> properties;
  if (const int code = CheckCommandLine(ACommandLine, properties); code != INSTALL_SUCCESS)
    return code;
  EnableLog();
  return FBackend->ApplyPatch(APatchPackage, AInstallType != 0 ? AProductCode : std::string());
}

int TMsiManager::ConfigureProduct(const std::string& AProductCode, int AInstallLevel, int AInstallState) {
  return ConfigureProductEx(AProductCode, AInstallLevel, AInstallState, {});
}

int TMsiManager::ConfigureProductEx(const std::string& AProductCode, int AInstallLevel, int AInstallState,
                                    const std::string& ACommandLine) {
  std::lock_guard guard(InstallerLock());
  // Stays the result for install states that no branch below handles, such as INSTALLSTATE_SOURCE.
  int code = INSTALL_INVALID_PARAMETER;
  std::map<std::string, std::string> properties;
  const int lineCode = CheckCommandLine(ACommandLine, properties);
  // "REMOVE=ALL" removes whatever the install state says, as the installer does.
  const auto remove = properties.find("REMOVE");
  const bool removeAll = remove != properties.end() && SameText(remove->second, "ALL");
  // The checks stand before the backend calls, so a bad line, product code or level changes
  // nothing. The level is only checked for its range, 0 to 0xFFFF. All branches meet at the single
  // log statement below.
  if (lineCode != INSTALL_SUCCESS)
    code = lineCode;
  else if (!IsValidProductCode(AProductCode) || AInstallLevel < 0 || AInstallLevel > INSTALLLEVEL_MAXIMUM)
    code = INSTALL_INVALID_PARAMETER;
  else if (AInstallState == INSTALLSTATE_ABSENT || removeAll)
    code = FBackend->RemoveProduct(AProductCode);
  else if (AInstallState == INSTALLSTATE_DEFAULT || AInstallState == INSTALLSTATE_LOCAL)
    // Packages have no features to configure: an installed one is already complete.
    code =
        FBackend->QueryProductState(AProductCode) == INSTALLSTATE_DEFAULT ? INSTALL_SUCCESS : INSTALL_UNKNOWN_PRODUCT;
  // The white list silences only the log entry here; the caller still gets the code itself.
  if (CheckError(code))
    UlvexLogger()->LogError("Error %s occured while configure MSI package", std::to_string(code));
  return code;
}

int TMsiManager::SetInternalUI(int AUILevel, void*) {
  // INSTALLUILEVEL_NOCHANGE reads the level without setting it; on a new manager it answers
  // INSTALLUILEVEL_NONE.
  const int previous = FUILevel;
  if (AUILevel != INSTALLUILEVEL_NOCHANGE)
    FUILevel = AUILevel;
  return previous;
}

bool TMsiManager::MSIProductIsInstalled(const std::string& AProductCode) {
  std::lock_guard guard(InstallerLock());
  const int state = FBackend->QueryProductState(AProductCode);
  UlvexLogger()->LogMessage("QueryProductState of MSI productcode \"%s\": %d", AProductCode, state);
  // An advertised product counts as installed here, whereas ConfigureProductEx accepts only
  // INSTALLSTATE_DEFAULT as present.
  return state == INSTALLSTATE_ADVERTISED || state == INSTALLSTATE_DEFAULT;
}

} // namespace quil
