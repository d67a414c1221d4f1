/*
 * Checks the rules that the repository records apply on their own, without any file. Items move
 * through transfer states as bytes and errors are set, and configurations and time frames are
 * copied with Assign and compared with IsStateEqualTo. What counts as equal depends on the
 * connection type and on the kind of account. The remaining tests cover assigning from a foreign
 * class and the fixed ids and texts, including what happens for values outside an enumeration.
 */
#include <gtest/gtest.h>

#include "datamodel/repos/DistribFileRepo.h"
#include "datamodel/repos/DistribFileRepoIds.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"
#include <functional>

namespace quil {
namespace {

using enum TItemTransferState;

// A changed sent count moves a waiting item to synchronizing, and a synchronizing one to
// transferred once the count reaches a total above zero. The other states in the table stay as
// they are. Totals of five billion check that the comparison is not cut to 32 bits.
TEST(RepoItem, TransferStateFollowsTheSentBytes) {
  struct TCase {
    TItemTransferState From;
    std::int64_t Total, Sent, NewSent;
    TItemTransferState To;
  };
  const TCase LCases[] = {
      {itWaitingForSync, 100, 0, 1, itSynchronizing},
      {itWaitingForSync, 100, 0, 100, itSynchronizing}, // one step moves one state only
      {itWaitingForSync, 100, 0, -5, itWaitingForSync},
      {itSynchronizing, 100, 10, 99, itSynchronizing},
      {itSynchronizing, 100, 10, 100, itTransferred},
      {itSynchronizing, 100, 10, 250, itTransferred},
      {itSynchronizing, 0, 10, 500, itSynchronizing},    // no total, never transferred
      {itSynchronizing, 100, 100, 100, itSynchronizing}, // the stored value changes nothing
      {itSynchronizing, 5'000'000'000, 1, 4'999'999'999, itSynchronizing},
      {itSynchronizing, 5'000'000'000, 1, 5'000'000'000, itTransferred},
      {itError, 100, 0, 100, itError},
      {itTransferred, 100, 100, 1, itTransferred},
      {itItemSyncDisabled, 100, 0, 100, itItemSyncDisabled},
  };
  for (const auto& c : LCases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.From) << " " << c.Total << " " << c.Sent << "->"
                                    << c.NewSent);
    TDistribFileRepoItem LItem;
    LItem.SetBytesTotal(c.Total);
    LItem.SetTransferState(c.From);
    LItem.SetBytesSent(c.Sent);
    // Needed because the SetBytesSent before it may already have moved the state. In the row with
    // 100 sent of 100, going from 0 to 100 reaches transferred. This line puts synchronizing back,
    // and setting 100 again must then change nothing.
    LItem.SetTransferState(c.From); // written directly, as a stored state is
    LItem.SetBytesSent(c.NewSent);
    EXPECT_EQ(LItem.GetTransferState(), c.To);
    EXPECT_EQ(LItem.GetBytesSent(), c.NewSent);
    // Progress does not mark the item as edited.
    EXPECT_EQ(LItem.GetAction(), TElementAction::eaNone);
  }

  // Traces a new item through both steps. Going from 0 to 10 only starts it although the total is
  // reached, 10 again is ignored, and 11 is a change at or above the total, so it completes.
  TDistribFileRepoItem LItem;
  LItem.SetBytesTotal(10);
  LItem.SetBytesSent(10);
  LItem.SetBytesSent(10);
  EXPECT_EQ(LItem.GetTransferState(), itSynchronizing) << "the same value again is no second step";
  LItem.SetBytesSent(11);
  EXPECT_EQ(LItem.GetTransferState(), itTransferred);
}

