/*
 * Copies and compares the console's records and streams a directory domain. The simple records
 * copy their base part first and their own fields only from a source of the same class. The job
 * action owns a private copy of its job collection, so copying the action copies the collection
 * too, and comparing two actions compares their collections. A domain is written and read through
 * the object mapper, whose failure becomes an exception.
 */
#include "datamodel/assets/consolerecords/ConsoleRecords.h"

#include "core/common/UpdateScope.h"
#include "core/data/QuilExceptions.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

namespace quil {

void TActionDirectoryItem::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TActionDirectoryItem*>(&ASource))
    AssignDeclaredFields(*source);
}

void TChildLogItem::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TChildLogItem*>(&ASource))
    AssignDeclaredFields(*source);
}

void TJobCollectionJobAction::AssignJobCollection(const TJobCollection& ACollection) {
  // the new copy is made first: ACollection may be the copy held so far
  auto copy = std::make_unique<TJobCollectionListItem>();
  copy->Assign(ACollection);
  // The former copy is released only here, so it also stays in place if copying throws.
  FJobCollection = std::move(copy);
}

void TJobCollectionJobAction::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TJobCollectionJobAction*>(&ASource);
  if (!source)
    return;
  // A source without a collection clears the one held here, so that both actions end up alike.
  if (source->FJobCollection)
    AssignJobCollection(*source->FJobCollection);
  else
    FJobCollection.reset();
}

bool TJobCollectionJobAction::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj))
    return false;
  const auto& other = static_cast<const TJobCollectionJobAction&>(AObj);
  // With a collection missing on either side, the actions are equal only if both lack one; this
  // also guards the dereference below.
  if (!FJobCollection || !other.FJobCollection)
    return !FJobCollection && !other.FJobCollection;
  return FJobCollection->IsStateEqualTo(*other.FJobCollection);
}

void TADDomain::Serialize(TSerializer& ASerializer) {
  // Groups the mapper's work into one update, which the scope also ends when the throw below
  // leaves the method.
  TUpdateScope update(*this);
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetName());
}

void TADDomain::Deserialize(TSerializer& ASerializer) {
  TUpdateScope update(*this);
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetName());
}

QUIL_DEFINE_CLASSES(TActionDirectoryItem, TChildLogItem, TJobCollectionJobAction, TADDomain);

} // namespace quil
