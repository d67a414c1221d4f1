#pragma once
// What the update driver and the service's update parts offer each other.

#include <memory>
#include <string_view>

#include "model/updates/FullUpdateInfo.h"
#include "model/updates/Patch.h"

namespace quil {

// Fetches an update from the update location, checks it and parks it in the agent folder.
class IUpdateFileServant {
public:
  static constexpr std::string_view IID = "{3E9DC26C-A78B-4C9C-B202-A829701DA9AB}";
  virtual ~IUpdateFileServant() = default;
  // True when the file was fetched, found intact and parked.
  [[nodiscard]] virtual bool DownloadFull(const TFullUpdateInfo& AFullUpdateInfo, bool ADownloadPublishedUpdate) = 0;
  [[nodiscard]] virtual bool DownloadPatch(const TPatch& APatch) = 0;
};
using IUpdateFileServantPtr = std::shared_ptr<IUpdateFileServant>;

// Turns the parked updates into an installation.
class IClientUpdater {
public:
  static constexpr std::string_view IID = "{3D61C3C0-D53B-4783-BDAC-C848044DB72A}";
  virtual ~IClientUpdater() = default;
  // True when an install script was written and started.
  [[nodiscard]] virtual bool Execute(bool AIsMajorVersionDifferent) = 0;
};
using IClientUpdaterPtr = std::shared_ptr<IClientUpdater>;

} // namespace quil