TEST(RepoItem, ErrorsMoveToErrorAndBlanksDoNot) {
  TDistribFileRepoItem LItem;
  // Takes the item out of its initial state first, so that the blank error text can be seen to
  // leave synchronizing alone.
  LItem.SetBytesSent(1);
  LItem.SetLastError(" \t ");
  EXPECT_EQ(LItem.GetTransferState(), itSynchronizing);
  LItem.SetLastError("Access denied");
  EXPECT_EQ(LItem.GetTransferState(), itError);
  LItem.SetLastError("");
  // 5 of 5 bytes would complete a synchronizing item. Here neither that nor the cleared error text
  // moves the state.
  LItem.SetBytesTotal(5);
  LItem.SetBytesSent(5);
  EXPECT_EQ(LItem.GetTransferState(), itError) << "no rule leads out of an error";
  EXPECT_EQ(LItem.GetLastError(), "");

  TDistribFileRepoStatus LStatus;
  LStatus.SetLastError("Disk full");
  EXPECT_TRUE(LStatus.GetIsWithError());
  // Blank text clears the error flag but is still stored unchanged.
  LStatus.SetLastError("   ");
  EXPECT_FALSE(LStatus.GetIsWithError());
  EXPECT_EQ(LStatus.GetLastError(), "   ");
}

// Returns the message of a failed Assign, or an empty text if it succeeded. Exceptions not derived
// from Exception pass through.
std::string AssignFailure(TQuilData& ATarget, const TObject& ASource) {
  try {
    ATarget.Assign(ASource);
    return {};
  } catch (const Exception& e) {
    return e.Message();
  }
}

// A failed Assign is not undone: id and name have already been copied when the exception is
// raised, so a caller that catches it holds a partly changed target.
TEST(RepoRecords, ForeignAssignRaisesAfterTheDataRootFields) {
  TQuilData LForeign;
  LForeign.SetID("{FOREIGN}");
  LForeign.SetName("foreign");
  TDistribFileRepoConfig LConfig;
  TDistribFileRepoItem LItem;
  TDistribFileRepoSyncTimeFrame LFrame;
  TDistribFileRepo LRepo;
  // Pointers to the base class let one loop cover four record types. The expected message starts
  // with the name of the actual class.
  for (TQuilData* LTarget : std::initializer_list<TQuilData*>{&LConfig, &LItem, &LFrame, &LRepo}) {
    SCOPED_TRACE(LTarget->ClassName());
    EXPECT_EQ(AssignFailure(*LTarget, LForeign), LTarget->ClassName() + ".Assign: Invalid source object");
    EXPECT_EQ(LTarget->GetID(), "{FOREIGN}");
    EXPECT_EQ(LTarget->GetName(), "foreign");
  }

  // The status is the exception among these records. It accepts any TQuilData, takes over the id
  // and keeps its own error code.
  TDistribFileRepoStatus LStatus;
  LStatus.SetLastErrorCode(7);
  EXPECT_EQ(AssignFailure(LStatus, LForeign), "");
  EXPECT_EQ(LStatus.GetID(), "{FOREIGN}");
  EXPECT_EQ(LStatus.GetLastErrorCode(), 7);
  // Raises even when an object is compared with itself, so neither the status nor the item can be
  // used where states are compared.
  EXPECT_THROW(LStatus.IsStateEqualTo(LStatus), ENotImplemented);
  EXPECT_THROW(LItem.IsStateEqualTo(LItem), ENotImplemented);
}

TEST(RepoConfig, DefaultsAndCopy) {
  TDistribFileRepoConfig a;
  // 38 characters are a GUID in braces: 32 digits, 4 hyphens and 2 braces.
  EXPECT_EQ(a.GetID().size(), 38u);
  EXPECT_EQ(a.GetConnectionType(), TConnectionType::ctUNC);
  EXPECT_TRUE(a.GetUseGlobalAccount());
  EXPECT_EQ(a.GetBandWidthLimit(), 1024);
  EXPECT_EQ(a.GetSSLVersion(), TSSLVersion::sslTLS12);
  EXPECT_EQ(a.GetTLSMode(), TTlsMode::tmImplicit);
  EXPECT_EQ(a.GetChannelEncryption(), TChannelEncryption::ceCommandAndData);
  EXPECT_NE(a.GetID(), TDistribFileRepoConfig().GetID());

  a.SetConnectionType(TConnectionType::ctFTPS);
  a.SetFtpServer("ftp.example.test");
  a.SetFtpPort(990);
  a.SetUseGlobalAccount(false);
  a.SetUserName("sync");
  a.SetPassword("pw");
  a.SetAcceptUntrustedCertificates(true);
  a.SetTLSMode(TTlsMode::tmExplicit);
  TDistribFileRepoConfig b;
  b.Assign(a);
  EXPECT_EQ(b.GetID(), a.GetID());
  EXPECT_TRUE(b.IsStateEqualTo(a));
  EXPECT_TRUE(b.Equals(a));
  // Equals must ignore the letter case of the id.
  b.SetID(LowerCase(a.GetID()));
  EXPECT_TRUE(b.Equals(a));
}

