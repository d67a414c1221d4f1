/*
 * Implements the copying, comparing and change tracking of a file repository record and its parts.
 * Equals asks whether two records are the same one, by ID or task ID, while IsStateEqualTo asks
 * whether their settings match. The repository builds its two configurations and its status in its
 * constructor and passes its own ID on to the status and the time frames, both when the ID changes
 * and when a frame is added. Assign copies the parts in place, pairing time frames by task ID.
 * Setters of items and statuses also derive the transfer state or the error flag from the value
 * they are given.
 */
#include "datamodel/repos/DistribFileRepo.h"

#include "core/data/RecordLists.h"
#include "core/data/UlvexCoreUtils.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/repos/DistribFileRepoIds.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// The source of an Assign as the target's class; another class raises.
template <class T>
const T& SourceOfClass(const T& ATarget, const TObject& ASource) {
  // A class derived from T is accepted too; only the fields declared at T's level are then read
  // through the result.
  if (auto source = dynamic_cast<const T*>(&ASource))
    return *source;
  throw Exception(ATarget.ClassName() + ".Assign: Invalid source object");
}

const std::string& IdOrEmpty(const TQuilData* AData) {
  // Callers get a reference, so the empty result must outlive the call; a static string does, a
  // local one would dangle.
  static const std::string KEmpty;
  return AData ? AData->GetID() : KEmpty;
}

// Frames leave the data root's ID empty: they are known by their task ID, which their own
// equality compares, so matching by ID would take them all for one frame.
TCollectionUpdater<TDistribFileRepoSyncTimeFrame>& TimeFrameUpdater() {
  // Built on first use and shared by all repositories from then on. It keeps no repository of its
  // own; both lists are passed with each update.
  static const auto updater = std::make_shared<TCollectionUpdater<TDistribFileRepoSyncTimeFrame>>(
      [](const TObject& ATarget, const TObject& ASource) { return ATarget.Equals(ASource); }, AllUpdateActions);
  return *updater;
}

bool StateEqual(const TQuilData* A, const TQuilData* B) {
  // Two missing parts count as equal, one missing part as a difference.
  if (!A || !B)
    return A == B;
  return A->IsStateEqualTo(*B);
}

} // namespace

// ---------------- TDistribFileRepoConfig ----------------

TDistribFileRepoConfig::TDistribFileRepoConfig() {
  // The ID is set here and not in AssignDefaultValues, so resetting a configuration to its
  // defaults later keeps its identity.
  FID = NewGuidString();
  AssignDefaultValues();
}

void TDistribFileRepoConfig::AssignDefaultValues() {
  FConnectionType = TConnectionType::ctUNC;
  FUseGlobalAccount = true;
  FFtpIsAnonymous = false;
  // Only the amount is reset. FIsWithBandWidthLimit, which is stored separately, keeps its value,
  // as do the paths, the server, the credentials and the certificate flags.
  FBandWidthLimit = 1024;
  FSSLVersion = TSSLVersion::sslTLS12;
  FTLSMode = TTlsMode::tmImplicit;
  FChannelEncryption = TChannelEncryption::ceCommandAndData;
}

void TDistribFileRepoConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  AssignDeclaredFields(SourceOfClass(*this, ASource));
}

bool TDistribFileRepoConfig::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TDistribFileRepoConfig*>(&AObj);
  return other && SameText(GetID(), other->GetID());
}

bool TDistribFileRepoConfig::CredentialsEqual(const TDistribFileRepoConfig& AOther) const {
  // Only this side's flag is read, so callers must first have found FUseGlobalAccount equal on
  // both sides. With a global account the stored user name and password are ignored; without one
  // the credential ID is. User names compare without case, passwords exactly.
  if (FUseGlobalAccount)
    return FCredentialId == AOther.FCredentialId;
  return SameText(FUserName, AOther.FUserName) && FPassword == AOther.FPassword;
}

