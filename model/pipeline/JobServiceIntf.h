#pragma once
// One pipeline (scheduler, priority queue, dispatcher, processor pool) for the jobs of one
// action class.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "model/jobs/JobManagement.h"
#include "model/pipeline/JobStateNotifierIntf.h"

namespace quil {

// Told how many jobs remain.
using TJobCountNotification = std::function<void(std::int32_t ACount)>;
using TIdleProc = std::function<void(TObject* ASender)>;

QUIL_ENUM(TThreadPriority, std::uint8_t, tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical);

class IJobService {
public:
  static constexpr std::string_view IID = "{45808A9C-7B9E-4E21-BF2C-8D3AD10F2136}";
  virtual ~IJobService() = default;
  virtual TSystemRunInfo* GetSystemRunInfo() = 0;
  virtual void SetSystemRunInfo(TSystemRunInfo* AValue) = 0;
  // The wait between Start and the first job.
  virtual std::int32_t GetStartDelayInSeconds() = 0;
  virtual void SetStartDelayInSeconds(std::int32_t AValue) = 0;
  // Raised before a job starts.
  virtual TNotifyEvent& GetOnBeforeJobStart() = 0;
  virtual IJobStateNotifierPtr GetJobStateNotifier() = 0;
  virtual void SetJobStateNotifier(const IJobStateNotifierPtr& AValue) = 0;
  virtual TJobList& FetchJobList() = 0;
  // Runs the jobs admitted by AAllowedStartConditions (ignoring their timing when asked) and
  // returns when they are done; AIdleProc runs while waiting.
  virtual void RunAndWaitForJobs(const TJobCountNotification& AJobCountNotification, const TIdleProc& AIdleProc,
                                 bool AIgnoreTimings, TConditions AAllowedStartConditions) = 0;
  // Runs the service on the calling thread until it is stopped.
  virtual void Start() = 0;
  virtual void StartAsync(TThreadPriority APriority) = 0;
  // The first step of stopping, before Stop.
  virtual void PrepareStop() = 0;
  virtual void Stop() = 0;
};
using IJobServicePtr = std::shared_ptr<IJobService>;

} // namespace quil
