#pragma once
// The savers and loaders of the manual jobs of one job pipeline, told apart by where their jobs
// wait: in the job-list provider or in the queue.

#include <string_view>

#include "agentruntime/interfaces/StartConditionStorageManagerIntf.h"
#include "model/pipeline/ManualJobs.h"

namespace quil {

template <class T>
class IManualJobSaverJobList : public virtual IManualJobSaver {
public:
  static constexpr std::string_view IID = "{4E627127-D970-4B1B-8863-225F6C684E2B}";
};

template <class T>
class IManualJobSaverQueue : public virtual IManualJobSaver {
public:
  static constexpr std::string_view IID = "{0E9FFE08-E25D-4CA0-ABAB-46A75573A83B}";
};

template <class T>
class IManualJobLoaderJobList : public virtual IManualJobListProvider {
public:
  static constexpr std::string_view IID = "{A3A16CD3-3AFD-4A9D-A4E7-315F07719D29}";
};

template <class T>
class IManualJobLoaderQueue : public virtual IManualJobListProvider {
public:
  static constexpr std::string_view IID = "{72DEC96E-4B7C-4719-9D8A-376D967F7C61}";
};

// The storage manager of the jobs whose actions are of class T.
template <class T>
class IStartConditionStorageManagerOf : public virtual IStartConditionStorageManager {
public:
  static constexpr std::string_view IID = "{9EB469BA-02EA-4031-ADF3-BBA201A38CA6}";
};

inline constexpr std::string_view kManualJobsInJobListFileName = "ManualJobsInJobListProvider.xml";
inline constexpr std::string_view kManualJobsInJobQueueFileName = "ManualJobsInJobQueue.xml";
inline constexpr std::string_view kConditionStorageFileName = "ConditionStorage.xml";

} // namespace quil
