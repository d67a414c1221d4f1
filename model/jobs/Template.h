#pragma once
// A job template: an ordered list of jobs whose place in the list gives each job its priority.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/data/QuilData.h"
#include "model/jobs/Job.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/Classes.h"

namespace quil {

class TTemplate : public TQuilHierarchyData {
  QUIL_RECORD(TTemplate, TQuilHierarchyData, ObjectMapping{}, MappedTableName{"SYS_Templates"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, IgnoreCase, Mapping{});
  QUIL_PROPERTY(bool, IsSystemTemplate, false, Direct, Mapping{});
  QUIL_OBJECT_VIA(TObjectList<TJob>, Jobs, GetJobs, DatabaseMapping{"Jobs", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(bool, IsClientSpecific, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsReferenceCounted, false, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}}, Mapping{"FolderId"});
  QUIL_OBJECT(TStringList, OldJobLinkIds, (), SerializationMapping{});
  QUIL_PROPERTY_SETTER(std::string, InheritedFromContainerId, {}, SerializationMapping{});

public:
  TTemplate();
  ~TTemplate() override;

  // The jobs; the same list is the hierarchy's child list and owns them.
  TObjectList<TJob>& GetJobs() noexcept { return *FJobs; }
  const TObjectList<TJob>& GetJobs() const noexcept { return *FJobs; }
  bool GetIsInherited() const noexcept { return FIsInherited; }
  // The kinds of the jobs that are not deleted.
  TQUILItemKinds GetJobKinds() const noexcept { return FJobKinds; }

  // The count of jobs not deleted that stand before the job; 0 when it is not in the list.
  std::int32_t CalcJobPriority(const TJob& AJob) const;
  // Does nothing while an update is pending.
  void UpdateJobPriorities();
  void CalcJobKinds();
  // Makes this template every job's owner without marking the jobs moved.
  void UpdateOwnerTemplateOfJobs();

  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  // Another template with exactly the same ID.
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void JobsChanged(TObject* AItem, TCollectionChangedAction AAction);
  void JobChanged();

  TObjectList<TJob>* FJobs = nullptr;
  TQUILItemKinds FJobKinds;
  bool FIsInherited = false;
  bool FUpdatingPriorities = false;
  TSubscription FJobsSubscription;
  std::unordered_map<const TJob*, TSubscription> FJobSubscriptions;
};

} // namespace quil
