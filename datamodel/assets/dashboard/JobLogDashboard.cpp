/*
 * Copies and compares the job-log dashboard records. The counter records share one pattern: Assign
 * lets the base class copy first and then takes the declared fields, and IsStateEqualTo asks the
 * base class before it compares those fields. TLastExecutions holds a list of TExecutionData
 * instead, so it updates and compares that list.
 */
#include "datamodel/assets/dashboard/JobLogDashboard.h"

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

void TGeneralData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // A source of another class fails the cast, and then nothing beyond the base class's copy is
  // taken.
  if (auto source = dynamic_cast<const TGeneralData*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TGeneralData::IsStateEqualTo(const TQuilData& AObj) const {
  // The static_cast is reached only when the base comparison returned true, so that comparison has
  // to refuse objects of other classes.
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TGeneralData&>(AObj));
}

void TTodayJobs::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TTodayJobs*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TTodayJobs::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TTodayJobs&>(AObj));
}

void TStatusLastSevenDays::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TStatusLastSevenDays*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TStatusLastSevenDays::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TStatusLastSevenDays&>(AObj));
}

void TJobResultsLastSevenDays::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TJobResultsLastSevenDays*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TJobResultsLastSevenDays::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TJobResultsLastSevenDays&>(AObj));
}

void TExecutionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TExecutionData*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TExecutionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TExecutionData*>(&AObj);
  // Does not use the inherited comparison: ID and declared fields decide, and a record that is
  // itself marked deleted equals nothing, whatever its values.
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

void TLastExecutions::Assign(const TObject& ASource) {
  // Stops self-assignment, because the list update below would otherwise have one list as both
  // source and target.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TLastExecutions*>(&ASource))
    TCollectionUpdater<TExecutionData>::UpdateSingleList(source->GetItems(), GetItems(), AllUpdateActions);
}

bool TLastExecutions::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         ListsNestedStateEqual(GetItems(), static_cast<const TLastExecutions&>(AObj).GetItems());
}

QUIL_DEFINE_CLASSES(TGeneralData, TTodayJobs, TStatusLastSevenDays, TJobResultsLastSevenDays, TExecutionData,
                    TLastExecutions);

} // namespace quil
