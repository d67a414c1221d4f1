/*
 * Checks the rules by which the mapping attributes of a class become database properties, without
 * opening a database. TDbRules declares one property per rule; the provider turns its class
 * information into a list, and Find picks entries from it so that column name, key flag and access
 * can be compared. Further tests cover the table names of a class and the copying of a single
 * mapped property.
 */
#include <gtest/gtest.h>

#include "core/data/QuilData.h"
#include "core/dbmapping/DatabaseMappedProperty.h"

namespace quil::test {

class TDbStatusPart : public TObject {
  QUIL_CLASS(TDbStatusPart, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, State, {}, Mapping{});
};

class TDbRules : public TQuilData {
  // Names two tables: reading goes to V_Rules and writing to Rules. The true behind the first name
  // is what LoadDatabaseMappingInfo reports as its procedure flag.
  QUIL_RECORD(TDbRules, TQuilData, ObjectMapping{}, MappedTableName{"V_Rules", true}, MappedWriteTableName{"Rules"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, Plain, {}, Mapping{"PlainField"});
  // Takes the options of DatabaseMapping but, as its name is empty, the column of Mapping: the key
  // column is FromMapping.
  QUIL_PROPERTY(std::string, Unnamed, {}, Mapping{"FromMapping"}, DatabaseMapping{"", {dmoKeyField}});
  // When both attributes give a name, the one in DatabaseMapping wins, so the column is Column and
  // not A.
  QUIL_PROPERTY(std::string, Renamed, {}, Mapping{"A"}, DatabaseMapping{"Column", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, SerializedOnly, {}, SerializationMapping{});
  QUIL_PROPERTY(std::string, ReadOnly, {}, DatabaseMapping{"RO", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, NotAvailable, {}, DatabaseMapping{"NA", {dmoNotAvailable}});
  QUIL_PROPERTY(std::string, IfAvailable, {}, DatabaseMapping{"IA", {dmoReadIfAvailable}});
  // The two aggregations differ only in name and in dmoReadOnly. Without that option the part can
  // be neither read nor written through the row; with it, it is read.
  QUIL_OBJECT(TDbStatusPart, Hidden, (), MappingAggregation{"Hidden", "RuleId", false});
  QUIL_OBJECT(TDbStatusPart, Joined, (), MappingAggregation{"Joined", "RuleId", false, {dmoReadOnly}});
};

// Adds no attributes of its own, to show that the table names of TDbRules do not pass to a derived
// class.
class TDbUnmarked : public TDbRules {
  QUIL_RECORD(TDbUnmarked, TDbRules);
};

// Makes TryCreateMappedProperty callable from the tests, so that they can pass it attribute lists
// which no declared property has.
class TExposedProvider : public TDatabaseMappedPropertyProvider {
public:
  using TDatabaseMappedPropertyProvider::TryCreateMappedProperty;
};

// Returns null both for an unknown name and for an entry of another type. The result points into
// the list, so the list has to outlive it.
const TDatabaseMappedProperty* Find(const TMappedPropertyList& AList, std::string_view AName) {
  for (const auto& p : AList)
    if (p->PropertyName() == AName)
      return dynamic_cast<const TDatabaseMappedProperty*>(p.get());
  return nullptr;
}

TEST(DatabaseMappedPropertyProvider, TakesPropertiesWithMappingOrDatabaseMappingUnderTheirColumns) {
  TDatabaseMappedPropertyProvider LProvider;
  const auto LList = LProvider.GetMappedProperties(TDbRules::StaticClassInfo());
  TDbRules LOwner;
  EXPECT_EQ(Find(*LList, "SerializedOnly"), nullptr);
  // A property that comes from the base class and not from TDbRules must not turn up as a column.
  EXPECT_EQ(Find(*LList, "Action"), nullptr);
  ASSERT_NE(Find(*LList, "Plain"), nullptr);
  EXPECT_EQ(Find(*LList, "Plain")->FieldName(), "PlainField");
  EXPECT_EQ(Find(*LList, "Unnamed")->FieldName(), "FromMapping");
  EXPECT_TRUE(IsKeyProperty(*Find(*LList, "Unnamed")));
  EXPECT_EQ(Find(*LList, "Renamed")->FieldName(), "Column");
  EXPECT_FALSE(IsKeyProperty(*Find(*LList, "Renamed")));

  struct TCase {
    const char* Name;
    bool CanRead, CanWrite;
  };
  // dmoReadIfAvailable also rules out writing: IfAvailable has the same access as ReadOnly.
  for (const auto& c :
       {TCase{"Plain", true, true}, TCase{"ReadOnly", true, false}, TCase{"NotAvailable", false, false},
        TCase{"IfAvailable", true, false}, TCase{"Hidden", false, false}, TCase{"Joined", true, false}}) {
    SCOPED_TRACE(c.Name);
    const auto* LProperty = Find(*LList, c.Name);
    ASSERT_NE(LProperty, nullptr);
    EXPECT_EQ(LProperty->CanRead(LOwner), c.CanRead);
    EXPECT_EQ(LProperty->CanWrite(LOwner), c.CanWrite);
  }
  const auto* LJoined = Find(*LList, "Joined");
  ASSERT_EQ(LJoined->AggregatedProperties().size(), 1u);
  EXPECT_EQ(LJoined->AggregatedProperties()[0]->AggregationLink(), "Joined");
}

// No attributes at all still give a database property, but a list that holds only attributes meant
// for other mappers gives null.
TEST(DatabaseMappedPropertyProvider, APropertyWithoutMappingAttributesGetsADatabaseProperty) {
  TExposedProvider LProvider;
  const auto& LProperty = *TDbRules::StaticClassInfo().FindProperty("Plain");
  EXPECT_NE(dynamic_cast<TDatabaseMappedProperty*>(LProvider.TryCreateMappedProperty({}, LProperty).get()), nullptr);
  const SerializationMappingAttribute LSerialization;
  const PowerShellMappingAttribute LPowerShell("x");
  EXPECT_EQ(LProvider.TryCreateMappedProperty({&LSerialization, &LPowerShell}, LProperty), nullptr);
}

TEST(DatabaseMappedPropertyProvider, LoadsTheTablesOfAMarkedClass) {
  TDatabaseMappedPropertyProvider LProvider;
  // The start values differ from the expected ones, so a result that was never filled in cannot
  // pass.
  std::string LTable = "x", LWrite = "y";
  bool LProcedure = false;
  LProvider.LoadDatabaseMappingInfo(TDbRules::StaticClassInfo(), LTable, LWrite, LProcedure);
  EXPECT_EQ(LTable, "V_Rules");
  EXPECT_EQ(LWrite, "Rules");
  EXPECT_TRUE(LProcedure);

  // Set to true beforehand, because the call for an unmarked class empties both names but does not
  // touch the flag.
  LProcedure = true;
  LProvider.LoadDatabaseMappingInfo(TDbUnmarked::StaticClassInfo(), LTable, LWrite, LProcedure);
  EXPECT_EQ(LTable, "");
  EXPECT_EQ(LWrite, "");
  EXPECT_TRUE(LProcedure); // left as it was
}

// The target starts without table and options, so what it shows after Assign can only come from
// the source.
TEST(DatabaseMappedProperty, AssignCopiesTableAndOptions) {
  const auto& LInfo = *TDbRules::StaticClassInfo().FindProperty("Plain");
  TDatabaseMappedProperty LSource(LInfo), LTarget(LInfo);
  LSource.SetFieldName("F");
  LSource.SetTableName("T");
  LSource.SetDatabaseMappingOptions({TDatabaseMappingOption::dmoKeyField});
  LTarget.Assign(LSource);
  EXPECT_EQ(LTarget.FieldName(), "F");
  EXPECT_EQ(LTarget.TableName(), "T");
  EXPECT_TRUE(LTarget.IsKeyProperty());
}

QUIL_DEFINE_CLASSES(TDbStatusPart, TDbRules, TDbUnmarked);

} // namespace quil::test
