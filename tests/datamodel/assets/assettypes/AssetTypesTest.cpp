/*
 * Tests asset types together with their field settings and number profiles. A type owns two lists
 * of settings, basic and custom, and the cases follow what passes between type and list: the
 * type's ID goes down into the settings' derived IDs, a setting's change goes up into the type's
 * action, and adding or removing a basic setting updates named getters such as GetLocationField.
 * Number profiles are merely referred to, so a type must cope with one that disappears.
 */
#include <gtest/gtest.h>

#include "core/common/HashGuid.h"
#include "datamodel/assets/assettypes/AssetTypes.h"
#include "platform/rtl/TextCompare.h"
#include "tests/datamodel/assets/console/ConsoleRecordsTest.h"

namespace quil {
namespace {

using enum TElementAction;

// The caller owns the result until it is moved into a list. The parent ID is left out because the
// list's type supplies it on Add.
std::unique_ptr<TAssetFieldSetting> Setting(const std::string& AFieldId) {
  auto LSetting = std::make_unique<TAssetFieldSetting>();
  LSetting->SetFieldID(AFieldId);
  return LSetting;
}

TEST(AssetTypeRecords, SurviveXmlAndCloneStateEqual) {
  for (const char* name : {"TAssetFieldSetting", "TNumberProfile", "TAssetInventoryNumberProfile"})
    test::ExpectXmlAndCloneStateEqual(name);

  // Both setting lists hold the same item class, so the document names them by their
  // properties; settings with their derived IDs, the access list and the named fields travel.
  TAssetType type;
  type.SetID("t-1");
  type.SetName("Printer");
  type.SetIconId("ico");
  type.GetBasicFields().Add(Setting(AssetBasicFieldId(TAssetBasicField::bfSerialNumber))).SetIsMandatory(true);
  auto& custom = type.GetCustomFields().Add(Setting("cf-1"));
  custom.SetDefaultValue(TVariant(std::string("A4")));
  custom.SetPriority(3);
  TXmlSerializer w;
  w.Serialize(type, true);
  TAssetType read;
  TXmlSerializer r;
  r.SetXml(w.GetXml());
  r.Deserialize(read, true);
  EXPECT_TRUE(read.IsStateEqualTo(type)) << w.GetXml();
  ASSERT_NE(nullptr, read.GetSerialNumberField());
  EXPECT_TRUE(read.GetSerialNumberField()->GetIsMandatory());
  ASSERT_EQ(1u, read.GetCustomFields().Count());
  EXPECT_EQ(TAssetFieldSetting::CalculateId("cf-1", "t-1"), read.GetCustomFields()[0]->GetID());
  EXPECT_EQ("A4", VarToStr(read.GetCustomFields()[0]->GetDefaultValue()));
  EXPECT_EQ(type.GetAclObject().GetUsers().Count(), read.GetAclObject().GetUsers().Count());
  // Nothing in this test adds a group, so the one expected here comes with a new type by itself.
  ASSERT_EQ(1u, read.GetAclObject().GetGroups().Count());
  EXPECT_EQ(type.GetAclObject().GetGroups()[0]->GetID(), read.GetAclObject().GetGroups()[0]->GetID());

  auto clone = type.Clone();
  EXPECT_TRUE(clone->IsStateEqualTo(type));
  auto& cloned = static_cast<TAssetType&>(*clone);
  ASSERT_NE(nullptr, cloned.GetSerialNumberField());
  // The clone's named getter must lead to its own setting. A copied pointer would reach into the
  // source type and dangle once that is destroyed.
  EXPECT_NE(type.GetSerialNumberField(), cloned.GetSerialNumberField());
  EXPECT_EQ("Printer", cloned.GetFullPath());
}

TEST(AssetFieldSetting, IdFollowsFieldAndType) {
  TAssetFieldSetting a, b;
  a.SetFieldID("f");
  a.SetParentId("t-1");
  b.SetParentId("t-1");
  // The two settings get field and parent in opposite order, so both setters have to recalculate
  // the ID. Field "f" and type "t-1" are joined without a separator and hashed as "ft-1".
  b.SetFieldID("f");
  EXPECT_EQ(a.GetID(), b.GetID());
  EXPECT_EQ(GetHashGUID("ft-1"), a.GetID());
  b.SetParentId("t-2");
  EXPECT_NE(a.GetID(), b.GetID());

  TAssetType type;
  type.GetBasicFields().Add(Setting("f"));
  type.GetCustomFields().Add(Setting("g"));
  // Set after both settings were added, so the new type ID must reach the items already in the
  // lists and change their IDs.
  type.SetID("t-9");
  EXPECT_EQ(TAssetFieldSetting::CalculateId("f", "t-9"), type.GetBasicFields()[0]->GetID());
  EXPECT_EQ(TAssetFieldSetting::CalculateId("g", "t-9"), type.GetCustomFields()[0]->GetID());
}

TEST(AssetFieldSetting, DisplayValueOfDateFields) {
  struct TCase {
    TQueryFieldType Type;
    const char* Text;
    std::string Expected;
  } cases[] = {
      {TQueryFieldType::qfDate, "45000", DateToStr(45000)},
      {TQueryFieldType::qfDateTime, "45000.5", DateTimeToStr(45000.5)},
      {TQueryFieldType::qfTime, "45000.25", TimeToStr(45000.25)},
      {TQueryFieldType::qfDate, "not a number", ""},
      {TQueryFieldType::qfDate, "0", ""},
      {TQueryFieldType::qfString, "45000", "45000"},
  };
  for (const auto& c : cases) {
    TAssetFieldSetting setting;
    setting.SetFieldType(c.Type);
    // Clears any mark left by the field type, so eaNone further down shows that setting a display
    // value is no edit.
    setting.ResetAction();
    setting.SetDisplayValue(c.Text);
    EXPECT_EQ(c.Expected, setting.GetDisplayValue()) << c.Text;
    EXPECT_EQ(eaNone, setting.GetAction());
    // the shown text survives being set again and copied
    setting.SetDisplayValue(setting.GetDisplayValue());
    // The text set the second time is already formatted, no longer "45000". Treating it as a
    // number again would fail and empty it, as happens with "not a number".
    EXPECT_EQ(c.Expected, setting.GetDisplayValue()) << c.Text;
    EXPECT_EQ(c.Expected, static_cast<TAssetFieldSetting&>(*setting.Clone()).GetDisplayValue());
  }
}

TEST(AssetType, BasicFieldsFillTheNamedProperties) {
  TAssetType type;
  type.SetID("t-1");
  type.ResetAction();
  const std::string location = AssetBasicFieldId(TAssetBasicField::bfLocation);
  TAssetFieldSetting& setting = type.GetBasicFields().Add(Setting(location));
  EXPECT_EQ(&setting, type.GetLocationField());
  EXPECT_EQ("t-1", setting.GetParentId());
  EXPECT_EQ(eaNone, type.GetAction()) << "a basic setting is no edit of the type";
  setting.SetIsMandatory(true);
  EXPECT_EQ(eaEdit, type.GetAction()) << "a change of a setting is";

  TAssetFieldSetting& lower = type.GetBasicFields().Add(Setting(LowerCase(location)));
  EXPECT_EQ(&setting, type.GetLocationField()) << "GUIDs compare exactly";
  // Removing a setting that the named getter does not refer to must leave that getter alone.
  type.GetBasicFields().Remove(&lower);
  EXPECT_EQ(&setting, type.GetLocationField());
  // Extract gives ownership back to the caller and cuts the ties to the type: the named getter
  // turns null and the parent ID is emptied.
  auto extracted = type.GetBasicFields().Extract(&setting);
  EXPECT_EQ(nullptr, type.GetLocationField());
  EXPECT_EQ("", extracted->GetParentId());
  // Relies on the enum values running from 0 to AssetBasicFieldCount - 1 without gaps, so that
  // every basic field gets a setting and is found again.
  for (int i = 0; i < AssetBasicFieldCount; ++i) {
    const auto field = static_cast<TAssetBasicField>(i);
    type.GetBasicFields().Add(Setting(AssetBasicFieldId(field)));
    EXPECT_EQ(type.GetBasicFields().Last(), type.GetBasicField(field));
  }
  EXPECT_EQ(type.GetBasicField(TAssetBasicField::bfContract), type.GetContractField());
  // Clearing destroys the settings, so the named getters must let go of them too.
  type.GetBasicFields().Clear();
  EXPECT_EQ(nullptr, type.GetContractField());
}

TEST(AssetType, CustomFieldsMarkTheTypeAndDeletedOnesLeaveOnReset) {
  TAssetType type;
  type.ResetAction();
  TAssetFieldSetting& kept = type.GetCustomFields().Add(Setting("a"));
  TAssetFieldSetting& gone = type.GetCustomFields().Add(Setting("b"));
  // Adding a custom setting does mark the type, unlike adding a basic one in the test above.
  EXPECT_EQ(eaEdit, type.GetAction());
  EXPECT_TRUE(type.HasCustomField("b"));
  // A deleted setting stays in the list until the reset but no longer counts as present. After
  // ResetAction the reference gone is dangling and must not be used.
  gone.SetAction(eaDelete);
  EXPECT_FALSE(type.HasCustomField("b"));
  EXPECT_FALSE(type.HasCustomField("A")) << "field IDs compare exactly";
  type.ResetAction();
  ASSERT_EQ(1u, type.GetCustomFields().Count());
  EXPECT_EQ(&kept, type.GetCustomFields()[0]);
  EXPECT_EQ(eaNone, type.GetAction());
  EXPECT_EQ(eaNone, kept.GetAction());
}

TEST(AssetType, NumberProfileReferenceReadsAsNoneOnceGone) {
  TAssetType type;
  {
    TAssetInventoryNumberProfile profile;
    profile.SetID("np-1");
    profile.SetName("Inventory");
    type.SetNumberProfile(&profile);
    EXPECT_EQ("np-1", type.GetNumberProfileId());
    EXPECT_EQ("Inventory", type.GetNumberProfileName());
    EXPECT_EQ(eaEdit, type.GetAction());
    // Cloned while the profile still exists, so the null reference in the clone cannot be due to
    // the profile having gone.
    auto clone = type.Clone();
    EXPECT_EQ(nullptr, static_cast<TAssetType&>(*clone).GetNumberProfile()) << "the reference is not copied";
  }
  EXPECT_EQ(nullptr, type.GetNumberProfile());
  EXPECT_EQ("np-1", type.GetNumberProfileId());
  // The reference already reads as null because the profile is gone, so even this first call
  // changes nothing and the stored ID "np-1" survives.
  type.SetNumberProfile(nullptr);
  type.SetNumberProfile(nullptr);
  EXPECT_EQ("np-1", type.GetNumberProfileId()) << "none again is no change";
}

TEST(AssetType, AssignIntoItself) {
  TAssetType type;
  type.GetCustomFields().Add(Setting("a"));
  type.GetBasicFields().Add(Setting(AssetBasicFieldId(TAssetBasicField::bfModel)));
  // An Assign that emptied its lists before copying would lose both settings here, as source and
  // target are the same object.
  type.Assign(type);
  EXPECT_EQ(1u, type.GetCustomFields().Count());
  EXPECT_NE(nullptr, type.GetModelField());
}

TEST(NumberProfile, DefaultsAndClear) {
  TNumberProfile profile;
  EXPECT_EQ(1, profile.GetRangeStart());
  EXPECT_EQ(2000000, profile.GetRangeEnd());
  EXPECT_EQ(7, profile.GetDigitCount());
  EXPECT_EQ("Ico_NumberProfile", profile.GetImageName());
  profile.SetID("p");
  profile.SetNumberPrefix("INV-");
  profile.Clear();
  EXPECT_EQ("", profile.GetID());
  EXPECT_EQ("", profile.GetNumberPrefix());
  // Clear does not restore the starting values: the range end goes from 2000000 to 0. Code that
  // wants the defaults back needs a new profile.
  EXPECT_EQ(0, profile.GetRangeEnd());
  EXPECT_EQ(eaNone, profile.GetAction());
}

} // namespace
} // namespace quil
