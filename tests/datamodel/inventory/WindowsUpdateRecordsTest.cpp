// Windows update records: what a new update holds, which values count as delivered, how
// updates copy, and the result with its log in both of its document forms.
#include <gtest/gtest.h>

#include "datamodel/deployment/inventory/WindowsUpdateData.h"
#include "platform/rtl/Clock.h"
#include "tests/datamodel/inventory/InventoryTestSupport.h"

namespace quil::test {
namespace {

// The set of unavailable names is matched case-sensitively in upper case: TITLE is found, Title is
// not. CATEGORIES is in it from the start, while the plain text lists such as KBIDS are not, so
// their names never show whether they were delivered.
TEST(WindowsUpdates, ANewUpdateHasEveryValueButItsListsUnavailable) {
  TUpdate LUpdate;
  EXPECT_TRUE(LUpdate.GetIsInstalled());
  EXPECT_EQ(LUpdate.GetRebootBehavior(), TWindowsUpdateRebootBehavior::rbCanRequestReboot);
  EXPECT_EQ(LUpdate.GetUninstallRebootBehavior(), TWindowsUpdateRebootBehavior::rbCanRequestReboot);
  const auto& LNames = LUpdate.GetUnavailableValueNames();
  for (const char* LName : {"TITLE", "ISINSTALLED", "CATEGORIES", "UNAVAILABLEVALUENAMES", "CLIENTID", "WUMID",
                            "UPDATEID", "UPDATEREVISIONNUMBER", "DEADLINE", "UNINSTALLREBOOTBEHAVIOR", "NAME"})
    EXPECT_TRUE(LNames.Contains(LName)) << LName;
  for (const char* LName : {"KBIDS", "DOWNLOADURLS", "LANGUAGES", "MOREINFOURLS", "SUPERSEDEDUPDATEIDS",
                            "BUNDLEDUPDATES", "UNINSTALLATIONSTEPS", "Title", "NOSUCHVALUE"})
    EXPECT_FALSE(LNames.Contains(LName)) << LName;
  // The next test does arithmetic with Count, so it has to agree with the names actually handed
  // out.
  EXPECT_EQ(LNames.Count(), LNames.Names().size());
}

// A setter delivers a value by taking its name out of the set. Whether it does so depends on the
// value for dates and deadlines, but not for texts.
TEST(WindowsUpdates, SettersDeliverTheirValuesButDatesAndDeadlinesOnlyWhenSet) {
  TUpdate LUpdate;
  // The reference is bound once and read after each setter, so it shows the live set of LUpdate
  // and not a snapshot.
  const auto& LNames = LUpdate.GetUnavailableValueNames();
  const std::size_t LAll = LNames.Count();
  LUpdate.SetTitle("");
  EXPECT_FALSE(LNames.Contains("TITLE")) << "an empty text is a delivered value";
  // Zero, negative and blank inputs go first, while the names are still in the set. A valid value
  // set earlier would already have removed the name and hidden a wrong delivery.
  LUpdate.SetInstallDate(0);
  LUpdate.SetInstallDate(-3);
  LUpdate.SetLastDeploymentChangeTime(0);
  LUpdate.SetDeadLine(" \t ");
  EXPECT_TRUE(LNames.Contains("INSTALLDATE"));
  EXPECT_TRUE(LNames.Contains("LASTDEPLOYMENTCHANGETIME"));
  EXPECT_TRUE(LNames.Contains("DEADLINE"));
  LUpdate.SetInstallDate(45000.5);
  LUpdate.SetDeadLine("2024-12-31");
  EXPECT_FALSE(LNames.Contains("INSTALLDATE"));
  EXPECT_FALSE(LNames.Contains("DEADLINE"));
  LUpdate.SetWUMId("{W}");
  LUpdate.SetClientId("C1");
  LUpdate.SetUpdateRevisionNumber(201);
  EXPECT_FALSE(LNames.Contains("WUMID"));
  EXPECT_FALSE(LNames.Contains("CLIENTID"));
  EXPECT_FALSE(LNames.Contains("UPDATEREVISIONNUMBER"));
  // The six delivered names are TITLE, INSTALLDATE, DEADLINE, WUMID, CLIENTID and
  // UPDATEREVISIONNUMBER. LASTDEPLOYMENTCHANGETIME got only a 0 and still counts as unavailable.
  EXPECT_EQ(LNames.Count(), LAll - 6);
  EXPECT_EQ(LUpdate.GetAction(), TElementAction::eaNone) << "setters mark nothing";

  // KBIDS has no entry in the set, so the count cannot show whether Clear empties this list; that
  // needs its own check below.
  LUpdate.GetKBIDs().Add("KB5000001");
  LUpdate.Clear();
  EXPECT_EQ(LNames.Count(), LAll);
  EXPECT_EQ(LUpdate.GetWUMId(), "");
  EXPECT_EQ(LUpdate.GetKBIDs().Count(), 0);
  EXPECT_TRUE(LUpdate.GetIsInstalled());
}

TEST(WindowsUpdates, ReadingADocumentDeliversWhatItHolds) {
  TUpdate LSource;
  LSource.SetTitle("Security update");
  LSource.GetKBIDs().Add("KB5000001");
  // Add takes over the new category and returns a reference to it, which is why the id can still
  // be set after ownership has moved into the list.
  LSource.GetCategories().Add(std::make_unique<TUpdateCategory>()).SetCategoryID("{CAT}");
  TUpdate LRead;
  ReadXml(LRead, WriteXml(LSource));
  EXPECT_EQ(LRead.GetTitle(), "Security update");
  EXPECT_EQ(LRead.GetKBIDs().GetCommaText(), "KB5000001");
  ASSERT_EQ(LRead.GetCategories().Count(), 1u);
  EXPECT_EQ(LRead.GetCategories()[0]->GetCategoryID(), "{CAT}");
  EXPECT_FALSE(LRead.GetUnavailableValueNames().Contains("TITLE"));
  EXPECT_TRUE(LRead.GetUnavailableValueNames().Contains("INSTALLDATE")) << "a date of 0 is no value";
}

// Assign carries values across, but the record of what was unavailable stays that of the target.
// Severity arrives as Critical, yet the set of names is the same as before the copy.
TEST(WindowsUpdates, CopiesTakeTheValuesButNotWhatWasUnavailable) {
  TUpdate LSource;
  LSource.SetIsPresent(true);
  LSource.SetBrowseOnly(false);
  LSource.SetSeverity("Critical");
  LSource.GetSupersededUpdateIDs().Add("{OLD}");
  LSource.GetCategories().Add(std::make_unique<TUpdateCategory>()).SetCategoryID("{CAT}");
  TUpdate LTarget;
  LTarget.SetBrowseOnly(true);
  // Plain auto makes a copy of the names here. A reference would follow LTarget through Assign,
  // and the comparison at the end would prove nothing.
  const auto LBefore = LTarget.GetUnavailableValueNames().Names();
  LTarget.Assign(LSource);
  EXPECT_TRUE(LTarget.GetIsPresent());
  EXPECT_FALSE(LTarget.GetBrowseOnly());
  EXPECT_EQ(LTarget.GetSeverity(), "Critical");
  EXPECT_EQ(LTarget.GetSupersededUpdateIDs().GetCommaText(), "{OLD}");
  ASSERT_EQ(LTarget.GetCategories().Count(), 1u);
  // The pointers differ because the category is duplicated; each update keeps its own object.
  EXPECT_NE(LTarget.GetCategories()[0], LSource.GetCategories()[0]);
  EXPECT_EQ(LTarget.GetUnavailableValueNames().Names(), LBefore);

  // Categories are equal when their ids match without regard to case; the differing name plays no
  // part.
  TUpdateCategory a, b;
  a.SetCategoryID("{cat}");
  b.SetCategoryID("{CAT}");
  b.SetName("other name");
  EXPECT_TRUE(a.Equals(b));
  b.SetCategoryID("{DOG}");
  EXPECT_FALSE(a.Equals(b));
}

// The four times all differ, so a swapped pair shows up in a comparison, and the error text holds
// characters that XML must escape.
TUpdateResultLog FilledLog() {
  TUpdateResultLog LLog;
  LLog.SetDownloadNeeded(true);
  LLog.SetDownloadStartTime(EncodeDateTime(2024, 3, 1, 10, 0, 0, 0));
  LLog.SetDownloadEndTime(EncodeDateTime(2024, 3, 1, 10, 5, 0, 0));
  LLog.SetInstallStartTime(EncodeDateTime(2024, 3, 1, 10, 6, 0, 0));
  LLog.SetInstallEndTime(EncodeDateTime(2024, 3, 1, 10, 9, 30, 0));
  LLog.SetTitle("KB5000001");
  LLog.SetAction("Install");
  LLog.SetResult("Succeeded");
  LLog.SetSeverity("Critical");
  LLog.SetUpdateType("Software");
  LLog.SetAffectedProduct("Windows 11");
  LLog.SetError("none <&>");
  return LLog;
}

// Values are read by name through the class information, so the names must match the properties
// exactly: the result of FindProperty is used at once without a check. A new log property has to
// be added to this list to be compared.
void ExpectSameLog(const TUpdateResultLog& a, const TUpdateResultLog& b) {
  for (const char* LName :
       {"DownloadNeeded", "DownloadStartTime", "DownloadEndTime", "InstallStartTime", "InstallEndTime", "Title",
        "Action", "Result", "Severity", "UpdateType", "AffectedProduct", "Error"}) {
    const TPropertyInfo* p = a.ClassInfo().FindProperty(LName);
    switch (p->PropertyType().Kind()) {
    case TTypeKind::tkString:
      EXPECT_EQ(p->GetString(a), p->GetString(b)) << LName;
      break;
    // Times are compared without a tolerance, so a document has to bring them back exactly.
    case TTypeKind::tkFloat:
      EXPECT_EQ(p->GetFloat(a), p->GetFloat(b)) << LName;
      break;
    default:
      EXPECT_EQ(p->GetOrdinal(a), p->GetOrdinal(b)) << LName;
    }
  }
}

TEST(WindowsUpdates, AResultLogKeepsItsTwelveValuesAndIgnoresItsDateTexts) {
  auto LLog = FilledLog();
  TXmlSerializer LWriter;
  LLog.Serialize(LWriter);
  std::string LXml = LWriter.GetXml();
  for (const char* LText : {"DownloadStartTimeStr", "DownloadEndTimeStr", "InstallStartTimeStr", "InstallEndTimeStr"})
    EXPECT_NE(LXml.find(LText), std::string::npos) << LText;
  // a changed date text changes nothing
  const auto LPos = LXml.find("<InstallEndTimeStr>") + std::string("<InstallEndTimeStr>").size();
  // LPos stands just behind the opening tag, and the next '<' begins the closing tag, so only the
  // text between them is replaced and the document stays well-formed.
  LXml.replace(LPos, LXml.find('<', LPos) - LPos, "1.1.1999 00:00:00");
  TUpdateResultLog LRead;
  TXmlSerializer LReader;
  LReader.SetXml(LXml);
  LRead.Deserialize(LReader);
  ExpectSameLog(LRead, LLog);
}

TEST(WindowsUpdates, ALogWithoutItsObjectKeepsTheTimesOfItsCreation) {
  const TDateTime LCreated = EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
  // The override has to be in place before the log is created, because the log takes its times
  // from the clock at that moment.
  TClockOverride LClock(std::make_shared<TFakeClock>(LCreated));
  TUpdateResultLog LLog;
  EXPECT_EQ(LLog.GetInstallEndTime(), LCreated);
  TXmlSerializer LSerializer;
  // Neither document holds the log's own object: the first has a foreign wrapper, the second an
  // enclosing result with a bare Title. Both reads must leave the title empty and the times as
  // they were.
  LSerializer.SetXml("<Wrapper><Other><Title>x</Title></Other></Wrapper>");
  LLog.Deserialize(LSerializer);
  LSerializer.SetXml("<TUpdateResult><Title>x</Title></TUpdateResult>");
  LLog.Deserialize(LSerializer);
  EXPECT_EQ(LLog.GetDownloadStartTime(), LCreated);
  EXPECT_EQ(LLog.GetInstallEndTime(), LCreated);
  EXPECT_EQ(LLog.GetTitle(), "");

  TUpdateResultLogList LList;
  LList.Add(std::make_unique<TUpdateResultLog>());
  // The serializer still holds the second document, which has no list in it, so the entry added
  // before must survive.
  LList.Deserialize(LSerializer);
  EXPECT_EQ(LList.Count(), 1u) << "without a list nothing changes";
}

TEST(WindowsUpdates, ResultLogListsCopyIntoOwnersAndShareIntoReferrers) {
  TUpdateResultLogList LOwning;
  LOwning.Add(std::make_unique<TUpdateResultLog>(FilledLog()));
  LOwning.Add(std::make_unique<TUpdateResultLog>());

  TUpdateResultLogList LCopies;
  LCopies.Assign(LOwning);
  LCopies.Assign(LOwning);
  ASSERT_EQ(LCopies.Count(), 2u) << "assigning again does not add the logs twice";
  EXPECT_NE(LCopies[0], LOwning[0]);
  ExpectSameLog(*LCopies[0], *LOwning[0]);

  // The argument false makes a list that does not own its entries: Assign then copies pointers
  // only. LOwning is declared earlier and therefore outlives it.
  TUpdateResultLogList LReferring(false);
  LReferring.Assign(LOwning);
  ASSERT_EQ(LReferring.Count(), 2u);
  EXPECT_EQ(LReferring[0], LOwning[0]);

  // an owning list never adopts what another list holds: it copies from a referring one too
  TUpdateResultLogList LFromReferring;
  LFromReferring.Assign(LReferring);
  ASSERT_EQ(LFromReferring.Count(), 2u);
  EXPECT_NE(LFromReferring[0], LOwning[0]);
}

TEST(WindowsUpdates, ResultLogListsSkipEntriesTheyCannotRead) {
  TUpdateResultLogList LList;
  LList.Add(std::make_unique<TUpdateResultLog>(FilledLog()));
  LList.Add(std::make_unique<TUpdateResultLog>(FilledLog()));
  TXmlSerializer LWriter;
  LList.Serialize(LWriter);
  std::string LXml = LWriter.GetXml();
  // 37 is the length of the searched element: 16 for the opening tag, 4 for true and 17 for the
  // closing tag. Only the first match is replaced, so the first log becomes unreadable and the
  // second stays intact.
  LXml.replace(LXml.find("<DownloadNeeded>true</DownloadNeeded>"), 37, "<DownloadNeeded>perhaps</DownloadNeeded>");

  TUpdateResultLogList LRead;
  // This entry must be gone after reading. Had it been kept, the count would be 2 and not 1.
  LRead.Add(std::make_unique<TUpdateResultLog>());
  TXmlSerializer LReader;
  LReader.SetXml(LXml);
  LRead.Deserialize(LReader);
  ASSERT_EQ(LRead.Count(), 1u);
  ExpectSameLog(*LRead[0], *LList[1]);
}

TEST(WindowsUpdates, AResultCarriesItsLogAsADocumentWithoutEncoding) {
  TUpdateResult LResult;
  EXPECT_EQ(LResult.GetLogId().size(), 38u);
  // The temporary is a second result, so the check shows that each of the two got its own id.
  EXPECT_NE(LResult.GetLogId(), TUpdateResult().GetLogId());
  LResult.GetResultLog().Assign(FilledLog());
  LResult.SetActionResult(TWindowsUpdateResultType::urtFailed);
  const std::string LLogXml = LResult.GetResultLogAsXML();
  EXPECT_EQ(LLogXml.find("encoding"), std::string::npos) << LLogXml;
  // With a start position of 0, rfind can match only at the very beginning, so this tests that the
  // text starts with the XML declaration.
  EXPECT_EQ(LLogXml.rfind("<?xml", 0), 0u) << LLogXml;

  TUpdateResult LFromText;
  LFromText.SetResultLogAsXML(LLogXml);
  ExpectSameLog(LFromText.GetResultLog(), LResult.GetResultLog());

  TUpdateResult LRead;
  ReadXml(LRead, WriteXml(LResult));
  // LRead had an id of its own from its creation; reading must replace it with the stored one.
  EXPECT_EQ(LRead.GetLogId(), LResult.GetLogId());
  EXPECT_EQ(LRead.GetActionResult(), TWindowsUpdateResultType::urtFailed);
  ExpectSameLog(LRead.GetResultLog(), LResult.GetResultLog());
}

} // namespace
} // namespace quil::test
