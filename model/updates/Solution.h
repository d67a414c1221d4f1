/*
 * Adds to the common update a display name and an enum value that is derived from the name. The
 * SetName override does the deriving, so a name change has to pass through it.
 */
#pragma once
// An installable module of the platform.

#include <string>

#include "model/updates/BaseUpdate.h"

namespace quil {

class TSolution : public TBaseUpdate {
  QUIL_CLASS(TSolution, TBaseUpdate);

public:
  // Follows the name.
  TQuilSolution GetSolutionEnum() const noexcept { return FSolutionEnum; }
  const std::string& GetDisplayName() const noexcept { return FDisplayName; }
  void SetDisplayName(const std::string& AValue) { FDisplayName = AValue; }

  void SetName(const std::string& AValue) override;
  void Assign(const TObject& ASource) override;

  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  // Stays asUnknown until SetName has run; changing the display name does not affect it.
  TQuilSolution FSolutionEnum = TQuilSolution::asUnknown;
  std::string FDisplayName;
};

} // namespace quil
