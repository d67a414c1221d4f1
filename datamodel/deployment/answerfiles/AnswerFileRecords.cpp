/*
 * Gives the answer file, product key and tool records their copying, comparing and edit tracking.
 * A change inside a nested record climbs through change subscriptions: partitioning marks its
 * configuration as edited, and a configuration or file content marks the answer file. IDs and
 * action resets travel the other way, from the owner down to its nested records. Assign copies the
 * declared fields and then the nested records in place, so the subscriptions stay attached to the
 * same objects. IsStateEqualTo compares content, while Equals, where defined, compares identity by
 * class and ID.
 */
#include "datamodel/deployment/answerfiles/AnswerFileRecords.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

using enum TElementAction;

// Records whose Assign copies their declared fields after the inherited Assign and whose state
// is their ID, name and declared fields.
#define QUIL_PLAIN_RECORD_COPY(TRecord)                                                                                \
  void TRecord::Assign(const TObject& ASource) {                                                                       \
    if (&ASource == this)                                                                                              \
      return;                                                                                                          \
    inherited::Assign(ASource);                                                                                        \
    if (auto source = dynamic_cast<const TRecord*>(&ASource))                                                          \
      AssignDeclaredFields(*source);                                                                                   \
  }                                                                                                                    \
  bool TRecord::IsStateEqualTo(const TQuilData& AObj) const {                                                          \
    auto other = dynamic_cast<const TRecord*>(&AObj);                                                                  \
    return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&                      \
           DeclaredFieldsEqual(*other);                                                                                \
  }

// These records hold no nested record that needs a separate copy or comparison here. One that
// gains such a part must leave this list and get handwritten methods, as TAnswerFileConfiguration
// has.
QUIL_PLAIN_RECORD_COPY(TPartitioningConfiguration)
QUIL_PLAIN_RECORD_COPY(TAnswerFileContent)
QUIL_PLAIN_RECORD_COPY(TOsIdentifier)
QUIL_PLAIN_RECORD_COPY(TOsEdition)
QUIL_PLAIN_RECORD_COPY(TOsLocale)
QUIL_PLAIN_RECORD_COPY(TOsTimezone)
QUIL_PLAIN_RECORD_COPY(TDismInfo)
QUIL_PLAIN_RECORD_COPY(TWsimInfo)
QUIL_PLAIN_RECORD_COPY(TWindowsKitEnvironment)
#undef QUIL_PLAIN_RECORD_COPY

// ---- TAnswerFileConfiguration

TAnswerFileConfiguration::TAnswerFileConfiguration() {
  // The handler keeps a plain pointer to this record, so the record must stay at its address while
  // subscribed.
  FPartitioningSubscription = FPartitioningConfiguration.OnChanged().Subscribe([this](TObject* ASender) {
    SetAction(eaEdit);
    // Passes on the original sender, so listeners see the partitioning record and not this one as
    // the source.
    DoChanged(ASender);
  });
}

// The partitioning record carries its own action, which would still read as edited if only the
// owner were reset.
void TAnswerFileConfiguration::ResetAction() {
  inherited::ResetAction();
  FPartitioningConfiguration.ResetAction();
}

void TAnswerFileConfiguration::SetCustomSourceFile(const std::string& AValue) {
  // Setting the same text again must not mark the record as edited.
  if (AValue == FCustomSourceFile)
    return;
  FCustomSourceFile = AValue;
  QuilMarkEdited();
}

void TAnswerFileConfiguration::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // The inherited part is copied before the type check, so a source of another class still hands
  // over what the base accepts.
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TAnswerFileConfiguration*>(&ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  // Copies into the existing object instead of replacing it, which keeps the constructor's
  // subscription valid.
  FPartitioningConfiguration.Assign(source->FPartitioningConfiguration);
}

bool TAnswerFileConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAnswerFileConfiguration*>(&AObj);
  // A deleted record equals nothing, not even itself, but only this side's deletion is tested. The
  // name takes no direct part here, unlike in TAnswerFile.
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other) &&
         FPartitioningConfiguration.IsStateEqualTo(other->FPartitioningConfiguration);
}

// ---- TAnswerFile

TAnswerFile::TAnswerFile() {
  // Both nested records report to the same handler, so an edit in either one makes the whole
  // answer file edited.
  FConfigurationSubscription = FConfiguration.OnChanged().Subscribe([this](TObject*) { DataChanged(); });
  FFileContentSubscription = FFileContent.OnChanged().Subscribe([this](TObject*) { DataChanged(); });
}

