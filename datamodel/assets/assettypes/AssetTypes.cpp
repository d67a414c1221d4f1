#include "datamodel/assets/assettypes/AssetTypes.h"

#include "core/common/HashGuid.h"
#include "core/lists/CollectionUpdater.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

namespace quil {

namespace {

TCollectionUpdater<TAssetFieldSetting>& FieldSettingsUpdater() {
  static const auto LUpdater = std::make_shared<TCollectionUpdater<TAssetFieldSetting>>(AllUpdateActions);
  return *LUpdater;
}

bool SameVariant(const TVariant& A, const TVariant& B) {
  return A.VarType() == B.VarType() && VarSameValue(A, B);
}

// The basic field of a field GUID, compared exactly; -1 for any other field.
int BasicFieldIndex(const std::string& AFieldId) {
  for (int i = 0; i < AssetBasicFieldCount; ++i)
    if (AssetBasicFieldId(static_cast<TAssetBasicField>(i)) == AFieldId) return i;
  return -1;
}

} // namespace

const std::string& AssetBasicFieldId(TAssetBasicField AField) {
  static const std::array<std::string, AssetBasicFieldCount> LIds{
      "{52B6F97B-3A82-4A07-9E6B-64E1FE618CD7}", "{4097E900-ADE8-4658-B3FF-F9326828EDB8}",
      "{9B267317-5C32-48D7-B877-1F58026F0D26}", "{83A5CC93-F587-4D2F-98D5-276268AB6B97}",
      "{79506DB0-2931-46F4-8767-5F254CC9ABED}", "{4D85CDAA-11FF-47A7-A5E6-A2344DA75769}",
      "{ABC546D9-3919-4DEE-9FA2-9B4866747D8F}", "{B5855E24-0138-4CF1-B0E2-CEA2C3A28D1D}",
      "{D71C45B5-4F00-4442-9D26-D5827C232C25}", "{AD77DFA0-DC0B-4264-A59E-251DE6293D0C}",
      "{E8D28949-C99E-4E3A-834F-88E779737424}"};
  return LIds.at(static_cast<std::size_t>(AField));
}

// ---------------- TAssetFieldSetting ----------------

std::string TAssetFieldSetting::CalculateId(const std::string& AFieldId, const std::string& AParentId) {
  return GetHashGUID(AFieldId + AParentId);
}

void TAssetFieldSetting::SetFieldID(const std::string& AValue) {
  FFieldID = AValue;
  RecalculateID();
}

void TAssetFieldSetting::SetParentId(const std::string& AValue) {
  inherited::SetParentId(AValue);
  RecalculateID();
}

void TAssetFieldSetting::SetDefaultValue(const TVariant& AValue) {
  if (SameVariant(AValue, FDefaultValue)) return;
  FDefaultValue = AValue;
  SetAction(TElementAction::eaEdit);
}

std::string TAssetFieldSetting::GetDefaultValueText() const { return VarToStr(FDefaultValue); }

void TAssetFieldSetting::SetDefaultValueText(const std::string& AValue) {
  SetDefaultValue(AValue.empty() ? TVariant() : TVariant(AValue));
}

void TAssetFieldSetting::SetDisplayValue(const std::string& AValue) {
  // an unchanged text is not read again: a date text is no day number
  if (AValue == FDisplayValue) return;
  FDisplayValue = AValue;
  if (FFieldType != TQueryFieldType::qfDateTime && FFieldType != TQueryFieldType::qfDate &&
      FFieldType != TQueryFieldType::qfTime)
    return;
  const double LDay = StrToFloatDef(AValue, -1);
  if (LDay <= 0) FDisplayValue.clear();
  else if (FFieldType == TQueryFieldType::qfDateTime) FDisplayValue = DateTimeToStr(LDay);
  else if (FFieldType == TQueryFieldType::qfDate) FDisplayValue = DateToStr(LDay);
  else FDisplayValue = TimeToStr(LDay);
}

void TAssetFieldSetting::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  BeginUpdate();
  try {
    inherited::Assign(ASource);
    if (auto LSource = dynamic_cast<const TAssetFieldSetting*>(&ASource)) {
      FFieldID = LSource->FFieldID;
      FIsMandatory = LSource->FIsMandatory;
      FDefaultValue = LSource->FDefaultValue;
      // the text as shown, not read again
      FDisplayValue = LSource->FDisplayValue;
      FFieldType = LSource->FFieldType;
      FPriority = LSource->FPriority;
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
  auto LOther = dynamic_cast<const TAssetFieldSetting*>(&AObj);
  return LOther && GetID() == LOther->GetID() && GetParentId() == LOther->GetParentId() &&
         FFieldID == LOther->FFieldID && FIsMandatory == LOther->FIsMandatory &&
         VarSameValue(FDefaultValue, LOther->FDefaultValue) && FPriority == LOther->FPriority;
}

// ---------------- TNumberProfile ----------------

void TNumberProfile::Clear() {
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
  if (auto LSource = dynamic_cast<const TNumberProfile*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TNumberProfile::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TNumberProfile*>(&AObj);
  return LOther && GetID() == LOther->GetID() && GetName() == LOther->GetName() && DeclaredFieldsEqual(*LOther);
}

// ---------------- TAssetType ----------------

TAssetType::TAssetType() {
  FBasicFieldsSubscription = FBasicFields.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { BasicFieldsChanged(AItem, AAction); });
  FCustomFieldsSubscription = FCustomFields.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { CustomFieldsChanged(AItem, AAction); });
  FAclObject.AddDefaultEntries();
}

TAssetType::~TAssetType() {
  FBasicFieldsSubscription.Unsubscribe();
  FCustomFieldsSubscription.Unsubscribe();
  FSettingSubscriptions.clear();
}

void TAssetType::Subscribe(TAssetFieldSetting& ASetting) {
  FSettingSubscriptions[&ASetting] =
      ASetting.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

void TAssetType::BasicFieldsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* LSetting = static_cast<TAssetFieldSetting*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    LSetting->SetParentId(GetID());
    Subscribe(*LSetting);
    if (const int i = BasicFieldIndex(LSetting->GetFieldID()); i >= 0)
      FNamedFields[static_cast<std::size_t>(i)] = LSetting;
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FSettingSubscriptions.erase(AItem);
    LSetting->SetParentId({});
    // another setting of the same field keeps its place
    for (auto& LNamed : FNamedFields)
      if (LNamed.Get() == LSetting) LNamed = nullptr;
    break;
  default: break;
  }
}

