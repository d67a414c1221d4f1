#include "datamodel/config/UlvexConfigQuilClient.h"

#include "platform/PlatformPaths.h"
#include "platform/rtl/TextCompare.h"

#include <fmt/format.h>

namespace quil {

void TClientConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TClientConfig*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TClientConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TClientConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

namespace {

bool IsWebAddress(const std::string& AText) {
  const auto LStartsWith = [&](std::string_view APrefix) {
    return AText.size() > APrefix.size() && SameText(std::string_view(AText).substr(0, APrefix.size()), APrefix);
  };
  return LStartsWith("http://") || LStartsWith("https://");
}

} // namespace

std::vector<std::string> TClientConfig::RestoreUnsafeSettings() {
  const TClientConfig LDefaults;
  std::vector<std::string> LRestored;
  if (FPortRangeStart < 1 || FPortRangeEnd > 65535 || FPortRangeStart > FPortRangeEnd) {
    LRestored.push_back(fmt::format("Port range {}-{} is not usable; the default {}-{} is used", FPortRangeStart,
                                    FPortRangeEnd, LDefaults.FPortRangeStart, LDefaults.FPortRangeEnd));
    FPortRangeStart = LDefaults.FPortRangeStart;
    FPortRangeEnd = LDefaults.FPortRangeEnd;
  }
  const auto LRestore = [&](std::int32_t& AField, std::int32_t ADefault, const char* AName, bool AUsable) {
    if (AUsable) return;
    LRestored.push_back(fmt::format("{} {} is not usable; the default {} is used", AName, AField, ADefault));
    AField = ADefault;
  };
  LRestore(FConnectionReadTimeout, LDefaults.FConnectionReadTimeout, "ConnectionReadTimeout",
           FConnectionReadTimeout > 0);
  LRestore(FVesperWaitPeriodInSeconds, LDefaults.FVesperWaitPeriodInSeconds, "VesperWaitPeriodInSeconds",
           FVesperWaitPeriodInSeconds >= 0);
  LRestore(FUserLoginTimeThresholdInSeconds, LDefaults.FUserLoginTimeThresholdInSeconds,
           "UserLoginTimeThresholdInSeconds", FUserLoginTimeThresholdInSeconds >= 0);
  if (!FCustomHelpLink.empty() && !IsWebAddress(FCustomHelpLink)) {
    LRestored.push_back(fmt::format("CustomHelpLink \"{}\" is no http or https address; the built-in help is used",
                                    FCustomHelpLink));
    FCustomHelpLink = LDefaults.FCustomHelpLink;
    FUseCustomHelpLink = LDefaults.FUseCustomHelpLink;
  }
  return LRestored;
}

std::string TClientConfig::GetFileLocationOnClient() {
  const std::string LProgram = platform::ProgramPath().string();
  return LProgram.substr(0, LProgram.rfind('/') + 1) + "ClientConfiguration.xml";
}

QUIL_DEFINE_CLASSES(TClientConfig);

} // namespace quil
