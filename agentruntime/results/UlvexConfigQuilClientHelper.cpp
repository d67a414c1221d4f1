#include "agentruntime/results/UlvexConfigQuilClientHelper.h"

#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"

#include <filesystem>
#include <fmt/format.h>
#include <thread>

namespace quil {

std::unique_ptr<TClientConfig> TClientConfigHelper::CreateConfigFromFile(const TRetrySleeper& ASleep) {
  return CreateConfigFromFile(TClientConfig::GetFileLocationOnClient(), ASleep);
}

std::unique_ptr<TClientConfig> TClientConfigHelper::CreateConfigFromFile(const std::string& AFileName,
                                                                         const TRetrySleeper& ASleep) {
  auto LLog = UlvexLogger();
  auto LTrack = LLog->TrackMethod("CreateConfigFromFile");
  auto LConfig = std::make_unique<TClientConfig>();
  std::error_code LError;
  if (!std::filesystem::exists(AFileName, LError)) return LConfig;
  for (int LAttempt = 1; LAttempt <= LoadAttempts; ++LAttempt) {
    // each try reads into a fresh record, so that a failed one leaves nothing half-read behind
    TClientConfig LRead;
    if (TryLoadConfig(AFileName, LRead)) {
      LConfig->Assign(LRead);
      break;
    }
    if (LAttempt == LoadAttempts) break;
    LLog->LogMessage("Will try again in a few seconds.");
    if (ASleep) ASleep(RetryPause);
    else std::this_thread::sleep_for(RetryPause);
  }
  for (const auto& LLine : LConfig->RestoreUnsafeSettings()) LLog->LogWarning(LLine);
  return LConfig;
}

bool TClientConfigHelper::TryLoadConfig(const std::string& AFileName, TClientConfig& AConfig) {
  try {
    TXmlSerializer LSerializer;
    LSerializer.LoadFromFile(AFileName);
    if (TSerializerObjectMapper::ReadFromSerializer(AConfig, LSerializer)) return true;
    UlvexLogger()->LogError(fmt::format("Loading \"{}\" failed.", AFileName));
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, fmt::format("Loading \"{}\" failed.", AFileName));
  }
  return false;
}

} // namespace quil
