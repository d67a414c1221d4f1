#pragma once
// Limits on what outside input may cost (sizes, counts, times), as machine settings. Each is a
// value of LimitsSettingsKey under HKEY_LOCAL_MACHINE: a REG_DWORD, a REG_QWORD or a decimal
// text. A missing, empty, zero or unreadable value keeps the built-in default.

#include "platform/AgentNames.h"

#include <cstdint>
#include <string>

namespace quil::platform {

inline constexpr const char* LimitsSettingsKey = kAgentLimitsRegistryKey;

// Never raises: without a store or key the default holds.
std::int64_t MachineLimit(const std::string& AValueName, std::int64_t ADefault);

} // namespace quil::platform
