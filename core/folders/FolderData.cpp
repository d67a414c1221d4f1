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
TFolderData::~TFolderData() { FHierarchyPath.reset(); }

void TFolderData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TFolderData*>(&ASource);
  if (!LSource || LSource == this) return;
  FOwnerId = LSource->FOwnerId;
  FIconID = LSource->FIconID;
  FFolderType = LSource->FFolderType;
  FTag = LSource->FTag;
  FDescription = LSource->FDescription;
  FACLObject.Assign(LSource->FACLObject);
  SetFullPath(LSource->GetFullPath());
  SetPathTracking(LSource->GetPathTracking());
}

void TFolderData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

bool TFolderData::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* LOther = dynamic_cast<const TFolderData*>(&AObj);
  return LOther && FFolderType == LOther->FFolderType && FTag == LOther->FTag && GetName() == LOther->GetName() &&
         FDescription == LOther->FDescription && SameText(FIconID, LOther->FIconID) &&
         SameText(FOwnerId, LOther->FOwnerId) && GetAction() == LOther->GetAction();
}

std::string TFolderData::CalcIconIdForDisplay() const { return FIconID.empty() ? "Default_Folder" : FIconID; }

void TFolderData::Serialize(TSerializer& ASerializer) {
  TUpdateScope LUpdate(*this);
  TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
}

void TFolderData::Deserialize(TSerializer& ASerializer) {
  TUpdateScope LUpdate(*this);
  TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
}

QUIL_DEFINE_CLASSES(TFolderData);

} // namespace quil
