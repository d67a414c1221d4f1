/*
 * Copies, compares and marks the rollout records. Every Assign here returns at once on
 * self-assignment; those that take a TObject then cast the source, and a source of another class
 * hands over just its inherited part. Equals asks whether two objects stand for the same record,
 * IsStateEqualTo whether their content matches. Setters and list callbacks mark a record with
 * eaEdit; TDriver holds that back with a flag while it copies, and TRolloutTemplate copies its
 * lists inside an update scope. The default lock password is shared by the whole process and sits
 * behind a mutex.
 */
#include "datamodel/deployment/rollout/RolloutRecords.h"

#include <mutex>

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

using enum TElementAction;

namespace {

// Guards the string below; code that touches it outside the two accessors has to take this lock
// too.
std::mutex GDefaultsLock;
std::string GDefaultLockInputPassword;

template <class T>
void UpdateInBracket(TQuilData& AOwner, const TObjectList<T>& ASource, TObjectList<T>& ATarget) {
  TUpdateScope update(AOwner);
  TCollectionUpdater<T>::UpdateSingleList(ASource, ATarget, AllUpdateActions);
}

} // namespace

// Returns a copy made under the lock, so the caller's string is unaffected when another thread
// sets a new default right after.
std::string DefaultLockInputPassword() {
  std::lock_guard guard(GDefaultsLock);
  return GDefaultLockInputPassword;
}

void SetDefaultLockInputPassword(const std::string& AValue) {
  std::lock_guard guard(GDefaultsLock);
  GDefaultLockInputPassword = AValue;
}

// ---- TJobCollectionLink

void TJobCollectionLink::SetJobCollection(const TTemplate* AValue) {
  // Null keeps the collection held so far. FCollectionId is not touched either way, so a caller
  // that switches collections sets it separately.
  if (AValue)
    FJobCollection.Assign(*AValue);
}

void TJobCollectionLink::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TJobCollectionLink*>(&ASource);
  if (!source)
    return;
  FTemplateId = source->FTemplateId;
  FCollectionId = source->FCollectionId;
  FPriority = source->FPriority;
  FJobCollection.Assign(source->FJobCollection);
}

// A deleted link equals nothing, not even an identical copy; the deleted state of AObj is not
// looked at. The owned collection counts by its ID alone, so renaming a job collection leaves the
// link equal.
bool TJobCollectionLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TJobCollectionLink*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && FTemplateId == other->FTemplateId &&
         FCollectionId == other->FCollectionId && FPriority == other->FPriority &&
         FJobCollection.GetID() == other->FJobCollection.GetID();
}

// ---- TRolloutTemplate

TRolloutTemplate::TRolloutTemplate() {
  // The lambda holds a plain this pointer, so the subscription must end before the object does.
  FLinksSubscription = FJobCollectionLinks.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        JobCollectionChanged(AItem, AAction);
      });
  // Package IDs are plain strings without an action of their own, so a change to the list marks
  // the whole template edited.
  FDriverPackageIds.SetOnChange([this](TStringList&) { SetAction(eaEdit); });
}

// This body runs before the members are destroyed, so neither list can call back into a
// half-destroyed template.
TRolloutTemplate::~TRolloutTemplate() {
  FLinksSubscription.Unsubscribe();
  FDriverPackageIds.SetOnChange({});
}

// Owned copy, ID field and action move together, here and in the next three setters. The equality
// test keeps an unchanged choice from marking the template edited. The ID is read back from the
// copy, so it has to follow Assign; taken earlier, it would be the previous item's.
void TRolloutTemplate::SetOperatingSystem(const TOperatingSystem& AValue) {
  if (FOperatingSystem.Equals(AValue))
    return;
  FOperatingSystem.Assign(AValue);
  SetOsId(FOperatingSystem.GetID());
  SetAction(eaEdit);
}

void TRolloutTemplate::SetAnswerFile(const TAnswerFile& AValue) {
  if (FAnswerFile.Equals(AValue))
    return;
  FAnswerFile.Assign(AValue);
  SetAnswerFileId(FAnswerFile.GetID());
  SetAction(eaEdit);
}

