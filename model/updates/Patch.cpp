/*
 * Extends the common update data by a patch level, a predecessor and details of what the patch
 * touches. Serialize and Deserialize only open and close the element named by FSerializerNodeName;
 * the values pass through the Internal pair, which handles the base part first. Copying and
 * comparing likewise build on the base class.
 */
#include "model/updates/Patch.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

std::string TPatch::GetVersion() const {
  // The qualified call gets the base text without calling this override again; 11, 2 and level 5
  // give "11.2.5".
  return TBaseUpdate::GetVersion() + "." + std::to_string(FPatchLevel);
}

void TPatch::Assign(const TObject& ASource) {
  // Runs before the type check, so an update of another kind still hands over its common part
  // while the patch's own values stay.
  TBaseUpdate::Assign(ASource);
  const auto* source = dynamic_cast<const TPatch*>(&ASource);
  if (!source || source == this)
    return;
  FPatchLevel = source->FPatchLevel;
  FPublishDate = source->FPublishDate;
  FIsOptional = source->FIsOptional;
  FPredecessor = source->FPredecessor;
  FAffectedSolutions = source->FAffectedSolutions;
  FIsAffectingDatabase = source->FIsAffectingDatabase;
  FDatabaseModification = source->FDatabaseModification;
  FClientDispersionDegree = source->FClientDispersionDegree;
  FInstallDate = source->FInstallDate;
  FIsAffectingWebInterface = source->FIsAffectingWebInterface;
}

bool TPatch::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TPatch*>(&AObj);
  // Status counts here through the base, so a waiting and an installed copy of one patch differ;
  // EqualsButIgnoreStatus treats them as the same.
  return other && TBaseUpdate::Equals(*other) && other->FPatchLevel == FPatchLevel;
}

std::int32_t TPatch::GetHashCode() const {
  // Only the level is added, which Equals also compares; level 3 contributes 3 << 16 = 196608.
  // Dates, flags and predecessor must stay out, as equal patches may differ in them.
  return TBaseUpdate::GetHashCode() ^ (FPatchLevel << 16);
}

bool TPatch::EqualsButIgnoreStatus(const TPatch& APatch) const {
  // Repeats the base comparison without the status, so a field added to TBaseUpdate::Equals has to
  // be added here by hand.
  return APatch.FPatchLevel == FPatchLevel && APatch.GetMajorVersion() == GetMajorVersion() &&
         APatch.GetMinorVersion() == GetMinorVersion() && SameText(APatch.GetClientMD5(), GetClientMD5()) &&
         SameText(APatch.GetConsoleMD5(), GetConsoleMD5()) && SameText(APatch.GetServerMD5(), GetServerMD5()) &&
         SameText(APatch.GetPatcherMD5(), GetPatcherMD5());
}

void TPatch::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(FSerializerNodeName);
  InternalSerialize(ASerializer);
  ASerializer.EndObjectWrite(FSerializerNodeName);
}

void TPatch::Deserialize(TSerializer& ASerializer) {
  // Leaves before anything is changed; EndObjectRead belongs only to an element that was entered.
  if (!ASerializer.BeginObjectRead(FSerializerNodeName))
    return;
  InternalDeserialize(ASerializer);
  ASerializer.EndObjectRead(FSerializerNodeName);
}

void TPatch::InternalSerialize(TSerializer& ASerializer) {
  // Puts the common values into the same element, so a new value name here must not repeat one the
  // base uses.
  TBaseUpdate::InternalSerialize(ASerializer);
  ASerializer.AddInteger("PatchLevel", FPatchLevel);
  ASerializer.AddDateTime("PublishDate", FPublishDate);
  ASerializer.AddDateTime("InstallDate", FInstallDate);
  ASerializer.AddBoolean("IsOptional", FIsOptional);
  ASerializer.AddInteger("Predecessor", FPredecessor);
  ASerializer.AddEnumSet("AffectedSolutions", FAffectedSolutions);
  ASerializer.AddBoolean("IsAffectingDatabase", FIsAffectingDatabase);
  ASerializer.AddEnum("DatabaseModification", FDatabaseModification);
  ASerializer.AddInteger("ClientDispersionDegree", FClientDispersionDegree);
  ASerializer.AddBoolean("IsAffectingWebInterface", FIsAffectingWebInterface);
}

void TPatch::InternalDeserialize(TSerializer& ASerializer) {
  // Also rebuilds the affected senders from the sums read.
  TBaseUpdate::InternalDeserialize(ASerializer);
  FPatchLevel = ASerializer.GetInteger("PatchLevel", 0);
  FPublishDate = ASerializer.GetDateTime("PublishDate", 0.0);
  FInstallDate = ASerializer.GetDateTime("InstallDate", 0.0);
  FIsOptional = ASerializer.GetBoolean("IsOptional", false);
  FPredecessor = ASerializer.GetInteger("Predecessor", 0);
  ASerializer.TryGetEnumSet("AffectedSolutions", FAffectedSolutions);
  FIsAffectingDatabase = ASerializer.GetBoolean("IsAffectingDatabase", false);
  // Falls back to dmUnknown first, so that an object read a second time does not keep its former
  // value when none is found.
  FDatabaseModification = TDatabaseModification::dmUnknown;
  ASerializer.TryGetEnum("DatabaseModification", FDatabaseModification);
  FClientDispersionDegree = ASerializer.GetInteger("ClientDispersionDegree", 0);
  FIsAffectingWebInterface = ASerializer.GetBoolean("IsAffectingWebInterface", false);
}

QUIL_DEFINE_CLASSES(TPatch);

} // namespace quil
