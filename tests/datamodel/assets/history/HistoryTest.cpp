/*
 * Checks that history records survive writing, reading, cloning and assigning. Whole records are
 * compared through their XML text, while the assign tests look at single fields and at object
 * identity. Two list rules are pinned down: an item's changes are replaced by new copies, whereas
 * custom field values are matched by ID and updated in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/history/HistoryItems.h"
#include "tests/datamodel/assets/console/ConsoleRecordsTest.h"

namespace quil {
namespace {

// The list owns the new child, and its values are set afterwards through the returned reference.
void AddChange(THistoryItem& AItem, const std::string& AName, const std::string& AOld, const std::string& ANew) {
  auto& change = AItem.GetChanges().Add(std::make_unique<THistoryChild>());
  change.SetName(AName);
  change.SetOldValue(AOld);
  change.SetNewValue(ANew);
}

std::string Xml(TObject& AObject) {
  TXmlSerializer w;
  // EXPECT is used because ASSERT would need a function returning void. After a failed write the
  // text is still returned and the failure is reported on its own.
  EXPECT_TRUE(TSerializerObjectMapper::WriteToSerializer(AObject, w));
  return w.GetXml();
}

// History records compare by their documents: they are shown, never edited.
TEST(HistoryRecords, SurviveXmlAndClone) {
  for (const char* name : {"THistoryItem", "TAssetHistory", "TCustomFieldValueHistory", "TAssetLinkHistory",
                           "TAssetClientLinkHistory", "TAssetDocumentLinkHistory"}) {
    SCOPED_TRACE(name);
    // The class is looked up by name, so the test also depends on the listed names being
    // registered.
    auto source = FindClass(name)->Create();
    test::FillMapped(*source);
    const std::string xml = Xml(*source);
    auto read = FindClass(name)->Create();
    TXmlSerializer r;
    r.SetXml(xml);
    ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(*read, r));
    EXPECT_EQ(xml, Xml(*read));
    // The static_cast relies on the listed classes deriving from TQuilData. A class added to the
    // list must do so too.
    auto clone = static_cast<TQuilData&>(*source).Clone();
    EXPECT_EQ(xml, Xml(*clone));
  }
}

TEST(HistoryItem, AssignCopiesChangesAndSelfAssignKeepsThem) {
  THistoryItem source;
  source.SetHistoryDate(45000.25);
  source.SetModifier("admin");
  AddChange(source, "Model", "M1", "M2");
  AddChange(source, "SerialNumber", "", "SN-1");

  // An Assign that empties its own list before reading the source would lose both changes here.
  source.Assign(source);
  ASSERT_EQ(2u, source.GetChanges().Count());
  EXPECT_EQ("M2", source.GetChanges()[0]->GetNewValue());

  THistoryItem target;
  // This entry must disappear. Appending instead of replacing would leave three changes rather
  // than two.
  AddChange(target, "Stale", "a", "b");
  target.Assign(source);
  EXPECT_EQ("admin", target.GetModifier());
  EXPECT_EQ(45000.25, target.GetHistoryDate());
  ASSERT_EQ(2u, target.GetChanges().Count());
  // The children must be separate objects, since both items own their lists and a later edit in
  // one must not show in the other.
  EXPECT_NE(source.GetChanges()[0], target.GetChanges()[0]);
  EXPECT_EQ("Model", target.GetChanges()[0]->GetName());
  EXPECT_EQ("M1", target.GetChanges()[0]->GetOldValue());
  EXPECT_EQ("SerialNumber", target.GetChanges()[1]->GetName());

  // An empty source is copied like a filled one and clears the list.
  target.Assign(THistoryItem());
  EXPECT_EQ(0u, target.GetChanges().Count());
}

TEST(AssetHistory, AssignFromPlainItemLeavesAssetFields) {
  TAssetHistory target;
  target.SetModel("M1");
  target.SetPrice(TCurrency::FromInt64(5));
  THistoryItem plain;
  plain.SetID("h-1");
  plain.SetModifier("admin");
  AddChange(plain, "Model", "M0", "M1");
  // The source is of the base class and has no model or price. The shared part is taken over and
  // the asset's own fields keep their values rather than being reset.
  target.Assign(plain);
  EXPECT_EQ("h-1", target.GetID());
  EXPECT_EQ("admin", target.GetModifier());
  EXPECT_EQ(1u, target.GetChanges().Count());
  EXPECT_EQ("M1", target.GetModel());
  EXPECT_EQ(TCurrency::FromInt64(5), target.GetPrice());
}

TEST(CustomFieldValueHistory, ValuesAreMatchedById) {
  auto value = [](const char* id, const char* text) {
    auto v = std::make_unique<TCustomFieldValueText>();
    v->SetID(id);
    v->SetAsString(text);
    return v;
  };
  TCustomFieldValueHistory source, target;
  source.SetItemId("a-1");
  // The IDs differ in case on purpose: "CF-1" has to find the target's "cf-1".
  source.GetValues().Add(value("CF-1", "new"));
  source.GetValues().Add(value("cf-2", "added"));
  target.GetValues().Add(value("cf-1", "old"));
  // The pointer is remembered to show that a matched value is updated, not replaced. Code holding
  // such a pointer can go on using it after the Assign.
  TCustomFieldValue* kept = target.GetValues()[0];
  target.GetValues().Add(value("cf-3", "gone"));
  // Of the target's cf-1 and cf-3, the first takes the new text, the second is removed as the
  // source lacks it, and cf-2 is added, which leaves two values.
  target.Assign(source);
  EXPECT_EQ("a-1", target.GetItemId());
  ASSERT_EQ(2u, target.GetValues().Count());
  EXPECT_EQ(kept, target.GetValues()[0]);
  EXPECT_EQ("new", target.GetValues()[0]->GetAsString());
  EXPECT_EQ("added", target.GetValues()[1]->GetAsString());
  // The added value has to be created in the source's concrete class, not as a plain
  // TCustomFieldValue.
  EXPECT_NE(nullptr, dynamic_cast<TCustomFieldValueText*>(target.GetValues()[1]));
}

} // namespace
} // namespace quil