void TAssetType::CustomFieldsChanged(TObject* AItem, TCollectionChangedAction AAction) {
  auto* LSetting = static_cast<TAssetFieldSetting*>(AItem);
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    LSetting->SetParentId(GetID());
    Subscribe(*LSetting);
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    FSettingSubscriptions.erase(AItem);
    LSetting->SetParentId({});
    break;
  default: break;
  }
  SetAction(TElementAction::eaEdit);
}

void TAssetType::SetNumberProfile(TNumberProfile* AValue) {
  if (AValue == FNumberProfile.Get()) return;
  FNumberProfile = AValue;
  FNumberProfileId = AValue ? AValue->GetID() : std::string();
  FNumberProfileName = AValue ? AValue->GetName() : std::string();
  SetAction(TElementAction::eaEdit);
}

bool TAssetType::HasCustomField(const std::string& AFieldId) const {
  for (const TAssetFieldSetting* LSetting : FCustomFields)
    if (!LSetting->IsDeleted() && LSetting->GetFieldID() == AFieldId) return true;
  return false;
}

void TAssetType::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  for (TAssetFieldSetting* LSetting : FBasicFields) LSetting->SetParentId(AValue);
  for (TAssetFieldSetting* LSetting : FCustomFields) LSetting->SetParentId(AValue);
}

void TAssetType::BeginUpdate() {
  inherited::BeginUpdate();
  for (TAssetFieldSetting* LSetting : FBasicFields) LSetting->BeginUpdate();
  for (TAssetFieldSetting* LSetting : FCustomFields) LSetting->BeginUpdate();
}

void TAssetType::EndUpdate() {
  inherited::EndUpdate();
  for (TAssetFieldSetting* LSetting : FBasicFields) LSetting->EndUpdate();
  for (TAssetFieldSetting* LSetting : FCustomFields) LSetting->EndUpdate();
}

void TAssetType::ResetAction() {
  // dropping the deleted settings is part of the reset, not an edit of the type
  inherited::BeginUpdate();
  for (TAssetFieldSettingList* LList : {&FBasicFields, &FCustomFields}) {
    std::vector<TAssetFieldSetting*> LDeleted;
    for (TAssetFieldSetting* LSetting : *LList) {
      if (LSetting->IsDeleted()) LDeleted.push_back(LSetting);
      else LSetting->ResetAction();
    }
    for (TAssetFieldSetting* LSetting : LDeleted) LList->Remove(LSetting);
  }
  inherited::EndUpdate();
  inherited::ResetAction();
}

void TAssetType::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  // a setting added here joins the bracket of this type, so it ends it once
  inherited::BeginUpdate();
  try {
    inherited::Assign(ASource);
    if (auto LSource = dynamic_cast<const TAssetType*>(&ASource)) {
      FDescription = LSource->FDescription;
      FIconId = LSource->FIconId;
      FNumberProfileId = LSource->FNumberProfileId;
      FNumberProfileName = LSource->FNumberProfileName;
      FieldSettingsUpdater().UpdateList(LSource->FBasicFields, FBasicFields);
      FieldSettingsUpdater().UpdateList(LSource->FCustomFields, FCustomFields);
      SetAssetCount(LSource->GetAssetCount());
      FAclObject.Assign(LSource->FAclObject);
      SetFullPath(LSource->GetFullPath());
    }
  } catch (...) {
    inherited::EndUpdate();
    throw;
  }
  inherited::EndUpdate();
}

void TAssetType::Serialize(TSerializer& ASerializer) {
  TSerializerObjectMapperWithoutOptimization::WriteToSerializer(*this, ASerializer);
}

void TAssetType::Deserialize(TSerializer& ASerializer) {
  TSerializerObjectMapperWithoutOptimization::ReadFromSerializer(*this, ASerializer);
}

bool TAssetType::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TAssetType*>(&AObj);
  if (!LOther || GetID() != LOther->GetID() || GetParentId() != LOther->GetParentId() ||
      GetName() != LOther->GetName() || GetFullPath() != LOther->GetFullPath() ||
      GetAssetCount() != LOther->GetAssetCount() || FIconId != LOther->FIconId ||
      FDescription != LOther->FDescription || FNumberProfileId != LOther->FNumberProfileId ||
      FNumberProfileName != LOther->FNumberProfileName ||
      FBasicFields.Count() != LOther->FBasicFields.Count() || FCustomFields.Count() != LOther->FCustomFields.Count())
    return false;
  for (std::size_t i = 0; i < FBasicFields.Count(); ++i)
    if (!FBasicFields[i]->IsStateEqualTo(*LOther->FBasicFields[i])) return false;
  for (std::size_t i = 0; i < FCustomFields.Count(); ++i)
    if (!FCustomFields[i]->IsStateEqualTo(*LOther->FCustomFields[i])) return false;
  return true;
}

QUIL_DEFINE_CLASSES(TAssetFieldSetting, TNumberProfile, TAssetInventoryNumberProfile, TAssetType);

} // namespace quil
