#pragma once
// Moves the due jobs of a job-list provider into the job queue.

#include <cstdint>
#include <memory>
#include <string_view>

#include "model/jobs/JobManagement.h"

namespace quil {

class IJobScheduler {
public:
  static constexpr std::string_view IID = "{AB1F7AB5-B777-413F-A638-E2DC45C1F888}";
  virtual ~IJobScheduler() = default;
  // Considers only jobs with a start condition of the allowed kinds; answers how many jobs
  // were newly queued.
  virtual std::int32_t UpdateQueue(TConditions AAllowedConditions) = 0;
};
using IJobSchedulerPtr = std::shared_ptr<IJobScheduler>;

} // namespace quil
