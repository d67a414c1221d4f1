/*
 * Looks up one numeric limit in the registry and falls back to the caller's default. ReadLimit
 * tries the value types in turn, and MachineLimit takes its result only when positive.
 */
#include "platform/MachineLimits.h"

#include "platform/windows/Registry.h"

#include <charconv>
#include <limits>
#include <optional>

namespace quil::platform {

namespace {

std::optional<std::int64_t> ReadLimit(const TRegistry& ARegistry, const std::string& AName) {
  // A number above the signed 64-bit maximum counts as no value, since the cast would turn it
  // negative.
  if (const auto value = ARegistry.ReadQWordValue(AName))
    return *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::nullopt
               : std::optional<std::int64_t>(static_cast<std::int64_t>(*value));
  if (const auto value = ARegistry.ReadDWordValue(AName))
    return static_cast<std::int64_t>(*value);
  if (const auto text = ARegistry.ReadStringValue(AName)) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    // The whole text must be the number: "100" gives 100, while "100 MB" stops at the space and is
    // refused.
    if (error == std::errc() && end == text->data() + text->size())
      return number;
  }
  return std::nullopt;
}

} // namespace

std::int64_t MachineLimit(const std::string& AValueName, std::int64_t ADefault) {
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (registry.OpenKeyReadOnly(LimitsSettingsKey)) {
      const auto value = ReadLimit(registry, AValueName);
      if (value && *value > 0)
        return *value;
    }
  } catch (const std::exception&) {
    // No store yet: the default holds.
  }
  return ADefault;
}

} // namespace quil::platform
