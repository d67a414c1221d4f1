/*
 * Checks a record class through its property metadata, so that no test code has to name a
 * property. CheckRecordCase builds instances by class name, reads their values as text with
 * ValueText and holds them against the table of the case. ChangeValue then alters a property
 * through its setter, and the changed record goes through IsStateEqualTo and Assign. LRecord is
 * never changed and serves as the default state, while every changed or assigned record is built
 * anew, so one round cannot affect the next. Last, a class with its mapping mark is written to XML
 * and read back into a new record.
 */
#include "tests/datamodel/sections/SectionTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/data/RttiUtils.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "platform/collections/ObjectList.h"

namespace quil::test {

std::unique_ptr<TQuilData> CreateRecord(const char* AClassName) {
  TItemFactories LFactories;
  auto LObject = CreateItemByClassName(AClassName, LFactories, TQuilData::StaticClassInfo());
  // The cast is not checked at run time, so AClassName must name a descendant of TQuilData.
  // Ownership passes to the returned pointer, and a null object stays null, which CheckRecordCase
  // asserts on.
  return std::unique_ptr<TQuilData>(static_cast<TQuilData*>(LObject.release()));
}

std::string ValueText(const TObject& AObject, const TPropertyInfo& AProperty) {
  const TTypeInfo& LType = AProperty.PropertyType();
  switch (LType.Kind()) {
  case TTypeKind::tkBoolean:
    return AProperty.GetOrdinal(AObject) ? "true" : "false";
  case TTypeKind::tkEnumeration:
    return static_cast<const TEnumInfo&>(LType).NameOf(AProperty.GetOrdinal(AObject));
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64:
    return std::to_string(AProperty.GetOrdinal(AObject));
  case TTypeKind::tkSet:
    return std::to_string(AProperty.GetSetBits(AObject));
  case TTypeKind::tkFloat:
    // std::to_string prints six decimals, so a table has to give 0.0 as "0.000000".
    return std::to_string(AProperty.GetFloat(AObject));
  case TTypeKind::tkString:
    return AProperty.GetString(AObject);
  default:
    return "?";
  }
}

namespace {

// Compares addresses, as a class is identified by its one static class info. What these two roots
// declare is common to the records and stays out of the tables.
bool IsBaseClass(const TClassInfo& AClass) {
  return &AClass == &TQuilData::StaticClassInfo() || &AClass == &TCustomQuilConfig::StaticClassInfo();
}

// The properties with a field of their own that the table must list, first of each name.
std::vector<const TPropertyInfo*> TableProperties(const TClassInfo& AClass) {
  std::vector<const TPropertyInfo*> LResult;
  for (const TPropertyInfo* p : AClass.Properties()) {
    if (IsBaseClass(p->DeclaringClass()) || !p->Accessor().HasField())
      continue;
    if (std::none_of(LResult.begin(), LResult.end(), [&](auto* q) { return q->Name() == p->Name(); }))
      LResult.push_back(p);
  }
  return LResult;
}

// A value other than the current one that the setters accept.
bool ChangeValue(TObject& AObject, const TPropertyInfo& AProperty) {
  const TTypeInfo& LType = AProperty.PropertyType();
  // False means that no other value could be set; CheckRecordCase then skips the property instead
  // of failing.
  if (!AProperty.IsWritable())
    return false;
  switch (LType.Kind()) {
  case TTypeKind::tkBoolean:
    AProperty.SetOrdinal(AObject, AProperty.GetOrdinal(AObject) ? 0 : 1);
    return true;
  case TTypeKind::tkEnumeration: {
    const auto& LEnum = static_cast<const TEnumInfo&>(LType);
    // Goes to the next ordinal and wraps after the last: with a Count() of 3, ordinal 2 becomes (2
    // + 1) % 3 = 0. This relies on ordinals that run from 0 without gaps.
    AProperty.SetOrdinal(AObject, (AProperty.GetOrdinal(AObject) + 1) % LEnum.Count());
    return true;
  }
  case TTypeKind::tkInteger:
  case TTypeKind::tkInt64: {
    // a setter may refuse values out of its range
    const std::int64_t LOld = AProperty.GetOrdinal(AObject);
    // Each try starts from LOld and is read back to see whether it was taken. If 18 + 7 = 25 is
    // refused, 19 comes next; the step of -1 serves a value that stands at its upper limit.
    for (std::int64_t LStep : {7, 1, -1}) {
      AProperty.SetOrdinal(AObject, LOld + LStep);
      if (AProperty.GetOrdinal(AObject) != LOld)
        return true;
    }
    return false;
  }
  case TTypeKind::tkSet:
    // Flipping the lowest bit changes any set, whether the bit was in it or not: 2062 becomes
    // 2063.
    AProperty.SetSetBits(AObject, AProperty.GetSetBits(AObject) ^ 1);
    return true;
  case TTypeKind::tkFloat:
    AProperty.SetFloat(AObject, AProperty.GetFloat(AObject) + 1.5);
    return true;
  case TTypeKind::tkString:
    AProperty.SetString(AObject, AProperty.GetString(AObject) + "Other");
    return true;
  default:
    return false;
  }
}

bool IsListed(const std::vector<const char*>& ANames, const std::string& AName) {
  return std::any_of(ANames.begin(), ANames.end(), [&](const char* n) { return AName == n; });
}

std::string WriteXml(TObject& AObject) {
  TXmlSerializer LSerializer;
  if (!TSerializerObjectMapper::WriteToSerializer(AObject, LSerializer))
    return {};
  return LSerializer.GetXml();
}

} // namespace

void CheckRecordCase(const TRecordCase& ACase) {
  SCOPED_TRACE(ACase.ClassName);
  auto LRecord = CreateRecord(ACase.ClassName);
  ASSERT_TRUE(LRecord);
  const TClassInfo& LClass = LRecord->ClassInfo();

  // defaults: the table lists exactly the class's own properties
  const auto LProperties = TableProperties(LClass);
  for (const TPropertyInfo* p : LProperties) {
    auto it = std::find_if(ACase.Defaults.begin(), ACase.Defaults.end(),
                           [&](const TPropertyDefault& d) { return p->Name() == d.Property; });
    if (it == ACase.Defaults.end()) {
      // Recorded without leaving the loop, so one run names every property the table lacks.
      ADD_FAILURE() << p->Name() << " is missing from the table";
      continue;
    }
    EXPECT_EQ(ValueText(*LRecord, *p), it->Value) << p->Name();
  }
  // The opposite direction: an entry left over from a removed or renamed property fails here.
  for (const auto& d : ACase.Defaults)
    EXPECT_TRUE(std::any_of(LProperties.begin(), LProperties.end(), [&](auto* p) { return p->Name() == d.Property; }))
        << d.Property << " is no property of the class";

  // every compared property breaks state equality, and Assign restores it
  for (const TPropertyInfo* p : LProperties) {
    SCOPED_TRACE(p->Name());
    auto LChanged = CreateRecord(ACase.ClassName);
    if (!ChangeValue(*LChanged, *p))
      continue;
    // IsListed supplies the expected result: a property in NotCompared must leave the records
    // equal, any other must make them differ.
    EXPECT_EQ(LRecord->IsStateEqualTo(*LChanged), IsListed(ACase.NotCompared, p->Name()));
    auto LTarget = CreateRecord(ACase.ClassName);
    LTarget->Assign(*LChanged);
    if (IsListed(ACase.NotAssigned, p->Name())) {
      // Keeps the NotAssigned list true: once Assign copies the property, its entry fails here and
      // has to go.
      EXPECT_NE(ValueText(*LTarget, *p), ValueText(*LChanged, *p));
      continue;
    }
    EXPECT_EQ(ValueText(*LTarget, *p), ValueText(*LChanged, *p));
    EXPECT_TRUE(LTarget->IsStateEqualTo(*LChanged));
  }

  // an item in an owned list breaks state equality, and Assign brings it over
  for (const TPropertyInfo* p : LClass.Properties()) {
    if (p->PropertyType().Kind() != TTypeKind::tkList || IsBaseClass(p->DeclaringClass()))
      continue;
    const auto& LList = static_cast<const TListInfo&>(p->PropertyType());
    if (!LList.IsObjectList() || IsListed(ACase.SkippedLists, p->Name()))
      continue;
    SCOPED_TRACE(p->Name());
    auto LChanged = CreateRecord(ACase.ClassName);
    auto* LItems = p->Reference<TObjectListBase>(*LChanged);
    ASSERT_TRUE(LItems);
    // The item is made from the class info of the list, so a list whose item class cannot be
    // created that way belongs in SkippedLists.
    LItems->AddObject(LList.ItemClass()->Create());
    EXPECT_EQ(LRecord->IsStateEqualTo(*LChanged), IsListed(ACase.NotCompared, p->Name()));
    auto LTarget = CreateRecord(ACase.ClassName);
    LTarget->Assign(*LChanged);
    EXPECT_EQ(p->Reference<TObjectListBase>(*LTarget)->Count(), LItems->Count());
    EXPECT_TRUE(LTarget->IsStateEqualTo(*LChanged));
  }

  // the document form comes back state-equal, also with every property changed; a class
  // without its ObjectMapping mark is persisted only as part of its owner
  if (!LClass.HasAttribute<ObjectMapping>())
    return;
  // Here the mapped properties are changed together in one record. Setters may influence each
  // other, so the values read back are compared with what LSource holds in the end, not with fixed
  // ones.
  auto LSource = CreateRecord(ACase.ClassName);
  for (const TPropertyInfo* p : LProperties)
    if (p->HasAttribute<MappingAttribute>() || p->HasAttribute<SerializationMappingAttribute>())
      ChangeValue(*LSource, *p);
  const std::string LXml = WriteXml(*LSource);
  ASSERT_FALSE(LXml.empty());
  auto LRead = CreateRecord(ACase.ClassName);
  TXmlSerializer LSerializer;
  LSerializer.SetXml(LXml);
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(*LRead, LSerializer));
  for (const TPropertyInfo* p : LProperties) {
    if (p->HasAttribute<MappingAttribute>() || p->HasAttribute<SerializationMappingAttribute>()) {
      EXPECT_EQ(ValueText(*LRead, *p), ValueText(*LSource, *p)) << p->Name() << "\n" << LXml;
    }
  }
}

} // namespace quil::test
