#pragma once
// A full update: a whole new version. One document may hold several of them under different
// element names.

#include <cstdint>
#include <string>

#include "model/updates/BaseUpdate.h"

namespace quil {

class TFullUpdateInfo : public TBaseUpdate {
  QUIL_CLASS(TFullUpdateInfo, TBaseUpdate);

public:
  const std::string& GetSerializerNodeName() const noexcept { return FSerializerNodeName; }
  void SetSerializerNodeName(const std::string& AValue) { FSerializerNodeName = AValue; }
  TDateTime GetPublishDate() const noexcept { return FPublishDate; }
  void SetPublishDate(TDateTime AValue) noexcept { FPublishDate = AValue; }
  std::int32_t GetClientDispersionDegree() const noexcept { return FClientDispersionDegree; }
  void SetClientDispersionDegree(std::int32_t AValue) noexcept { FClientDispersionDegree = AValue; }

  // The base part and the node name; publish and install dates and the dispersion degree
  // are not copied.
  void Assign(const TObject& ASource) override;
  // Keeps the dispersion degree.
  void Clear() override;
  // Another full update with the same versions.
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  bool IsFullUpdateAffectingPatcher() const { return !GetPatcherMD5().empty(); }

  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  std::string FSerializerNodeName = "TFullUpdateInfo";
  TDateTime FPublishDate = 0.0;
  std::int32_t FClientDispersionDegree = 0;
  TDateTime FInstallDate = 0.0;
};

} // namespace quil
