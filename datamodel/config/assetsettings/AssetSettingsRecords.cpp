/*
 * Supplies the behaviour of asset states and of the two asset-management settings records: caption
 * defaulting, change reports, copying and comparison. Copying and comparison both depend on a cast
 * to the record's own class, so an object of another class contributes no declared fields and
 * never counts as equal.
 */
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

// The German caption is filled only while it is empty: with both captions blank, "Rented" goes
// into both, and a later English "On loan" leaves the German "Rented" alone.
void TAssetState::DoSetCaption_en(const std::string& AValue) {
  inherited::DoSetCaption_en(AValue);
  if (FCaption_de.empty())
    SetCaption_de(AValue);
}

// No comparison with the old action is made, so setting the same action again also reaches
// DoChanged, unless an update is pending.
void TAssetManagementCSVImportConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void TAssetManagementCSVImportConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetManagementCSVImportConfig*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TAssetManagementCSVImportConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetManagementCSVImportConfig*>(&AObj);
  // Stands first so that a failed cast ends the test before any field is read through a null
  // pointer.
  return other && FIsAssetDuplicateHandlingActive == other->FIsAssetDuplicateHandlingActive &&
         FAssetImportDuplicateHandling == other->FAssetImportDuplicateHandling &&
         SameText(FAssetIdentificationFieldId, other->FAssetIdentificationFieldId);
}

void TAssetManagementInventoryNumberConfig::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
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

QUIL_DEFINE_CLASSES(TAssetState, TAssetManagementCSVImportConfig, TAssetManagementInventoryNumberConfig);

} // namespace quil
