/*
 * Declares the version comparison as an interface with overloads of one name, and the class that
 * implements it. Installed versions can be compared with each other, or a patch or solution with
 * an installed version, in which case patch levels do not count. The results are differences
 * rather than just -1, 0 and 1, so callers should test the sign.
 */
#pragma once
// Compares installed versions: negative when the first is older, 0 when equal, positive when newer.

#include <cstdint>
#include <span>
#include <string_view>

#include "model/updates/Patch.h"
#include "model/updates/Solution.h"

namespace quil {

class IQuilVersionComparer {
public:
  static constexpr std::string_view IID = "{E18B299F-6527-40B6-914B-25E5B47EDBAA}";
  virtual ~IQuilVersionComparer() = default;
  // With the patch levels regarded and differing, the answer is 0 when none of the patches
  // between the two levels concerns ASender.
  virtual std::int32_t CompareInstalledVersionInfo(const TInstalledVersionInfo& AValue1,
                                                   const TInstalledVersionInfo& AValue2, bool ARegardPatchLevel,
                                                   TUpdateAffectedSender ASender,
                                                   std::span<const TPatch* const> APatches) = 0;
  // Without patches to consult, a regarded patch level difference counts whoever it concerns.
  virtual std::int32_t CompareInstalledVersionInfo(const TInstalledVersionInfo& AValue1,
                                                   const TInstalledVersionInfo& AValue2, bool ARegardPatchLevel) = 0;
  virtual std::int32_t CompareInstalledVersionInfo(const TPatch& AValue1, const TInstalledVersionInfo& AValue2) = 0;
  virtual std::int32_t CompareInstalledVersionInfo(const TSolution& AValue1, const TInstalledVersionInfo& AValue2) = 0;
};

// Overrides the whole overload set, since a derived class that declares the name hides the base
// overloads it leaves out. It keeps no state, so one object can serve many comparisons.
class TQuilVersionComparer final : public IQuilVersionComparer {
public:
  std::int32_t CompareInstalledVersionInfo(const TInstalledVersionInfo& AValue1, const TInstalledVersionInfo& AValue2,
                                           bool ARegardPatchLevel, TUpdateAffectedSender ASender,
                                           std::span<const TPatch* const> APatches) override;
  std::int32_t CompareInstalledVersionInfo(const TInstalledVersionInfo& AValue1, const TInstalledVersionInfo& AValue2,
                                           bool ARegardPatchLevel) override;
  std::int32_t CompareInstalledVersionInfo(const TPatch& AValue1, const TInstalledVersionInfo& AValue2) override;
  std::int32_t CompareInstalledVersionInfo(const TSolution& AValue1, const TInstalledVersionInfo& AValue2) override;
};

} // namespace quil
