#pragma once
// A job-list provider that holds its jobs and does nothing else; a suite derives from it to watch
// the calls it cares about. TInterfaces are the provider interfaces it is served as.

#include "model/jobs/Job.h"
#include "model/pipeline/JobListProviderIntf.h"

namespace quil::test {

template <class... TInterfaces>
class TJobListProviderStub : public TInterfaces... {
public:
  TNotifyEvent& GetOnPullRequestReceived() override { return FOnPullRequestReceived; }
  TOnNewManualJobEvent& GetOnNewManualJob() override { return FOnNewManualJob; }
  bool GetLoadListFromServerOnNextFetch() override { return false; }
  void SetLoadListFromServerOnNextFetch(bool) override {}
  TSystemRunInfo* GetSystemRunInfo() override { return nullptr; }
  void SetSystemRunInfo(TSystemRunInfo*) override {}
  void AddManualJob(TJob&) override {}
  void RemoveManualJob(TJob&) override {}
  TJobList& FetchJobList() override { return Jobs; }
  void SaveQueuedManualJobs() override {}
  void LoadQueuedManualJobs() override {}
  void SaveConditionStorages() override {}

  TJobList Jobs;

private:
  TNotifyEvent FOnPullRequestReceived;
  TOnNewManualJobEvent FOnNewManualJob;
};

} // namespace quil::test
