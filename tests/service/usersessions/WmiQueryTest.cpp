// The query language, the session classes from login records, the login-time query and the
// management dates.

#include "service/usersessions/WmiQuery.h"
#include "platform/windows/Wmi.h"
#include "service/usersessions/UserLoginTimeQuery.h"
#include "tests/service/usersessions/UtmpFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace quil;
using platform::TWmiObject;

namespace {

// An empty AInfo becomes a null property, not an empty string, so that the IS NULL cases have a
// row to find. Active follows from the count: Row("Beta", 2) has Active true and Info null,
// Row("alpha", 1, "first") has Active false and Info set.
TWmiObject Row(const std::string& AName, std::int64_t ACount, std::string AInfo = "") {
  TWmiObject row;
  row.ClassName = "Test_Item";
  row.Properties = {{"Name", AName}, {"Count", ACount}, {"Active", ACount > 1}};
  if (!AInfo.empty())
    row.Properties.emplace_back("Info", AInfo);
  else
    row.Properties.emplace_back("Info", std::monostate{});
  return row;
}

// Serves three fixed rows for as long as the object lives. A test has to hold one while it queries
// root\test, and the destructor takes the class out again so that later tests in the process do
// not meet it.
struct TTestNamespace {
  TTestNamespace() {
    platform::RegisterWmiProvider("root\\test", "Test_Item", [] {
      return std::vector<TWmiObject>{Row("alpha", 1, "first"), Row("Beta", 2), Row("gamma_x", 30, "third")};
    });
  }
  ~TTestNamespace() { platform::UnregisterWmiProvider("root\\test", "Test_Item"); }
};

// Joins the names in row order, so a comparison checks the order as well as the choice of rows.
// The lower-case "name" relies on Find ignoring case; a row without the property shows as "?".
std::string Names(const std::vector<TWmiObject>& ARows) {
  std::string names;
  for (const auto& row : ARows) {
    const auto* name = row.Find("name");
    names += (names.empty() ? "" : ",") + (name ? std::get<std::string>(*name) : std::string("?"));
  }
  return names;
}

} // namespace

// Each condition is chosen so that a wrong reading changes the list. For "Info IS NOT NULL AND
// Active = TRUE", alpha has Info but is not active, Beta is active but has null Info, and only
// gamma_x passes both. [_] stands for a real underscore, and the text '30' equals the number 30.
// An unknown property in WHERE matches no row, while an unknown one in the SELECT list is an
// error, as the next test shows.
TEST(Wql, SelectsAndFiltersRows) {
  TTestNamespace ns;
  const struct {
    const char* Statement;
    const char* Names;
  } cases[] = {
      {"SELECT * FROM Test_Item", "alpha,Beta,gamma_x"},
      {"select Name from test_item where Name = 'BETA'", "Beta"},
      {"SELECT Name FROM Test_Item WHERE Count = 2 OR Name = \"alpha\"", "alpha,Beta"},
      {"SELECT Name FROM Test_Item WHERE Count > 1 AND Count <= 30", "Beta,gamma_x"},
      {"SELECT Name FROM Test_Item WHERE NOT (Count = 1 OR Count = 2)", "gamma_x"},
      {"SELECT Name FROM Test_Item WHERE Count <> 2 AND Count != 30", "alpha"},
      {"SELECT Name FROM Test_Item WHERE Name LIKE 'g%[_]x'", "gamma_x"},
      {"SELECT Name FROM Test_Item WHERE Name LIKE '_eta'", "Beta"},
      {"SELECT Name FROM Test_Item WHERE Info IS NULL", "Beta"},
      {"SELECT Name FROM Test_Item WHERE Info IS NOT NULL AND Active = TRUE", "gamma_x"},
      {"SELECT Name FROM Test_Item WHERE Count = '30'", "gamma_x"},
      {"SELECT Name FROM Test_Item WHERE Missing = 1", ""},
  };
  // The namespace was registered as root\test, so asking for ROOT\Test also checks that its case
  // does not matter.
  for (const auto& c : cases)
    EXPECT_EQ(c.Names, Names(platform::ExecWqlQuery("ROOT\\Test", c.Statement))) << c.Statement;
  auto picked = platform::ExecWqlQuery("root\\test", "SELECT Count, Name FROM Test_Item WHERE Name = 'alpha'");
  ASSERT_EQ(1u, picked.size());
  // Only the two selected properties may come back, and in the statement's order: the rows hold
  // Name before Count, the result has Count first.
  ASSERT_EQ(2u, picked[0].Properties.size());
  EXPECT_EQ("Count", picked[0].Properties[0].first);
}

