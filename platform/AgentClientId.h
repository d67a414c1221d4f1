#pragma once
// The client ID as the agent keeps it: "ClientID.ini" in the agent folder (section "ClientID",
// key "Value") and the registry value "StoredClientID" below the agent's key. Plain reads, for
// the agent and for the programs beside it that link only the platform; the agent writes both
// under a lock of its own (agentruntime/host/StoredClientId.h).

#include <filesystem>
#include <string>

namespace quil {

// Not blank, and a GUID in its braced form.
bool IsValidClientId(const std::string& AClientId);

// The ID of AFolder's "ClientID.ini"; false, AClientId untouched, when it is missing or invalid.
[[nodiscard]] bool ReadClientIdFromIni(const std::filesystem::path& AFolder, std::string& AClientId);

enum class TStoredClientIdRead { Found, KeyMissing, ValueMissing, Invalid };

struct TStoredClientId {
  TStoredClientIdRead Outcome = TStoredClientIdRead::KeyMissing;
  std::string Id;    // trimmed; the ID only when Found, else what was read
  int LastError = 0; // the registry's, for the log
};

// The registry's copy, read-only.
TStoredClientId ReadClientIdFromRegistry();

} // namespace quil