// Only settings that the connection type uses take part in the comparison. A changed FTP server is
// ignored on a share, and a TLS mode is ignored on plain FTP but counts for FTPS. Paths and FTP
// server names ignore letter case, and the bandwidth settings count on types that use neither.
TEST(RepoConfig, StateComparisonByConnectionType) {
  using enum TConnectionType;
  struct TCase {
    const char* What;
    TConnectionType Type;
    // Applied to the copy only, so it is the single difference between the two configurations.
    std::function<void(TDistribFileRepoConfig&)> Change;
    bool Equal;
  };
  const TCase LCases[] = {
      {"UNC path letter case", ctUNC, [](auto& c) { c.SetUncPath("\\\\SERVER\\SHARE"); }, true},
      {"UNC path", ctUNC, [](auto& c) { c.SetUncPath("\\\\server\\other"); }, false},
      {"global credential", ctUNC, [](auto& c) { c.SetCredentialId("{B}"); }, false},
      {"own user name unused with global account", ctUNC, [](auto& c) { c.SetUserName("x"); }, true},
      {"FTP server on a share", ctUNC, [](auto& c) { c.SetFtpServer("x"); }, true},
      {"bandwidth limit", ctUNC, [](auto& c) { c.SetBandWidthLimit(5); }, false},
      {"bandwidth switch", ctQUILServer, [](auto& c) { c.SetIsWithBandWidthLimit(true); }, false},
      {"paths on the server type", ctQUILServer, [](auto& c) { c.SetUncPath("x"); }, true},
      {"connection type", ctUNC, [](auto& c) { c.SetConnectionType(ctFTP); }, false},
      {"FTP server letter case", ctFTP, [](auto& c) { c.SetFtpServer("FTP.EXAMPLE.TEST"); }, true},
      {"FTP port", ctFTP, [](auto& c) { c.SetFtpPort(2121); }, false},
      {"passive mode", ctFTP, [](auto& c) { c.SetFtpIsPassive(true); }, false},
      {"anonymous logon", ctFTP, [](auto& c) { c.SetFtpIsAnonymous(true); }, false},
      {"TLS settings on plain FTP", ctFTP, [](auto& c) { c.SetTLSMode(TTlsMode::tmExplicit); }, true},
      {"TLS mode", ctFTPS, [](auto& c) { c.SetTLSMode(TTlsMode::tmExplicit); }, false},
      {"self-signed certificates", ctFTPS, [](auto& c) { c.SetAcceptSelfSignedCertificates(true); }, false},
      {"SSL version", ctFTPS, [](auto& c) { c.SetSSLVersion(TSSLVersion::sslTLS11); }, false},
  };
  for (const auto& c : LCases) {
    SCOPED_TRACE(c.What);
    TDistribFileRepoConfig a;
    // Path, server and credential are filled for every type, so a case expected to be equal passes
    // because the field is ignored, not because it is empty on both sides.
    a.SetConnectionType(c.Type);
    a.SetUncPath("\\\\server\\share");
    a.SetFtpServer("ftp.example.test");
    a.SetCredentialId("{A}");
    TDistribFileRepoConfig b;
    b.Assign(a);
    c.Change(b);
    EXPECT_EQ(a.IsStateEqualTo(b), c.Equal);
    EXPECT_EQ(b.IsStateEqualTo(a), c.Equal) << "the same from both sides";
  }
}

