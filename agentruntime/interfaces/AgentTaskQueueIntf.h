#pragma once
// The job pipeline's queue of agent tasks: scanners and agent commands queued by their ID.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/DateUtils.h"

namespace quil {

class IAgentTaskQueue {
public:
  static constexpr std::string_view IID = "{6954D72A-9358-4032-A3E6-1C81C380379C}";
  static constexpr std::string_view InterfaceName = "IAgentTaskQueue";
  virtual ~IAgentTaskQueue() = default;
  // Queues the task with the GUID AScannerId as due at ANow.
  virtual void EnqueueAgentTask(const std::string& AScannerId, TDateTime ANow) = 0;
  virtual void EnqueueAgentTask(const std::string& AScannerId, TDateTime ANow, std::int32_t AStartDelayInMinutes) = 0;
  virtual void EnqueueAllAgentTasks(TDateTime ANow) = 0;
  // Runs the task on the calling thread and returns when it is done.
  virtual void RunAndWaitForAgentTask(const std::string& AScannerId) = 0;
};
using IAgentTaskQueuePtr = std::shared_ptr<IAgentTaskQueue>;

} // namespace quil