void TRolloutTemplate::SetBootImage(const TBootImage& AValue) {
  if (FBootImage.Equals(AValue))
    return;
  FBootImage.Assign(AValue);
  SetImageId(FBootImage.GetID());
  SetAction(eaEdit);
}

void TRolloutTemplate::SetProductKey(const TProductKey& AValue) {
  if (FProductKey.Equals(AValue))
    return;
  // The copy starts from an empty key and not on top of the previous one. A call with the owned
  // key itself has to be stopped by the test above, as Clear would wipe the source.
  FProductKey.Clear();
  FProductKey.Assign(AValue);
  SetProductKeyId(FProductKey.GetID());
  SetAction(eaEdit);
}

// The operating system and the boot image decide alone; answer file, product key, driver packages
// and job collections have no say.
bool TRolloutTemplate::GetIsSynced() const {
  return FOperatingSystem.GetIsSynced() && FBootImage.GetIsSynced();
}

// Deleted links stay in the list but take up no number. With A, B (deleted) and C, A gets 0, B
// gets 1 and C gets 1 as well. Links are matched by address, so a copy with the same ID is not
// found.
std::int32_t TRolloutTemplate::PositionOf(const TJobCollectionLink& ALink) const {
  std::int32_t position = 0;
  for (std::size_t i = 0; i < FJobCollectionLinks.Count(); ++i) {
    if (FJobCollectionLinks[i] == &ALink)
      return position;
    if (!FJobCollectionLinks[i]->IsDeleted())
      ++position;
  }
  return 0;
}

// Does nothing while an update is pending, when links keep the priorities they came with.
// Otherwise the whole list is renumbered, and as PositionOf scans from the start for each link,
// the cost grows with the square of the count.
void TRolloutTemplate::UpdateJobCollectionLinkPriorities() {
  if (IsUpdatePending())
    return;
  for (std::size_t i = 0; i < FJobCollectionLinks.Count(); ++i)
    FJobCollectionLinks[i]->SetPriority(PositionOf(*FJobCollectionLinks[i]));
}

void TRolloutTemplate::JobCollectionChanged(TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction == TCollectionChangedAction::caAdded) {
    auto link = dynamic_cast<TJobCollectionLink*>(AItem);
    // A link that arrives during an update keeps its own action and priority. One appended by hand
    // after two live links gets eaAdd and priority 2.
    if (link && !IsUpdatePending()) {
      link->SetAction(eaAdd);
      link->SetPriority(PositionOf(*link));
    }
    SetAction(eaEdit);
  } else if (AAction == TCollectionChangedAction::caMoved) {
    // A move shifts the links in between too, so the whole list is renumbered: moving C to the
    // front of A, B, C gives C 0, A 1 and B 2.
    UpdateJobCollectionLinkPriorities();
    SetAction(eaEdit);
  }
}

void TRolloutTemplate::ResetAction() {
  inherited::ResetAction();
  // Links carry their own action marks, which would otherwise outlive the reset of the template.
  ResetListActions(FJobCollectionLinks);
}

// Identity, not content: an edited copy is still equal to its original. The ID is compared
// ignoring case here, but exactly in IsStateEqualTo.
bool TRolloutTemplate::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TRolloutTemplate*>(&AObj);
  return other && SameClass(*this, *other) && SameText(GetID(), other->GetID());
}

