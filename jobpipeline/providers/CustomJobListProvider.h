#pragma once
// The source of a job service's jobs: the automatic jobs the server assigns to this client,
// refreshed only when something asked for it, and the manual jobs (pushed by the server or
// queued here to run an agent task once), which are kept in a file. A change of the manual
// jobs is in the file when the change returns, except during a pass of the job service, which
// writes the file once at its end; the condition states are written by a writer thread that
// merges the changes that come while it writes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agentruntime/interfaces/StartConditionStorageManagerIntf.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "jobpipeline/storage/MergingWriter.h"
#include "model/pipeline/JobListProviderIntf.h"
#include "model/pipeline/ManualJobs.h"
#include "model/servercalls/ServerRequestSenderIntf.h"

namespace quil {

using IManualJobSaverPtr = std::shared_ptr<IManualJobSaver>;
using IManualJobListProviderPtr = std::shared_ptr<IManualJobListProvider>;
// Raised with the manual job about to go.
using TBeforeManualJobRemovedEvent = TMulticastEvent<TJob*>;

// The lock of every provider of one job-action type in this process, re-entrant per thread.
std::shared_ptr<std::recursive_mutex> SharedJobListLock(const std::string& AName);

class TCustomJobListProvider : public TObject,
                               public virtual IJobListProvider,
                               public IJobListSnapshot,
                               public IPassSaves,
                               public IConditionSavesWithPass,
                               public IManualExecutionGuard,
                               public IJobListLoadOutcome {
  QUIL_CLASS(TCustomJobListProvider, TObject);

public:
  TCustomJobListProvider(IServerRequestSenderPtr ARequestSender, const std::string& AMutexName,
                         IManualJobListProviderPtr AManualJobListLoader, IManualJobSaverPtr AManualJobListSaver,
                         IStartConditionStorageManagerPtr AStartConditionStorageManager,
                         TSystemRunInfo* ASystemRunInfo = nullptr);
  ~TCustomJobListProvider() override;

  TNotifyEvent& GetOnPullRequestReceived() override { return FOnPullRequestReceived; }
  TOnNewManualJobEvent& GetOnNewManualJob() override { return FOnManualJobsChanged; }
  TBeforeManualJobRemovedEvent& GetOnBeforeManualJobRemoved() { return FOnBeforeManualJobRemoved; }
  bool GetLoadListFromServerOnNextFetch() override { return FLoadListFromServerOnNextFetch.load(); }
  void SetLoadListFromServerOnNextFetch(bool AValue) override { FLoadListFromServerOnNextFetch.store(AValue); }
  TSystemRunInfo* GetSystemRunInfo() override;
  void SetSystemRunInfo(TSystemRunInfo* AValue) override;
  // Takes the job over.
  void AddManualJob(TJob& AJob) override;
  void RemoveManualJob(TJob& AJob) override;
  // The list stays valid for the calling thread until its next call.
  TJobList& FetchJobList() override;
  void SaveQueuedManualJobs() override;
  void LoadQueuedManualJobs() override;
  // Asks the writer thread for a save of the condition states.
  void SaveConditionStorages() override;
  void HoldSaves() override;
  void ReleaseSaves() override;
  void FlushSaves() override;
  void SaveConditionStoragesWithNextPass() override;
  void SaveConditionStoragesNow() override;
  // Saves of the two files that reached them.
  std::uint64_t ManualJobSaveCount() const { return FManualJobsWriter.SaveCount(); }
  std::uint64_t ConditionSaveCount() const { return FConditionWriter.SaveCount(); }
  void SetJobStateLock(const std::shared_ptr<platform::TFairRecursiveMutex>& ALock) override;
  // Loads nothing and cleans nothing up: that is the pipeline's own fetch's work.
  std::vector<std::unique_ptr<TJob>> CopyJobList() override;
  TIsHeldEvent& GetOnIsManualExecutionHeld() override { return FOnIsManualExecutionHeld; }
  bool LastLoadFailed() const override { return FLastLoadFailed.load(); }

  // For inspection: counts under the lock.
  std::size_t AutoJobCount();
  std::size_t ManualJobCount();
  std::size_t CleanupJobCount();

protected:
  virtual bool AcceptServerJob(TJob& AJob);
  virtual bool ManualJobNeedsRegisteredClient(const std::string& AJobId);
  virtual bool ShouldLoadList();
  virtual void LoadConditionStorages();
  // Fills AList with the automatic jobs and counts the manual ones. False when nothing usable
  // came, which leaves every list as it is.
  [[nodiscard]] virtual bool LoadJobs(TJobList& AList, std::int32_t& AManualCount);
  // True when the last load brought manual jobs only; the automatic jobs then stay.
  virtual bool LoadedOnlyManualJobs() { return false; }
  virtual void PrepareJob(TJob& AJob);
  // A manual execution (ID and execution ID) that this provider holds, or another part of the
  // pipeline: the queue, a running job, or a report the server has not taken yet.
  bool IsManualExecutionTaken(const TJob& AJob);

  std::recursive_mutex& Synchronizer() { return *FSynchronizer; }
  const IServerRequestSenderPtr& RequestSender() const { return FRequestSender; }
  // Under the lock.
  TJobList& ManualJobs() { return FManualJobs; }
  TJobList& AutoJobs() { return FAutoJobs; }

private:
  void UpdateAutoJobs(TJobList& ANewJobs);
  void CleanJobList();
  void AssignKeepingState(TJob& ATarget, TJob& ASource);
  void ApplyPendingUpdates();
  static bool IsBusy(const TJob& AJob);
  [[nodiscard]] bool WriteManualJobs();
  [[nodiscard]] bool WriteConditionStorages();

  std::atomic<bool> FLoadListFromServerOnNextFetch{true};
  std::atomic<bool> FLastLoadFailed{false};
  TOnNewManualJobEvent FOnManualJobsChanged;
  TBeforeManualJobRemovedEvent FOnBeforeManualJobRemoved;
  TNotifyEvent FOnPullRequestReceived;
  TIsHeldEvent FOnIsManualExecutionHeld;
  TSystemRunInfo* FSystemRunInfo = nullptr;
  IStartConditionStorageManagerPtr FStartConditionStorageManager;
  IManualJobSaverPtr FManualJobListSaver;
  IManualJobListProviderPtr FManualJobListLoader;
  IServerRequestSenderPtr FRequestSender;
  TJobList FAutoJobs{true};
  TJobList FManualJobs{true};
  std::vector<TJob*> FCleanupList;
  // New definitions of jobs that were running when they came, by upper-case ID.
  std::map<std::string, std::unique_ptr<TJob>> FPendingUpdates;
  std::map<std::thread::id, std::unique_ptr<TJobList>> FResults;
  std::shared_ptr<std::recursive_mutex> FSynchronizer;
  std::mutex FJobStateLockGuard;
  std::weak_ptr<platform::TFairRecursiveMutex> FJobStateLock;
  // last: they write from the members above
  TMergingWriter FManualJobsWriter;
  TMergingWriter FConditionWriter;
};

// Loads the automatic and manual jobs from the server with "CalcJobsForClient".
class TClientJobListProvider : public TCustomJobListProvider {
  QUIL_CLASS(TClientJobListProvider, TCustomJobListProvider);

public:
  TClientJobListProvider(IServerRequestSenderPtr ARequestSender, const std::string& AMutexName,
                         TClientIdSource AClientId, IManualJobListProviderPtr AManualJobListLoader,
                         IManualJobSaverPtr AManualJobListSaver,
                         IStartConditionStorageManagerPtr AStartConditionStorageManager);

  std::string GetClientId() const { return FClientId ? FClientId() : std::string(); }

protected:
  virtual bool CanAbortManualJob(TJob& AJob);
  // AList gets the automatic jobs; manual jobs go to AddManualJob. False when the call failed.
  [[nodiscard]] bool LoadJobsFromServer(const std::string& AClientId, TQUILItemKinds AItemKinds, TJobList& AList,
                                        std::int32_t& AManualCount);
  // The manual jobs of the last answer.
  std::int32_t LastManualJobCount() const { return FLastManualJobCount; }

private:
  void RemoveAbortedManualJobs(const TStringList& AExistingManualJobIds);

  TClientIdSource FClientId;
  std::int32_t FLastManualJobCount = 0;
  // The manual executions of the last answer that were taken already, each logged once.
  std::set<std::string> FRefusedExecutions;
};

} // namespace quil
