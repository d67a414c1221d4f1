#pragma once
// When and how the server wakes the computer before a job, for the conditions that carry a
// time of day.

#include <cstdint>
#include <string_view>

#include "core/data/QuilData.h"

namespace quil {

class TStartConditionWakeUpConfig : public TQuilData {
  QUIL_RECORD(TStartConditionWakeUpConfig, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::int32_t, WakeUpOffsetMinutes, 10, Mapping{});
  QUIL_PROPERTY(std::int32_t, WakeUpOffsetHours, 0, Mapping{});
  QUIL_PROPERTY(bool, IsWakeUpActive, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, WOLPort, 7, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class IWakeUpConfig {
public:
  static constexpr std::string_view IID = "{CF9A6D07-AE2D-41C2-B9AD-631204F9A153}";
  virtual ~IWakeUpConfig() = default;
  // Adds the offset's hours to the condition's time and subtracts its minutes; marks nothing.
  virtual void ApplyWakeUpOffset() = 0;
  virtual TStartConditionWakeUpConfig& GetWakeUpConfig() = 0;
};

} // namespace quil
