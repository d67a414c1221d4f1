// The two examples of docs/records.md, compiled and checked: a record with change-tracked
// setters and its own comparison rule, and one whose fields are written directly, with a
// hand-written setter, database attributes and a default made at construction.
#include <gtest/gtest.h>

#include "core/data/QuilData.h"
#include "core/data/WeekDays.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Guid.h"

namespace quil {
namespace {

// ---- header ----
class TMacAddressFilter : public TQuilData {
  // The ObjectMapping given here becomes an attribute of the class description, where the first
  // test looks it up.
  QUIL_RECORD(TMacAddressFilter, TQuilData, ObjectMapping{});
  // None of the three properties names a policy, so their setters compare and mark the record as
  // edited.
  QUIL_PROPERTY(bool, Active, false, Mapping{});
  QUIL_PROPERTY(std::string, AddressMask, {}, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// ---- source ----
void TMacAddressFilter::Assign(const TObject& ASource) {
  // A source of another class skips the declared fields but still goes to the inherited Assign,
  // which decides what it can take.
  if (auto LSource = dynamic_cast<const TMacAddressFilter*>(&ASource))
    AssignDeclaredFields(*LSource);
  inherited::Assign(ASource);
}

// Equal means same ID and same declared fields, and this filter must not be deleted. The other's
// action is not looked at, so the order of the two can matter when one is deleted.
bool TMacAddressFilter::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TMacAddressFilter*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

// ---- header ----
class TDistribFileRepoSyncTimeFrame : public TQuilData {
  // The fields are written directly or by the setters below, so changing them leaves the action
  // alone. Code that must store a change has to set the action itself.
  QUIL_RECORD(TDistribFileRepoSyncTimeFrame, TQuilData, ObjectMapping{},
              MappedTableName{"SYS_RepoMesh_SyncTimeFrames"});
  using enum TDatabaseMappingOption;
  // The table has a two-part key: this column and TaskId both carry dmoKeyField.
  QUIL_PROPERTY(std::string, FileRepoId, {}, Direct, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});
  // The default is an expression evaluated for each new object, not once for the class. Two frames
  // therefore start with different task IDs.
  QUIL_PROPERTY(std::string, TaskId, NewGuidString(), Direct, DatabaseMapping{"TaskId", {dmoKeyField}}, Mapping{});
  // This macro form only declares the setter, and the body is written by hand below. A time is a
  // fraction of a day, so the default 22:00 is 22/24, about 0.9167.
  QUIL_PROPERTY_SETTER(TDateTime, StartTime, EncodeTime(22, 0, 0, 0), AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, EndTime, EncodeTime(5, 0, 0, 0), AsTime, Mapping{});
  QUIL_PROPERTY(bool, Restricted, false, Direct, Mapping{});
  QUIL_PROPERTY(TWeekDay, EndWeekday, TWeekDay::wdUndefined, Direct, Mapping{});
  QUIL_PROPERTY(TWeekDay, StartWeekday, TWeekDay::wdUndefined, Direct, Mapping{});
};

// ---- source ----
// Only the time of day is kept.
void TDistribFileRepoSyncTimeFrame::SetStartTime(TDateTime AValue) {
  // Drops the whole days: 2 January 2024, 6:30 is kept as 6.5/24, about 0.2708. The field is
  // assigned without any comparison or mark.
  FStartTime = TimeOf(AValue);
}
void TDistribFileRepoSyncTimeFrame::SetEndTime(TDateTime AValue) {
  FEndTime = TimeOf(AValue);
}

TEST(RecordForm, TrackedSettersAndTheRecordsOwnComparison) {
  TMacAddressFilter a;
  a.SetAddressMask("00-1A-*");
  EXPECT_EQ(a.GetAction(), TElementAction::eaEdit);
  auto b = a.Clone();
  EXPECT_TRUE(b->IsStateEqualTo(a));
  // One differing field is enough to make the two unequal, though the ID and the other fields
  // still agree.
  static_cast<TMacAddressFilter&>(*b).SetDescription("desk");
  EXPECT_FALSE(b->IsStateEqualTo(a));
  a.ForceAction(TElementAction::eaDelete);
  // Comparing the filter with itself leaves the deletion as the only possible reason for a false
  // result.
  EXPECT_FALSE(a.IsStateEqualTo(a)); // a deleted filter equals nothing

  const auto& LInfo = TMacAddressFilter::StaticClassInfo();
  EXPECT_TRUE(LInfo.HasAttribute<ObjectMapping>());
  // Counts only what the class itself declares, while Properties below also lists the inherited
  // ones.
  EXPECT_EQ(LInfo.OwnProperties().size(), 3u);
  EXPECT_EQ(LInfo.Properties().back()->Name(), "Name"); // the root's come last
}

TEST(RecordForm, DirectFieldsHandWrittenSettersAndDatabaseAttributes) {
  TDistribFileRepoSyncTimeFrame f;
  // 38 is a GUID of 36 characters, its hyphens included, plus the two braces.
  EXPECT_EQ(f.GetTaskId().size(), 38u);
  TDistribFileRepoSyncTimeFrame g;
  EXPECT_NE(f.GetTaskId(), g.GetTaskId());
  EXPECT_DOUBLE_EQ(f.GetStartTime(), 22.0 / 24);
  f.SetStartTime(EncodeDateTime(2024, 1, 2, 6, 30, 0, 0));
  EXPECT_DOUBLE_EQ(f.GetStartTime(), EncodeTime(6, 30, 0, 0));
  f.SetRestricted(true);
  // Covers the hand-written setter as well as the plain one, since both were called before this
  // check.
  EXPECT_EQ(f.GetAction(), TElementAction::eaNone); // written directly

  const auto& LInfo = TDistribFileRepoSyncTimeFrame::StaticClassInfo();
  EXPECT_EQ(LInfo.GetAttribute<MappedTableNameAttribute>()->Name(), "SYS_RepoMesh_SyncTimeFrames");
  const auto* LKey = LInfo.FindProperty("TaskId")->GetAttribute<DatabaseMappingAttribute>();
  // Must stop the test here, because the next line uses the pointer.
  ASSERT_NE(LKey, nullptr);
  EXPECT_TRUE(LKey->DatabaseMappingOptions().Contains(TDatabaseMappingOption::dmoKeyField));
  const auto& LTime = LInfo.FindProperty("StartTime")->PropertyType();
  // The kind is asserted first, since only a float type may be cast to TFloatInfo. The AsTime
  // policy shows in the type, so a reader of the description can tell a time from a plain number.
  ASSERT_EQ(LTime.Kind(), TTypeKind::tkFloat);
  EXPECT_EQ(static_cast<const TFloatInfo&>(LTime).FloatType(), TFloatType::ftTime);
  EXPECT_EQ(LInfo.FindProperty("StartWeekday")->PropertyType().Name(), "TWeekDay");
}

} // namespace

// Stands in the enclosing namespace, where the names from the unnamed one above can still be used.
QUIL_DEFINE_CLASSES(TMacAddressFilter, TDistribFileRepoSyncTimeFrame);

} // namespace quil
