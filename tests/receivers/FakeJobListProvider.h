#pragma once
// A job-list provider that counts its pull requests, served to the inbox through the container.

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "datamodel/assets/antivirus/AviraJobActions.h"
#include "jobpipeline/common/PipelineIntf.h"

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>

namespace quil::test {

class TFakeJobListProvider : public IJobListProviderOf<TScannerJobAction>,
                             public IJobListProviderOf<TJobAction>,
                             public IJobListProviderOf<TAviraJobAction> {
public:
  TFakeJobListProvider() {
    FToken = FOnPullRequestReceived.Subscribe([this](TObject*) {
      std::lock_guard lock(FLock);
      ++FPulls;
      FChanged.notify_all();
    });
  }
  TNotifyEvent& GetOnPullRequestReceived() override { return FOnPullRequestReceived; }
  TOnNewManualJobEvent& GetOnNewManualJob() override { return FOnNewManualJob; }
  bool GetLoadListFromServerOnNextFetch() override { return false; }
  void SetLoadListFromServerOnNextFetch(bool) override {}
  TSystemRunInfo* GetSystemRunInfo() override { return nullptr; }
  void SetSystemRunInfo(TSystemRunInfo*) override {}
  void AddManualJob(TJob&) override {}
  void RemoveManualJob(TJob&) override {}
  TJobList& FetchJobList() override { return FJobs; }
  void SaveQueuedManualJobs() override {}
  void LoadQueuedManualJobs() override {}
  void SaveConditionStorages() override {}

  int Pulls() {
    std::lock_guard lock(FLock);
    return FPulls;
  }
  // Waits for the count, for the paths where the pull request comes from another thread.
  bool WaitForPulls(int ACount) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FPulls >= ACount; });
  }

private:
  TNotifyEvent FOnPullRequestReceived;
  TOnNewManualJobEvent FOnNewManualJob;
  TJobList FJobs;
  TSubscription FToken;
  std::mutex FLock;
  std::condition_variable FChanged;
  int FPulls = 0;
};

} // namespace quil::test