void TRolloutTemplate::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TRolloutTemplate*>(&ASource);
  if (!source)
    return;
  FDescription = source->FDescription;
  FIsInteractive = source->FIsInteractive;
  FOsId = source->FOsId;
  FAnswerFileId = source->FAnswerFileId;
  FImageId = source->FImageId;
  FProductKeyId = source->FProductKeyId;
  FLanguage = source->FLanguage;
  FOsEdition = source->FOsEdition;
  FLockInput = source->FLockInput;
  FLockInputPassword = source->FLockInputPassword;
  FLockInputHidden = source->FLockInputHidden;
  FWimEntryEdition = source->FWimEntryEdition;
  FWimEntryIndex = source->FWimEntryIndex;
  // Assigned directly and not through the setters, which would skip an item they find equal and
  // would mark the template edited. The matching IDs were copied above.
  FOperatingSystem.Assign(source->FOperatingSystem);
  FAnswerFile.Assign(source->FAnswerFile);
  FBootImage.Assign(source->FBootImage);
  FProductKey.Assign(source->FProductKey);
  // Opened before either list changes, because both report back to this template.
  // JobCollectionChanged then finds an update pending and leaves the copied links their actions
  // and priorities.
  TUpdateScope update(*this);
  FDriverPackageIds.Assign(source->FDriverPackageIds);
  TCollectionUpdater<TJobCollectionLink>::UpdateSingleList(source->FJobCollectionLinks, FJobCollectionLinks,
                                                           AllUpdateActions);
}

// Operating system, answer file, boot image and product key count through their IDs alone, so a
// change inside one of them is no change of the template.
bool TRolloutTemplate::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TRolloutTemplate*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && FDescription == other->FDescription &&
         FIsInteractive == other->FIsInteractive && FOsId == other->FOsId && FAnswerFileId == other->FAnswerFileId &&
         FImageId == other->FImageId && FProductKeyId == other->FProductKeyId && FLanguage == other->FLanguage &&
         FOsEdition == other->FOsEdition && FWimEntryEdition == other->FWimEntryEdition &&
         FWimEntryIndex == other->FWimEntryIndex && FLockInput == other->FLockInput &&
         FLockInputPassword == other->FLockInputPassword && FLockInputHidden == other->FLockInputHidden &&
         FDriverPackageIds.Equals(other->FDriverPackageIds) &&
         ListsStateEqual(FJobCollectionLinks, other->FJobCollectionLinks);
}

// ---- TDriver

TDriver::TDriver() {
  // These three hold an entry once, however often it is added. OSNames is left out and keeps the
  // order it is given.
  for (TStringList* list : {&FOSVersions, &FOSArchitectures, &FOSArchitectureNames}) {
    list->SetSorted(true);
    list->SetDuplicates(TDuplicates::dupIgnore);
  }
  // A space inside a name must not split it: Windows 10 stays one entry when the list is read from
  // delimited text.
  FOSNames.SetStrictDelimiter(true);
  FOSArchitectureNames.SetStrictDelimiter(true);
  // Hooked up after the lists are configured, so the setup itself cannot mark a new driver edited.
  for (TStringList* list : {&FOSVersions, &FOSArchitectures, &FFiles, &FOSNames, &FOSArchitectureNames})
    list->SetOnChange([this](TStringList&) {
      if (!FAssigning)
        SetAction(eaEdit);
    });
}

// The same INF stored under two IDs compares as equal, and a deleted driver can be equal too,
// unlike in the other records. Two drivers without a hash are equal if their architectures are.
bool TDriver::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDriver*>(&AObj);
  return other && SameText(FInfContentHash, other->FInfContentHash) &&
         FSupportedArchitectures == other->FSupportedArchitectures;
}

void TDriver::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDriver*>(&ASource);
  if (!source)
    return;
  // Copying the lists fires their change callbacks, and this flag keeps them from marking the
  // driver edited. It is cleared on both ways out, since left set after an exception it would
  // silence later edits.
  FAssigning = true;
  try {
    FOSNames.Assign(source->FOSNames);
    FOSArchitectureNames.Assign(source->FOSArchitectureNames);
    FSupportedArchitectures = source->FSupportedArchitectures;
    FFiles.Assign(source->FFiles);
    FRootPath = source->FRootPath;
    FInfContent = source->FInfContent;
    FOSVersions.Assign(source->FOSVersions);
    FOSArchitectures.Assign(source->FOSArchitectures);
    FVersion = source->FVersion;
    FProvider = source->FProvider;
    FDriverClass = source->FDriverClass;
    FDriverClassGUID = source->FDriverClassGUID;
    FInfContentHash = source->FInfContentHash;
    FDescription = source->FDescription;
  } catch (...) {
    FAssigning = false;
    throw;
  }
  FAssigning = false;
}

