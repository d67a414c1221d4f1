/*
 * Checks how the providers turn a class's declared properties into a list of mapped properties,
 * and how single entries of such a list move values into an object. The tests ask a provider for
 * the list of a class and compare names, kinds, order and encryption flags. The entries hold no
 * object of their own: the object to read or change is passed to each call. The plain provider,
 * the serialization provider and its variant without encryption are set side by side where their
 * lists must agree or differ.
 */
#include <gtest/gtest.h>

#include "core/mapping/MappedPropertyProvider.h"
#include "tests/core/mapping/MappingFixtures.h"

namespace quil::test {

namespace {

// The provider is a temporary that is gone when this returns; the caller owns the list and may go
// on using it.
std::unique_ptr<TMappedPropertyList> SerializationMappings(const TClassInfo& AClass) {
  return TSerializationMappedPropertyProvider().GetMappedProperties(AClass);
}

// The result refers into AList, so the list must outlive it. A missing name throws instead of
// giving null, which lets callers chain calls on the result.
const TMappedProperty& Find(const TMappedPropertyList& AList, std::string_view AName) {
  for (const auto& p : AList)
    if (p->PropertyName() == AName)
      return *p;
  throw std::runtime_error("no mapped property " + std::string(AName));
}

// Re-declares one inherited property without a mapping and one with a mapping of its own.
class TRedeclaredPart : public TSamplePart {
  QUIL_RECORD(TRedeclaredPart, TSamplePart, ObjectMapping{});
  // Without a Mapping here, Action drops out of the mapped lists although the root class maps it.
  QUIL_PROPERTY_ACCESSORS(TElementAction, Action);
  QUIL_PROPERTY_ACCESSORS(std::string, PartId, Mapping{"Code"});
};

} // namespace

// Both providers must let the nearest declaration win: PartId moves from Id to Code, and Action
// vanishes.
TEST(MappedProperty, ReDeclarationHidesTheInheritedMapping) {
  // The list elements are const unique_ptrs, so they can only be bound by reference, not copied.
  for (const auto& LList : {SerializationMappings(TRedeclaredPart::StaticClassInfo()),
                            TMappedPropertyProvider().GetMappedProperties(TRedeclaredPart::StaticClassInfo())}) {
    std::vector<std::string> LNames;
    for (const auto& p : *LList)
      LNames.push_back(p->PropertyName() + ":" + p->FieldName());
    // Comparing the whole vector also catches a leftover Id or Action entry, which a search for
    // Code alone would miss.
    EXPECT_EQ(std::vector<std::string>{"PartId:Code"}, LNames);
  }
  TRedeclaredPart LPart;
  LPart.SetPartId("p1");
  const std::string LXml = MapperXml(LPart);
  EXPECT_NE(std::string::npos, LXml.find("<Code>p1</Code>")) << LXml;
  EXPECT_EQ(std::string::npos, LXml.find("<Id>")) << LXml;
  EXPECT_EQ(std::string::npos, LXml.find("Action")) << LXml;

  // the serializer's own walk follows the same rule: each re-declared property once
  TXmlSerializer LOwnWalk;
  LOwnWalk.Serialize(LPart, true);
  const std::string LOwnXml = LOwnWalk.GetXml();
  // This walk goes by property names, not by mappings: it writes PartId where the mapper wrote
  // Code, and it writes Action too.
  for (const std::string LName : {"<PartId>", "<Action>"}) {
    const auto LFirst = LOwnXml.find(LName);
    // Must stop the test when the name is missing: npos + 1 wraps to 0, and the second search
    // would then find nothing and pass.
    ASSERT_NE(std::string::npos, LFirst) << LOwnXml;
    EXPECT_EQ(std::string::npos, LOwnXml.find(LName, LFirst + 1)) << LOwnXml;
  }
  TRedeclaredPart LRead;
  TXmlSerializer LReader;
  LReader.SetXml(LOwnXml);
  LReader.Deserialize(LRead, true);
  EXPECT_EQ("p1", LRead.GetPartId());
}

TEST(MappedProperty, KindsClassesAndOrderFollowTheDeclaration) {
  const auto LList = SerializationMappings(TSample::StaticClassInfo());
  using enum TMappedPropertyKind;
  // The kind depends on more than the C++ type. Created and StartTime are both TDateTime, yet
  // AsTime makes the second a pkFloat, and Limit takes the kind of the integer inside its
  // Nullable.
  const std::pair<const char*, TMappedPropertyKind> LKinds[] = {
      {"Caption", pkString},     {"Count", pkInteger},   {"Flags", pkInteger},    {"Big", pkInt64},
      {"Enabled", pkBoolean},    {"Ratio", pkFloat},     {"Created", pkDateTime}, {"StartTime", pkFloat},
      {"Color", pkEnum},         {"Colors", pkSet},      {"Limit", pkInteger},    {"Lines", pkStringList},
      {"Data", pkStream},        {"Parts", pkInterface}, {"Ports", pkInterface},  {"Address", pkXml},
      {"Status", pkAggregation}, {"Action", pkEnum},
  };
  for (const auto& [LName, LKind] : LKinds)
    EXPECT_EQ(LKind, Find(*LList, LName).PropertyKind()) << LName;
  // The kind cannot tell Limit from Count or Action from Color, so the class of the entry is
  // checked as well.
  EXPECT_NE(nullptr, dynamic_cast<const TNullableMappedProperty*>(&Find(*LList, "Limit")));
  EXPECT_NE(nullptr, dynamic_cast<const TQuilDataElementActionMappedProperty*>(&Find(*LList, "Action")));
  EXPECT_NE(nullptr, dynamic_cast<const TSerializationMappedProperty*>(&Find(*LList, "Caption")));
  EXPECT_EQ("Action", LList->back()->PropertyName()) << "the root's properties come last";
  const auto& LStatus = Find(*LList, "Status");
  EXPECT_EQ("StatusId", LStatus.AggregationLink());
  // The two are State and Progress. The count is asserted because the next check indexes the list.
  ASSERT_EQ(2u, LStatus.AggregatedProperties().size());
  EXPECT_EQ("Status", LStatus.AggregatedProperties()[0]->AggregationLink());
  for (const auto& p : *LList)
    EXPECT_NE("DbOnly", p->PropertyName());
  // The list is a temporary that lives to the end of this full expression, long enough for the
  // reference Find returns.
  EXPECT_EQ("DbOnly",
            Find(*TMappedPropertyProvider().GetMappedProperties(TSample::StaticClassInfo()), "DbOnly").FieldName())
      << "the plain provider takes every named mapping, named by its Mapping";

  const auto LSecret = SerializationMappings(TSecretSample::StaticClassInfo());
  EXPECT_TRUE(Find(*LSecret, "Password").IsCrypted());
  EXPECT_EQ("abcde", Find(*LSecret, "Password").EncryptionSaltOfOwnerObject());
  // This provider keeps Password in the list, since Find would throw otherwise, and only drops its
  // crypted flag.
  const auto LClear =
      TSerializationMappedPropertyProviderNoEncryption().GetMappedProperties(TSecretSample::StaticClassInfo());
  EXPECT_FALSE(Find(*LClear, "Password").IsCrypted());
}

TEST(MappedProperty, EditStateIsForcedAsStored) {
  const auto LList = SerializationMappings(TSample::StaticClassInfo());
  const auto& LAction = Find(*LList, "Action");
  TSample LSample;
  int LChanges = 0;
  auto LSubscription = LSample.GetOnChanged().Subscribe([&](TObject*) { ++LChanges; });
  LSample.BeginUpdate();
  // Identifiers match in either case, numbers count as ordinals and empty text means eaNone. Each
  // case differs from the state before it, so a set that did nothing would show.
  const std::pair<const char*, TElementAction> LCases[] = {
      {"eaDelete", TElementAction::eaDelete}, {"EAEDIT", TElementAction::eaEdit}, {"3", TElementAction::eaCopy},
      {"", TElementAction::eaNone},           {"6", TElementAction::eaAdd},
  };
  for (const auto& [LText, LExpected] : LCases) {
    LAction.SetEnumValueFromString(LSample, LText);
    EXPECT_EQ(LExpected, LSample.GetAction()) << LText;
  }
  EXPECT_THROW(LAction.SetEnumValueFromString(LSample, "7"), EConvertError);
  EXPECT_EQ(0, LChanges);
}

TEST(MappedProperty, SettersRespectAccessAndReplaceStreamsWhole) {
  const auto LList = SerializationMappings(TSample::StaticClassInfo());
  TSample LSample;
  // The call neither throws nor changes anything.
  Find(*LList, "Fixed").SetStringValue(LSample, "changed");
  EXPECT_EQ("fixed", LSample.GetFixed()) << "a property without a setter is skipped";

  // Five old bytes against two new ones: writing over the old content without cutting it would
  // leave 9 8 3 4 5.
  const std::uint8_t LOld[] = {1, 2, 3, 4, 5};
  LSample.GetData().Write(LOld, 5);
  TMemoryStream LNew;
  const std::uint8_t LShort[] = {9, 8};
  LNew.Write(LShort, 2);
  Find(*LList, "Data").SetStreamValue(LSample, LNew);
  EXPECT_EQ(std::string_view("\x09\x08", 2), LSample.GetData().Bytes());

  try {
    Find(*LList, "Caption").GetStreamValue(LSample);
    // FAIL returns from the test and does not throw, so the handler below sees only the mapper's
    // own exception.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ("Property [Caption] is not of type TStream", e.what());
  }
  EXPECT_THROW(Find(*LList, "Data").GetStringsValue(LSample), Exception);

  const auto& LColors = Find(*LList, "Colors");
  LColors.SetSetValueFromString(LSample, "[scRed, scBlue]");
  EXPECT_EQ(TSampleColors({TSampleColor::scRed, TSampleColor::scBlue}), LSample.GetColors());
  // A number is read as a bit mask: 2 is bit 1, the ordinal of scGreen. Red and blue from the call
  // before must be gone, as a set is replaced and not merged.
  LColors.SetSetValueFromString(LSample, "2");
  EXPECT_EQ(TSampleColors({TSampleColor::scGreen}), LSample.GetColors());
}

// TRedeclaredPart exists only in this file, so it is defined here and not with the shared
// fixtures.
QUIL_DEFINE_CLASSES(TRedeclaredPart);

} // namespace quil::test
