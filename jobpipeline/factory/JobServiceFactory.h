#pragma once
// The storage folder of a pipeline and the factory that wires one job pipeline together.

#include <string>

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "agentruntime/interfaces/StartConditionStorageManagerIntf.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "jobpipeline/queue/JobQueue.h"

namespace quil {

// The agent's folder below the machine's common data folder.
class TJobStoragePathProvider : public TObject {
  QUIL_CLASS(TJobStoragePathProvider, TObject);

public:
  TJobStoragePathProvider();
  const std::string& GetConfigPath() const { return FConfigPath; }

protected:
  std::string FConfigPath;
};

// The folder of the jobs whose actions are of class T; the factory creates it.
template <class T>
class TJobStoragePathProviderOf final : public TJobStoragePathProvider, public IJobStoragePathProviderOf<T> {
public:
  TJobStoragePathProviderOf() : FStoragePath(FConfigPath + "/" + T().GetStorageDirName()) {}
  std::string GetStoragePath() override { return FStoragePath; }

private:
  std::string FStoragePath;
};

// The dispatcher class D, which takes what TJobDispatcher takes.
template <class D>
TJobDispatcherClass JobDispatcherClassOf() {
  return [](IJobQueuePtr AQueue, IJobProcessorPoolPtr APool, IJobServantPtr AServant, IJobListProviderPtr AProvider) {
    return std::make_shared<D>(std::move(AQueue), std::move(APool), std::move(AServant), std::move(AProvider));
  };
}

class TJobServiceFactory : public TObject, public virtual IJobServiceFactory {
  QUIL_CLASS(TJobServiceFactory, TObject);

public:
  // Without a queue each service gets a plain queue on "ManualJobsInJobQueue.xml" of the
  // storage folder. The servant may be empty.
  TJobServiceFactory(IJobListProviderPtr AJobListProvider, IJobProcessorPoolPtr AJobProcessorPool,
                     IJobStoragePathProviderPtr APathProvider,
                     IStartConditionStorageManagerPtr AStartConditionStorageManager, IJobQueuePtr AJobQueue,
                     IJobServantPtr AJobServant);
  // Without a processor pool and a path provider.
  TJobServiceFactory(IJobListProviderPtr AJobListProvider,
                     IStartConditionStorageManagerPtr AStartConditionStorageManager, IJobQueuePtr AJobQueue,
                     IJobServantPtr AJobServant);
  // Without a processor pool.
  TJobServiceFactory(IJobListProviderPtr AJobListProvider, IJobStoragePathProviderPtr APathProvider,
                     IStartConditionStorageManagerPtr AStartConditionStorageManager, IJobQueuePtr AJobQueue,
                     IJobServantPtr AJobServant);
  // Without a path provider.
  TJobServiceFactory(IJobListProviderPtr AJobListProvider, IJobProcessorPoolPtr AJobProcessorPool,
                     IStartConditionStorageManagerPtr AStartConditionStorageManager, IJobQueuePtr AJobQueue,
                     IJobServantPtr AJobServant);

  using IJobServiceFactory::CreateJobService;
  // Raises EArgumentNilException without a processor pool, and without a path provider when no
  // queue was given, whose file would need the storage folder.
  IJobServicePtr CreateJobService(const std::string& AServiceName, TSystemRunInfo* ASystemRunInfo,
                                  const TJobDispatcherClass& AJobDispatcherClass,
                                  std::int32_t AStartDelayInSeconds) override;

private:
  IJobListProviderPtr FJobListProvider;
  IJobProcessorPoolPtr FJobProcessorPool;
  IJobStoragePathProviderPtr FPathProvider;
  IStartConditionStorageManagerPtr FStartConditionStorageManager;
  IJobQueuePtr FJobQueue;
  IJobServantPtr FJobServant;
};

template <class T>
class TJobServiceFactoryOf final : public TJobServiceFactory, public IJobServiceFactoryOf<T> {
public:
  using TJobServiceFactory::CreateJobService;
  using TJobServiceFactory::TJobServiceFactory;
};

} // namespace quil
