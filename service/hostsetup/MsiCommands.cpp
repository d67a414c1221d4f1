/*
 * Uninstalls one product by its code on behalf of a job and makes that command available through
 * the container. Execute builds a manager for the single call and reduces its result code to a
 * bool, so the reason for a failure is found only in the log.
 */
#include "service/hostsetup/MsiCommands.h"

#include "core/logging/UlvexLogger.h"
#include "service/hostsetup/MsiManager.h"

namespace quil {

bool TUninstallMsiProductCommand::Execute(const std::string& AProductId) {
  // The ID comes from a job: never let it reach the package manager as an option or pattern.
  if (!IsValidProductCode(AProductId)) {
    UlvexLogger()->LogError("Error occured while %s MSI package (%d): %s", "uninstalling", INSTALL_INVALID_PARAMETER,
                            "Invalid product ID");
    return false;
  }
  TMsiManager manager(FBackend);
  // INSTALLSTATE_ABSENT is what selects removal; the REBOOT property passes the manager's
  // command-line check without a warning and changes nothing else.
  const int code = manager.ConfigureProductEx(AProductId, 1, INSTALLSTATE_ABSENT, "REBOOT=ReallySuppress");
  if (manager.CheckError(code)) {
    UlvexLogger()->LogError("Error occured while %s MSI package (%d): %s", "uninstalling", code, MsiErrorText(code));
    return false;
  }
  return true;
}

void RegisterInstallerServices(TContainer& AContainer, std::shared_ptr<IInstallerBackend> ABackend) {
  AContainer
      .RegisterType<TUninstallMsiProductCommand>(
          [ABackend](TContainer&) { return std::make_shared<TUninstallMsiProductCommand>(ABackend); })
      .Implements<IUninstallMsiProductCommand>();
}

} // namespace quil
