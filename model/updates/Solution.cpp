/*
 * Keeps a module's enum value in step with its name, and copies, writes and reads the module's
 * display name after the base class has handled its own part. The enum itself is not written here,
 * since it can be derived from the name.
 */
#include "model/updates/Solution.h"

namespace quil {

namespace {
constexpr std::string_view CNodeName = "TSolution";
}

void TSolution::SetName(const std::string& AValue) {
  TBaseUpdate::SetName(AValue);
  FSolutionEnum = SolutionFromModuleName(AValue);
}

void TSolution::Assign(const TObject& ASource) {
  TBaseUpdate::Assign(ASource);
  const auto* source = dynamic_cast<const TSolution*>(&ASource);
  // A source of another type, or the object itself, gets no more than the base-class copy.
  if (!source || source == this)
    return;
  // Goes through the setter so that the enum is recomputed with the name.
  SetName(source->GetName());
  FDisplayName = source->FDisplayName;
}

void TSolution::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(CNodeName);
  InternalSerialize(ASerializer);
  ASerializer.AddString("DisplayName", FDisplayName);
  ASerializer.EndObjectWrite(CNodeName);
}

void TSolution::Deserialize(TSerializer& ASerializer) {
  if (!ASerializer.BeginObjectRead(CNodeName))
    return;
  InternalDeserialize(ASerializer);
  FDisplayName = ASerializer.GetString("DisplayName", "");
  ASerializer.EndObjectRead(CNodeName);
}

QUIL_DEFINE_CLASSES(TSolution);

} // namespace quil
