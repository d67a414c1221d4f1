#include "datamodel/assets/consolerecords/ConsoleRecords.h"

#include "core/common/UpdateScope.h"
#include "core/data/QuilExceptions.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

namespace quil {

void TActionDirectoryItem::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (const auto *LSource = dynamic_cast<const TActionDirectoryItem *>(&ASource))
    AssignDeclaredFields(*LSource);
}

void TChildLogItem::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (const auto *LSource = dynamic_cast<const TChildLogItem *>(&ASource))
    AssignDeclaredFields(*LSource);
}

void TJobCollectionJobAction::AssignJobCollection(const TJobCollection &ACollection) {
  // the new copy is made first: ACollection may be the copy held so far
  auto LCopy = std::make_unique<TJobCollectionListItem>();
  LCopy->Assign(ACollection);
  FJobCollection = std::move(LCopy);
}

void TJobCollectionJobAction::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  const auto *LSource = dynamic_cast<const TJobCollectionJobAction *>(&ASource);
  if (!LSource)
    return;
  if (LSource->FJobCollection)
    AssignJobCollection(*LSource->FJobCollection);
  else
    FJobCollection.reset();
}

bool TJobCollectionJobAction::IsStateEqualTo(const TQuilData &AObj) const {
  if (!inherited::IsStateEqualTo(AObj))
    return false;
  const auto &LOther = static_cast<const TJobCollectionJobAction &>(AObj);
  if (!FJobCollection || !LOther.FJobCollection)
    return !FJobCollection && !LOther.FJobCollection;
  return FJobCollection->IsStateEqualTo(*LOther.FJobCollection);
}

void TADDomain::Serialize(TSerializer &ASerializer) {
  TUpdateScope LUpdate(*this);
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetName());
}

void TADDomain::Deserialize(TSerializer &ASerializer) {
  TUpdateScope LUpdate(*this);
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetName());
}

QUIL_DEFINE_CLASSES(TActionDirectoryItem, TChildLogItem, TJobCollectionJobAction, TADDomain);

} // namespace quil