// ---- driver packages

void TDriverPackageLinkDetail::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDriverPackageLinkDetail*>(&ASource);
  if (!source)
    return;
  FDescription = source->FDescription;
  FProvider = source->FProvider;
  FVersion = source->FVersion;
  FOSVersions.Assign(source->FOSVersions);
  FOSArchitectures.Assign(source->FOSArchitectures);
  FDriverClassGUID = source->FDriverClassGUID;
  FDriverClass = source->FDriverClass;
}

// The result feeds into TDriverPackageLink::IsStateEqualTo, so a new driver version makes the link
// differ even when its own IDs do not.
bool TDriverPackageLinkDetail::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDriverPackageLinkDetail*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         FDescription == other->FDescription && FVersion == other->FVersion && FProvider == other->FProvider &&
         FOSVersions.Equals(other->FOSVersions) && FOSArchitectures.Equals(other->FOSArchitectures) &&
         FDriverClassGUID == other->FDriverClassGUID && FDriverClass == other->FDriverClass;
}

void TDriverPackageLink::SetDriverID(const std::string& AValue) {
  if (AValue != FDriverID) {
    FDriverID = AValue;
    SetAction(eaEdit);
  }
  // Outside the condition, so the details get the ID even when FDriverID already holds it.
  FDetails.SetID(AValue);
}

void TDriverPackageLink::SetName(const std::string& AValue) {
  inherited::SetName(AValue);
  FDetails.SetName(AValue);
}

TOSArchitectures TDriverPackageLink::GetOSArchitectures() const {
  // An empty set means not read yet. Unknown names are skipped; if none is recognised, the set
  // stays empty and the next call reads the names again.
  if (FArchitectures.Empty()) {
    const TStringList& names = FDetails.GetOSArchitectures();
    for (int i = 0; i < names.Count(); ++i) {
      const TOSArchitecture architecture = StringToOsArchitecture(names[i]);
      if (architecture != TOSArchitecture::oaUnknown)
        FArchitectures.Include(architecture);
    }
  }
  return FArchitectures;
}

void TDriverPackageLink::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDriverPackageLink*>(&ASource);
  if (!source)
    return;
  SetPackageID(source->GetPackageID());
  // SetDriverID would mark the link edited, so the field is written directly.
  FDriverID = source->FDriverID;
  FDetails.Assign(source->FDetails);
  // The set was derived from the old details; once emptied, it is rebuilt from the new ones on the
  // next request.
  FArchitectures = {};
}

bool TDriverPackageLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDriverPackageLink*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetPackageID() == other->GetPackageID() &&
         FDriverID == other->FDriverID && FDetails.IsStateEqualTo(other->FDetails);
}

void TDriverPackage::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDriverPackage*>(&ASource);
  if (!source)
    return;
  FDescription = source->FDescription;
  TCollectionUpdater<TDriverPackageLink>::UpdateSingleList(source->FDrivers, FDrivers, AllUpdateActions);
}

bool TDriverPackage::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDriverPackage*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && FDescription == other->FDescription &&
         ListsStateEqual(FDrivers, other->FDrivers);
}

// ---- per-client records

void TRolloutStatus::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  // Copies the fields the class declares through QUIL_PROPERTY, so a new one needs no line here.
  if (auto source = dynamic_cast<const TRolloutStatus*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TRolloutStatus::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TRolloutStatus*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

void TClientDetailsData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  if (auto source = dynamic_cast<const TClientDetailsData*>(&ASource)) {
    FProductKey.Assign(source->FProductKey);
    FRolloutStatus.Assign(source->FRolloutStatus);
    FRolloutTemplate.Assign(source->FRolloutTemplate);
    // The list owns its items, so it is refilled with clones; sharing pointers with the source
    // would destroy them twice.
    FOsIdentifiers.Clear();
    for (std::size_t i = 0; i < source->FOsIdentifiers.Count(); ++i) {
      auto copy = std::make_unique<TOsIdentifier>();
      copy->Assign(*source->FOsIdentifiers[i]);
      FOsIdentifiers.Add(std::move(copy));
    }
    FMacAdress.Assign(source->FMacAdress);
  }
  inherited::Assign(ASource);
}