bool TDistribFileRepoConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDistribFileRepoConfig*>(&AObj);
  if (!other || FConnectionType != other->FConnectionType)
    return false;
  // The limit counts even while it is switched off: 1024 against 2048 is a difference although
  // neither side applies it.
  if (FBandWidthLimit != other->FBandWidthLimit || FIsWithBandWidthLimit != other->FIsWithBandWidthLimit)
    return false;
  // From here only the settings that the connection type uses are compared. Two UNC configurations
  // with the same path and account are equal even if their FTP ports differ. A new setting must be
  // added to the branch of each type that uses it, or its changes go unnoticed.
  switch (FConnectionType) {
  case TConnectionType::ctUNC:
    return SameText(FUncPath, other->FUncPath) && FUseGlobalAccount == other->FUseGlobalAccount &&
           CredentialsEqual(*other);
  case TConnectionType::ctFTP:
  case TConnectionType::ctFTPS: {
    // Anonymous logon is part of the state, so that switching it on or off is a change seen
    // from both sides; the credentials count only when they are used.
    if (!SameText(FFtpServer, other->FFtpServer) || FFtpPort != other->FFtpPort ||
        FUseGlobalAccount != other->FUseGlobalAccount || FFtpIsPassive != other->FFtpIsPassive ||
        FFtpIsAnonymous != other->FFtpIsAnonymous)
      return false;
    if (!FFtpIsAnonymous && !CredentialsEqual(*other))
      return false;
    // Plain FTP has no encryption, so differences in the TLS and certificate settings matter only
    // for FTPS.
    if (FConnectionType == TConnectionType::ctFTP)
      return true;
    return FSSLVersion == other->FSSLVersion && FChannelEncryption == other->FChannelEncryption &&
           FTLSMode == other->FTLSMode && FAcceptSelfSignedCertificates == other->FAcceptSelfSignedCertificates &&
           FAcceptUntrustedCertificates == other->FAcceptUntrustedCertificates;
  }
  // These types have no settings compared here; equal type and bandwidth values are enough.
  case TConnectionType::ctUndefined:
  case TConnectionType::ctQUILServer:
    break;
  }
  return true;
}

// ---------------- TDistribFileRepoItem ----------------

void TDistribFileRepoItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  AssignDeclaredFields(SourceOfClass(*this, ASource));
}

bool TDistribFileRepoItem::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TDistribFileRepoItem*>(&AObj);
  // The item ID alone does not identify an item: both key fields must match, so the same item ID
  // in two repositories means two items.
  return other && SameText(FFileRepoId, other->FFileRepoId) && SameText(GetID(), other->GetID());
}

void TDistribFileRepoItem::SetBytesSent(std::int64_t AValue) {
  if (AValue == FBytesSent)
    return;
  FBytesSent = AValue;
  // The byte count drives the state forward, at most one step per call. With a total of 100,
  // sending 40 turns waiting into synchronizing, and 100 then turns that into transferred. Other
  // states, such as itError, are left alone.
  if (FTransferState == TItemTransferState::itWaitingForSync) {
    if (AValue > 0)
      FTransferState = TItemTransferState::itSynchronizing;
  } else if (FTransferState == TItemTransferState::itSynchronizing) {
    // A total of 0 or less gives nothing to measure against, so the item then stays synchronizing
    // whatever was sent.
    if (FBytesTotal > 0 && AValue >= FBytesTotal)
      FTransferState = TItemTransferState::itTransferred;
  }
}

void TDistribFileRepoItem::SetLastError(const std::string& AValue) {
  FLastError = AValue;
  // Clearing the text does not undo the error state; whoever restarts the transfer has to set
  // FTransferState itself.
  if (!IsEmptyStr(AValue))
    FTransferState = TItemTransferState::itError;
}

// ---------------- TDistribFileRepoStatus ----------------

void TDistribFileRepoStatus::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TDistribFileRepoStatus*>(&ASource))
    AssignDeclaredFields(*source);
}

void TDistribFileRepoStatus::SetLastError(const std::string& AValue) {
  FLastError = AValue;
  // The flag has no public setter of its own, so it has to follow the text here, in both
  // directions: an empty text clears it.
  FIsWithError = !IsEmptyStr(AValue);
}

// ---------------- TDistribFileRepoSyncTimeFrame ----------------