TEST(Wql, MalformedStatementsAreClearErrors) {
  TTestNamespace ns;
  // Each entry breaks one rule: a missing part, an unclosed quote or parenthesis, text after the
  // end, an unknown class or property. The twenty-digit number is beyond the largest 64-bit
  // integer, 9223372036854775807, and must be refused rather than wrapped.
  const char* bad[] = {"",
                       "SELECT",
                       "SELECT * Test_Item",
                       "SELECT Name, FROM Test_Item",
                       "SELECT * FROM Test_Item WHERE",
                       "SELECT * FROM Test_Item WHERE Name = ",
                       "SELECT * FROM Test_Item WHERE Name == 'a'",
                       "SELECT * FROM Test_Item WHERE Name = 'open",
                       "SELECT * FROM Test_Item WHERE (Name = 'a'",
                       "SELECT * FROM Test_Item WHERE Count = 99999999999999999999",
                       "SELECT * FROM Test_Item WHERE Name LIKE 5",
                       "SELECT * FROM Test_Item; DELETE",
                       "SELECT * FROM Test_Item WHERE Name = 'a' extra",
                       "SELECT * FROM Unknown_Class",
                       "SELECT Nope FROM Test_Item"};
  for (const char* statement : bad)
    EXPECT_THROW(platform::ExecWqlQuery("root\\test", statement), platform::EWqlError) << statement;
  EXPECT_THROW(platform::ExecWqlQuery("root\\nowhere", "SELECT * FROM Test_Item"), platform::EWqlError);
  EXPECT_THROW(platform::ParseWql(std::string(100, '(')), platform::EWqlError);
  // These parentheses are balanced and the statement is otherwise well formed, so what is refused
  // here is the depth of nesting.
  EXPECT_THROW(platform::ParseWql("SELECT * FROM A WHERE " + std::string(200, '(') + "x=1" + std::string(200, ')')),
               platform::EWqlError);
  try {
    platform::ParseWql("SELECT * FROM Test_Item WHERE Name ~ 1");
    FAIL();
  } catch (const platform::EWqlError& e) {
    // Positions count from 1: "SELECT * FROM Test_Item WHERE Name " is 35 characters long, which
    // puts the ~ at 36.
    EXPECT_NE(std::string::npos, std::string(e.what()).find("position 36")) << e.what();
  }
}

