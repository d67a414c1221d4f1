/*
 * Answers questions about a client kind by arithmetic and comparison on its ordinal, and looks up
 * its icon in a table ordered like the enum. The order of TClientType is therefore part of the
 * logic: a new kind needs a twin at the same distance, a matching offset and an icon at the same
 * position.
 */
#include "model/jobs/ClientType.h"

#include <array>
#include <string_view>

namespace quil {

namespace {
// The distance from a kind to its retired twin and also the first retired ordinal: ctApplication
// is 0, ctApplicationRetired 12.
constexpr int CRetiredOffset = 12;

// Indexed by ordinal. The assertion below checks the number of entries but not their order.
constexpr std::array<std::string_view, 24> CIconIds = {
    "{7D67146C-E6BA-4C6E-A165-F2725A6DE8E5}", "{D1C84902-6240-4DA7-87FA-0186A9F8B427}",
    "{051CE8F4-292F-4A75-BCED-7D858B4D7399}", "{15F63138-1275-4835-9E17-C2FF1F1F3D03}",
    "{1E2D87FE-407D-4376-8E68-7636478CEB2B}", "{AB0A9480-FD4F-488F-8535-6797D8870E41}",
    "{AC5A8DD8-9ABD-4ECE-8026-69D2C9801100}", "{EFA15926-A106-4887-AC31-FD438B660A55}",
    "{9B0D0852-0F11-40A5-B031-C374D52CF6F9}", "{39833AF9-152E-4BB8-8AF8-FA4EDC13336A}",
    "{BD752FFF-4700-49C5-B0E7-336ABBA7ACC7}", "{38B588F6-DF5D-4DEB-BBA7-99500BB6C31D}",
    "{0ACED4B7-8D33-424C-9533-90E77CA31F8D}", "{D9A5BBD9-BAC4-417E-A61C-FCD17568DB31}",
    "{8CB58D22-6DE1-4B38-9519-5448F87F14EB}", "{06B75A72-40B6-459F-9BE2-DF2E7221C556}",
    "{435D7F9C-71C1-4169-9EEC-F7300BBE9C01}", "{40845080-2DF9-4176-B8B5-09FF9B5E20DB}",
    "{CF5AA3EB-0EFE-4AC9-9DC2-99AEB7071360}", "{D54AD46F-6ECC-454F-BAE3-DE2226D497A0}",
    "{A63AE4A5-3FB6-4554-9EDF-F5A07526938B}", "{52DC321A-8B0F-4CD4-9516-7843BA829EFB}",
    "{CB5C773A-B22D-493C-A3AE-93F7603B7C43}", "{A6A10065-311E-4A97-B8C8-623BEB229D00}",
};
static_assert(CIconIds.size() == EnumCount<TClientType>());

constexpr int Ord(TClientType AType) noexcept {
  return static_cast<int>(AType);
}
} // namespace

// For example, ctMobileClientiOSRetired is 20 and gives 20 - 12 = 8, ctMobileClientiOS.
TClientType GetBaseClientType(TClientType AType) noexcept {
  return IsRetiredClient(AType) ? static_cast<TClientType>(Ord(AType) - CRetiredOffset) : AType;
}

bool IsRetiredClient(TClientType AType) noexcept {
  return Ord(AType) >= CRetiredOffset;
}

// The retired twin, ctServiceRetired, does not count as managed.
bool IsManagedClient(TClientType AType) noexcept {
  return AType == TClientType::ctService;
}

bool IsNetworkBootClient(TClientType AType) noexcept {
  return AType == TClientType::ctNetworkBootClient;
}

bool IsMobileClient(TClientType AType) noexcept {
  switch (GetBaseClientType(AType)) {
  case TClientType::ctMobileClientAndroid:
  case TClientType::ctMobileClientiOS:
  case TClientType::ctMobileClientWindows:
    return true;
  default:
    return false;
  }
}

bool IsWindowsClient(TClientType AType) noexcept {
  if (IsMobileClient(AType))
    return false;
  return AType != TClientType::ctLinuxXML && AType != TClientType::ctMacOsXML &&
         AType != TClientType::ctNetworkBootClient;
}

std::string GetClientTypeIconId(TClientType AType) {
  const auto i = static_cast<std::size_t>(Ord(AType));
  // A value cast from a number outside the enum, such as 24, gives an empty string instead of a
  // read past the table.
  return i < CIconIds.size() ? std::string(CIconIds[i]) : std::string();
}

} // namespace quil
