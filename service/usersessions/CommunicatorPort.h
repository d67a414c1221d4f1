#pragma once
// The range of ports the user-session programs use: "CommunicatorPorts\Ports.ini" in the
// agent folder, shared by several processes under one named mutex.

#include <cstdint>
#include <filesystem>
#include <string>

namespace quil {

class CommunicatorPort {
public:
  static constexpr std::int32_t DefaultStartRange = 12666;
  static constexpr std::int32_t DefaultEndRange = 12699;
  static constexpr const char* MutexName = "Global\\CommunicatorPort";

  // "CommunicatorPorts/Ports.ini" in the agent folder.
  static std::filesystem::path DefaultFileName();

  // Missing keys give the defaults; false when the file cannot be read.
  [[nodiscard]] static bool TryReadPorts(const std::filesystem::path& AFileName, std::int32_t& AStartRange,
                                         std::int32_t& AEndRange);
  // The text form gives the defaults as text on failure.
  [[nodiscard]] static bool TryReadPorts(const std::filesystem::path& AFileName, std::string& AStartRange,
                                         std::string& AEndRange);
  // A range outside 1 to 65535 or ending before it starts is refused and the file kept.
  static bool TryWritePorts(const std::filesystem::path& AFileName, std::int32_t AStartRange, std::int32_t AEndRange);
  // Texts that are no numbers stand for the defaults.
  static bool TryWritePorts(const std::filesystem::path& AFileName, const std::string& AStartRange,
                            const std::string& AEndRange);
};

} // namespace quil