// A pattern has to cover the whole text, so "al" does not match "Alice", and case is ignored. A
// bracket that is never closed stands for itself. The last case has many ways to split the run of
// a's among the % signs and no c to end on, so a matcher that tries them all would take very long
// to answer false.
TEST(Wql, LikePatterns) {
  const struct {
    const char* Text;
    const char* Pattern;
    bool Match;
  } cases[] = {{"Alice", "a%", true},
               {"Alice", "%CE", true},
               {"Alice", "%l_c%", true},
               {"Alice", "al", false},
               {"", "%", true},
               {"", "_", false},
               {"b", "[a-c]", true},
               {"d", "[a-c]", false},
               {"d", "[^a-c]", true},
               {"[x", "[x", true},
               {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%c", false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.Match, platform::WqlLike(c.Text, c.Pattern)) << c.Text << " " << c.Pattern;
}

TEST(WmiSessions, LoggedOnUsersAndLogonSessionsFollowTheLoginRecords) {
  // The expected start time carries the offset +000, so the zone is fixed for the test.
  test::TimeZoneOverride utc("UTC");
  test::TUtmpFixture utmp({{101, "alice", "tty1", "2026-12-16T08:00:00,250000+00:00"},
                           {202, "bob", "pts/0", "2026-12-16T09:30:15,000000+00:00", "10.0.0.9"}});
  auto users = platform::ExecWqlQuery("root\\CIMV2", "SELECT Antecedent, Dependent FROM Win32_LoggedOnUser");
  // The file also holds the reboot record that UtmpText puts first; two rows mean that it is not
  // taken for a session.
  ASSERT_EQ(2u, users.size());
  EXPECT_NE(std::string::npos, std::get<std::string>(*users[0].Find("Antecedent")).find(",Name=\"alice\""));
  EXPECT_NE(std::string::npos,
            std::get<std::string>(*users[1].Find("Dependent")).find("Win32_LogonSession.LogonId=\"202\""));

  auto sessions = platform::ExecWqlQuery("root\\CIMV2", "SELECT * FROM Win32_LogonSession");
  ASSERT_EQ(2u, sessions.size());
  // The fraction survives to the microsecond: 08:00:00,250000 in the record becomes 080000.250000
  // here.
  EXPECT_EQ("20261216080000.250000+000", std::get<std::string>(*sessions[0].Find("StartTime")));
  EXPECT_EQ(2, std::get<std::int64_t>(*sessions[0].Find("LogonType")));
  EXPECT_EQ(10, std::get<std::int64_t>(*sessions[1].Find("LogonType")));

  // The system's own reader sees the same users, lines and times.
  std::istringstream who(utmp.Run("TZ=UTC who '" + utmp.File().string() + "'"));
  std::string user, line, day, time;
  ASSERT_TRUE(who >> user >> line >> day >> time);
  EXPECT_EQ("alice tty1 2026-12-16 08:00", user + " " + line + " " + day + " " + time);
  // Drops what is left of alice's line, so that the next four words are read from bob's.
  who.ignore(1000, '\n');
  ASSERT_TRUE(who >> user >> line >> day >> time);
  EXPECT_EQ("bob pts/0 2026-12-16 09:30", user + " " + line + " " + day + " " + time);
  EXPECT_NE(std::string::npos, utmp.Run("TZ=UTC last -f '" + utmp.File().string() + "' bob").find("09:30"));
}

TEST(WmiDate, ConvertsTheTwentyFiveCharacterForm) {
  const TDateTime expected = EncodeDateTime(2024, 1, 31, 23, 59, 59, 123);
  // The offset +060 is not applied, and the fraction is cut to milliseconds. The tolerance of 1e-9
  // days is about 0.09 ms, so keeping the other 0.456 ms would fail.
  EXPECT_NEAR(expected, WmiDateToDateTime("20240131235959.123456+060"), 1e-9);
  // A wrong length, a non-digit, month 13 or day 00 gives 0, but 31 February, with each part in
  // range and no such day, gives -1. Hour 25 with minute 60 loses only the time: the date 29
  // February 2024 is kept.
  const struct {
    const char* Text;
    TDateTime Result;
  } cases[] = {{"20240131235959.123456+06", 0},
               {"20241331235959.123456+060", 0},
               {"20240100235959.123456+060", 0},
               {"20240231000000.000000+000", -1},
               {"20240229000000.000000+000", EncodeDate(2024, 2, 29)},
               {"20240229256000.000000+000", EncodeDate(2024, 2, 29)},
               {"2024xx31000000.000000+000", 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(c.Result, WmiDateToDateTime(c.Text), 1e-9) << c.Text;
}

// alice has sessions at 08:00 and 10:15:30.500, and the second must be answered. It is both the
// last record and the latest time, so the test does not tell these two rules apart.
TEST(UserLoginTime, TheLastSessionOfTheUserWinsIgnoringCase) {
  test::TimeZoneOverride utc("UTC");
  test::TUtmpFixture utmp({{301, "alice", "tty1", "2026-12-16T08:00:00,000000+00:00"},
                           {302, "carol", "pts/1", "2026-12-16T08:30:00,000000+00:00"},
                           {303, "alice", "pts/2", "2026-12-16T10:15:30,500000+00:00"}});
  TWindowsUserLoginTimeQuery query([] { return std::make_shared<TWMIQuery>(); });
  EXPECT_NEAR(EncodeDateTime(2026, 12, 16, 10, 15, 30, 500), query.GetLoginTimeOfUser("ALICE"), 1e-9);
  EXPECT_NEAR(EncodeDateTime(2026, 12, 16, 8, 30, 0, 0), query.GetLoginTimeOfUser("carol"), 1e-9);
  EXPECT_EQ(0, query.GetLoginTimeOfUser("dave"));
  // The start of a name is not enough: "alic" must not find alice.
  EXPECT_EQ(0, query.GetLoginTimeOfUser("alic"));
}

TEST(UserLoginTime, ALogonIdThatIsNoNumberNeverReachesTheQuery) {
  std::vector<std::string> statements;
  platform::RegisterWmiProvider("root\\fake", "Win32_LoggedOnUser", [] {
    TWmiObject injected, plain;
    injected.Properties = {{"Antecedent", std::string("x:Win32_Account.Domain=\"h\",Name=\"eve\"")},
                           {"Dependent", std::string("x:Win32_LogonSession.LogonId=\"1 OR LogonId = 2\"")}};
    return std::vector<TWmiObject>{injected};
  });
  // Session 2 exists and has a valid start time. Were the text "1 OR LogonId = 2" put into the
  // condition as it stands, this row would match and the answer would not be 0.
  platform::RegisterWmiProvider("root\\fake", "Win32_LogonSession", [] {
    TWmiObject session;
    session.Properties = {{"LogonId", std::string("2")}, {"StartTime", std::string("20240131235959.123456+060")}};
    return std::vector<TWmiObject>{session};
  });
  TWindowsUserLoginTimeQuery query([] {
    auto q = std::make_shared<TWMIQuery>();
    q->SetRoot("root\\fake");
    return q;
  });
  // EXPECT rather than ASSERT lets the test go on after a failure, so both providers are still
  // unregistered below.
  EXPECT_EQ(0, query.GetLoginTimeOfUser("eve"));
  platform::UnregisterWmiProvider("root\\fake", "Win32_LoggedOnUser");
  platform::UnregisterWmiProvider("root\\fake", "Win32_LogonSession");
}

TEST(WMIQuery, OpensReadsAndResets) {
  TTestNamespace ns;
  auto query = std::make_shared<TWMIQuery>("SELECT Name, Count FROM Test_Item WHERE Count > 1");
  query->SetRoot("root\\test");
  EXPECT_EQ(".", query->GetHost());
  auto rows = query->GetEnumerator();
  ASSERT_TRUE(rows->MoveNext());
  auto record = rows->GetCurrent();
  EXPECT_EQ("Beta", record->GetStringValue("Name", "-"));
  EXPECT_EQ(2, record->GetIntegerValue("Count", -1));
  EXPECT_EQ(7, record->GetIntegerValue("Info", 7)); // not selected: null
  TWmiValue value;
  record->GetPropertyValue("Nope", value);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
  ASSERT_TRUE(rows->MoveNext());
  EXPECT_FALSE(rows->MoveNext());

  query->SetWQLStatement("SELECT Name, Count FROM Test_Item WHERE Count > 1"); // the same: stays read
  // The query and its enumerator share one position: rows has read both matches, so the query is
  // at its end too.
  EXPECT_FALSE(query->MoveNext());
  query->SetWQLStatement("SELECT Name FROM Test_Item WHERE Count = 1");
  // New statement text drops the rows read before, and MoveNext opens the query by itself. The
  // root set earlier still holds.
  ASSERT_TRUE(query->MoveNext());
  EXPECT_EQ("alpha", query->GetStringValue("Name", ""));

  query->SetWQLStatement("SELECT FROM");
  // A malformed statement makes TryOpen answer false here, where ExecWqlQuery throws.
  EXPECT_FALSE(query->TryOpen("test"));
  EXPECT_FALSE(query->MoveNext());
  auto remote = std::make_shared<TWMIQuery>("SELECT * FROM Win32_LogonSession");
  remote->SetHost("otherpc");
  EXPECT_FALSE(remote->TryOpen("test"));
}
