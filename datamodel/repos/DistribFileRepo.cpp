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
  if (auto LSource = dynamic_cast<const T*>(&ASource)) return *LSource;
  throw Exception(ATarget.ClassName() + ".Assign: Invalid source object");
}

const std::string& IdOrEmpty(const TQuilData* AData) {
  static const std::string KEmpty;
  return AData ? AData->GetID() : KEmpty;
}

// Frames leave the data root's ID empty: they are known by their task ID, which their own
// equality compares, so matching by ID would take them all for one frame.
TCollectionUpdater<TDistribFileRepoSyncTimeFrame>& TimeFrameUpdater() {
  static const auto LUpdater = std::make_shared<TCollectionUpdater<TDistribFileRepoSyncTimeFrame>>(
      [](const TObject& ATarget, const TObject& ASource) { return ATarget.Equals(ASource); }, AllUpdateActions);
  return *LUpdater;
}

bool StateEqual(const TQuilData* A, const TQuilData* B) {
  if (!A || !B) return A == B;
  return A->IsStateEqualTo(*B);
}

} // namespace

// ---------------- TDistribFileRepoConfig ----------------

TDistribFileRepoConfig::TDistribFileRepoConfig() {
  FID = NewGuidString();
  AssignDefaultValues();
}

void TDistribFileRepoConfig::AssignDefaultValues() {
  FConnectionType = TConnectionType::ctUNC;
  FUseGlobalAccount = true;
  FFtpIsAnonymous = false;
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
  auto LOther = dynamic_cast<const TDistribFileRepoConfig*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID());
}

bool TDistribFileRepoConfig::CredentialsEqual(const TDistribFileRepoConfig& AOther) const {
  if (FUseGlobalAccount) return FCredentialId == AOther.FCredentialId;
  return SameText(FUserName, AOther.FUserName) && FPassword == AOther.FPassword;
}

bool TDistribFileRepoConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDistribFileRepoConfig*>(&AObj);
  if (!LOther || FConnectionType != LOther->FConnectionType) return false;
  if (FBandWidthLimit != LOther->FBandWidthLimit || FIsWithBandWidthLimit != LOther->FIsWithBandWidthLimit)
    return false;
  switch (FConnectionType) {
  case TConnectionType::ctUNC:
    return SameText(FUncPath, LOther->FUncPath) && FUseGlobalAccount == LOther->FUseGlobalAccount &&
           CredentialsEqual(*LOther);
  case TConnectionType::ctFTP:
  case TConnectionType::ctFTPS: {
    // Anonymous logon is part of the state, so that switching it on or off is a change seen
    // from both sides; the credentials count only when they are used.
    if (!SameText(FFtpServer, LOther->FFtpServer) || FFtpPort != LOther->FFtpPort ||
        FUseGlobalAccount != LOther->FUseGlobalAccount || FFtpIsPassive != LOther->FFtpIsPassive ||
        FFtpIsAnonymous != LOther->FFtpIsAnonymous)
      return false;
    if (!FFtpIsAnonymous && !CredentialsEqual(*LOther)) return false;
    if (FConnectionType == TConnectionType::ctFTP) return true;
    return FSSLVersion == LOther->FSSLVersion && FChannelEncryption == LOther->FChannelEncryption &&
           FTLSMode == LOther->FTLSMode && FAcceptSelfSignedCertificates == LOther->FAcceptSelfSignedCertificates &&
           FAcceptUntrustedCertificates == LOther->FAcceptUntrustedCertificates;
  }
  case TConnectionType::ctUndefined:
  case TConnectionType::ctQUILServer: break;
  }
  return true;
}

// ---------------- TDistribFileRepoItem ----------------

void TDistribFileRepoItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  AssignDeclaredFields(SourceOfClass(*this, ASource));
}

bool TDistribFileRepoItem::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TDistribFileRepoItem*>(&AObj);
  return LOther && SameText(FFileRepoId, LOther->FFileRepoId) && SameText(GetID(), LOther->GetID());
}

void TDistribFileRepoItem::SetBytesSent(std::int64_t AValue) {
  if (AValue == FBytesSent) return;
  FBytesSent = AValue;
  if (FTransferState == TItemTransferState::itWaitingForSync) {
    if (AValue > 0) FTransferState = TItemTransferState::itSynchronizing;
  } else if (FTransferState == TItemTransferState::itSynchronizing) {
    if (FBytesTotal > 0 && AValue >= FBytesTotal) FTransferState = TItemTransferState::itTransferred;
  }
}

void TDistribFileRepoItem::SetLastError(const std::string& AValue) {
  FLastError = AValue;
  if (!IsEmptyStr(AValue)) FTransferState = TItemTransferState::itError;
}

// ---------------- TDistribFileRepoStatus ----------------

void TDistribFileRepoStatus::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TDistribFileRepoStatus*>(&ASource)) AssignDeclaredFields(*LSource);
}

void TDistribFileRepoStatus::SetLastError(const std::string& AValue) {
  FLastError = AValue;
  FIsWithError = !IsEmptyStr(AValue);
}

// ---------------- TDistribFileRepoSyncTimeFrame ----------------

void TDistribFileRepoSyncTimeFrame::AssignDefaultValues() {
  FTaskId = NewGuidString();
  SetStartTime(EncodeTime(22, 0, 0, 0));
  SetEndTime(EncodeTime(5, 0, 0, 0));
  FRestricted = false;
}

