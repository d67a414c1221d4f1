/*
 * Builds, copies, compares and streams folder records. The constructor gives each folder a path
 * object with tracking off, and Assign carries the source's path and tracking over through that
 * object. Both streaming methods hand the folder to the object mapper within an update scope.
 */
#include "core/folders/FolderData.h"

#include "core/common/UpdateScope.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TFolderData::TFolderData() {
  FACLObject.SetObjectType(TObjectType::otFolder);
  FACLObject.AddDefaultEntries();
  FHierarchyPath = std::make_unique<TCustomHierarchyPath>(*this, false);
}

// the path object goes before the access-control list and the children
TFolderData::~TFolderData() {
  FHierarchyPath.reset();
}

void TFolderData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TFolderData*>(&ASource);
  // For a source of another class, only what the base copies has been taken over by now.
  if (!source || source == this)
    return;
  FOwnerId = source->FOwnerId;
  FIconID = source->FIconID;
  FFolderType = source->FFolderType;
  FTag = source->FTag;
  FDescription = source->FDescription;
  FACLObject.Assign(source->FACLObject);
  // Only the directory part is taken: a source "X" under "Root\Sub" passes "Root\Sub\X", which is
  // cut back to "Root\Sub".
  SetFullPath(source->GetFullPath());
  SetPathTracking(source->GetPathTracking());
}

void TFolderData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

bool TFolderData::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TFolderData*>(&AObj);
  // The base comparison is not called, so ID, parent, path, access-control list and LastUpdate do
  // not count here.
  return other && FFolderType == other->FFolderType && FTag == other->FTag && GetName() == other->GetName() &&
         FDescription == other->FDescription && SameText(FIconID, other->FIconID) &&
         SameText(FOwnerId, other->FOwnerId) && GetAction() == other->GetAction();
}

std::string TFolderData::CalcIconIdForDisplay() const {
  return FIconID.empty() ? "Default_Folder" : FIconID;
}

void TFolderData::Serialize(TSerializer& ASerializer) {
  TUpdateScope update(*this);
  // The mapper logs its own failure.
  (void)TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
}

void TFolderData::Deserialize(TSerializer& ASerializer) {
  TUpdateScope update(*this);
  // The mapper logs its own failure.
  (void)TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
}

QUIL_DEFINE_CLASSES(TFolderData);

} // namespace quil
