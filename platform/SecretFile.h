#pragma once
// Files that hold a secret (a key, a pass phrase) and the machine settings that name them.

#include "platform/AgentNames.h"
#include "platform/rtl/SysUtils.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace quil::platform {

QUIL_DECLARE_EXCEPTION(ESecretFileError, Exception);

// The registry key under HKEY_LOCAL_MACHINE that holds the paths of the secret files.
inline constexpr const char* SecretSettingsKey = kAgentRegistryKey;

// The path that the string value AValueName of SecretSettingsKey names; ADefault when the
// value is missing or empty. Never raises for a missing key or store.
std::filesystem::path MachineSettingPath(const std::string& AValueName, const std::filesystem::path& ADefault);

// Bytes that are wiped when they go.
class TSecretBytes {
public:
  TSecretBytes() = default;
  explicit TSecretBytes(std::size_t ASize) : FData(ASize, '\0') {}
  ~TSecretBytes();
  TSecretBytes(TSecretBytes&& AOther) noexcept : FData(std::move(AOther.FData)) { AOther.Wipe(); }
  TSecretBytes& operator=(TSecretBytes&& AOther) noexcept;
  TSecretBytes(const TSecretBytes&) = delete;
  TSecretBytes& operator=(const TSecretBytes&) = delete;

  std::size_t size() const { return FData.size(); }
  unsigned char* data() { return reinterpret_cast<unsigned char*>(FData.data()); }
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(FData.data()); }
  // Shortens without reallocating, wiping what is cut off.
  void Truncate(std::size_t ASize);
  void Wipe();

private:
  std::string FData;
};

// Reads a whole secret file. It must be a regular file reached without a symbolic link in its
// last component, owned by root or by the effective user, with no rights for group or others,
// and at most AMaxSize bytes long. Raises ESecretFileError naming the path and the reason.
TSecretBytes ReadSecretFile(const std::filesystem::path& APath, std::size_t AMaxSize);

} // namespace quil::platform
