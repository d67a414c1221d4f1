/*
 * Wires the agent-task job pipeline into a dependency container. The service factory, its storage
 * and the pool are registered and built first, then the queue, list provider, task dispatcher,
 * processor and tasks, followed by a second build. The lambdas run at resolving, so they can name
 * services registered further down. Resolving the named IJobService asks the factory for a job
 * service, and the factory draws in the provider, pool and queue. Several lambdas keep the
 * container by reference, so it must outlive their use.
 */
#include "jobpipeline/factory/ContainerRegistration.h"

#include "agentruntime/interfaces/AgentTaskQueueIntf.h"
#include "agentruntime/interfaces/GlobalTypes.h"
#include "jobpipeline/agenttask/AgentTaskDispatcher.h"
#include "jobpipeline/agenttask/AgentTaskJobProcessor.h"
#include "jobpipeline/agenttask/AgentTasks.h"
#include "jobpipeline/dispatcher/JobProcessorPool.h"
#include "jobpipeline/factory/JobServiceFactory.h"
#include "jobpipeline/providers/AgentTaskJobListProvider.h"
#include "jobpipeline/queue/AgentTaskJobQueue.h"
#include "jobpipeline/storage/FileJobListProvider.h"
#include "jobpipeline/storage/FileJobListSaver.h"
#include "jobpipeline/storage/StartConditionStorageManager.h"
#include "model/jobs/JobAction.h"

