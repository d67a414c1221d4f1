/*
 * Checks TDatabaseObjectMapper against a real SQLite file. A test fills a record, writes it with
 * UpdateDataSource, reads it back into a second object through a second mapper, and also looks at
 * the raw row with plain SQL. The fixture's Contacts table spells out by hand the columns that the
 * attributes of TDbContact name, so the declaration and the CREATE TABLE text have to change
 * together. A mapper works on the open connection it is given and needs SetMappedObject before it
 * can read, write or delete. The last two tests leave the mapper out and check the connection's
 * own rules for statements and transactions.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/data/QuilData.h"
#include "core/dbmapping/DatabaseObjectMapper.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/TestSupport.h"

namespace quil::test {

QUIL_ENUM(TDbKind, std::uint8_t, dkNone, dkPerson, dkCompany);
using TDbKinds = EnumSet<TDbKind>;

// Aggregated into TDbContact, so State is filled from the StatusState column of the contact's own
// row and not from a table of its own.
class TDbStatus : public TObject {
  QUIL_CLASS(TDbStatus, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, State, {}, DatabaseMapping{"StatusState", {}});
};

// Holds one property for each kind of value the mapper has to convert. A column takes the name
// given in the attribute, or the property's own name where Mapping is empty, so Visits is stored
// in Visits but Name in Caption.
class TDbContact : public TQuilData {
  QUIL_RECORD(TDbContact, TQuilData, ObjectMapping{}, MappedTableName{"Contacts"});
  using enum TDatabaseMappingOption;
  // Carries two names; the database uses ContactId, while "Id" from Mapping plays no part in the
  // table. The key option makes this the value by which a row is found again.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ContactId", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  // With dmoSetNullIfEmpty an empty text is stored as NULL, so tests that want the text itself
  // back must not leave it empty.
  QUIL_PROPERTY(std::string, Notes, {}, DatabaseMapping{"Notes", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::int32_t, Visits, 0, Mapping{});
  QUIL_PROPERTY(std::int64_t, Big, 0, Mapping{});
  QUIL_PROPERTY(bool, Active, false, Mapping{});
  QUIL_PROPERTY(double, Ratio, 0, Mapping{});
  QUIL_PROPERTY(TDateTime, Created, 0, AsDateTime, Mapping{});
  QUIL_PROPERTY(TDbKind, Kind, TDbKind::dkNone, Mapping{});
  QUIL_PROPERTY(TDbKinds, Kinds, {}, Mapping{});
  // LIMIT is an SQL keyword, so this column only works when its name is quoted, both in the CREATE
  // TABLE text and in the mapper's statements.
  QUIL_PROPERTY(Nullable<std::int32_t>, Limit, {}, Mapping{});
  QUIL_OBJECT(TStringList, Lines, (), Mapping{});
  QUIL_OBJECT(TMemoryStream, Data, (), Mapping{});
  // Read but not written, so the column default of a new row shows up here after reading.
  QUIL_PROPERTY(std::string, Computed, {}, DatabaseMapping{"Computed", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, Hidden, {}, DatabaseMapping{"Hidden", {dmoNotAvailable}});
  // Has no column in Contacts. Were the mapper to pick it up, its statements would name an unknown
  // column and fail.
  QUIL_PROPERTY(std::string, FileOnly, {}, SerializationMapping{});
  QUIL_OBJECT(TDbStatus, Status, (), MappingAggregation{"Status", "ContactId", false, {dmoReadOnly}});
};

// Table and column names that would break a statement if they were pasted in unquoted.
class TDbOddNames : public TQuilData {
  QUIL_RECORD(TDbOddNames, TQuilData, ObjectMapping{}, MappedTableName{"odd \"table\"; DROP TABLE Contacts; --"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, Key, {}, DatabaseMapping{"key \"col\"", {dmoKeyField}});
  QUIL_PROPERTY(std::string, Value, {}, DatabaseMapping{"select", {}});
};

// Names no table, which makes UpdateDataSource answer false.
class TDbNoTable : public TQuilData {
  QUIL_RECORD(TDbNoTable, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Value, {}, Mapping{});
};

// GoogleTest builds a new fixture for each test, so a test begins with its own directory and an
// empty Contacts table.
class DatabaseMapper : public ::testing::Test {
protected:
  void SetUp() override {
    FDb = std::make_unique<TSqliteConnection>((FDir / "test.db").string());
    FDb->Execute(
        "CREATE TABLE Contacts (ContactId TEXT, Caption TEXT, Notes TEXT, Visits INTEGER, Big INTEGER, Active INTEGER,"
        " Ratio REAL, Created REAL, Kind INTEGER, Kinds INTEGER, \"Limit\" INTEGER, Lines TEXT, Data BLOB,"
        " Computed TEXT DEFAULT 'from the database', Hidden TEXT, StatusState TEXT)");
  }
  // The table name is quoted because one test passes a name full of quotes and semicolons. The
  // alias n gives the count a fixed column name to look up.
  std::int64_t Count(const std::string& ATable = "Contacts") {
    return std::get<std::int64_t>(FDb->QueryFirstRow("SELECT COUNT(*) AS n FROM " + QuoteIdentifier(ATable))->at("n"));
  }
  // Declared before the connection, so that it is destroyed after it: the database file is closed
  // before its directory goes away.
  TempDir FDir;
  std::unique_ptr<TSqliteConnection> FDb;
};

// The length 10 on the fifth text keeps the part behind the zero byte, which a plain literal would
// lose (3 letters, the zero, 6 letters). The order matters too, since a test below picks that text
// by its index 4.
const std::string kHostile[] = {
    "'; DROP TABLE Contacts; --",
    "Robert'); DELETE FROM Contacts WHERE ('1'='1",
    "\" OR \"\"=\"",
    "?; ?1 :name @p $x",
    std::string("nul\0inside", 10),
    "back\\slash \xC3\xA4\xE2\x82\xAC \xF0\x9F\x98\x80",
    "",
};

TEST_F(DatabaseMapper, WritesAndReadsARecordWithBoundValuesAndHostileTextsSurvive) {
  int i = 0;
  for (const std::string& LText : kHostile) {
    SCOPED_TRACE(i);
    TDbContact LSource;
    // The numbered prefix gives each round a key of its own that is never empty, so the seven
    // texts end up as seven rows.
    LSource.SetID("{KEY-" + std::to_string(i) + "}" + LText);
    LSource.SetName(LText);
    // The added mark keeps Notes from being empty in the last round, where it would otherwise be
    // stored as NULL.
    LSource.SetNotes(LText + "!");
    LSource.SetVisits(-7 - i);
    // Too large for 32 bits, so a conversion that narrows the value on the way would show.
    LSource.SetBig(-9000000000000LL);
    LSource.SetActive(true);
    LSource.SetRatio(0.1);
    LSource.SetCreated(EncodeDateTime(2024, 5, 17, 13, 45, 7, 123));
    LSource.SetKind(TDbKind::dkCompany);
    LSource.SetKinds({TDbKind::dkPerson, TDbKind::dkCompany});
    LSource.SetLimit(5);
    LSource.GetLines().Add(LText);
    LSource.GetLines().Add("second");
    // The empty text is replaced by two bytes, a zero and 0xFF, so the blob has content in each
    // round and in that one is not valid UTF-8.
    LSource.GetData().WriteBuffer(LText.empty() ? std::string_view("\x00\xFF", 2) : std::string_view(LText));
    // Both values are set only to prove they go nowhere: the reader below must see the column
    // default for Computed and nothing for Hidden.
    LSource.SetComputed("never written");
    LSource.SetHidden("never written");
    TDatabaseObjectMapper LWriter(*FDb);
    LWriter.SetMappedObject(&LSource);
    ASSERT_TRUE(LWriter.UpdateDataSource());

    TDbContact LTarget;
    // Only the key is set before reading; it selects the row, and the other values must come from
    // the database.
    LTarget.SetID(LSource.GetID());
    TDatabaseObjectMapper LReader(*FDb);
    LReader.SetMappedObject(&LTarget);
    ASSERT_TRUE(LReader.ReadFromDatasource());
    EXPECT_EQ(LTarget.GetName(), LText);
    EXPECT_EQ(LTarget.GetNotes(), LText + "!");
    EXPECT_EQ(LTarget.GetVisits(), -7 - i);
    EXPECT_EQ(LTarget.GetBig(), -9000000000000LL);
    EXPECT_TRUE(LTarget.GetActive());
    EXPECT_EQ(LTarget.GetRatio(), 0.1);
    EXPECT_EQ(LTarget.GetCreated(), LSource.GetCreated());
    EXPECT_EQ(LTarget.GetKind(), TDbKind::dkCompany);
    EXPECT_EQ(LTarget.GetKinds(), LSource.GetKinds());
    EXPECT_EQ(LTarget.GetLimit(), Nullable<std::int32_t>(5));
    EXPECT_EQ(LTarget.GetLines().GetText(), LSource.GetLines().GetText());
    EXPECT_EQ(LTarget.GetData().GetSize(), LSource.GetData().GetSize());
    EXPECT_EQ(LTarget.GetComputed(), "from the database");
    EXPECT_EQ(LTarget.GetHidden(), "");
    EXPECT_FALSE(LTarget.IsModified()); // reading runs inside the update bracket
    ++i;
  }
  EXPECT_EQ(Count(), static_cast<std::int64_t>(std::size(kHostile)));
  // the stored text is exactly the bound one
  const TDatabaseValue LKey = std::string("{KEY-4}") + kHostile[4];
  // Rebuilds the key of round 4 and asks with plain SQL, so that a fault which writing and reading
  // share could not cancel itself out. LKey is a named variable because the span only points at
  // it.
  auto LRow = FDb->QueryFirstRow("SELECT Caption FROM Contacts WHERE ContactId = ?", std::span(&LKey, 1));
  ASSERT_TRUE(LRow);
  // The column is declared as Caption and asked for as caption, so the lookup in a row ignores
  // case.
  EXPECT_EQ(std::get<std::string>(LRow->at("caption")), kHostile[4]);
}

// One mapper stays bound to one object for the whole test. The first UpdateDataSource inserts, the
// later ones find the row by the key {A} and change it, which is why the count stays at 1.
TEST_F(DatabaseMapper, UpdatesTheRowOfItsKeysAndWritesOptionsAsDeclared) {
  TDbContact LContact;
  LContact.SetID("{A}");
  LContact.SetName("first");
  TDatabaseObjectMapper LMapper(*FDb);
  LMapper.SetMappedObject(&LContact);
  ASSERT_TRUE(LMapper.UpdateDataSource());
  auto LRow = FDb->QueryFirstRow("SELECT * FROM Contacts");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(LRow->at("Notes")));       // empty: NULL
  EXPECT_TRUE(std::holds_alternative<std::monostate>(LRow->at("Limit")));       // no value: NULL
  EXPECT_TRUE(std::holds_alternative<std::monostate>(LRow->at("StatusState"))); // read-only aggregation

  LContact.SetName("second");
  LContact.SetLimit(3);
  ASSERT_TRUE(LMapper.UpdateDataSource());
  LContact.SetLimit({});
  ASSERT_TRUE(LMapper.UpdateDataSource());
  EXPECT_EQ(Count(), 1);
  LRow = FDb->QueryFirstRow("SELECT * FROM Contacts");
  EXPECT_EQ(std::get<std::string>(LRow->at("Caption")), "second");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(LRow->at("Limit")));
  EXPECT_EQ(std::get<std::string>(LRow->at("Computed")), "from the database");

  // a read-only aggregation is read from the same row; a NULL column clears a nullable
  FDb->Execute("UPDATE Contacts SET StatusState = 'active'");
  TDbContact LRead;
  LRead.SetID("{A}");
  // Starts with a value, so that a NULL column which was merely skipped would leave 9 behind and
  // be noticed.
  LRead.SetLimit(9);
  TDatabaseObjectMapper LReader(*FDb);
  LReader.SetMappedObject(&LRead);
  ASSERT_TRUE(LReader.ReadFromDatasource());
  EXPECT_EQ(LRead.GetStatus().GetState(), "active");
  EXPECT_FALSE(LRead.GetLimit().HasValue());

  EXPECT_TRUE(LMapper.DeleteFromDataSource());
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(LReader.ReadFromDatasource()); // no row
}

TEST_F(DatabaseMapper, QuotesTableAndColumnNamesFromTheDeclarations) {
  FDb->Execute("CREATE TABLE " + QuoteIdentifier("odd \"table\"; DROP TABLE Contacts; --") + " (" +
               QuoteIdentifier("key \"col\"") + " TEXT, \"select\" TEXT)");
  TDbOddNames LRecord;
  LRecord.SetKey("k");
  LRecord.SetValue("v");
  TDatabaseObjectMapper LMapper(*FDb);
  LMapper.SetMappedObject(&LRecord);
  ASSERT_TRUE(LMapper.UpdateDataSource());
  EXPECT_EQ(Count("odd \"table\"; DROP TABLE Contacts; --"), 1);
  // Counting would raise an error if the DROP TABLE inside the odd name had been run.
  EXPECT_EQ(Count(), 0); // the other table still stands

  TDbNoTable LNoTable;
  // A mapper can be pointed at another object, even of another class, without being built again.
  LMapper.SetMappedObject(&LNoTable);
  EXPECT_FALSE(LMapper.UpdateDataSource());
}

TEST_F(DatabaseMapper, AStatementTextHoldsOneStatementAndItsParameters) {
  EXPECT_THROW(FDb->Execute("SELECT 1; DROP TABLE Contacts"), EDatabaseError);
  const TDatabaseValue LOne = std::int64_t{1};
  // Two placeholders with one value raise an error instead of running with the second one unset.
  EXPECT_THROW(FDb->Execute("SELECT ?, ?", std::span(&LOne, 1)), EDatabaseError);
  EXPECT_EQ(Count(), 0);
}

// The inner transaction ends normally, yet its row 'y' disappears together with 'x', because the
// outer work fails afterwards. The exception itself still reaches the caller.
TEST_F(DatabaseMapper, ATransactionLeavesNothingWhenItsWorkRaises) {
  EXPECT_THROW(FDb->InTransaction([&] {
    FDb->Execute("INSERT INTO Contacts (ContactId) VALUES ('x')");
    FDb->InTransaction([&] { FDb->Execute("INSERT INTO Contacts (ContactId) VALUES ('y')"); });
    throw EDatabaseError("stop");
  }),
               EDatabaseError);
  EXPECT_EQ(Count(), 0);
}

QUIL_DEFINE_CLASSES(TDbStatus, TDbContact, TDbOddNames, TDbNoTable);

} // namespace quil::test
