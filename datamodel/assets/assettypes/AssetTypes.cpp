/*
 * Implements the field settings of asset types, the number profiles, and the type that holds the
 * settings in a basic and a custom list. The type listens to both lists: a setting that joins gets
 * the type's ID as its parent and is watched, so that its changes mark the type edited; a setting
 * that leaves loses the parent and the subscription. Basic settings are also entered in a table by
 * field, which the named getters read. Update brackets and resets of the type are passed on to its
 * settings.
 */
#include "datamodel/assets/assettypes/AssetTypes.h"

#include "core/common/HashGuid.h"
#include "core/lists/CollectionUpdater.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

namespace quil {

namespace {

TCollectionUpdater<TAssetFieldSetting>& FieldSettingsUpdater() {
  // Made on the first call and then shared by all asset types.
  static const auto updater = std::make_shared<TCollectionUpdater<TAssetFieldSetting>>(AllUpdateActions);
  return *updater;
}

bool SameVariant(const TVariant& A, const TVariant& B) {
  // Stricter than VarSameValue alone: an integer 5 and the text 5 differ here because their
  // variant types differ.
  return A.VarType() == B.VarType() && VarSameValue(A, B);
}

// The basic field of a field GUID, compared exactly; -1 for any other field.
int BasicFieldIndex(const std::string& AFieldId) {
  for (int i = 0; i < AssetBasicFieldCount; ++i)
    if (AssetBasicFieldId(static_cast<TAssetBasicField>(i)) == AFieldId)
      return i;
  return -1;
}

} // namespace

const std::string& AssetBasicFieldId(TAssetBasicField AField) {
  // The order must match TAssetBasicField, since the enum value is the index: bfLocation reads
  // entry 0 and bfContract entry 10. A value past the end makes at() throw.
  static const std::array<std::string, AssetBasicFieldCount> ids{
      "{52B6F97B-3A82-4A07-9E6B-64E1FE618CD7}", "{4097E900-ADE8-4658-B3FF-F9326828EDB8}",
      "{9B267317-5C32-48D7-B877-1F58026F0D26}", "{83A5CC93-F587-4D2F-98D5-276268AB6B97}",
      "{79506DB0-2931-46F4-8767-5F254CC9ABED}", "{4D85CDAA-11FF-47A7-A5E6-A2344DA75769}",
      "{ABC546D9-3919-4DEE-9FA2-9B4866747D8F}", "{B5855E24-0138-4CF1-B0E2-CEA2C3A28D1D}",
      "{D71C45B5-4F00-4442-9D26-D5827C232C25}", "{AD77DFA0-DC0B-4264-A59E-251DE6293D0C}",
      "{E8D28949-C99E-4E3A-834F-88E779737424}"};
  return ids.at(static_cast<std::size_t>(AField));
}

// ---------------- TAssetFieldSetting ----------------

std::string TAssetFieldSetting::CalculateId(const std::string& AFieldId, const std::string& AParentId) {
  // Both parts shape the hash, so the same field gets a separate setting ID under each asset type.
  return GetHashGUID(AFieldId + AParentId);
}

// The ID depends on field and parent, so the setters of both recalculate it. While the parent is
// still empty, it is the hash of the field ID alone.
void TAssetFieldSetting::SetFieldID(const std::string& AValue) {
  FFieldID = AValue;
  RecalculateID();
}

void TAssetFieldSetting::SetParentId(const std::string& AValue) {
  // The base goes first, because RecalculateID reads the parent back through GetParentId.
  inherited::SetParentId(AValue);
  RecalculateID();
}

void TAssetFieldSetting::SetDefaultValue(const TVariant& AValue) {
  // Setting the same default again leaves the edit state alone.
  if (SameVariant(AValue, FDefaultValue))
    return;
  FDefaultValue = AValue;
  SetAction(TElementAction::eaEdit);
}

std::string TAssetFieldSetting::GetDefaultValueText() const {
  return VarToStr(FDefaultValue);
}

void TAssetFieldSetting::SetDefaultValueText(const std::string& AValue) {
  // Text is stored as a text variant, so setting the text 5 over an integer default of 5 counts as
  // an edit.
  SetDefaultValue(AValue.empty() ? TVariant() : TVariant(AValue));
}

// FFieldType decides how the text is read, so it has to be set before this call. Date and time
// fields expect a day number and keep it formatted; other types keep the text as given.
void TAssetFieldSetting::SetDisplayValue(const std::string& AValue) {
  // an unchanged text is not read again: a date text is no day number
  if (AValue == FDisplayValue)
    return;
  FDisplayValue = AValue;
  if (FFieldType != TQueryFieldType::qfDateTime && FFieldType != TQueryFieldType::qfDate &&
      FFieldType != TQueryFieldType::qfTime)
    return;
  // Text that is no number becomes -1, so it ends as an empty display text, just as 0 and negative
  // numbers do. A fraction such as 0.5 passes the check and is formatted.
  const double day = StrToFloatDef(AValue, -1);
  if (day <= 0)
    FDisplayValue.clear();
  else if (FFieldType == TQueryFieldType::qfDateTime)
    FDisplayValue = DateTimeToStr(day);
  else if (FFieldType == TQueryFieldType::qfDate)
    FDisplayValue = DateToStr(day);
  else
    FDisplayValue = TimeToStr(day);
}

void TAssetFieldSetting::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // Each way out has to close the bracket: the catch block does so when the copy throws, the last
  // line otherwise.
  BeginUpdate();
  try {
    inherited::Assign(ASource);
    if (auto source = dynamic_cast<const TAssetFieldSetting*>(&ASource)) {
      // The fields are stored directly, since SetFieldID would recalculate the ID and
      // SetDefaultValue would mark an edit.
      FFieldID = source->FFieldID;
      FIsMandatory = source->FIsMandatory;
      FDefaultValue = source->FDefaultValue;
      // the text as shown, not read again
      FDisplayValue = source->FDisplayValue;
      FFieldType = source->FFieldType;
      FPriority = source->FPriority;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// The default is stored as its text and comes back as text: it compares by value, as the
// run time's variants do, so that an integer default survives a round trip state-equal.
bool TAssetFieldSetting::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetFieldSetting*>(&AObj);
  // The display text and the field type take no part in the comparison.
  return other && GetID() == other->GetID() && GetParentId() == other->GetParentId() && FFieldID == other->FFieldID &&
         FIsMandatory == other->FIsMandatory && VarSameValue(FDefaultValue, other->FDefaultValue) &&
         FPriority == other->FPriority;
}

// ---------------- TNumberProfile ----------------

void TNumberProfile::Clear() {
  // The numbers go to 0, not back to the defaults of a new profile, which are a range of 1 to
  // 2000000 and 7 digits. ResetAction comes last, so the cleared profile carries no edit state.
  FID.clear();
  FHashCode = 0;
  FName.clear();
  FRangeStart = 0;
  FRangeEnd = 0;
  FDigitCount = 0;
  FLastUsedValue = 0;
  FNumberPrefix.clear();
  FNumberSuffix.clear();
  ResetAction();
}

void TNumberProfile::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TNumberProfile*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TNumberProfile::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TNumberProfile*>(&AObj);
  return other && GetID() == other->GetID() && GetName() == other->GetName() && DeclaredFieldsEqual(*other);
}

// ---------------- TAssetType ----------------

TAssetType::TAssetType() {
  // Both lists are observed from construction on, so settings added by the list updater in Assign
  // pass through the handlers too.
  FBasicFieldsSubscription =
      FBasicFields.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        BasicFieldsChanged(AItem, AAction);
      });
  FCustomFieldsSubscription =
      FCustomFields.OnChanged().Subscribe([this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
        CustomFieldsChanged(AItem, AAction);
      });
  FAclObject.AddDefaultEntries();
}