namespace quil {

namespace {

using T = TScannerJobAction;

// The pointer starts empty and the result of TryResolve is not looked at, so a service that cannot
// be resolved reaches the constructor as null. Use it only for parameters that may be empty, such
// as the dispatcher's servant.
template <class I>
std::shared_ptr<I> ResolveOptional(TContainer& C) {
  std::shared_ptr<I> service;
  C.TryResolve<I>(service);
  return service;
}

// Reads the ID at each call, so a change after registration is picked up.
TClientIdSource ClientIdSource() {
  return [] { return GClientId.Get(); };
}

// The factory group, then the pool, then a build.
void RegisterJobServiceFactory(TContainer& C) {
  // The list provider and path provider asked for here are registered only after this function
  // returns, so nothing may resolve the factory before RegisterAgentTaskJobPipeline is through.
  // The queue and the servant are optional.
  C.RegisterType<TJobServiceFactoryOf<T>>([](TContainer& AC) {
     return std::make_shared<TJobServiceFactoryOf<T>>(
         AC.Resolve<IJobListProviderOf<T>>(), AC.Resolve<IJobProcessorPoolOf<T>>(),
         AC.Resolve<IJobStoragePathProviderOf<T>>(), AC.Resolve<IStartConditionStorageManagerOf<T>>(),
         ResolveOptional<IJobQueueOf<T>>(AC), ResolveOptional<IJobServant>(AC));
   }).Implements<IJobServiceFactoryOf<T>>();
  // Also registered by a name that ends in the action class's name, which tells it apart from the
  // storage managers of other action classes.
  C.RegisterType<TFileStartConditionStorageManagerNoGrantAll<T>>([](TContainer& AC) {
     return std::make_shared<TFileStartConditionStorageManagerNoGrantAll<T>>(
         AC.Resolve<IJobStoragePathProviderOf<T>>());
   })
      .Implements<IStartConditionStorageManagerOf<T>>()
      .Implements<IStartConditionStorageManager>("ConditionStorageManager_" + T::StaticClassInfo().Name())
      .AsSingleton();
  // A saver registered earlier is kept, so a caller with its own must register it before calling
  // this. The same holds for the queue's saver and loader below, but not for the job list's
  // loader, which is registered without a check.
  if (!C.HasService<IManualJobSaverJobList<T>>())
    C.RegisterType<TFileJobListSaverForJobList<T>>([](TContainer& AC) {
       return std::make_shared<TFileJobListSaverForJobList<T>>(AC.Resolve<IJobStoragePathProviderOf<T>>());
     }).Implements<IManualJobSaverJobList<T>>();
  if (!C.HasService<IManualJobSaverQueue<T>>())
    C.RegisterType<TFileJobListSaverForQueue<T>>([](TContainer& AC) {
       return std::make_shared<TFileJobListSaverForQueue<T>>(AC.Resolve<IJobStoragePathProviderOf<T>>());
     }).Implements<IManualJobSaverQueue<T>>();
  C.RegisterType<TFileJobListProviderForJobList<T>>([](TContainer& AC) {
     return std::make_shared<TFileJobListProviderForJobList<T>>(AC.Resolve<IJobStoragePathProviderOf<T>>());
   }).Implements<IManualJobLoaderJobList<T>>();
  if (!C.HasService<IManualJobLoaderQueue<T>>())
    C.RegisterType<TFileJobListProviderForQueue<T>>([](TContainer& AC) {
       return std::make_shared<TFileJobListProviderForQueue<T>>(AC.Resolve<IJobStoragePathProviderOf<T>>());
     }).Implements<IManualJobLoaderQueue<T>>();
  // One pool for all who ask: the running job IDs and the serial slot live in the instance, so a
  // second pool would let the same job run twice at once.
  C.RegisterType<TAgentTaskJobProcessorPool>([](TContainer& AC) {
     // The factory is resolved once with the pool and then called for each job that gets a
     // processor.
     auto factory = AC.ResolveFactory<IAgentTaskJobProcessor>();
     return std::make_shared<TAgentTaskJobProcessorPool>(ResolveOptional<IJobExecStateReporter>(AC),
                                                         [factory] { return factory(); });
   })
      .Implements<IJobProcessorPoolOf<T>>()
      .Implements<IJobProcessorPool>("TAgentTaskJobProcessorPool")
      .AsSingleton();
  C.Build();
}

} // namespace

void RegisterAgentTaskJobPipeline(TContainer& C) {
  RegisterJobServiceFactory(C);
  // The saver and loader are those of the queue, not of the job list, so manual jobs are stored
  // separately for the two places they can be in.
  C.RegisterType<TAgentTaskJobQueue>([](TContainer& AC) {
     return std::make_shared<TAgentTaskJobQueue>(ResolveOptional<IManualJobSaverQueue<T>>(AC),
                                                 ResolveOptional<IManualJobLoaderQueue<T>>(AC),
                                                 ResolveOptional<IJobServant>(AC));
   }).Implements<IJobQueueOf<T>>();
  C.RegisterType<TJobStoragePathProviderOf<T>>().Implements<IJobStoragePathProviderOf<T>>().AsSingleton();
  // The provider answers for both interfaces below. It takes the task dispatcher lazily, so the
  // dispatcher and its tasks need not exist while the provider is being built.
  C.RegisterType<TAgentTaskJobListProvider>([](TContainer& AC) {
     return std::make_shared<TAgentTaskJobListProvider>(
         AC.Resolve<IServerRequestSender>(), AC.ResolveLazy<IAgentTaskDispatcher>(), ClientIdSource(),
         ResolveOptional<IManualJobLoaderJobList<T>>(AC), ResolveOptional<IManualJobSaverJobList<T>>(AC),
         ResolveOptional<IStartConditionStorageManagerOf<T>>(AC));
   })
      .Implements<IJobListProviderOf<T>>()
      .Implements<IAgentTaskQueue>()
      .AsSingleton();
  // The tasks are collected when the dispatcher calls the function, not when it is built, so the
  // ones registered below are found too. Each needs a name of its own to stand beside the others
  // under IAgentTask.
  C.RegisterType<TAgentTaskDispatcher>([](TContainer& AC) {
     return std::make_shared<TAgentTaskDispatcher>(ClientIdSource(), [&AC] { return AC.ResolveAll<IAgentTask>(); });
   })
      .Implements<IAgentTaskDispatcher>()
      .AsSingleton();
  C.RegisterType<TAgentTaskJobProcessor>([](TContainer& AC) {
     return std::make_shared<TAgentTaskJobProcessor>(AC.Resolve<IAgentTaskDispatcher>());
   }).Implements<IAgentTaskJobProcessor>();
  // Each call resolves the factory anew and has it create a job service. The name tells this
  // service apart from others under IJobService.
  C.RegisterFactory<IJobService>(
      [&C]() -> IJobServicePtr { return C.Resolve<IJobServiceFactoryOf<T>>()->CreateJobService(); },
      CAgentTasksJobServiceName);
  C.RegisterType<TRestartAgentTask>([](TContainer& AC) {
     // The lazy command is opened only after HasService has said yes, so without a registered
     // restart command the task gets null instead of a failed resolve.
     auto command = AC.ResolveLazy<IQuilAgentRestartCommand>();
     return std::make_shared<TRestartAgentTask>([command, &AC]() -> std::shared_ptr<IQuilAgentRestartCommand> {
       if (!AC.HasService<IQuilAgentRestartCommand>())
         return nullptr;
       return command.Value();
     });
   }).Implements<IAgentTask>("TRestartAgentTask");
  // Looked up on each run: the provider holds the task dispatcher, which holds this task, and a
  // hold back would keep all three alive for good. Once the container is cleaned up there is none.
  C.RegisterType<TSettingsWatchTask>([](TContainer& AC) {
     return std::make_shared<TSettingsWatchTask>(
         [&AC]() -> IJobListProviderPtr { return ResolveOptional<IJobListProviderOf<T>>(AC); });
   }).Implements<IAgentTask>("TSettingsWatchTask");
  // Looks up the provider of TJobAction, not of the T used in the rest of this setup, and gets
  // null when there is none.
  C.RegisterType<TClientCommandScanner>([](TContainer& AC) {
     return std::make_shared<TClientCommandScanner>([&AC]() -> IJobListProviderPtr {
       std::shared_ptr<IJobListProviderOf<TJobAction>> provider;
       AC.TryResolve<IJobListProviderOf<TJobAction>>(provider);
       return provider;
     });
   }).Implements<IAgentTask>("TClientCommandScanner");
  // Takes in what was registered since the first build at the end of RegisterJobServiceFactory.
  C.Build();
}

} // namespace quil
