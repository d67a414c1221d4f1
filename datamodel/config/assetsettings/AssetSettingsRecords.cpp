#include "datamodel/config/assetsettings/AssetSettingsRecords.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

const std::string& TMultiLanguageItem::GetCaption(TQuilLanguage ALanguage) const {
  return ALanguage == TQuilLanguage::alGerman ? FCaption_de : FCaption_en;
}

void TMultiLanguageItem::SetCaption(TQuilLanguage ALanguage, const std::string& AValue) {
  if (ALanguage == TQuilLanguage::alGerman) SetCaption_de(AValue);
  else SetCaption_en(AValue);
}

void TMultiLanguageItem::SetCaption_en(const std::string& AValue) { DoSetCaption_en(AValue); }
void TMultiLanguageItem::SetCaption_de(const std::string& AValue) { DoSetCaption_de(AValue); }

void TMultiLanguageItem::DoSetCaption_en(const std::string& AValue) {
  if (AValue == FCaption_en) return;
  FCaption_en = AValue;
  SetAction(TElementAction::eaEdit);
}

void TMultiLanguageItem::DoSetCaption_de(const std::string& AValue) {
  if (AValue == FCaption_de) return;
  FCaption_de = AValue;
  SetAction(TElementAction::eaEdit);
}

void TMultiLanguageItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TMultiLanguageItem*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TMultiLanguageItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMultiLanguageItem*>(&AObj);
  return other && !IsDeleted() && DeclaredFieldsEqual(*other);
}

void TAssetState::DoSetCaption_en(const std::string& AValue) {
  inherited::DoSetCaption_en(AValue);
  if (FCaption_de.empty()) SetCaption_de(AValue);
}

void TAssetManagementCSVImportConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void TAssetManagementCSVImportConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetManagementCSVImportConfig*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TAssetManagementCSVImportConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetManagementCSVImportConfig*>(&AObj);
  return other && FIsAssetDuplicateHandlingActive == other->FIsAssetDuplicateHandlingActive &&
         FAssetImportDuplicateHandling == other->FAssetImportDuplicateHandling &&
         SameText(FAssetIdentificationFieldId, other->FAssetIdentificationFieldId);
}

void TAssetManagementInventoryNumberConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void TAssetManagementInventoryNumberConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetManagementInventoryNumberConfig*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TAssetManagementInventoryNumberConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetManagementInventoryNumberConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(
    TMultiLanguageItem, TAssetState, TAssetManagementCSVImportConfig,
    TAssetManagementInventoryNumberConfig);

} // namespace quil
