#pragma once
// The uninstall command that jobs reach through the container.

#include "platform/container/Container.h"
#include "platform/windows/InstallerBackend.h"

#include <memory>
#include <string>

namespace quil {

class IUninstallMsiProductCommand {
public:
  virtual ~IUninstallMsiProductCommand() = default;
  [[nodiscard]] virtual bool Execute(const std::string& AProductId) = 0;
};

class TUninstallMsiProductCommand : public IUninstallMsiProductCommand {
public:
  explicit TUninstallMsiProductCommand(std::shared_ptr<IInstallerBackend> ABackend = nullptr)
      : FBackend(std::move(ABackend)) {}
  // False, logged, when the product ID is no valid product code or removal fails.
  [[nodiscard]] bool Execute(const std::string& AProductId) override;

private:
  std::shared_ptr<IInstallerBackend> FBackend;
};

// IUninstallMsiProductCommand, anew for each resolution, over ABackend (the system's package
// manager when empty).
void RegisterInstallerServices(TContainer& AContainer, std::shared_ptr<IInstallerBackend> ABackend = nullptr);

} // namespace quil
