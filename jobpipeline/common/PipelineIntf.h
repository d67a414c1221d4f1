#pragma once
// The contracts between the parts of one job pipeline: the generic interfaces of one job-action
// type, the dispatcher, the factory of job services and the agent-task parts.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/osutils/UUID.h"
#include "model/jobactions/ScannerJobAction.h"
#include "model/jobs/Job.h"
#include "model/pipeline/AgentTask.h"
#include "model/pipeline/JobListProviderIntf.h"
#include "model/pipeline/JobProcessorIntf.h"
#include "model/pipeline/JobServiceIntf.h"
#include "model/pipeline/JobStoragePathProvider.h"
#include "platform/container/Container.h"

namespace quil {

// The agent's client ID as the service knows it at the moment of asking.
using TClientIdSource = std::function<std::string()>;

// The GUID of a generic interface is the same for every T; the container keys each
// instantiation by that GUID made unique with T's name, so that two pipelines never meet.
template <class T>
TGUID GenericInterfaceIid(std::string_view AGenericIid) {
  return CreateUUIDv5(TGUID::Parse(AGenericIid), detail::DemangledTypeName(typeid(T)));
}

// The job-list provider of the jobs of one action type.
template <class T>
class IJobListProviderOf : public virtual IJobListProvider {
public:
  static constexpr std::string_view GenericIID = "{7CA56F8A-2579-45F8-951C-0E999D849AA6}";
  static inline const TGUID IID = GenericInterfaceIid<T>(GenericIID);
};

template <class T>
class IJobProcessorPoolOf : public virtual IJobProcessorPool {
public:
  static constexpr std::string_view GenericIID = "{E8820BB3-175D-436F-A4CA-7C9858D841AB}";
  static inline const TGUID IID = GenericInterfaceIid<T>(GenericIID);
};

template <class T>
class IJobStoragePathProviderOf : public virtual IJobStoragePathProvider {
public:
  static constexpr std::string_view GenericIID = "{C4A0F3D2-6B71-4E0C-9B39-2D5E7A1F8C64}";
  static inline const TGUID IID = GenericInterfaceIid<T>(GenericIID);
};

// Kept by the parts of the pipeline that write job files: a pass holds their saves and the
// release writes each changed file once.
class IPassSaves {
public:
  virtual ~IPassSaves() = default;
  virtual void HoldSaves() = 0;
  virtual void ReleaseSaves() = 0;
  // Writes what is pending now.
  virtual void FlushSaves() = 0;
};

// Kept by a provider whose condition states a running loop of passes writes: a change is then
// written by the end of the next pass.
class IConditionSavesWithPass {
public:
  virtual ~IConditionSavesWithPass() = default;
  virtual void SaveConditionStoragesWithNextPass() = 0;
  // Writes the states on the calling thread, together with the callers that ask meanwhile;
  // returns once the file holds them, or the write failed and was logged.
  virtual void SaveConditionStoragesNow() = 0;
};

// Kept by the parts of a pipeline that hold manual executions after the provider let go of
// them: the queue, and the processor pool with the reports the server has not taken yet.
class IManualExecutionHolder {
public:
  virtual ~IManualExecutionHolder() = default;
  // IDs compare ignoring case.
  virtual bool HoldsManualExecution(const std::string& AId, const std::string& AExecId) = 0;
};

// Kept by a provider that takes a manual execution only once: before it takes one it asks the
// handlers whether another part of the pipeline still holds it.
class IManualExecutionGuard {
public:
  using TIsHeldEvent = TMulticastEvent<const std::string& /*AId*/, const std::string& /*AExecId*/, bool& /*AHeld*/>;
  virtual ~IManualExecutionGuard() = default;
  virtual TIsHeldEvent& GetOnIsManualExecutionHeld() = 0;
};

// Kept by a provider that loads its jobs from the server.
class IJobListLoadOutcome {
public:
  virtual ~IJobListLoadOutcome() = default;
  // True when the last load that a fetch tried brought nothing usable.
  virtual bool LastLoadFailed() const = 0;
};

class IJobDispatcher {
public:
  static constexpr std::string_view IID = "{0B2FBE22-EB39-4E9A-B99C-07FA46B997A5}";
  virtual ~IJobDispatcher() = default;
  // Hands queued jobs to processors until the queue is empty or no processor is free.
  virtual void ProcessQueue() = 0;
  // Raised with a job whose start condition no longer held when it was to start.
  virtual TNotifyEvent& GetOnJobDropped() = 0;
};
using IJobDispatcherPtr = std::shared_ptr<IJobDispatcher>;

class TJobDispatcher;
class IJobQueue;
class IJobServant;

// A class of dispatcher: makes one on the queue, the processor pool, the job servant and the
// job-list provider. Empty stands for TJobDispatcher.
using TJobDispatcherClass = std::function<IJobDispatcherPtr(std::shared_ptr<IJobQueue>, IJobProcessorPoolPtr,
                                                            std::shared_ptr<IJobServant>, IJobListProviderPtr)>;

class IJobServiceFactory {
public:
  static constexpr std::string_view IID = "{666D06D4-3947-4264-836C-3C5F36F41B10}";
  virtual ~IJobServiceFactory() = default;
  IJobServicePtr CreateJobService(const std::string& AServiceName, TSystemRunInfo* ASystemRunInfo) {
    return CreateJobService(AServiceName, ASystemRunInfo, TJobDispatcherClass(), 0);
  }
  IJobServicePtr CreateJobService(const std::string& AServiceName, TSystemRunInfo* ASystemRunInfo,
                                  const TJobDispatcherClass& AJobDispatcherClass) {
    return CreateJobService(AServiceName, ASystemRunInfo, AJobDispatcherClass, 0);
  }
  virtual IJobServicePtr CreateJobService(const std::string& AServiceName, TSystemRunInfo* ASystemRunInfo,
                                          const TJobDispatcherClass& AJobDispatcherClass,
                                          std::int32_t AStartDelayInSeconds) = 0;
  IJobServicePtr CreateJobService() { return CreateJobService(std::string(), nullptr, TJobDispatcherClass(), 0); }
  IJobServicePtr CreateJobService(std::int32_t AStartDelayInSeconds) {
    return CreateJobService(std::string(), nullptr, TJobDispatcherClass(), AStartDelayInSeconds);
  }
};
using IJobServiceFactoryPtr = std::shared_ptr<IJobServiceFactory>;

template <class T>
class IJobServiceFactoryOf : public virtual IJobServiceFactory {
public:
  static constexpr std::string_view GenericIID = "{2AE1BE7F-FDC7-48B9-B859-964AE998F646}";
  static inline const TGUID IID = GenericInterfaceIid<T>(GenericIID);
};

class IAgentTaskDispatcher {
public:
  static constexpr std::string_view IID = "{E8A07EA9-170C-4AC3-A506-015C30FCAFC2}";
  virtual ~IAgentTaskDispatcher() = default;
  // Runs the task named by the job's action; false when none is registered or it failed.
  [[nodiscard]] virtual bool StartScanner(TJob& AJob, const TCanContinueProcessing& ACanContinueWork) = 0;
  [[nodiscard]] virtual bool StartScanner(TScannerJobAction& AJobAction,
                                          const TCanContinueProcessing& ACanContinueWork) = 0;
  virtual bool ScanOnly(const std::string& AAgentTaskId, TScannerJobAction& AJobAction,
                        const std::string& ATargetDir) = 0;
};
using IAgentTaskDispatcherPtr = std::shared_ptr<IAgentTaskDispatcher>;

class IAgentTaskJobProcessor : public virtual IJobProcessor {
public:
  static constexpr std::string_view IID = "{474B0390-3C49-4B84-BAB8-86CB5CC0B077}";
};
using IAgentTaskJobProcessorPtr = std::shared_ptr<IAgentTaskJobProcessor>;
using TAgentTaskJobProcessorFactory = std::function<IAgentTaskJobProcessorPtr()>;

} // namespace quil
