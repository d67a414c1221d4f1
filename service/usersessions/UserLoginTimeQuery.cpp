/*
 * Finds a user's logon time by joining two management queries by hand. The first lists pairs of
 * account and logon session; for a matching account the logon ID is cut from the session reference
 * and put into the second query, whose StartTime WmiDateToDateTime converts. If several sessions
 * match, the last one that has a row decides the result. The queries are two objects because a new
 * statement discards the rows of its query, which would end the outer loop early.
 */
#include "service/usersessions/UserLoginTimeQuery.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/TextCompare.h"

#include <algorithm>

namespace quil {

namespace {

// The digits at [AFrom, AFrom + ACount) of the text, or -1.
int Digits(std::string_view AText, std::size_t AFrom, std::size_t ACount) {
  // The range must lie inside the text; the length test in WmiDateToDateTime sees to that.
  int value = 0;
  for (std::size_t i = AFrom; i < AFrom + ACount; ++i) {
    if (AText[i] < '0' || AText[i] > '9')
      return -1;
    value = value * 10 + (AText[i] - '0');
  }
  return value;
}

constexpr std::int32_t QueryFlags = 48; // return at once, forward only

} // namespace

TDateTime WmiDateToDateTime(std::string_view AText) {
  if (AText.size() != 25)
    return 0;
  const int year = Digits(AText, 0, 4), month = Digits(AText, 4, 2), day = Digits(AText, 6, 2);
  if (month < 1 || month > 12 || day < 1 || day > 31)
    return 0;
  TDateTime date = 0;
  // February 30 passes the range test above and fails here, giving -1.
  if (year < 0 || !TryEncodeDate(year, month, day, date))
    return -1;
  // In "20240131081530.123456+060" the point is at offset 14, so the milliseconds start at 15;
  // three of the six digits are used, giving 08:15:30.123.
  const int hour = Digits(AText, 8, 2), minute = Digits(AText, 10, 2), second = Digits(AText, 12, 2),
            milli = Digits(AText, 15, 3);
  TDateTime time = 0;
  if (hour >= 0 && minute >= 0 && second >= 0 && milli >= 0 && TryEncodeTime(hour, minute, second, milli, time))
    return date + time;
  // An unusable time is dropped and the date alone, midnight, is returned.
  return date;
}

TWindowsUserLoginTimeQuery::TWindowsUserLoginTimeQuery(TWmiQueryFactory AWmiQueryFactory)
    : FWmiQueryFactory(std::move(AWmiQueryFactory)) {}

TDateTime TWindowsUserLoginTimeQuery::GetLoginTimeOfUser(const std::string& AUserName) {
  auto track = UlvexLogger()->TrackMethod("GetLoginTimeOfUser");
  TDateTime result = 0;
  IWMIQueryPtr users = FWmiQueryFactory(), sessions = FWmiQueryFactory();
  if (!users || !sessions)
    return result;
  users->SetQueryExecFlags(QueryFlags);
  sessions->SetQueryExecFlags(QueryFlags);
  users->SetWQLStatement("SELECT Antecedent, Dependent FROM Win32_LoggedOnUser");
  // The quotes keep "anna" from matching "annabel".
  const std::string needle = LowerCase("name=\"" + AUserName + "\"");
  auto enumerator = users->GetEnumerator();
  while (enumerator->MoveNext()) {
    auto record = enumerator->GetCurrent();
    if (LowerCase(record->GetStringValue("Antecedent", "")).find(needle) == std::string::npos)
      continue;
    const std::string dependent = record->GetStringValue("Dependent", "");
    // LogonId="12345" yields 12345; without a closing quote the rest of the text is taken.
    const std::size_t equals = dependent.find('=');
    if (equals == std::string::npos)
      continue;
    const std::size_t open = dependent.find('"', equals);
    if (open == std::string::npos)
      continue;
    const std::size_t close = dependent.find('"', open + 1);
    const std::string logonId =
        dependent.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    // The ID goes into the statement: anything but digits could change the query.
    if (logonId.empty() || !std::all_of(logonId.begin(), logonId.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    sessions->SetWQLStatement("SELECT StartTime FROM Win32_LogonSession WHERE LogonId = " + logonId);
    auto sessionRows = sessions->GetEnumerator();
    if (sessionRows->MoveNext())
      result = WmiDateToDateTime(sessionRows->GetCurrent()->GetStringValue("StartTime", ""));
  }
  UlvexLogger()->LogDateTime("Login time", result);
  return result;
}

} // namespace quil
