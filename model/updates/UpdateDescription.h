#pragma once
// The two-language description of an update.

#include <string>

#include "core/data/QuilLanguage.h"
#include "core/serialization/Serializers.h"

namespace quil {

class TUpdateDescription : public TObject, public ISerializable {
  QUIL_CLASS(TUpdateDescription, TObject);

public:
  const std::string& GetEN() const noexcept { return FDescription_EN; }
  void SetEN(const std::string& AValue) { FDescription_EN = AValue; }
  const std::string& GetDE() const noexcept { return FDescription_DE; }
  void SetDE(const std::string& AValue) { FDescription_DE = AValue; }

  // The German text for German, the English one for any other language.
  const std::string& GetLocalizedDescription(TQuilLanguage ALanguage) const;
  void Assign(const TUpdateDescription& ASource);

  void Serialize(TSerializer& ASerializer) override;
  // Leaves the texts as they are when the serializer holds no description here.
  void Deserialize(TSerializer& ASerializer) override;

private:
  std::string FDescription_EN;
  std::string FDescription_DE;
};

} // namespace quil
