#pragma once
// A patch: a numbered step on top of a version, possibly touching the database and modules.

#include <cstdint>
#include <string>

#include "model/updates/BaseUpdate.h"

namespace quil {

QUIL_ENUM(TDatabaseModification, std::uint8_t, dmUnknown, dmData, dmSchema);

class TPatch : public TBaseUpdate {
  QUIL_CLASS(TPatch, TBaseUpdate);

public:
  std::int32_t GetPatchLevel() const noexcept { return FPatchLevel; }
  void SetPatchLevel(std::int32_t AValue) noexcept { FPatchLevel = AValue; }
  TDateTime GetPublishDate() const noexcept { return FPublishDate; }
  void SetPublishDate(TDateTime AValue) noexcept { FPublishDate = AValue; }
  bool GetIsOptional() const noexcept { return FIsOptional; }
  void SetIsOptional(bool AValue) noexcept { FIsOptional = AValue; }
  // The patch level that must be installed before.
  std::int32_t GetPredecessor() const noexcept { return FPredecessor; }
  void SetPredecessor(std::int32_t AValue) noexcept { FPredecessor = AValue; }
  TQuilSolutions GetAffectedSolutions() const noexcept { return FAffectedSolutions; }
  void SetAffectedSolutions(TQuilSolutions AValue) noexcept { FAffectedSolutions = AValue; }
  bool GetIsAffectingDatabase() const noexcept { return FIsAffectingDatabase; }
  void SetIsAffectingDatabase(bool AValue) noexcept { FIsAffectingDatabase = AValue; }
  TDatabaseModification GetDatabaseModification() const noexcept { return FDatabaseModification; }
  void SetDatabaseModification(TDatabaseModification AValue) noexcept { FDatabaseModification = AValue; }
  std::int32_t GetClientDispersionDegree() const noexcept { return FClientDispersionDegree; }
  void SetClientDispersionDegree(std::int32_t AValue) noexcept { FClientDispersionDegree = AValue; }
  TDateTime GetInstallDate() const noexcept { return FInstallDate; }
  void SetInstallDate(TDateTime AValue) noexcept { FInstallDate = AValue; }
  bool GetIsAffectingWebInterface() const noexcept { return FIsAffectingWebInterface; }
  void SetIsAffectingWebInterface(bool AValue) noexcept { FIsAffectingWebInterface = AValue; }
  // The element the patch is written as.
  const std::string& GetSerializerNodeName() const noexcept { return FSerializerNodeName; }
  void SetSerializerNodeName(const std::string& AValue) { FSerializerNodeName = AValue; }

  // "Major.Minor.PatchLevel".
  std::string GetVersion() const override;
  // Everything but the node name.
  void Assign(const TObject& ASource) override;
  // The base equality and the same patch level.
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  // The same patch level, versions and sums (ignoring case), whatever the status.
  bool EqualsButIgnoreStatus(const TPatch& APatch) const;

  void Serialize(TSerializer& ASerializer) override;
  // Nothing happens when the serializer holds no such element here.
  void Deserialize(TSerializer& ASerializer) override;

protected:
  void InternalSerialize(TSerializer& ASerializer) override;
  void InternalDeserialize(TSerializer& ASerializer) override;

private:
  std::int32_t FPatchLevel = 0;
  TDateTime FPublishDate = 0.0;
  bool FIsOptional = false;
  std::int32_t FPredecessor = 0;
  TQuilSolutions FAffectedSolutions;
  bool FIsAffectingDatabase = false;
  TDatabaseModification FDatabaseModification = TDatabaseModification::dmUnknown;
  std::int32_t FClientDispersionDegree = 0;
  TDateTime FInstallDate = 0.0;
  bool FIsAffectingWebInterface = false;
  std::string FSerializerNodeName = "TPatch";
};

} // namespace quil