TAssetType::~TAssetType() {
  // The handlers use FNamedFields and FSettingSubscriptions, which are destroyed before the lists,
  // so no list may still report to them by then.
  FBasicFieldsSubscription.Unsubscribe();
  FCustomFieldsSubscription.Unsubscribe();
  FSettingSubscriptions.clear();
}

void TAssetType::Subscribe(TAssetFieldSetting& ASetting) {
  // Keyed by the setting's address, so a list handler can drop the subscription with nothing but
  // the item pointer.
  FSettingSubscriptions[&ASetting] =
      ASetting.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

void TAssetType::BasicFieldsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* setting = static_cast<TAssetFieldSetting*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    // The parent is set before subscribing, so a change event raised by it cannot reach the type
    // as an edit.
    setting->SetParentId(GetID());
    Subscribe(*setting);
    // The field ID is looked up only at this moment, so it must be set before the setting is
    // added. A later setting of the same field takes over the named place; one with another field
    // ID stays in the list without such a place.
    if (const int i = BasicFieldIndex(setting->GetFieldID()); i >= 0)
      FNamedFields[static_cast<std::size_t>(i)] = setting;
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    // The subscription goes first, so that clearing the parent is not taken for an edit.
    FSettingSubscriptions.erase(AItem);
    setting->SetParentId({});
    // another setting of the same field keeps its place
    for (auto& named : FNamedFields)
      if (named.Get() == setting)
        named = nullptr;
    break;
  default:
    break;
  }
}

void TAssetType::CustomFieldsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* setting = static_cast<TAssetFieldSetting*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    setting->SetParentId(GetID());
    Subscribe(*setting);
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FSettingSubscriptions.erase(AItem);
    setting->SetParentId({});
    break;
  default:
    break;
  }
  // Reached for every action of the custom list. The basic handler has no such mark, so adding or
  // removing a basic setting is not in itself an edit there.
  SetAction(TElementAction::eaEdit);
}

void TAssetType::SetNumberProfile(TNumberProfile* AValue) {
  if (AValue == FNumberProfile.Get())
    return;
  FNumberProfile = AValue;
  // ID and name are copied, so they remain readable once the profile is gone and the reference
  // gives none.
  FNumberProfileId = AValue ? AValue->GetID() : std::string();
  FNumberProfileName = AValue ? AValue->GetName() : std::string();
  SetAction(TElementAction::eaEdit);
}

