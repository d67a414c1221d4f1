/*
 * Offers product and package operations in the style of Windows Installer calls on top of a
 * replaceable backend, dpkg by default. The methods that call the backend hold one process-wide
 * lock while they do. Those that read or verify log a failing code and throw EMsiError, while
 * installing and configuring return the code, so their callers must look at it.
 */
#include "service/system/MsiManager.h"

#include "core/logging/UlvexLogger.h"
#include "platform/windows/WindowsErrors.h"

#include <mutex>

namespace quil {

namespace {

// The package manager is one per machine; calls from many threads would only fight for its lock.
std::mutex& InstallerLock() {
  // Static and not a member, so that managers with different backends also wait for each other.
  // The mutex is not recursive: a method that holds it must not call another one that takes it.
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
  case INSTALL_PACKAGE_INVALID:
    return "This installation package could not be opened";
  case INSTALL_SUCCESS_REBOOT_REQUIRED:
    return "The requested operation is successful. Changes will not be effective until the system "
           "is rebooted";
  default:
    break;
  }
  // Codes without a text above take the system's message, and one the system has no text for still
  // gets a non-empty message.
  std::string text = SysErrorMessage(ACode);
  return text.empty() ? "Unknown error" : Trim(text);
}

// The code is kept beside the text, so that a catcher can tell failures apart without comparing
// messages.
EMsiError::EMsiError(int AErrorCode) : Exception(MsiErrorText(AErrorCode)), FErrorCode(AErrorCode) {}

bool IsPublicPropertyName(const std::string& AName) {
  if (AName.empty())
    return false;
  const char first = AName[0];
  // Digits and dots are allowed only after the first character: "_X.1" passes, "1ABC" fails here,
  // and "ProductName" fails in the loop at its first small letter.
  if (!((first >= 'A' && first <= 'Z') || first == '_'))
    return false;
  for (char c : AName)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'))
      return false;
  return true;
}

TMsiManager::TMsiManager(std::shared_ptr<IInstallerBackend> ABackend)
    : FBackend(ABackend ? std::move(ABackend) : std::make_shared<TDpkgInstallerBackend>()) {}

bool TMsiManager::CheckError(int AErrorCode) const {
  // The white list holds codes as decimal text: with the entry "1605", code 1605 no longer counts
  // as an error. The reading methods then go on with whatever the backend filled in, which may be
  // nothing.
  return AErrorCode != 0 && FErrorCodeWhiteList.IndexOf(std::to_string(AErrorCode)) < 0;
}

void TMsiManager::StoreProperties(const TInstallerProperties& ASource, TStringHash& AProperties,
                                  bool APublicOnly) const {
  // AProperties is not cleared first, so entries the caller already had under other names remain
  // beside the new ones.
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
    // Indexing adds an empty value for a missing key, so a missing and an empty name take the same
    // path. The map is local, so the added key goes no further.
    std::string name = properties["InstalledProductName"];
    if (name.empty()) {
      UlvexLogger()->LogMessage("Perhaps no InstalledProductName set?");
      UlvexLogger()->LogMessage("MSI product code: %s", productCode);
      name = properties["ProductName"];
    }
    // Keyed by name with the product code as the value, which is the direction
    // ReadProductProperties needs for its lookup.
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
  // Must come before the lock below, because it takes the same mutex and would deadlock under it.
  // The lock is free for a moment between the two calls, so the product may be gone by the second,
  // whose code is checked in its own right.
  GetInstalledProducts(products);
  if (!products.Exists(AProductName))
    throw EMsiError(fmt::format("Product '{}' not found", AProductName), INSTALL_UNKNOWN_PRODUCT);
  std::lock_guard guard(InstallerLock());
  TInstallerProperties properties;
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

int TMsiManager::InstallProduct(const std::string& AFileName, const std::string&) {
  std::lock_guard guard(InstallerLock());
  // The backend's code goes back as it is: nothing is logged or thrown, and the white list is not
  // asked.
  return FBackend->InstallPackage(AFileName);
}

int TMsiManager::ConfigureProduct(const std::string& AProductCode, int AInstallLevel, int AInstallState) {
  return ConfigureProductEx(AProductCode, AInstallLevel, AInstallState, {});
}

int TMsiManager::ConfigureProductEx(const std::string& AProductCode, int, int AInstallState, const std::string&) {
  std::lock_guard guard(InstallerLock());
  // This value stands when the requested state is none of those handled below.
  int code = INSTALL_INVALID_PARAMETER;
  // Checked first, so that a malformed product code does not reach the backend, neither for
  // removal nor for a query.
  if (!IsValidProductCode(AProductCode))
    code = INSTALL_INVALID_PARAMETER;
  else if (AInstallState == INSTALLSTATE_ABSENT)
    code = FBackend->RemoveProduct(AProductCode);
  else if (AInstallState == INSTALLSTATE_DEFAULT || AInstallState == INSTALLSTATE_LOCAL)
    // Packages have no features to configure: an installed one is already complete.
    code =
        FBackend->QueryProductState(AProductCode) == INSTALLSTATE_DEFAULT ? INSTALL_SUCCESS : INSTALL_UNKNOWN_PRODUCT;
  // The white list only silences the log here; the caller still receives the original code.
  if (CheckError(code))
    UlvexLogger()->LogError("Error %s occured while configure MSI package", std::to_string(code));
  return code;
}

int TMsiManager::SetInternalUI(int AUILevel, void*) {
  const int previous = FUILevel;
  // INSTALLUILEVEL_NOCHANGE lets a caller read the level without setting it. Otherwise the
  // returned value is what a caller passes back later to restore the earlier level.
  if (AUILevel != INSTALLUILEVEL_NOCHANGE)
    FUILevel = AUILevel;
  return previous;
}

bool TMsiManager::MSIProductIsInstalled(const std::string& AProductCode) {
  std::lock_guard guard(InstallerLock());
  const int state = FBackend->QueryProductState(AProductCode);
  UlvexLogger()->LogMessage("QueryProductState of MSI productcode \"%s\": %d", AProductCode, state);
  // An advertised product counts as installed here, whereas ConfigureProductEx accepts only
  // INSTALLSTATE_DEFAULT as present. Any other state, including one that reports a failure, reads
  // as not installed.
  return state == INSTALLSTATE_ADVERTISED || state == INSTALLSTATE_DEFAULT;
}

} // namespace quil