bool TClientDetailsData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TClientDetailsData*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && FProductKey.IsStateEqualTo(other->FProductKey) &&
         FRolloutStatus.IsStateEqualTo(other->FRolloutStatus) &&
         FRolloutTemplate.IsStateEqualTo(other->FRolloutTemplate) &&
         ListsStateEqual(FOsIdentifiers, other->FOsIdentifiers) && FMacAdress.Equals(other->FMacAdress);
}

void TClientRolloutConfig::SetProductKey(TProductKey* AValue) {
  if (AValue != FProductKey.Get())
    FProductKey = AValue;
  // Outside the condition, because the same object may have got a new ID since it was set. Null
  // clears the stored ID.
  SetProductKeyId(AValue ? AValue->GetID() : std::string());
}

void TClientRolloutConfig::SetRolloutTemplate(TRolloutTemplate* AValue) {
  if (AValue != FRolloutTemplate.Get())
    FRolloutTemplate = AValue;
  SetRolloutTemplateId(AValue ? AValue->GetID() : std::string());
}

bool TClientRolloutConfig::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TClientRolloutConfig*>(&AObj);
  return other && SameClass(*this, *other) && FClientId == other->FClientId;
}

// Hashes the same case-sensitive client ID that Equals compares, so equal configs get equal
// hashes. The cut to 32 bits may give a negative number or a collision, which Equals then settles.
std::int32_t TClientRolloutConfig::GetHashCode() const {
  return static_cast<std::int32_t>(std::hash<std::string>{}(FClientId));
}

void TClientRolloutConfig::Assign(const TClientRolloutConfig& ASource) {
  if (&ASource == this)
    return;
  AssignDeclaredFields(ASource);
  // The references are not declared fields and are copied by hand. Both configs then point at the
  // same key and template; nothing is cloned.
  FProductKey = ASource.FProductKey;
  FRolloutTemplate = ASource.FRolloutTemplate;
}

// ---- rollout job

void TRolloutJobAction::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TRolloutJobAction*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TRolloutJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TRolloutJobAction*>(&AObj);
  // The inherited comparison covers what TJobAction contributes; without it a change there would
  // go unnoticed.
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

bool TRolloutJobLogItem::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TRolloutJobLogItem*>(&AObj);
  return other && SameClass(*this, *other) && SameText(GetID(), other->GetID());
}

void TRolloutJobLogItem::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TRolloutJobLogItem*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TRolloutJobLogItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TRolloutJobLogItem*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

void TRolloutJobLogDetails::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TRolloutJobLogDetails*>(&ASource);
  if (!source)
    return;
  FClientId = source->FClientId;
  FComputerName = source->FComputerName;
  FJobName = source->FJobName;
  TCollectionUpdater<TRolloutJobLogItem>::UpdateSingleList(source->FLogEntries, FLogEntries, AllUpdateActions);
}

bool TRolloutJobLogDetails::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TRolloutJobLogDetails*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && FClientId == other->FClientId &&
         FComputerName == other->FComputerName && FJobName == other->FJobName &&
         ListsStateEqual(FLogEntries, other->FLogEntries);
}

// Lists every class that the header declares with QUIL_RECORD; a new record class belongs here
// too.
QUIL_DEFINE_CLASSES(TJobCollectionLink, TRolloutTemplate, TDriver, TDriverPackageLinkDetail, TDriverPackageLink,
                    TDriverPackage, TRolloutStatus, TClientDetailsData, TClientRolloutConfig, TRolloutJobAction,
                    TRolloutTemplateJobAction, TRolloutJobLogItem, TRolloutJobLogDetails);

} // namespace quil