bool TAssetType::HasCustomField(const std::string& AFieldId) const {
  // A deleted setting stays in the list until ResetAction drops it, so it has to be skipped here.
  for (const TAssetFieldSetting* setting : FCustomFields)
    if (!setting->IsDeleted() && setting->GetFieldID() == AFieldId)
      return true;
  return false;
}

// This moves the settings already in the lists; those added later get the ID from the list
// handlers. The type ID may therefore be set before or after the lists are filled.
void TAssetType::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  for (TAssetFieldSetting* setting : FBasicFields)
    setting->SetParentId(AValue);
  for (TAssetFieldSetting* setting : FCustomFields)
    setting->SetParentId(AValue);
}

// Reaches the settings in the lists at this moment, while EndUpdate reaches those in the lists at
// its own time. The two pair up only if the lists keep their settings in between, so ResetAction
// and Assign, which change the lists, use the inherited bracket.
void TAssetType::BeginUpdate() {
  inherited::BeginUpdate();
  for (TAssetFieldSetting* setting : FBasicFields)
    setting->BeginUpdate();
  for (TAssetFieldSetting* setting : FCustomFields)
    setting->BeginUpdate();
}

void TAssetType::EndUpdate() {
  inherited::EndUpdate();
  for (TAssetFieldSetting* setting : FBasicFields)
    setting->EndUpdate();
  for (TAssetFieldSetting* setting : FCustomFields)
    setting->EndUpdate();
}

void TAssetType::ResetAction() {
  // dropping the deleted settings is part of the reset, not an edit of the type
  inherited::BeginUpdate();
  for (TAssetFieldSettingList* list : {&FBasicFields, &FCustomFields}) {
    // Deleted settings are collected first, because Remove would change the list while the loop
    // walks it.
    std::vector<TAssetFieldSetting*> deleted;
    for (TAssetFieldSetting* setting : *list) {
      if (setting->IsDeleted())
        deleted.push_back(setting);
      else
        setting->ResetAction();
    }
    for (TAssetFieldSetting* setting : deleted)
      list->Remove(setting);
  }
  inherited::EndUpdate();
  // Runs after the removals, so that no edit state is left from them.
  inherited::ResetAction();
}

void TAssetType::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // a setting added here joins the bracket of this type, so it ends it once
  inherited::BeginUpdate();
  try {
    inherited::Assign(ASource);
    if (auto source = dynamic_cast<const TAssetType*>(&ASource)) {
      FDescription = source->FDescription;
      FIconId = source->FIconId;
      FNumberProfileId = source->FNumberProfileId;
      FNumberProfileName = source->FNumberProfileName;
      // Settings that the updater adds get this type's ID as parent from the list handlers and are
      // watched from then on.
      FieldSettingsUpdater().UpdateList(source->FBasicFields, FBasicFields);
      FieldSettingsUpdater().UpdateList(source->FCustomFields, FCustomFields);
      SetAssetCount(source->GetAssetCount());
      FAclObject.Assign(source->FAclObject);
      SetFullPath(source->GetFullPath());
    }
  } catch (...) {
    inherited::EndUpdate();
    throw;
  }
  inherited::EndUpdate();
}

void TAssetType::Serialize(TSerializer& ASerializer) {
  // The mapper logs its own failure.
  (void)TSerializerObjectMapperWithoutOptimization::WriteToSerializer(*this, ASerializer);
}

void TAssetType::Deserialize(TSerializer& ASerializer) {
  // The mapper logs its own failure.
  (void)TSerializerObjectMapperWithoutOptimization::ReadFromSerializer(*this, ASerializer);
}

bool TAssetType::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetType*>(&AObj);
  if (!other || GetID() != other->GetID() || GetParentId() != other->GetParentId() || GetName() != other->GetName() ||
      GetFullPath() != other->GetFullPath() || GetAssetCount() != other->GetAssetCount() || FIconId != other->FIconId ||
      FDescription != other->FDescription || FNumberProfileId != other->FNumberProfileId ||
      FNumberProfileName != other->FNumberProfileName || FBasicFields.Count() != other->FBasicFields.Count() ||
      FCustomFields.Count() != other->FCustomFields.Count())
    return false;
  // Settings are compared by position, so the same settings in another order make the types
  // unequal. The count check above keeps the index valid for both lists.
  for (std::size_t i = 0; i < FBasicFields.Count(); ++i)
    if (!FBasicFields[i]->IsStateEqualTo(*other->FBasicFields[i]))
      return false;
  for (std::size_t i = 0; i < FCustomFields.Count(); ++i)
    if (!FCustomFields[i]->IsStateEqualTo(*other->FCustomFields[i]))
      return false;
  return true;
}

QUIL_DEFINE_CLASSES(TAssetFieldSetting, TNumberProfile, TAssetInventoryNumberProfile, TAssetType);

} // namespace quil