void TDistribFileRepoSyncTimeFrame::AssignDefaultValues() {
  // The task ID is what Equals compares, so calling this on an existing frame makes it a different
  // frame for list updates.
  FTaskId = NewGuidString();
  SetStartTime(EncodeTime(22, 0, 0, 0));
  SetEndTime(EncodeTime(5, 0, 0, 0));
  FRestricted = false;
}

// Only the time of day is kept.
void TDistribFileRepoSyncTimeFrame::SetStartTime(TDateTime AValue) {
  FStartTime = TimeOf(AValue);
}
void TDistribFileRepoSyncTimeFrame::SetEndTime(TDateTime AValue) {
  FEndTime = TimeOf(AValue);
}

void TDistribFileRepoSyncTimeFrame::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  AssignDeclaredFields(SourceOfClass(*this, ASource));
}

bool TDistribFileRepoSyncTimeFrame::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TDistribFileRepoSyncTimeFrame*>(&AObj);
  return other && SameText(FTaskId, other->FTaskId);
}

bool TDistribFileRepoSyncTimeFrame::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDistribFileRepoSyncTimeFrame*>(&AObj);
  // The task ID is left out, as it is identity and not state. The pending action is included, so a
  // frame marked deleted differs from an otherwise identical one that is not.
  return other && SameDateTime(FStartTime, other->FStartTime) && SameDateTime(FEndTime, other->FEndTime) &&
         FStartWeekday == other->FStartWeekday && FEndWeekday == other->FEndWeekday &&
         FRestricted == other->FRestricted && GetAction() == other->GetAction();
}

// ---------------- TDistribFileRepo ----------------

TDistribFileRepo::TDistribFileRepo() {
  // The parts come first, so that they exist before anything can react to a change or set an ID.
  CreateParts();
  FTimeFramesSubscription = FSyncTimeFrames.OnChanged().Subscribe(
      [this](TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction) {
        TimeFramesChanged(ASender, AItem, AAction);
      });
  AssignDefaultValues();
}

TDistribFileRepo::~TDistribFileRepo() {
  // The callback holds a bare this pointer. Ending the subscription before the members are
  // destroyed keeps the list from calling into a half-destroyed repository.
  FTimeFramesSubscription.Unsubscribe();
}

void TDistribFileRepo::CreateParts() {
  // Calling this again replaces the earlier parts, so pointers to them become invalid. This is
  // what happens when a derived constructor calls it after the base constructor has.
  FServerConfiguration = CreateServerConfig();
  FClientConfiguration = CreateClientConfig();
  FStatus = CreateStatus();
  // A factory may return null, which is why the parts are tested before use throughout. The status
  // shares the repository's ID and would otherwise miss one that was set before the parts were
  // rebuilt.
  if (FStatus)
    FStatus->SetID(GetID());
}

std::unique_ptr<TDistribFileRepoConfig> TDistribFileRepo::CreateClientConfig() const {
  return std::make_unique<TDistribFileRepoConfig>();
}

std::unique_ptr<TDistribFileRepoConfig> TDistribFileRepo::CreateServerConfig() const {
  return std::make_unique<TDistribFileRepoConfig>();
}

std::unique_ptr<TDistribFileRepoStatus> TDistribFileRepo::CreateStatus() const {
  return std::make_unique<TDistribFileRepoStatus>();
}

void TDistribFileRepo::AssignDefaultValues() {
  FIsMediaBased = false;
  FIsAutoSyncEnabled = true;
  FSynchronizedContent = AllDfrContentTypes;
}

void TDistribFileRepo::SetID(const std::string& AValue) {
  // A value that differs only in case leaves the old spelling in place, here and in the status and
  // frames.
  if (SameText(GetID(), AValue))
    return;
  inherited::SetID(AValue);
  if (FStatus)
    FStatus->SetID(AValue);
  FIsQuilServer = AValue == TDistribFileRepoIds::GetQuilServerRepoId();
  // This reaches the frames already in the list; those added later get the ID from
  // TimeFramesChanged.
  for (TDistribFileRepoSyncTimeFrame* frame : FSyncTimeFrames)
    frame->SetFileRepoId(AValue);
}

