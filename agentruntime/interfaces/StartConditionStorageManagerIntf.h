#pragma once
// Keeps the condition storages of the registered jobs across restarts of the agent: loads them
// into the jobs' conditions and saves them back.

#include <memory>
#include <string_view>

namespace quil {

class TJob;

class IStartConditionStorageManager {
public:
  static constexpr std::string_view IID = "{1D7DA24A-1824-4A68-BE4F-C616E6F60AC7}";
  static constexpr std::string_view InterfaceName = "IStartConditionStorageManager";
  virtual ~IStartConditionStorageManager() = default;
  virtual void LoadConditionStorages() = 0;
  // The manager refers to the job, which stays its owner's, until UnRegisterJob.
  virtual void RegisterJob(TJob& AJob) = 0;
  // False when the storages could not be written.
  [[nodiscard]] virtual bool SaveConditionStorages() = 0;
  virtual void UnRegisterJob(TJob& AJob) = 0;
};
using IStartConditionStorageManagerPtr = std::shared_ptr<IStartConditionStorageManager>;

} // namespace quil
