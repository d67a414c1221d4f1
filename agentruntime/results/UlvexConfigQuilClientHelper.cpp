/*
 * Turns a settings file into a configuration object, falling back to the defaults when nothing can
 * be read. The loop calls the loader, which logs a failure and reports it as false, pauses between
 * tries, and copies only a complete read into the result. Unsafe settings are replaced after the
 * loop, whichever way it ended.
 */
#include "agentruntime/results/UlvexConfigQuilClientHelper.h"

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/StopSignal.h"

#include <filesystem>
#include <fmt/format.h>

namespace quil {

std::unique_ptr<TClientConfig> TClientConfigHelper::CreateConfigFromFile(const TRetrySleeper& ASleep) {
  return CreateConfigFromFile(TClientConfig::GetFileLocationOnClient(), ASleep);
}

std::unique_ptr<TClientConfig> TClientConfigHelper::CreateConfigFromFile(const std::string& AFileName,
                                                                         const TRetrySleeper& ASleep) {
  auto log = UlvexLogger();
  auto track = log->TrackMethod("CreateConfigFromFile");
  auto config = std::make_unique<TClientConfig>();
  std::error_code error;
  // The error_code form does not throw; a path that cannot be examined counts as missing and gives
  // the defaults at once.
  if (!std::filesystem::exists(AFileName, error))
    return config;
  for (int attempt = 1; attempt <= LoadAttempts; ++attempt) {
    // each try reads into a fresh record, so that a failed one leaves nothing half-read behind
    TClientConfig read;
    if (TryLoadConfig(AFileName, read)) {
      config->Assign(read);
      break;
    }
    // No pause follows the last try: five failures cost four pauses of 2000 ms, about 8 seconds.
    if (attempt == LoadAttempts)
      break;
    log->LogMessage("Will try again in a few seconds.");
    if (!(ASleep ? ASleep(RetryPause) : ServiceStopSignal()->Wait(RetryPause)))
      break;
  }
  for (const auto& line : config->RestoreUnsafeSettings())
    log->LogWarning(line);
  return config;
}

// A false from the mapper and an exception both end as a logged false, so the retry loop needs no
// handler of its own.
bool TClientConfigHelper::TryLoadConfig(const std::string& AFileName, TClientConfig& AConfig) {
  try {
    TXmlSerializer serializer;
    serializer.LoadFromFile(AFileName);
    if (TSerializerObjectMapper::ReadFromSerializer(AConfig, serializer))
      return true;
    UlvexLogger()->LogError(fmt::format("Loading \"{}\" failed.", AFileName));
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, fmt::format("Loading \"{}\" failed.", AFileName));
  }
  return false;
}

} // namespace quil
