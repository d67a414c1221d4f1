#pragma once
// The client ID as the agent keeps it: "ClientID.ini" in the agent folder (section "ClientID",
// key "Value") and the registry value "StoredClientID" below the agent's key. The agent writes
// both under ServerConnectorSynchronizer; readers that race a write take it themselves.

#include <filesystem>
#include <string>

namespace quil {

inline constexpr const char* kClientIdIniName = "ClientID.ini";
inline constexpr const char* kQuilRegistryKey = "\\Software\\Ulvex\\Quil";
inline constexpr const char* kStoredClientIdValue = "StoredClientID";

// Not blank, and a GUID in its braced form.
bool IsValidClientId(const std::string& AClientId);

// The ID of AFolder's "ClientID.ini"; false, AClientId untouched, when it is missing or invalid.
bool ReadClientIdFromIni(const std::filesystem::path& AFolder, std::string& AClientId);

enum class TStoredClientIdRead { Found, KeyMissing, ValueMissing, Invalid };

struct TStoredClientId {
  TStoredClientIdRead Outcome = TStoredClientIdRead::KeyMissing;
  std::string Id;      // trimmed; the ID only when Found, else what was read
  int LastError = 0;   // the registry's, for the log
};

// The registry's copy, read-only.
TStoredClientId ReadClientIdFromRegistry();

// The stored ID for a reader that never asks the server: AFolder's "ClientID.ini", then the
// registry's copy when its key exists and holds a valid ID; read under
// ServerConnectorSynchronizer, since the agent writes both under it. Empty when neither holds
// a valid one.
std::string ReadStoredClientId(const std::filesystem::path& AFolder);

} // namespace quil
