/*
 * Adds publish and install dates, a dispersion degree and a selectable element name to the common
 * update data. That name is not stored in the document, so the reader must set the same one as the
 * writer before deserializing.
 */
#include "model/updates/FullUpdateInfo.h"

namespace quil {

void TFullUpdateInfo::Assign(const TObject& ASource) {
  TBaseUpdate::Assign(ASource);
  if (const auto* source = dynamic_cast<const TFullUpdateInfo*>(&ASource); source && source != this)
    FSerializerNodeName = source->FSerializerNodeName;
}

void TFullUpdateInfo::Clear() {
  TBaseUpdate::Clear();
  FPublishDate = 0.0;
  FInstallDate = 0.0;
}

// Narrower than the base: status and MD5 sums do not count.
bool TFullUpdateInfo::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TFullUpdateInfo*>(&AObj);
  return other && other->GetMajorVersion() == GetMajorVersion() && other->GetMinorVersion() == GetMinorVersion();
}

std::int32_t TFullUpdateInfo::GetHashCode() const {
  // Built from the two numbers Equals compares, so equal updates hash alike: 11.2 gives 720896 ^ 2
  // = 720898.
  return (GetMajorVersion() << 16) ^ GetMinorVersion();
}

void TFullUpdateInfo::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(FSerializerNodeName);
  InternalSerialize(ASerializer);
  ASerializer.AddDateTime("PublishDate", FPublishDate);
  ASerializer.AddDateTime("InstallDate", FInstallDate);
  ASerializer.AddInteger("ClientDispersionDegree", FClientDispersionDegree);
  ASerializer.EndObjectWrite(FSerializerNodeName);
}

void TFullUpdateInfo::Deserialize(TSerializer& ASerializer) {
  // Without the element the object keeps its values, and no EndObjectRead may follow, as nothing
  // was entered.
  if (!ASerializer.BeginObjectRead(FSerializerNodeName))
    return;
  InternalDeserialize(ASerializer);
  FPublishDate = ASerializer.GetDateTime("PublishDate", 0.0);
  FInstallDate = ASerializer.GetDateTime("InstallDate", 0.0);
  FClientDispersionDegree = ASerializer.GetInteger("ClientDispersionDegree", 0);
  ASerializer.EndObjectRead(FSerializerNodeName);
}

QUIL_DEFINE_CLASSES(TFullUpdateInfo);

} // namespace quil
