// Every record that holds custom-field values keeps them through its document: one value of
// each value class, with and without a value ID, through the standard mapper.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "datamodel/assets/customvalues/CustomFieldValue.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

// Name only labels failure messages. Make builds a fresh value on each call, because the test
// moves the value into a record's list and so needs a new one for every round.
struct TValueCase {
  const char* Name;
  std::function<std::unique_ptr<TCustomFieldValue>()> Make;
};

// T has to be named by the caller, since a generic lambda gives the compiler nothing to deduce it
// from. The field type is set before ASet runs, so the setter works on a value that already knows
// its type.
template <class T>
std::unique_ptr<TCustomFieldValue> Value(TQueryFieldType AType, const std::function<void(T&)>& ASet) {
  auto LValue = std::make_unique<T>();
  LValue->SetFieldType(AType);
  ASet(*LValue);
  return LValue;
}

// Float, int64 and currency share qfNumber, so the field type alone does not tell these classes
// apart; the test compares the class infos for that reason. The table is built on the first call
// and kept.
const std::vector<TValueCase>& ValueCases() {
  static const std::vector<TValueCase> cases{
      {"text",
       [] { return Value<TCustomFieldValueText>(TQueryFieldType::qfString, [](auto& v) { v.SetAsString("blue"); }); }},
      {"float",
       [] { return Value<TCustomFieldValueFloat>(TQueryFieldType::qfNumber, [](auto& v) { v.SetAsFloat(2.5); }); }},
      {"boolean",
       [] {
         return Value<TCustomFieldValueBoolean>(TQueryFieldType::qfBoolean, [](auto& v) { v.SetAsBoolean(true); });
       }},
      {"int64",
       [] { return Value<TCustomFieldValueInt64>(TQueryFieldType::qfNumber, [](auto& v) { v.SetAsInt64(7); }); }},
      {"currency",
       [] {
         return Value<TCustomFieldValueCurrency>(TQueryFieldType::qfNumber,
                                                 [](auto& v) { v.SetCurrency(TCurrency::FromRaw(35000)); });
       }},
  };
  return cases;
}

// Whether the class writes its value container into its document at all: a contact keeps its
// values in the database only, its container is not mapped.
bool DocumentHoldsValues(const TClassInfo& AClass) {
  // The first property whose class is the container or inherits from it decides, and later ones
  // are not looked at. Either mapping attribute is enough. The kind check comes first because the
  // cast to TClassInfo holds only for class types.
  for (const TPropertyInfo* property : AClass.Properties())
    if (property->PropertyType().Kind() == TTypeKind::tkClass &&
        static_cast<const TClassInfo&>(property->PropertyType())
            .InheritsFrom(TCustomFieldValueContainer::StaticClassInfo()))
      return property->HasAttribute<MappingAttribute>() || property->HasAttribute<SerializationMappingAttribute>();
  return false;
}

// CanCreate is asked because the test creates each holder by its class info. With false, a class
// that supports the interface but has no container property is returned too.
std::vector<const TClassInfo*> ValueHolders(bool AInDocument) {
  std::vector<const TClassInfo*> result;
  for (const TClassInfo* cls : TClassRegistry::Instance().Classes())
    if (cls->CanCreate() && cls->HasAttribute<ObjectMapping>() && cls->Supports<ICustomFieldValueContainer>() &&
        DocumentHoldsValues(*cls) == AInDocument)
      result.push_back(cls);
  return result;
}

std::vector<std::string> Names(const std::vector<const TClassInfo*>& AClasses) {
  std::vector<std::string> names;
  for (const TClassInfo* cls : AClasses)
    names.push_back(cls->Name());
  return names;
}

TEST(CustomValuesTravel, EveryHolderKeepsOneValueOfEachClassThroughTheMapper) {
  const auto holders = ValueHolders(true);
  const auto names = Names(holders);
  // Without these names an empty holder list would let the loops below pass with nothing checked.
  for (const char* expected : {"TAsset", "TContract"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  const auto databaseOnly = Names(ValueHolders(false));
  EXPECT_EQ((std::vector<std::string>{"TContact", "TContactImport"}), databaseOnly)
      << "only the contact's values stay out of its document";
  for (const TClassInfo* cls : holders)
    for (const TValueCase& valueCase : ValueCases())
      for (const char* id : {"", "{0C7D3B1A-5E2F-4A6B-9C8D-7E6F5A4B3C21}"}) {
        const std::string label = cls->Name() + " " + valueCase.Name + (*id ? " with ID" : " without ID");
        auto source = cls->Create();
        auto& values = dynamic_cast<ICustomFieldValueContainer&>(*source).GetCustomFieldValueContainer();
        auto value = valueCase.Make();
        value->SetID(id);
        value->SetParentId("{FIELD}");
        // Read before the move below, which leaves the pointer empty.
        const std::string text = value->GetAsString();
        values.GetSingleFieldValues().Add(std::move(value));
        const std::string xml = ToXml(*source);

        auto read = cls->Create();
        ASSERT_TRUE(FromXml(*read, xml)) << label;
        auto& readValues = dynamic_cast<ICustomFieldValueContainer&>(*read).GetCustomFieldValueContainer();
        // Fatal on purpose: the checks below index element 0.
        ASSERT_EQ(1u, readValues.GetSingleFieldValues().Count()) << label << "\n" << xml;
        EXPECT_EQ(text, readValues.GetSingleFieldValues()[0]->GetAsString()) << label;
        // Compares addresses, as a class has one class info. A value read back as another class
        // with the same text would still fail here.
        EXPECT_EQ(&values.GetSingleFieldValues()[0]->ClassInfo(), &readValues.GetSingleFieldValues()[0]->ClassInfo())
            << label;
        auto& sourceData = static_cast<TQuilData&>(*source);
        auto& readData = static_cast<TQuilData&>(*read);
        // Both actions are reset so that building one record and reading the other cannot make
        // them differ in this respect.
        sourceData.ResetAction();
        readData.ResetAction();
        EXPECT_TRUE(sourceData.IsStateEqualTo(readData)) << label << "\n" << xml;
      }
}

} // namespace
} // namespace quil::test
