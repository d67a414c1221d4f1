#pragma once
// What supplies a job service with its jobs: fetched from the server or queued by hand.

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/FairMutex.h"
#include "platform/collections/Events.h"
#include "platform/collections/ObjectList.h"

namespace quil {

class TJob;
class TSystemRunInfo;

// Raised with the manual job that was added.
using TOnNewManualJobEvent = TMulticastEvent<TJob*>;
using TJobList = TObjectList<TJob>;

class IJobListProvider {
public:
  static constexpr std::string_view IID = "{2B49109F-F315-46B4-B35A-2EDE03EC9D85}";
  virtual ~IJobListProvider() = default;
  // Raised when the server asks the agent to fetch its jobs now.
  virtual TNotifyEvent& GetOnPullRequestReceived() = 0;
  virtual TOnNewManualJobEvent& GetOnNewManualJob() = 0;
  // Whether the next FetchJobList loads the list from the server instead of using the one held.
  virtual bool GetLoadListFromServerOnNextFetch() = 0;
  virtual void SetLoadListFromServerOnNextFetch(bool AValue) = 0;
  virtual TSystemRunInfo* GetSystemRunInfo() = 0;
  virtual void SetSystemRunInfo(TSystemRunInfo* AValue) = 0;
  virtual void AddManualJob(TJob& AJob) = 0;
  virtual void RemoveManualJob(TJob& AJob) = 0;
  // The provider's current jobs; the provider keeps them.
  virtual TJobList& FetchJobList() = 0;
  // Persist and restore the manual jobs waiting in the queue.
  virtual void SaveQueuedManualJobs() = 0;
  virtual void LoadQueuedManualJobs() = 0;
  // Persist the condition storages of the provider's jobs.
  virtual void SaveConditionStorages() = 0;
};
using IJobListProviderPtr = std::shared_ptr<IJobListProvider>;

// Offered by a provider whose jobs a reader on another thread copies (the job-state notifier).
// Only the pipeline's own fetch loads and frees jobs; a copy is taken under the lock that the
// pipeline's passes hold while they change the jobs, so it sees them only between passes.
class IJobListSnapshot {
public:
  static constexpr std::string_view IID = "{9E3C54A1-2B7D-4F60-8C1E-5A7F0B3D9C22}";
  virtual ~IJobListSnapshot() = default;
  // The lock of the passes; held weakly, so it may go with its pipeline.
  virtual void SetJobStateLock(const std::shared_ptr<platform::TFairRecursiveMutex>& ALock) = 0;
  // The jobs a fetch would give now, copied with their condition storages.
  virtual std::vector<std::unique_ptr<TJob>> CopyJobList() = 0;
};

} // namespace quil
