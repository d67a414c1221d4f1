/*
 * Checks the filter kinds of a query: which class the factory creates for a field type, how each
 * kind treats its value and negation, and how filters travel through XML. A second group deals
 * with texts handed to other programs: padded addresses and operator texts are run in an in-memory
 * SQLite database, comma texts are compared with Free Pascal, and a document is checked with
 * xmllint. Operands reach SQLite as bound parameters, while the operator text becomes part of the
 * statement.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

#include "core/data/RttiUtils.h"
#include "core/serialization/Serializers.h"
#include "datamodel/deployment/queries/QueryData.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

using enum TQueryFieldType;

TEST(QueryFilters, FactoryPicksTheKindAndItsFieldType) {
  struct TCase {
    TQueryFieldType Field;
    const char* Class;
    TQueryFieldType Type;
  };
  // Several field types share one class, and the filter reports the type of its class, not the one
  // asked for: qfPercent comes back as qfNumber, qfMemo as qfString, and both qfDateTime and
  // qfTime as qfDate.
  const TCase LCases[] = {
      {qfNumber, "TQueryNumberFilterData", qfNumber},
      {qfPercent, "TQueryNumberFilterData", qfNumber},
      {qfString, "TQueryStringFilterData", qfString},
      {qfMemo, "TQueryStringFilterData", qfString},
      {qfDateTime, "TQueryDateFilterData", qfDate},
      {qfDate, "TQueryDateFilterData", qfDate},
      {qfTime, "TQueryDateFilterData", qfDate},
      {qfIP, "TQueryIPFilterData", qfIP},
      {qfMemory, "TQueryMemoryFilterData", qfMemory},
      {qfBoolean, "TQueryBooleanFilterClass", qfBoolean},
      {qfCurrency, "TQueryCurrencyFilterData", qfCurrency},
      {qfMacAddress, "TQueryMacAddressFilterData", qfMacAddress},
      {qfSoftwareVersion, "TQuerySoftwareVersionFilterData", qfSoftwareVersion},
  };
  for (const auto& c : LCases) {
    auto LFilter = CreateQueryFilterData(c.Field);
    EXPECT_EQ(LFilter->ClassName(), c.Class);
    EXPECT_EQ(LFilter->GetFilterType(), c.Type) << c.Class;
  }
}

// Negation cannot be read off an operator's name: qnoNotIn and qdoNotLastXDays count as negated,
// qnoNotBetween and qdoNotNextXDays do not. A string filter is negated through its flag.
TEST(QueryFilters, NegationByFlagOrOperator) {
  TQueryNumberFilterData LNumber;
  LNumber.SetFilterOperator(TQueryNumberFilterOperator::qnoNotBetween);
  EXPECT_FALSE(LNumber.IsNegated());
  LNumber.SetFilterOperator(TQueryNumberFilterOperator::qnoNotIn);
  EXPECT_TRUE(LNumber.IsNegated());
  TQueryDateFilterData LDate;
  LDate.SetFilterOperator(TQueryDateFilterOperator::qdoNotNextXDays);
  EXPECT_FALSE(LDate.IsNegated());
  LDate.SetFilterOperator(TQueryDateFilterOperator::qdoNotLastXDays);
  EXPECT_TRUE(LDate.IsNegated());
  TQueryStringFilterData LString;
  EXPECT_FALSE(LString.IsNegated());
  LString.SetIsNot(true);
  EXPECT_TRUE(LString.IsNegated());

  TQuerySoftwareVersionFilterData LVersion;
  LVersion.SetIsNot(true);
  EXPECT_FALSE(LVersion.GetIsNot());
  EXPECT_FALSE(LVersion.IsNegated());
  TQuerySoftwareVersionFilterData LAssigned;
  TQueryStringFilterData LFlagged;
  LFlagged.SetIsNot(true);
  // Assign copies the flag past the setter that ignores it. GetIsNot still answers false, and only
  // IsNegated shows the copied flag.
  LAssigned.Assign(LFlagged);
  EXPECT_FALSE(LAssigned.GetIsNot());
  EXPECT_TRUE(LAssigned.IsNegated());
}

TEST(QueryFilters, IpAddressesSortAsPaddedText) {
  // Each part between dots is filled with zeros to three characters and the dots are dropped, so
  // text order becomes address order. Parts that are wildcards stay as they are, an empty part
  // becomes 000, and a part longer than three characters is not cut.
  const std::pair<const char*, const char*> LCases[] = {
      {"10.1.20.255", "010001020255"},
      {"192.168.%.1", "192168%001"},
      {"1.?.3.4", "001?003004"},
      {"1.2.3.4567", "0010020034567"},
      {"", "000"},
      {"1..3", "001000003"},
  };
  for (const auto& [LIn, LOut] : LCases)
    EXPECT_EQ(ConvertToSQLString(LIn), LOut) << LIn;
  // Texts with quotes are refused with an exception and not converted.
  for (const char* LBad : {"1.2.3.4' OR '1'='1", "\"1.2\""})
    EXPECT_THROW(ConvertToSQLString(LBad), EConvertError);
  // The between operator has no text of its own in this table, which is why the SQL check further
  // down skips empty entries.
  EXPECT_EQ(C_IP_FILTER_OPERATOR_TEXT[static_cast<int>(TQueryIPFilterOperator::qioBetween)], "");
}

TEST(QueryFilters, MacValueIsAWildcardOnlyUnderLike) {
  TQueryMacAddressFilterData LFilter;
  LFilter.SetValue("00-11-22-33-44-55");
  EXPECT_EQ(LFilter.GetValue(), "00-11-22-33-44-55");
  // The action is reset after the valid value, so that eaNone below proves the refused value
  // marked nothing.
  LFilter.ResetAction();
  LFilter.SetValue("not a mac");
  EXPECT_EQ(LFilter.GetValue(), "00-11-22-33-44-55");
  EXPECT_EQ(LFilter.GetAction(), TElementAction::eaNone);
  // Under LIKE the value is a pattern, so a text that is no address is accepted and marks an edit.
  LFilter.SetFilterOperator(TQueryMacAddressFilterOperator::qmaLike);
  LFilter.ResetAction();
  LFilter.SetValue("not a mac");
  EXPECT_EQ(LFilter.GetValue(), "not a mac");
  EXPECT_EQ(LFilter.GetAction(), TElementAction::eaEdit);
}

TEST(QueryFilters, BooleanValueFiresWithoutMarking) {
  TQueryBooleanFilterClass LFilter;
  int LEvents = 0;
  auto LSub = LFilter.OnChanged().Subscribe([&](TObject*) { ++LEvents; });
  LFilter.SetValue(true);
  LFilter.SetIsNot(true);
  // One event for two calls: SetValue fires, while SetIsNot is ignored and stays silent.
  EXPECT_EQ(LEvents, 1);
  EXPECT_FALSE(LFilter.GetIsNot());
  EXPECT_EQ(LFilter.GetAction(), TElementAction::eaNone);
}

// Equal ids are not enough for equal state: operator, value and filter kind each make a
// difference.
TEST(QueryFilters, StateFollowsOperatorAndOperands) {
  TQueryStringFilterData A, B;
  A.SetID("{F}");
  B.Assign(A);
  EXPECT_TRUE(A.IsStateEqualTo(B));
  B.SetFilterOperator(TQueryStringFilterOperator::qsoEqual);
  EXPECT_FALSE(A.IsStateEqualTo(B));
  B.Assign(A);
  B.SetValue("x");
  EXPECT_FALSE(A.IsStateEqualTo(B));
  B.SetValue("");
  TQueryNumberFilterData N;
  N.SetID("{F}");
  EXPECT_FALSE(A.IsStateEqualTo(N));
}

// Taking the base class lets one helper write any filter kind.
std::string WriteFilter(TQueryFilterData& AFilter) {
  TXmlSerializer LWriter;
  AFilter.Serialize(LWriter);
  return LWriter.GetXml();
}

TEST(QueryFilters, CurrencyTravelsAsThePlainAmount) {
  TQueryCurrencyFilterData LFilter;
  LFilter.SetValue(TCurrency::FromDouble(12.5));
  const auto LXml = WriteFilter(LFilter);
  // The amount must appear as a readable decimal number in the document.
  EXPECT_NE(LXml.find("<Value>12.5</Value>"), std::string::npos) << LXml;
  TQueryCurrencyFilterData LRead;
  TXmlSerializer LReader;
  LReader.SetXml(LXml);
  LRead.Deserialize(LReader);
  EXPECT_EQ(LRead.GetValue(), TCurrency::FromDouble(12.5));
}

// A filter looks for an object of its own class. The document holds a number filter, so even the
// field id, which is not particular to strings, stays untouched.
TEST(QueryFilters, ReadingAnotherKindsObjectChangesNothing) {
  TQueryNumberFilterData LNumber;
  LNumber.SetValue(3);
  TQueryStringFilterData LString;
  LString.SetValue("kept");
  LString.SetFieldId("{FIELD}");
  TXmlSerializer LReader;
  LReader.SetXml(WriteFilter(LNumber));
  LString.Deserialize(LReader);
  EXPECT_EQ(LString.GetValue(), "kept");
  EXPECT_EQ(LString.GetFieldId(), "{FIELD}");
}

TEST(QueryFilters, UnknownClassNamesAreRefused) {
  // No factory is registered here, so the known name below must be found without one, while an
  // unknown name throws instead of giving back a null pointer.
  TItemFactories LFactories;
  EXPECT_ANY_THROW(CreateItemByClassName("TQueryNoSuchFilterData", LFactories, TQueryFilterData::StaticClassInfo()));
  auto LKnown = CreateItemByClassName("TQueryIPFilterData", LFactories, TQueryFilterData::StaticClassInfo());
  EXPECT_EQ(LKnown->ClassName(), "TQueryIPFilterData");
}

// Every kind, filled, survives its own document; the document is well-formed for xmllint.
TEST(QueryFilters, QueryWithEveryKindRoundTripsThroughXml) {
  TQueryData LQuery;
  LQuery.SetUserActions(TAccessPrivileges{TAccessPrivilege::apEdit});
  LQuery.SetID("{Q}");
  // The order matters: the casts below rely on the IP filter being at index 3 and the MAC filter
  // at index 7.
  for (auto t : {qfNumber, qfString, qfDate, qfIP, qfMemory, qfBoolean, qfCurrency, qfMacAddress, qfSoftwareVersion}) {
    auto LFilter = CreateQueryFilterData(t);
    LFilter->SetID("{F" + std::to_string(static_cast<int>(t)) + "}");
    // The items cover a plain text, one with a blank that needs quotes, and one made of characters
    // that XML must escape.
    LFilter->GetSelectedValues().SetCommaText("a,\"b c\",<&>");
    LQuery.GetFilterList().Add(std::move(LFilter));
  }
  // The static casts are not checked at run time, so they must follow any change to the order of
  // the kinds above.
  static_cast<TQueryIPFilterData*>(LQuery.GetFilterList()[3])->SetIPString1("10.0.0.1");
  static_cast<TQueryMacAddressFilterData*>(LQuery.GetFilterList()[7])->SetValue("00-11-22-33-44-55");
  TXmlSerializer LWriter;
  LWriter.Serialize(LQuery, true);
  const auto LXml = LWriter.GetXml();
  test::TempDir LDir;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // xmllint opens it.
  std::ofstream(LDir / "q.xml") << LXml;
  // This needs xmllint on the path; without it the command returns a non-zero status and the test
  // fails.
  EXPECT_EQ(std::system(("xmllint --noout '" + (LDir / "q.xml").string() + "'").c_str()), 0);

  TQueryData LRead;
  TXmlSerializer LReader;
  LReader.SetXml(LXml);
  LReader.Deserialize(LRead, true);
  ASSERT_EQ(LRead.GetFilterList().Count(), 9u) << LXml;
  EXPECT_TRUE(LRead.IsStateEqualTo(LQuery)) << LXml;
  EXPECT_EQ(LRead.GetFilterList()[7]->ClassName(), "TQueryMacAddressFilterData");
}

// Delphi comma texts: quoted when an item holds a blank, comma, quote or control character.
TEST(QueryFilters, CommaTextsAsTheStringListWritesThem) {
  struct TCase {
    std::vector<std::string> Items;
    const char* Text;
  };
  // A list with one empty item is written as a pair of quotes, which keeps it apart from an empty
  // list. Quotes inside an item are doubled. Each text is also read back and must give the same
  // items.
  const TCase LCases[] = {
      {{"a", "b"}, "a,b"},  {{"a b", "c"}, "\"a b\",c"},
      {{"x,y"}, "\"x,y\""}, {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{""}, "\"\""},       {{"'; DROP TABLE x; --"}, "\"'; DROP TABLE x; --\""},
  };
  for (const auto& c : LCases) {
    TDisplayFieldData LField;
    for (const auto& i : c.Items)
      LField.GetValueIDs().Add(i);
    EXPECT_EQ(LField.GetValueIDs_CommaSeparated(), c.Text);
    TDisplayFieldData LBack;
    LBack.SetValueIDs_CommaSeparated(c.Text);
    ASSERT_EQ(LBack.GetValueIDs().Count(), static_cast<int>(c.Items.size())) << c.Text;
    for (std::size_t i = 0; i < c.Items.size(); ++i)
      EXPECT_EQ(LBack.GetValueIDs()[static_cast<int>(i)], c.Items[i]);
  }
}

// The same table against Free Pascal's TStringList, when its compiler is installed.
TEST(QueryFilters, CommaTextsAgreeWithFreePascal) {
  if (std::system("command -v fpc > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "fpc is not installed";
  test::TempDir LDir;
  // The program loads one item per line and writes the comma text without a line end, so its
  // output can be compared as a whole.
  std::ofstream(LDir / "ct.pas") << "program ct; {$mode objfpc} uses Classes; var L: TStringList;\n"
                                    "begin L := TStringList.Create; L.LoadFromFile(ParamStr(1)); Write(L.CommaText); "
                                    "L.Free; end.\n";
  const auto LDirText = LDir.Path().string();
  ASSERT_EQ(std::system(("cd '" + LDirText + "' && fpc -v0 ct.pas > fpc.log 2>&1").c_str()), 0);
  // Items must not contain line breaks, as the program would read them as two. The tab and the
  // non-ASCII letters are added to the cases used above.
  const std::vector<std::vector<std::string>> LCases = {
      {"a", "b"}, {"a b", "c"}, {"x,y"}, {"say \"hi\""}, {"'; DROP TABLE x; --"}, {"tab\there", "ä ö"}};
  for (const auto& LItems : LCases) {
    // The input file is truncated for each case, since leftover lines would count as further
    // items. It is closed before the program runs, so that the items are on disk by then.
    std::ofstream LIn(LDir / "in.txt", std::ios::binary | std::ios::trunc);
    for (const auto& i : LItems)
      LIn << i << "\n";
    LIn.close();
    ASSERT_EQ(std::system(("cd '" + LDirText + "' && ./ct in.txt > out.txt").c_str()), 0);
    std::ifstream LOut(LDir / "out.txt", std::ios::binary);
    const std::string LExpected((std::istreambuf_iterator<char>(LOut)), std::istreambuf_iterator<char>());
    TStringList LList;
    for (const auto& i : LItems)
      LList.Add(i);
    EXPECT_EQ(LList.GetCommaText(), LExpected);
  }
}

// Owns one in-memory database for its lifetime, so each test that creates one starts with no
// tables.
class Sqlite {
public:
  Sqlite() { sqlite3_open(":memory:", &FDb); }
  ~Sqlite() { sqlite3_close(FDb); }
  // Rows of the statement with the texts bound in order.
  int Count(const std::string& ASql, const std::vector<std::string>& AOperands) {
    sqlite3_stmt* LStmt = nullptr;
    // A statement that does not compile gives -1, which keeps it apart from a valid one without
    // rows.
    if (sqlite3_prepare_v2(FDb, ASql.c_str(), -1, &LStmt, nullptr) != SQLITE_OK)
      return -1;
    // SQLite numbers parameters from 1, and SQLITE_TRANSIENT makes it take its own copy of each
    // text.
    for (std::size_t i = 0; i < AOperands.size(); ++i)
      sqlite3_bind_text(LStmt, static_cast<int>(i + 1), AOperands[i].c_str(), -1, SQLITE_TRANSIENT);
    int LRows = 0;
    // Stepping is what executes the statement. An insert runs here too and returns 0, as it yields
    // no rows.
    while (sqlite3_step(LStmt) == SQLITE_ROW)
      ++LRows;
    sqlite3_finalize(LStmt);
    return LRows;
  }
  void Exec(const std::string& ASql) {
    // A failed ASSERT leaves only this method, and the calling test goes on. It also requires the
    // method to return void.
    ASSERT_EQ(sqlite3_exec(FDb, ASql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }

private:
  sqlite3* FDb = nullptr;
};

// The statement for one operator text with bound operands, as the query engine forms it.
std::string Condition(std::string_view AOperator) {
  std::string LOp(AOperator);
  // The operator texts are matched with regard to case, IN in capitals and between in small
  // letters, so an entry spelled differently would get a single placeholder.
  if (LOp == "IN" || LOp == "NOT IN")
    return "v " + LOp + " (?, ?)";
  if (LOp == "between" || LOp == "not between")
    return "v " + LOp + " ? and ?";
  return "v " + LOp + " ?";
}

TEST(QueryFilters, EveryOperatorTextIsValidSqlWithBoundOperands) {
  Sqlite LDb;
  LDb.Exec("create table t(v text); insert into t values('5'), ('7');");
  // The parameter is generic so that one lambda can take each of the operator tables.
  auto LCheck = [&](auto& ATexts) {
    for (std::string_view LOp : ATexts) {
      if (LOp.empty())
        continue;
      // Two operands are passed even where the condition has one placeholder; the extra bind fails
      // without effect. Any result from 0 upwards means the statement compiled.
      EXPECT_GE(LDb.Count("select v from t where " + Condition(LOp), {"5", "6"}), 0) << LOp;
    }
  };
  LCheck(C_NUMBER_FILTER_OPERATOR_TEXT);
  LCheck(C_STRING_FILTER_OPERATOR_TEXT);
  LCheck(C_MEMORY_FILTER_OPERATOR_TEXT);
  LCheck(C_MACADDRESS_FILTER_OPERATOR_TEXT);
  LCheck(C_IP_FILTER_OPERATOR_TEXT);
  LCheck(C_SOFTWAREVERSION_FILTER_OPERATOR_TEXT);
  // The operand is bound, so its quotes are part of the compared value. Pasted into the statement,
  // it would have matched both rows.
  EXPECT_EQ(LDb.Count("select v from t where " + Condition("="), {"5' OR '1'='1"}), 0);
  EXPECT_EQ(LDb.Count("select v from t where " + Condition("LIKE"), {"%' OR 1=1 --"}), 0);
}

TEST(QueryFilters, PaddedAddressesSortInAddressOrder) {
  Sqlite LDb;
  LDb.Exec("create table ip(a text, p text);");
  const char* LAddresses[] = {"10.0.0.2", "9.255.255.255", "10.0.0.10", "192.168.1.1", "10.0.1.0"};
  // The result 0 tells that the insert compiled; a failure would give -1.
  for (const char* a : LAddresses)
    EXPECT_EQ(LDb.Count("insert into ip values(?, ?)", {a, ConvertToSQLString(a)}), 0);
  EXPECT_EQ(LDb.Count("select a from ip where p between ? and ?",
                      {ConvertToSQLString("10.0.0.0"), ConvertToSQLString("10.0.0.255")}),
            2);
  // The pattern becomes 010000%%, which matches the three addresses starting with 10.0.
  EXPECT_EQ(LDb.Count("select a from ip where p LIKE ?", {ConvertToSQLString("10.0.%.%")}), 3);
}

} // namespace
} // namespace quil
