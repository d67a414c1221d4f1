/*
 * Passes a record through the object mapper in both directions and turns a false result into an
 * EMappingError that names the class and ID. Copying and comparing differ in scope: Assign takes
 * over the client ID, while IsStateEqualTo looks at the name alone.
 */
#include "model/inventory/CustomScanData.h"

#include "core/data/QuilExceptions.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

void TCustomScanData::SetClientId(const std::string& AValue) {
  FClientId = AValue;
}

void TCustomScanData::Serialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetID());
}

void TCustomScanData::Deserialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetID());
}

void TCustomScanData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TCustomScanData*>(&ASource); source && source != this)
    FClientId = source->FClientId;
}

bool TCustomScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // The class tested against is this object's own, so a descendant is accepted, but swapping the
  // two sides can then raise instead of returning a result.
  if (!AObj.InheritsFrom(ClassInfo()))
    throw EArgumentException(ClassName() + ".IsStateEqualTo: AObj is not of class [" + ClassName() + "]");
  return SameText(GetName(), AObj.GetName());
}

QUIL_DEFINE_CLASSES(TCustomScanData);

} // namespace quil