// Only the time of day is kept.
void TDistribFileRepoSyncTimeFrame::SetStartTime(TDateTime AValue) { FStartTime = TimeOf(AValue); }
void TDistribFileRepoSyncTimeFrame::SetEndTime(TDateTime AValue) { FEndTime = TimeOf(AValue); }

void TDistribFileRepoSyncTimeFrame::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  AssignDeclaredFields(SourceOfClass(*this, ASource));
}

bool TDistribFileRepoSyncTimeFrame::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TDistribFileRepoSyncTimeFrame*>(&AObj);
  return LOther && SameText(FTaskId, LOther->FTaskId);
}

bool TDistribFileRepoSyncTimeFrame::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDistribFileRepoSyncTimeFrame*>(&AObj);
  return LOther && SameDateTime(FStartTime, LOther->FStartTime) && SameDateTime(FEndTime, LOther->FEndTime) &&
         FStartWeekday == LOther->FStartWeekday && FEndWeekday == LOther->FEndWeekday &&
         FRestricted == LOther->FRestricted && GetAction() == LOther->GetAction();
}

// ---------------- TDistribFileRepo ----------------

TDistribFileRepo::TDistribFileRepo() {
  CreateParts();
  FTimeFramesSubscription = FSyncTimeFrames.OnChanged().Subscribe(
      [this](TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction) {
        TimeFramesChanged(ASender, AItem, AAction);
      });
  AssignDefaultValues();
}

TDistribFileRepo::~TDistribFileRepo() { FTimeFramesSubscription.Unsubscribe(); }

void TDistribFileRepo::CreateParts() {
  FServerConfiguration = CreateServerConfig();
  FClientConfiguration = CreateClientConfig();
  FStatus = CreateStatus();
  if (FStatus) FStatus->SetID(GetID());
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
  if (SameText(GetID(), AValue)) return;
  inherited::SetID(AValue);
  if (FStatus) FStatus->SetID(AValue);
  FIsQuilServer = AValue == TDistribFileRepoIds::GetQuilServerRepoId();
  for (TDistribFileRepoSyncTimeFrame* LFrame : FSyncTimeFrames) LFrame->SetFileRepoId(AValue);
}

const std::string& TDistribFileRepo::GetServerConfigId() const { return IdOrEmpty(FServerConfiguration.get()); }
void TDistribFileRepo::SetServerConfigId(const std::string& AValue) {
  if (FServerConfiguration) FServerConfiguration->SetID(AValue);
}
const std::string& TDistribFileRepo::GetClientConfigId() const { return IdOrEmpty(FClientConfiguration.get()); }
void TDistribFileRepo::SetClientConfigId(const std::string& AValue) {
  if (FClientConfiguration) FClientConfiguration->SetID(AValue);
}

void TDistribFileRepo::SetContentFolder(TDfrContentType AType, TFolderData* AFolder) {
  FContentFolders[static_cast<std::size_t>(AType)] = AFolder;
}

void TDistribFileRepo::TimeFramesChanged(TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction != TCollectionChangedAction::caAdded) return;
  if (auto LFrame = dynamic_cast<TDistribFileRepoSyncTimeFrame*>(AItem)) LFrame->SetFileRepoId(GetID());
}

void TDistribFileRepo::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  const TDistribFileRepo& LSource = SourceOfClass(*this, ASource);
  FIsQuilServer = GetID() == TDistribFileRepoIds::GetQuilServerRepoId();
  FDescription.Clear();
  FDescription.AddStrings(LSource.FDescription);
  FIsAutoSyncEnabled = LSource.FIsAutoSyncEnabled;
  FIsMediaBased = LSource.FIsMediaBased;
  FSynchronizedContent = LSource.FSynchronizedContent;
  FAreDetailsLoaded = LSource.FAreDetailsLoaded;
  FPriority = LSource.FPriority;
  if (FServerConfiguration && LSource.FServerConfiguration) FServerConfiguration->Assign(*LSource.FServerConfiguration);
  if (FClientConfiguration && LSource.FClientConfiguration) FClientConfiguration->Assign(*LSource.FClientConfiguration);
  if (FStatus && LSource.FStatus) FStatus->Assign(*LSource.FStatus);
  TimeFrameUpdater().UpdateList(LSource.FSyncTimeFrames, FSyncTimeFrames);
}

bool TDistribFileRepo::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TDistribFileRepo*>(&AObj);
  return LOther && SameText(GetID(), LOther->GetID());
}

bool TDistribFileRepo::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDistribFileRepo*>(&AObj);
  if (!LOther || FIsMediaBased != LOther->FIsMediaBased || FSynchronizedContent != LOther->FSynchronizedContent ||
      FIsAutoSyncEnabled != LOther->FIsAutoSyncEnabled || !SameText(GetName(), LOther->GetName()) ||
      !SameText(FDescription.GetText(), LOther->FDescription.GetText()))
    return false;
  if (!StateEqual(FServerConfiguration.get(), LOther->FServerConfiguration.get()) ||
      !StateEqual(FClientConfiguration.get(), LOther->FClientConfiguration.get()))
    return false;
  return ListsStateEqual(FSyncTimeFrames, LOther->FSyncTimeFrames);
}

void TDistribFileRepo::ResetAction() {
  inherited::ResetAction();
  // Every frame marked deleted goes, also one that was added and deleted before it was saved.
  ResetListActions(FSyncTimeFrames);
}

QUIL_DEFINE_CLASSES(
    TDistribFileRepoConfig, TDistribFileRepoItem, TDistribFileRepoStatus, TDistribFileRepoSyncTimeFrame,
    TDistribFileRepo);

} // namespace quil