void TAnswerFile::DataChanged() {
  SetAction(eaEdit);
  // Names the answer file itself as the sender, whichever nested record changed.
  DoChanged(this);
}

// Keeps the three records under one ID: after SetID("A1") the configuration and the content are
// "A1" as well. IsStateEqualTo relies on this, since the configuration's comparison includes its
// ID.
void TAnswerFile::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  FConfiguration.SetID(AValue);
  FFileContent.SetID(AValue);
}

void TAnswerFile::ResetAction() {
  inherited::ResetAction();
  FConfiguration.ResetAction();
  FFileContent.ResetAction();
}

void TAnswerFile::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TAnswerFile*>(&ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  // The nested records come last and are copied in place, so this answer file still listens to its
  // own two objects.
  FConfiguration.Assign(source->FConfiguration);
  FFileContent.Assign(source->FFileContent);
}

bool TAnswerFile::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAnswerFile*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         GetParentId() == other->GetParentId() && DeclaredFieldsEqual(*other) &&
         FConfiguration.IsStateEqualTo(other->FConfiguration) && FFileContent.IsStateEqualTo(other->FFileContent);
}

std::unique_ptr<TAnswerFile> TAnswerFileFactory::CreateItem() {
  auto item = std::make_unique<TAnswerFile>();
  InitItem(*item);
  return item;
}

// Defaults for new items belong here; an answer file constructed directly, without the factory,
// does not get them.
void TAnswerFileFactory::InitItem(TAnswerFile& AItem) {
  AItem.SetArchitecture(TOSArchitecture::oaX86);
}

// ---- TProductKey

void TProductKey::Clear() {
  // The bracket groups the setters into one update, so EndUpdate has to follow the last of them.
  BeginUpdate();
  SetID({});
  SetName({});
  SetDescription({});
  SetKey({});
  SetEdition({});
  // Cleared means -1 here and not 0, so a cleared key differs from one with a quantity of 0.
  SetQuantity(-1);
  SetMajor(0);
  SetMinor(0);
  SetArchitectures({});
  EndUpdate();
}

bool TProductKey::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TProductKey*>(&AObj);
  // Identity needs the very same class and an ID that matches without regard to case, so "ab-1"
  // equals "AB-1". IsStateEqualTo compares IDs with case.
  return other && &other->ClassInfo() == &ClassInfo() && SameText(GetID(), other->GetID());
}

void TProductKey::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TProductKey*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TProductKey::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TProductKey*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         DeclaredFieldsEqual(*other);
}

// ---- TProductKeyClientLink

void TProductKeyClientLink::SetProductKey(const TProductKey& AValue) {
  // Only the ID decides, so a key with the same ID but other details is not copied. The check also
  // covers being handed the link's own key, which Clear would otherwise empty before it is copied.
  if (FProductKey.Equals(AValue))
    return;
  FProductKey.Clear();
  FProductKey.Assign(AValue);
  // Read from the fresh copy, so the stored ID and the embedded key agree.
  SetProductKeyId(FProductKey.GetID());
  SetAction(eaEdit);
}

void TProductKeyClientLink::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TProductKeyClientLink*>(&ASource);
  if (!source)
    return;
  // Written straight to the fields, so copying the client type and key ID does not go through
  // setters that could mark an edit.
  FClientType = source->FClientType;
  FProductKeyId = source->FProductKeyId;
  FProductKey.Assign(source->FProductKey);
}

bool TProductKeyClientLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TProductKeyClientLink*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && GetName() == other->GetName() &&
         FProductKeyId == other->FProductKeyId && FClientType == other->FClientType &&
         FProductKey.IsStateEqualTo(other->FProductKey);
}

// ---- catalogues and tools

bool TOsIdentifier::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TOsIdentifier*>(&AObj);
  return other && &other->ClassInfo() == &ClassInfo() && SameText(GetID(), other->GetID());
}

void TWimInfo::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  if (auto source = dynamic_cast<const TWimInfo*>(&ASource)) {
    // The declared fields are copied before the inherited part, the reverse of the other records
    // here.
    AssignDeclaredFields(*source);
  }
  inherited::Assign(ASource);
}

bool TWimInfo::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TWimInfo*>(&AObj);
  // ID and name are not compared directly, so two image records with the same declared fields can
  // match under different IDs.
  return other && !IsDeleted() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TPartitioningConfiguration, TAnswerFileConfiguration, TAnswerFileContent, TAnswerFile, TProductKey,
                    TProductKeyClientLink, TOsIdentifier, TOsEdition, TOsLocale, TOsTimezone, TWimInfo, TDismInfo,
                    TWsimInfo, TWindowsKitEnvironment);

} // namespace quil
