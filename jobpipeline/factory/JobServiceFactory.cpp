/*
 * Wires the queue, scheduler, dispatcher and service of one job pipeline around a common job list
 * provider and processor pool. The shorter constructors all delegate to the six-argument one with
 * empty pointers for what they lack, and CreateJobService decides which gaps matter. It settles
 * the storage folder first, then the queue, then the two parts that work on that queue, and last
 * the service that holds them. A queue given to the constructor is shared by every service made
 * here; otherwise each call builds its own queue object.
 */
#include "jobpipeline/factory/JobServiceFactory.h"

#include <filesystem>

#include "jobpipeline/dispatcher/JobDispatcher.h"
#include "jobpipeline/queue/JobQueue.h"
#include "jobpipeline/scheduler/JobScheduler.h"
#include "jobpipeline/service/JobService.h"
#include "jobpipeline/storage/FileJobListProvider.h"
#include "jobpipeline/storage/FileJobListSaver.h"
#include "jobpipeline/storage/ManualJobStorageIntf.h"
#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"

namespace quil {

namespace {
constexpr std::int32_t CCheckIntervalSeconds = 60;
}

// The path is worked out once, at construction, and stays the same for the provider's lifetime.
TJobStoragePathProvider::TJobStoragePathProvider() : FConfigPath((platform::DataDir() / kAgentDataFolder).string()) {}

// Accepts empty pointers without complaint: the parts are checked when a service is created, so a
// factory can be built before it is known to be usable.
TJobServiceFactory::TJobServiceFactory(IJobListProviderPtr AJobListProvider, IJobProcessorPoolPtr AJobProcessorPool,
                                       IJobStoragePathProviderPtr APathProvider,
                                       IStartConditionStorageManagerPtr AStartConditionStorageManager,
                                       IJobQueuePtr AJobQueue, IJobServantPtr AJobServant)
    : FJobListProvider(std::move(AJobListProvider)), FJobProcessorPool(std::move(AJobProcessorPool)),
      FPathProvider(std::move(APathProvider)), FStartConditionStorageManager(std::move(AStartConditionStorageManager)),
      FJobQueue(std::move(AJobQueue)), FJobServant(std::move(AJobServant)) {}

TJobServiceFactory::TJobServiceFactory(IJobListProviderPtr AJobListProvider,
                                       IStartConditionStorageManagerPtr AStartConditionStorageManager,
                                       IJobQueuePtr AJobQueue, IJobServantPtr AJobServant)
    : TJobServiceFactory(std::move(AJobListProvider), IJobProcessorPoolPtr(), IJobStoragePathProviderPtr(),
                         std::move(AStartConditionStorageManager), std::move(AJobQueue), std::move(AJobServant)) {}

TJobServiceFactory::TJobServiceFactory(IJobListProviderPtr AJobListProvider, IJobStoragePathProviderPtr APathProvider,
                                       IStartConditionStorageManagerPtr AStartConditionStorageManager,
                                       IJobQueuePtr AJobQueue, IJobServantPtr AJobServant)
    : TJobServiceFactory(std::move(AJobListProvider), IJobProcessorPoolPtr(), std::move(APathProvider),
                         std::move(AStartConditionStorageManager), std::move(AJobQueue), std::move(AJobServant)) {}

TJobServiceFactory::TJobServiceFactory(IJobListProviderPtr AJobListProvider, IJobProcessorPoolPtr AJobProcessorPool,
                                       IStartConditionStorageManagerPtr AStartConditionStorageManager,
                                       IJobQueuePtr AJobQueue, IJobServantPtr AJobServant)
    : TJobServiceFactory(std::move(AJobListProvider), std::move(AJobProcessorPool), IJobStoragePathProviderPtr(),
                         std::move(AStartConditionStorageManager), std::move(AJobQueue), std::move(AJobServant)) {}

IJobServicePtr TJobServiceFactory::CreateJobService(const std::string& AServiceName, TSystemRunInfo* ASystemRunInfo,
                                                    const TJobDispatcherClass& AJobDispatcherClass,
                                                    std::int32_t AStartDelayInSeconds) {
  // A service without these would fail at its first pass instead of here.
  if (!FJobProcessorPool)
    throw EArgumentNilException("Parameter [AJobProcessorPool] is not assigned");
  // The path provider is needed only to place the file of a queue built here. With a given queue
  // and no provider, storage stays empty and no folder is created.
  if (!FPathProvider && !FJobQueue)
    throw EArgumentNilException("Parameter [APathProvider] is not assigned");
  std::filesystem::path storage;
  if (FPathProvider) {
    storage = FPathProvider->GetStoragePath();
    // An existing folder is fine; one that cannot be created throws, which ends the call before
    // any part is built. With a provider this also happens when the queue was given.
    std::filesystem::create_directories(storage);
  }
  IJobQueuePtr queue = FJobQueue;
  if (!queue) {
    // Saver and loader must name the same file, or the queue would not read back what it saved.
    const std::string file = (storage / std::string(kManualJobsInJobQueueFileName)).string();
    queue = std::make_shared<TJobQueue>(std::make_shared<TFileJobListSaver>(file),
                                        std::make_shared<TFileJobListProvider>(file));
  }
  // Scheduler, dispatcher and service have to receive this same queue object; separate ones would
  // split the jobs between them.
  auto scheduler = std::make_shared<TJobScheduler>(FJobListProvider, queue);
  IJobDispatcherPtr dispatcher =
      AJobDispatcherClass ? AJobDispatcherClass(queue, FJobProcessorPool, FJobServant, FJobListProvider)
                          : std::make_shared<TJobDispatcher>(queue, FJobProcessorPool, FJobServant, FJobListProvider);
  // Only a given AJobDispatcherClass can end here, as it may return an empty pointer, while
  // make_shared never does.
  if (!dispatcher)
    throw EArgumentNilException("Parameter [AJobDispatcherClass] made no dispatcher");
  auto service = std::make_shared<TJobService>(dispatcher, scheduler, FJobListProvider, FJobProcessorPool, nullptr,
                                               queue, ASystemRunInfo, CCheckIntervalSeconds, AServiceName);
  // Set before the service is handed out, so a caller cannot start it without its delay.
  service->SetStartDelayInSeconds(AStartDelayInSeconds);
  return service;
}

QUIL_DEFINE_CLASSES(TJobStoragePathProvider, TJobServiceFactory);

} // namespace quil
