/*
 * Checks the query model: query bases, display fields with their captions, field lists and the
 * query that holds them. Much of it turns on the element action, which records whether an item is
 * new, edited or deleted and which a query changes through SetAction only with the edit right.
 * Setters, a change of base, position counting and the filter flags depend on these marks.
 * ForceAction and ResetAction are used to bring items into a known state first.
 */
#include <gtest/gtest.h>

#include "core/serialization/Serializers.h"
#include "datamodel/deployment/queries/QueryData.h"

namespace quil {
namespace {

using enum TElementAction;

// The id is derived from the query base, so SetID has no effect, and two objects with the same
// base are equal and hash alike.
TEST(QueryBase, IdIsTheBaseNameAndCannotBeSet) {
  TQueryBaseData LBase;
  LBase.SetQueryBase(TQueryBase::qbNetworkTree);
  EXPECT_EQ(LBase.GetID(), "qbNetworkTree");
  LBase.SetID("other");
  EXPECT_EQ(LBase.GetID(), "qbNetworkTree");
  TQueryBaseData LSame;
  LSame.SetQueryBase(TQueryBase::qbNetworkTree);
  EXPECT_TRUE(LBase.Equals(LSame));
  EXPECT_EQ(LBase.GetHashCode(), LSame.GetHashCode());
}

TEST(DisplayField, ConsoleIdAndValueCaptions) {
  // Braces and hyphens are dropped and an F is put in front.
  EXPECT_EQ(TDisplayFieldData::ConvertFieldIdForConsole("{1A2B-3C4D-5E}"), "F1A2B3C4D5E");
  TDisplayFieldData LField;
  LField.SetValueIDs_CommaSeparated("1,2,3");
  // There is one English caption fewer than there are ids. Id 3 therefore resolves to its own text
  // in English, while German has a caption for it.
  LField.SetValueCaptions_ENCommaSeparated("One,Two");
  LField.SetValueCaptions_DECommaSeparated("Eins,Zwei,Drei");
  LField.UpdateAvailableValueHash();
  EXPECT_EQ(LField.GetAvailableValueHash().size(), 2u);
  EXPECT_EQ(LField.ResolveAvailableFieldValue("2", TQuilLanguage::alEnglish), "Two");
  EXPECT_EQ(LField.ResolveAvailableFieldValue("3", TQuilLanguage::alEnglish), "3");
  EXPECT_EQ(LField.ResolveAvailableFieldValue(3, TQuilLanguage::alGerman), "Drei");
  EXPECT_TRUE(LField.GetHasAvailableValues());
  // After clearing, no available values are reported, but the list of German captions keeps its
  // three entries.
  LField.ClearValues();
  EXPECT_FALSE(LField.GetHasAvailableValues());
  EXPECT_EQ(LField.GetValueCaptions_DE().Count(), 3);
}

// The first caption of a repeated id wins. The skipped entry still uses up its caption: B is
// passed over and id 2 keeps C, so ids and captions stay paired by index.
TEST(DisplayField, DuplicateValueIdsAreSkippedNotFatal) {
  TDisplayFieldData LField;
  LField.SetValueIDs_CommaSeparated("1,1,2");
  LField.SetValueCaptions_ENCommaSeparated("A,B,C");
  LField.UpdateAvailableValueHash();
  EXPECT_EQ(LField.ResolveAvailableFieldValue("1", TQuilLanguage::alEnglish), "A");
  EXPECT_EQ(LField.ResolveAvailableFieldValue("2", TQuilLanguage::alEnglish), "C");
}

// A deleted field stays in the list with position -1 and leaves no gap: the three states give 0,
// -1 and 1. A null list is accepted.
TEST(QueryFields, PositionsCountOnlyFieldsNotDeleted) {
  TQueryFieldList LFields;
  const TElementAction LStates[] = {eaNone, eaDelete, eaEdit};
  for (auto s : LStates)
    LFields.Emplace().ForceAction(s);
  CalculateFieldPosition(&LFields);
  EXPECT_EQ(LFields[0]->GetFieldPosition(), 0);
  EXPECT_EQ(LFields[1]->GetFieldPosition(), -1);
  EXPECT_EQ(LFields[2]->GetFieldPosition(), 1);
  CalculateFieldPosition(nullptr);
}

// Equality looks at the field id without regard to case and ignores the differing ids. The hash
// has to follow the same rule, or equal fields would land in different buckets of a hash table.
TEST(QueryFields, HashFollowsTheFieldIdOfEquals) {
  TQueryFieldData A, B;
  A.SetFieldId("{ABC}");
  B.SetFieldId("{abc}");
  A.SetID("1");
  B.SetID("2");
  EXPECT_TRUE(A.Equals(B));
  EXPECT_EQ(A.GetHashCode(), B.GetHashCode());
}

// Without the edit right a query refuses SetAction, so tests that expect edits to be marked start
// from here.
std::unique_ptr<TQueryData> EditableQuery() {
  auto LQuery = std::make_unique<TQueryData>();
  LQuery->SetUserActions(TAccessPrivileges{TAccessPrivilege::apEdit});
  return LQuery;
}

TEST(Query, ActionNeedsTheEditRightAndNeverMovesDown) {
  TQueryData LNoRight;
  LNoRight.SetAction(eaEdit);
  EXPECT_EQ(LNoRight.GetAction(), eaNone);

  auto LQuery = EditableQuery();
  // A new query stays new: neither an edit nor a deletion replaces eaAdd.
  LQuery->ForceAction(eaAdd);
  LQuery->SetAction(eaEdit);
  LQuery->SetAction(eaDelete);
  EXPECT_EQ(LQuery->GetAction(), eaAdd);

  auto LEdited = EditableQuery();
  // An ordinary property setter marks the query as edited by itself.
  LEdited->SetIconID("x");
  EXPECT_EQ(LEdited->GetAction(), eaEdit);
}

TEST(Query, TakesTheActionWhileReadingWithoutTheEditRight) {
  auto LSource = EditableQuery();
  LSource->SetName("Clients");
  LSource->ForceAction(eaEdit);
  TXmlSerializer LWriter;
  LWriter.Serialize(*LSource, true);

  // This query has no edit right, yet it must take over the stored action. The right is not asked
  // for while reading, so the serialization state has to be off again afterwards, or later changes
  // would slip past the check.
  TQueryData LRead;
  TXmlSerializer LReader;
  LReader.SetXml(LWriter.GetXml());
  LReader.Deserialize(LRead, true);
  EXPECT_EQ(LRead.GetName(), "Clients");
  EXPECT_EQ(LRead.GetAction(), eaEdit);
  EXPECT_FALSE(LRead.GetIsInSerialization());
}

TEST(Query, TextsThatDifferOnlyInCaseAreEdits) {
  auto LQuery = EditableQuery();
  LQuery->SetAdvancedSQLString("select 1");
  LQuery->SetFilterText("abc");
  // Line breaks are removed from the layout when it is set.
  LQuery->SetAdvQueryLayout("<a>\r\n</a>");
  EXPECT_EQ(LQuery->GetAdvQueryLayout(), "<a></a>");
  auto LCopy = EditableQuery();
  LCopy->Assign(*LQuery);
  EXPECT_TRUE(LCopy->IsStateEqualTo(*LQuery));
  // Each setter must compare with regard to case. Otherwise the new text would count as unchanged
  // and be dropped.
  LCopy->SetAdvancedSQLString("SELECT 1");
  LCopy->SetFilterText("ABC");
  LCopy->SetAdvQueryLayout("<A></A>");
  EXPECT_EQ(LCopy->GetAdvancedSQLString(), "SELECT 1");
  EXPECT_EQ(LCopy->GetFilterText(), "ABC");
  EXPECT_EQ(LCopy->GetAdvQueryLayout(), "<A></A>");
  EXPECT_FALSE(LCopy->IsStateEqualTo(*LQuery));
}

TEST(Query, ChangingTheBaseDropsNewItemsAndDeletesTheOthers) {
  auto LQuery = EditableQuery();
  auto& LOld = LQuery->GetFieldList().Emplace();
  LOld.SetFieldId("old");
  LQuery->GetFieldList().Emplace().SetFieldId("new");
  auto& LOldFilter = LQuery->GetFilterList().Emplace();
  LQuery->GetFilterList().Emplace();
  LQuery->SetFilterText("x");
  LQuery->ResetAction();
  // The marks are forced after the reset, so the reset cannot clear them. In each list the first
  // item now stands for a stored one and the second for a new one.
  LQuery->GetFieldList()[1]->ForceAction(eaAdd);
  LQuery->GetFilterList()[1]->ForceAction(eaAdd);

  LQuery->SetQueryBase(TQueryBase::qbUsers);
  ASSERT_EQ(LQuery->GetFieldList().Count(), 1u);
  ASSERT_EQ(LQuery->GetFilterList().Count(), 1u);
  // Both references are still valid because the older items are only marked as deleted and remain
  // in their lists.
  EXPECT_EQ(LOld.GetAction(), eaDelete);
  EXPECT_EQ(LOldFilter.GetAction(), eaDelete);
  EXPECT_EQ(LQuery->GetFilterText(), "");
}

TEST(Query, FiltersTakeTheQueryIdAndFlagsFollowTheLiveFilters) {
  auto LQuery = EditableQuery();
  LQuery->SetID("{Q}");
  auto& LFilter = LQuery->GetFilterList().Emplace();
  // A filter created in the list takes the query's id without a separate call.
  EXPECT_EQ(LFilter.GetQueryID(), "{Q}");
  LFilter.SetIsDynamic(true);
  LQuery->UpdatePropertyState();
  EXPECT_TRUE(LQuery->GetHasFilter());
  EXPECT_TRUE(LQuery->GetHasDynamicFilters());
  // The filter is still in the list, but a deleted one no longer counts when the flags are
  // recomputed.
  LFilter.ForceAction(eaDelete);
  LQuery->UpdatePropertyState();
  EXPECT_FALSE(LQuery->GetHasFilter());
}

TEST(Query, SingleFieldsAndArrangement) {
  TQueryData LEmpty;
  LEmpty.UpdateHasOnlySingleFields();
  EXPECT_TRUE(LEmpty.GetHasOnlySingleFields());
  EXPECT_FALSE(LEmpty.GetCanArrange());

  // The query and its field are given the addresses of LMulti and LBase, so both are declared
  // before the query and outlive it.
  TDisplayFieldData LMulti;
  LMulti.SetMultiFieldForQueryBase(TQueryBases{TQueryBase::qbClients});
  LMulti.SetTableName("Software");
  TQueryBaseData LBase;
  LBase.SetBaseTableName("Clients");
  auto LQuery = EditableQuery();
  LQuery->SetQueryBaseClass(&LBase);
  EXPECT_EQ(LQuery->GetArrangedByTablename(), "Clients");
  LQuery->GetFieldList().Emplace().SetDisplayField(&LMulti);
  // The flag follows the added field here without a call to UpdateHasOnlySingleFields.
  EXPECT_FALSE(LQuery->GetHasOnlySingleFields());
  EXPECT_TRUE(LQuery->GetCanArrange());
  LQuery->SetArrangedByTablename("software");
  EXPECT_TRUE(LQuery->GetIsArranged());

  // The import class keeps the flag it was given. Adding or clearing fields does not recompute it,
  // whereas the plain query above reports true when it has no fields.
  TQueryData_Import LImport;
  LImport.SetHasOnlySingleFields(false);
  LImport.GetFieldList().Emplace();
  EXPECT_FALSE(LImport.GetHasOnlySingleFields());
  LImport.GetFieldList().Clear();
  EXPECT_FALSE(LImport.GetHasOnlySingleFields());
}

TEST(Query, AssignCopiesListsInOrderAndComparesEqual) {
  auto LSource = EditableQuery();
  LSource->SetID("{Q}");
  LSource->SetName("Q");
  for (const char* id : {"a", "b", "c"})
    LSource->GetFieldList().Emplace().SetFieldId(id);
  LSource->GetFilterList().Emplace().SetID("{F}");
  LSource->GetDescription().SetText("text");
  LSource->GetColumnFilter().Write("abc", 3);
  auto LTarget = EditableQuery();
  // The target holds the same ids in another order, so Assign must also bring them into the
  // source's order, not just find them present.
  for (const char* id : {"c", "a", "b"})
    LTarget->GetFieldList().Emplace().SetFieldId(id);
  LTarget->Assign(*LSource);
  ASSERT_EQ(LTarget->GetFieldList().Count(), 3u);
  EXPECT_EQ(LTarget->GetFieldList()[0]->GetFieldId(), "a");
  EXPECT_EQ(LTarget->GetFieldList()[2]->GetFieldPosition(), 2);
  EXPECT_EQ(LTarget->GetColumnFilter().GetSize(), 3);
  EXPECT_TRUE(LTarget->IsStateEqualTo(*LSource));
  // Assigning a query to itself must not empty its lists before they are read.
  LTarget->Assign(*LTarget);
  EXPECT_EQ(LTarget->GetFieldList().Count(), 3u);
}

} // namespace
} // namespace quil
