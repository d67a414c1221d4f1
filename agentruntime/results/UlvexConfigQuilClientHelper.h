#pragma once
// Reading the agent's settings file, with a few tries for a file that is being written.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "datamodel/config/UlvexConfigQuilClient.h"

namespace quil {

// Waits between two tries: false at a stop, which ends the tries. None given: the process's
// stop signal. Tests pass one that only counts.
using TRetrySleeper = std::function<bool(std::chrono::milliseconds)>;

class TClientConfigHelper {
public:
  static constexpr int LoadAttempts = 5;
  static constexpr std::chrono::milliseconds RetryPause{2000};

  // A new configuration from the settings file beside the program: up to five tries with a
  // pause after each failed one but the last. A missing file, five failures, or a stop during
  // a pause give the defaults. Unsafe settings give way to their defaults (logged).
  static std::unique_ptr<TClientConfig> CreateConfigFromFile(const TRetrySleeper& ASleep = {});
  // The same from another file.
  static std::unique_ptr<TClientConfig> CreateConfigFromFile(const std::string& AFileName,
                                                             const TRetrySleeper& ASleep = {});
  // Loads the file into AConfig; false after logging when that fails.
  [[nodiscard]] static bool TryLoadConfig(const std::string& AFileName, TClientConfig& AConfig);
};

} // namespace quil
