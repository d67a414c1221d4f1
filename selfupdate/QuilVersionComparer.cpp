/*
 * Orders two versions by major, then minor, then optionally patch level, and logs each comparison
 * with its result. Compare does the ordering and the public overloads wrap it. The overload with
 * patches can then turn a patch level difference into 0 when no patch in between concerns the
 * sender. The overloads for a patch or a solution build a version from its major and minor numbers
 * and go through the plain overload, which does their logging.
 */
#include "selfupdate/QuilVersionComparer.h"

#include <fmt/format.h>

#include "core/logging/UlvexLogger.h"

namespace quil {

namespace {

// Differences of 32-bit numbers can overflow; only the sign and zero matter to callers.
std::int32_t Sign(std::int64_t AValue) {
  return AValue < 0 ? -1 : (AValue > 0 ? 1 : 0);
}

std::int32_t Difference(std::int32_t A, std::int32_t B) {
  // Widened first, since the 32-bit subtraction itself could overflow: 2147483647 minus -1 is
  // 2147483648, out of range, and comes back as 1, while 8 minus 5 stays 3.
  const std::int64_t diff = static_cast<std::int64_t>(A) - B;
  if (diff > INT32_MAX || diff < INT32_MIN)
    return Sign(diff);
  return static_cast<std::int32_t>(diff);
}

std::int32_t Compare(const TInstalledVersionInfo& A, const TInstalledVersionInfo& B, bool ARegardPatchLevel) {
  // The first differing part decides: 5.2.9 against 6.0.1 gives -1 from the major numbers alone.
  if (A.MajorVersion != B.MajorVersion)
    return Difference(A.MajorVersion, B.MajorVersion);
  const std::int32_t minorDiff = Difference(A.MinorVersion, B.MinorVersion);
  if (minorDiff != 0 || !ARegardPatchLevel)
    return minorDiff;
  return Difference(A.PatchLevel, B.PatchLevel);
}

void LogComparison(const TInstalledVersionInfo& A, const TInstalledVersionInfo& B, bool ARegardPatchLevel,
                   std::int32_t AResult) {
  UlvexLogger()->LogMessage(fmt::format("Compare {}.{}.{} with {}.{}.{}, regard patch level {}: {}", A.MajorVersion,
                                        A.MinorVersion, A.PatchLevel, B.MajorVersion, B.MinorVersion, B.PatchLevel,
                                        ARegardPatchLevel, AResult));
}

// Patch level 0 is a filler: both callers compare without regard to patch levels, so a patch's own
// level plays no part and the log shows 0.
TInstalledVersionInfo VersionOf(const TBaseUpdate& AUpdate) {
  return {AUpdate.GetMajorVersion(), AUpdate.GetMinorVersion(), 0};
}

} // namespace

std::int32_t TQuilVersionComparer::CompareInstalledVersionInfo(const TInstalledVersionInfo& AValue1,
                                                               const TInstalledVersionInfo& AValue2,
                                                               bool ARegardPatchLevel, TUpdateAffectedSender ASender,
                                                               std::span<const TPatch* const> APatches) {
  std::int32_t result = Compare(AValue1, AValue2, ARegardPatchLevel);
  // Versions that differ in major or minor number keep their result, whatever APatches holds.
  if (ARegardPatchLevel && AValue1.MajorVersion == AValue2.MajorVersion &&
      AValue1.MinorVersion == AValue2.MinorVersion && result != 0) {
    // The patches between the two levels, by their own level rather than by position, so a
    // list with gaps or out of range can neither be misread nor overrun.
    const std::int32_t low = std::min(AValue1.PatchLevel, AValue2.PatchLevel);
    const std::int32_t high = std::max(AValue1.PatchLevel, AValue2.PatchLevel);
    bool concerned = false;
    // The lower level is excluded and the higher included: between levels 3 and 6 the patches 4, 5
    // and 6 count. An empty list concerns nobody, so the result becomes 0.
    for (const TPatch* patch : APatches)
      if (patch && patch->GetPatchLevel() > low && patch->GetPatchLevel() <= high &&
          patch->IsAffectingSenders(TUpdateAffectedSenders{ASender}))
        concerned = true;
    if (!concerned)
      result = 0;
  }
  LogComparison(AValue1, AValue2, ARegardPatchLevel, result);
  return result;
}

std::int32_t TQuilVersionComparer::CompareInstalledVersionInfo(const TInstalledVersionInfo& AValue1,
                                                               const TInstalledVersionInfo& AValue2,
                                                               bool ARegardPatchLevel) {
  const std::int32_t result = Compare(AValue1, AValue2, ARegardPatchLevel);
  LogComparison(AValue1, AValue2, ARegardPatchLevel, result);
  return result;
}

std::int32_t TQuilVersionComparer::CompareInstalledVersionInfo(const TPatch& AValue1,
                                                               const TInstalledVersionInfo& AValue2) {
  return CompareInstalledVersionInfo(VersionOf(AValue1), AValue2, false);
}

std::int32_t TQuilVersionComparer::CompareInstalledVersionInfo(const TSolution& AValue1,
                                                               const TInstalledVersionInfo& AValue2) {
  return CompareInstalledVersionInfo(VersionOf(AValue1), AValue2, false);
}

} // namespace quil
