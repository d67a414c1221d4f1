#pragma once
// The settings the management server hands to each agent; on the agent the content of
// "ClientConfiguration.xml" beside its program.

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/config/UlvexConfig.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"

namespace quil {

class TClientConfig : public TCustomQuilConfig {
  QUIL_RECORD(TClientConfig, TCustomQuilConfig, ObjectMapping{});
  // seconds
  QUIL_PROPERTY(std::int32_t, ConnectionReadTimeout, 3600, Mapping{});
  QUIL_PROPERTY(bool, IsTrayIconVisible, true, Mapping{});
  QUIL_PROPERTY(bool, IsTrayIconAnimated, true, Mapping{});
  QUIL_PROPERTY(bool, ShowHelpLink, true, Mapping{});
  QUIL_PROPERTY(bool, UseCustomHelpLink, false, Mapping{});
  QUIL_PROPERTY(std::string, CustomHelpLink, {}, Mapping{});
  QUIL_PROPERTY(TDisableLocalAdminSetting, DisableAdminAccount, TDisableLocalAdminSetting::daAutomatic, Mapping{});
  QUIL_PROPERTY(bool, SearchOnlineForInstallableWindowsUpdates, true, Mapping{});
  QUIL_PROPERTY(std::int32_t, PortRangeStart, 12666, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, PortRangeEnd, 12699, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, UserLoginTimeThresholdInSeconds, 30, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, VesperWaitPeriodInSeconds, 10, Direct, Mapping{});
  QUIL_PROPERTY(bool, CanAbortShutdownJobs, true, Direct, Mapping{});

public:
  // Copies the thirteen settings into the fields: no setter runs, nobody is notified.
  void Assign(const TObject& ASource) override;
  // The thirteen settings, the help link compared case-sensitively; ID, name and action not.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

  // The settings come from the server: a port range outside 1 to 65535 or with its start
  // above its end, a read time-out that is not positive, a negative wait or login threshold,
  // and a custom help link that is not an http or https address are put back to their
  // defaults, without change events. Answers one line per setting put back.
  std::vector<std::string> RestoreUnsafeSettings();

  // The folder of the running program, with its delimiter, and "ClientConfiguration.xml".
  static std::string GetFileLocationOnClient();
};

} // namespace quil