// With an own account, user name and password become part of the state. The server type is not
// among the types tried here.
TEST(RepoConfig, OwnCredentialsCountUnlessAnonymous) {
  for (const auto LType : {TConnectionType::ctUNC, TConnectionType::ctFTP, TConnectionType::ctFTPS}) {
    SCOPED_TRACE(static_cast<int>(LType));
    TDistribFileRepoConfig a;
    a.SetConnectionType(LType);
    a.SetUseGlobalAccount(false);
    a.SetUserName("sync");
    a.SetPassword("pw");
    TDistribFileRepoConfig b;
    b.Assign(a);
    b.SetUserName("SYNC");
    EXPECT_TRUE(a.IsStateEqualTo(b)) << "user names ignore case";
    b.SetPassword("PW");
    EXPECT_FALSE(a.IsStateEqualTo(b)) << "passwords do not";
    if (LType == TConnectionType::ctUNC)
      continue;
    // The passwords still differ at this point, pw against PW. With anonymous logon on both sides
    // they no longer count, so the two become equal again. The share is left out above because
    // this switch belongs to FTP.
    a.SetFtpIsAnonymous(true);
    b.SetFtpIsAnonymous(true);
    EXPECT_TRUE(a.IsStateEqualTo(b));
    EXPECT_TRUE(b.IsStateEqualTo(a));
  }
}

TEST(RepoTimeFrame, DefaultsTimeOfDayAndComparison) {
  TDistribFileRepoSyncTimeFrame a;
  EXPECT_EQ(a.GetTaskId().size(), 38u);
  // The default window runs from 22:00 to 5:00 and so passes midnight. An end before the start is
  // a normal value here, not an error.
  EXPECT_DOUBLE_EQ(a.GetStartTime(), EncodeTime(22, 0, 0, 0));
  EXPECT_DOUBLE_EQ(a.GetEndTime(), EncodeTime(5, 0, 0, 0));
  // The setter keeps the time of day and drops the date.
  a.SetEndTime(EncodeDateTime(2025, 3, 4, 6, 15, 0, 0));
  EXPECT_DOUBLE_EQ(a.GetEndTime(), EncodeTime(6, 15, 0, 0));

  TDistribFileRepoSyncTimeFrame b;
  b.Assign(a);
  EXPECT_EQ(b.GetTaskId(), a.GetTaskId());
  EXPECT_TRUE(b.Equals(a));
  EXPECT_TRUE(b.IsStateEqualTo(a));
  b.SetFileRepoId("{OTHER}");
  EXPECT_TRUE(b.IsStateEqualTo(a)) << "the owner is not state";
  b.SetRestricted(true);
  EXPECT_FALSE(b.IsStateEqualTo(a));
  EXPECT_FALSE(a.IsStateEqualTo(b));
  // Undoes the previous change, so that each of the following checks rests on one difference
  // alone.
  b.Assign(a);
  b.SetStartWeekday(TWeekDay::wdFriday);
  EXPECT_FALSE(b.IsStateEqualTo(a));
  b.Assign(a);
  // A pending action counts as state, even if all the times and days agree.
  b.ForceAction(TElementAction::eaEdit);
  EXPECT_FALSE(b.IsStateEqualTo(a));
}

// For a value outside the enumeration the output argument is left as it was. Callers that pass a
// variable used before get the old text back, so it has to be preset.
TEST(RepoIds, FixedTextsAndOutOfRangeValues) {
  std::string_view LId = "unchanged";
  TDistribFileRepoIds::GetSyncStateIconId(TDfrSyncState::ssNoAutomaticSync, LId);
  EXPECT_EQ(LId, TDistribFileRepoIds::FIconId_Warning);
  TDistribFileRepoIds::GetContentFolderId(TDfrContentType::ctAvira, LId);
  EXPECT_EQ(LId, "{7F5F1B1A-EEBB-4E53-9606-B50D3E5F3781}");
  // 9 names no content type, so the id from the call before remains. This check depends on that
  // order.
  TDistribFileRepoIds::GetContentFolderId(static_cast<TDfrContentType>(9), LId);
  EXPECT_EQ(LId, "{7F5F1B1A-EEBB-4E53-9606-B50D3E5F3781}");

  std::string LText = "unchanged";
  SSLVersionToStr(static_cast<TSSLVersion>(7), LText);
  EXPECT_EQ(LText, "unchanged");
  SSLVersionToStr(TSSLVersion::sslTLS11, LText);
  EXPECT_EQ(LText, "TLS 1.1");
  ChannelEncryptionToStr(TChannelEncryption::ceCommandAndData, LText);
  EXPECT_EQ(LText, "_COMMAND AND DATACHANNEL_");
  // 31 is 1 + 2 + 4 + 8 + 16, the five lowest bits. A content type added to the full set changes
  // this number.
  EXPECT_EQ(AllDfrContentTypes.ToBits(), 31u);
}

} // namespace
} // namespace quil
