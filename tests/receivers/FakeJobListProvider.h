#pragma once
// A job-list provider that counts its pull requests, served to the inbox through the container.

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "datamodel/assets/antivirus/AviraJobActions.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "tests/support/JobListProviderStub.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quil::test {

class TFakeJobListProvider
    : public TJobListProviderStub<IJobListProviderOf<TScannerJobAction>, IJobListProviderOf<TJobAction>,
                                  IJobListProviderOf<TAviraJobAction>> {
public:
  TFakeJobListProvider() {
    FToken = GetOnPullRequestReceived().Subscribe([this](TObject*) {
      std::lock_guard lock(FLock);
      ++FPulls;
      FChanged.notify_all();
    });
  }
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
  TSubscription FToken;
  std::mutex FLock;
  std::condition_variable FChanged;
  int FPulls = 0;
};

} // namespace quil::test
