/*
 * Copies, compares and repairs the agent's settings. Assign and IsStateEqualTo treat the declared
 * fields as a whole, whereas RestoreUnsafeSettings tests selected values against fixed limits,
 * takes replacements from a default-constructed section and reports what it replaced. The file's
 * location is derived from the path of the running program.
 */
#include "datamodel/config/UlvexConfigQuilClient.h"

#include "platform/AgentNames.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/TextCompare.h"

#include <fmt/format.h>

namespace quil {

void TClientConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TClientConfig*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TClientConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TClientConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

namespace {

bool IsWebAddress(const std::string& AText) {
  const auto startsWith = [&](std::string_view APrefix) {
    return AText.size() > APrefix.size() && SameText(std::string_view(AText).substr(0, APrefix.size()), APrefix);
  };
  return startsWith("http://") || startsWith("https://");
}

} // namespace

std::vector<std::string> TClientConfig::RestoreUnsafeSettings() {
  const TClientConfig defaults;
  std::vector<std::string> restored;
  // These three tests together keep both ends within 1 to 65535. The ends are put back as a pair,
  // since one default beside a received value could again be reversed, such as 12666 with an end
  // of 500.
  if (FPortRangeStart < 1 || FPortRangeEnd > 65535 || FPortRangeStart > FPortRangeEnd) {
    restored.push_back(fmt::format("Port range {}-{} is not usable; the default {}-{} is used", FPortRangeStart,
                                   FPortRangeEnd, defaults.FPortRangeStart, defaults.FPortRangeEnd));
    FPortRangeStart = defaults.FPortRangeStart;
    FPortRangeEnd = defaults.FPortRangeEnd;
  }
  const auto restore = [&](std::int32_t& AField, std::int32_t ADefault, const char* AName, bool AUsable) {
    if (AUsable)
      return;
    // The line is built before the field is overwritten, so it still shows the refused value.
    restored.push_back(fmt::format("{} {} is not usable; the default {} is used", AName, AField, ADefault));
    AField = ADefault;
  };
  restore(FConnectionReadTimeout, defaults.FConnectionReadTimeout, "ConnectionReadTimeout", FConnectionReadTimeout > 0);
  restore(FVesperWaitPeriodInSeconds, defaults.FVesperWaitPeriodInSeconds, "VesperWaitPeriodInSeconds",
          FVesperWaitPeriodInSeconds >= 0);
  restore(FUserLoginTimeThresholdInSeconds, defaults.FUserLoginTimeThresholdInSeconds,
          "UserLoginTimeThresholdInSeconds", FUserLoginTimeThresholdInSeconds >= 0);
  if (!FCustomHelpLink.empty() && !IsWebAddress(FCustomHelpLink)) {
    restored.push_back(
        fmt::format("CustomHelpLink \"{}\" is no http or https address; the built-in help is used", FCustomHelpLink));
    FCustomHelpLink = defaults.FCustomHelpLink;
    FUseCustomHelpLink = defaults.FUseCustomHelpLink;
  }
  return restored;
}

std::string TClientConfig::GetFileLocationOnClient() {
  const std::string program = platform::ProgramPath().string();
  // Without a slash rfind gives npos, npos + 1 wraps to 0, and the result is the bare file name.
  return program.substr(0, program.rfind('/') + 1) + kClientConfigurationFileName;
}

QUIL_DEFINE_CLASSES(TClientConfig);

} // namespace quil
