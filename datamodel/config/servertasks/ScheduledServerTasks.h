#pragma once
// The management server's own recurring jobs: a registry of the known server-job kinds with
// their default schedules, and the jobs made from it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "model/jobs/Job.h"
#include "model/jobs/JobManagement.h"

namespace quil {

struct TJobRegistrationInfo {
  // a server job action class; the registry key is its job ID
  const TClassInfo* ActionClass = nullptr;
  std::int32_t DefaultInterval = 0;
  TStartIntervalStep IntervalUnit = TStartIntervalStep::ivMinute;
  bool IsEnabled = false;
  // when set, the job gets one condition of this class instead of an interval
  const TClassInfo* StartConditionClass = nullptr;
  // clean-up jobs: the days the clean-up keeps
  std::int32_t CustodyDayRange = 0;
};

using TJobList = TObjectList<TJob>;

class TScheduledServerTasksConfig : public TCustomQuilConfig {
  QUIL_RECORD(TScheduledServerTasksConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TJobList, ServerJobs, (true), Mapping{});

public:
  TScheduledServerTasksConfig();
  ~TScheduledServerTasksConfig() override;

  void RegisterJob(const TClassInfo& AActionClass, std::int32_t AInterval, TStartIntervalStep AUnit, bool AEnabled);
  void RegisterJob(const TClassInfo& AActionClass, const TClassInfo& AStartConditionClass);
  void RegisterCleanupJob(const TClassInfo& AActionClass, std::int32_t AInterval, TStartIntervalStep AUnit,
                          std::int32_t ACustodyDayRange, bool AEnabled);

  // Raises Exception for a job ID that is not registered (compared case-sensitively).
  TJob& CreateAndAddJob(const std::string& AJobId);
  TJob& CreateAndAddServerJob(const TClassInfo& AActionClass, const TClassInfo& AStartConditionClass);
  TJob& CreateAndAddServerJob(const TClassInfo& AActionClass, std::int32_t AInterval, TStartIntervalStep AUnit,
                              bool AEnabled);
  TJob& CreateAndAddCleanupJob(const TClassInfo& AActionClass, std::int32_t AInterval, TStartIntervalStep AUnit,
                               std::int32_t ACustodyDayRange);
  // A job with one start-interval condition, in no list.
  static std::unique_ptr<TJob> CreateJob(const std::string& AJobId, std::int32_t AInterval, TStartIntervalStep AUnit);
  // The first job of that ID ignoring case; none matching changes nothing.
  void DeleteJob(const std::string& AJobId);

  // The clean-up jobs among ServerJobs, which owns them.
  const std::vector<TJob*>& GetCleanupJobs() const noexcept { return FCleanupJobs; }
  // In the order of registration.
  const std::vector<std::string>& GetRegisteredJobIds() const noexcept { return FRegisteredJobIds; }
  const TJobRegistrationInfo* FindRegistration(const std::string& AJobId) const;

  void Assign(const TObject& ASource) override;
  // The server jobs position by position (the data root's comparison would raise).
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  void SingleJobChanged(TObject* ASender);

private:
  void AddRegistration(const TJobRegistrationInfo& AInfo);
  TJob& AddCreatedJob(std::unique_ptr<TJob> AJob, const TClassInfo& AActionClass);
  TJob& Wire(TJob& AJob);
  void ServerJobsChanged(TObject* AItem, TCollectionChangedAction AAction);

  std::unordered_map<std::string, TJobRegistrationInfo> FJobRegistrations;
  std::vector<std::string> FRegisteredJobIds;
  std::vector<TJob*> FCleanupJobs;
  // Handlers on the jobs this section made, by job.
  std::unordered_map<const TObject*, std::vector<TSubscription>> FJobSubscriptions;
  TSubscription FServerJobsSubscription;
};

} // namespace quil