const std::string& TDistribFileRepo::GetServerConfigId() const {
  return IdOrEmpty(FServerConfiguration.get());
}
void TDistribFileRepo::SetServerConfigId(const std::string& AValue) {
  // Without a configuration there is nowhere to keep the ID, so the value is dropped.
  if (FServerConfiguration)
    FServerConfiguration->SetID(AValue);
}
const std::string& TDistribFileRepo::GetClientConfigId() const {
  return IdOrEmpty(FClientConfiguration.get());
}
void TDistribFileRepo::SetClientConfigId(const std::string& AValue) {
  if (FClientConfiguration)
    FClientConfiguration->SetID(AValue);
}

void TDistribFileRepo::SetContentFolder(TDfrContentType AType, TFolderData* AFolder) {
  // The enum value is the array index and is not checked; it must be below 5, the size of
  // FContentFolders.
  FContentFolders[static_cast<std::size_t>(AType)] = AFolder;
}

void TDistribFileRepo::TimeFramesChanged(TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
  // Removed frames keep the repository ID they had.
  if (AAction != TCollectionChangedAction::caAdded)
    return;
  if (auto frame = dynamic_cast<TDistribFileRepoSyncTimeFrame*>(AItem))
    frame->SetFileRepoId(GetID());
}

void TDistribFileRepo::Assign(const TObject& ASource) {
  // Without this test, assigning a repository to itself would clear the description before reading
  // it back.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  const TDistribFileRepo& source = SourceOfClass(*this, ASource);
  // Worked out again from the ID as it stands after the inherited copy, and not taken from the
  // source.
  FIsQuilServer = GetID() == TDistribFileRepoIds::GetQuilServerRepoId();
  FDescription.Clear();
  FDescription.AddStrings(source.FDescription);
  FIsAutoSyncEnabled = source.FIsAutoSyncEnabled;
  FIsMediaBased = source.FIsMediaBased;
  FSynchronizedContent = source.FSynchronizedContent;
  FAreDetailsLoaded = source.FAreDetailsLoaded;
  FPriority = source.FPriority;
  // A part is copied only when both sides have it. One missing in the source leaves the target's
  // part unchanged, and one missing in the target is not created.
  if (FServerConfiguration && source.FServerConfiguration)
    FServerConfiguration->Assign(*source.FServerConfiguration);
  if (FClientConfiguration && source.FClientConfiguration)
    FClientConfiguration->Assign(*source.FClientConfiguration);
  if (FStatus && source.FStatus)
    FStatus->Assign(*source.FStatus);
  TimeFrameUpdater().UpdateList(source.FSyncTimeFrames, FSyncTimeFrames);
}

bool TDistribFileRepo::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TDistribFileRepo*>(&AObj);
  return other && SameText(GetID(), other->GetID());
}

bool TDistribFileRepo::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDistribFileRepo*>(&AObj);
  // Name and description compare without case. Priority, status and items take no part in the
  // comparison, so a change to them alone does not make two repositories differ.
  if (!other || FIsMediaBased != other->FIsMediaBased || FSynchronizedContent != other->FSynchronizedContent ||
      FIsAutoSyncEnabled != other->FIsAutoSyncEnabled || !SameText(GetName(), other->GetName()) ||
      !SameText(FDescription.GetText(), other->FDescription.GetText()))
    return false;
  if (!StateEqual(FServerConfiguration.get(), other->FServerConfiguration.get()) ||
      !StateEqual(FClientConfiguration.get(), other->FClientConfiguration.get()))
    return false;
  return ListsStateEqual(FSyncTimeFrames, other->FSyncTimeFrames);
}

void TDistribFileRepo::ResetAction() {
  inherited::ResetAction();
  // Every frame marked deleted goes, also one that was added and deleted before it was saved.
  ResetListActions(FSyncTimeFrames);
}

QUIL_DEFINE_CLASSES(TDistribFileRepoConfig, TDistribFileRepoItem, TDistribFileRepoStatus, TDistribFileRepoSyncTimeFrame,
                    TDistribFileRepo);

} // namespace quil
