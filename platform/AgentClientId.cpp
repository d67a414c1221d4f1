/*
 * Reads the client ID from the agent's ini file or from the registry. Both readers accept only
 * what IsValidClientId accepts, but the ini reader answers yes or no, while the registry reader
 * also tells why there is no ID.
 */
#include "platform/AgentClientId.h"

#include "platform/AgentNames.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/Registry.h"

namespace quil {

bool IsValidClientId(const std::string& AClientId) {
  if (Trim(AClientId).empty())
    return false;
  try {
    // The parsed GUID is dropped; only whether parsing raises counts.
    StringToGUID(AClientId);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool ReadClientIdFromIni(const std::filesystem::path& AFolder, std::string& AClientId) {
  const TMemIniFile ini((AFolder / kClientIdIniName).string());
  if (!ini.ValueExists("ClientID", "Value"))
    return false;
  const std::string id = ini.ReadString("ClientID", "Value", "");
  if (!IsValidClientId(id))
    return false;
  AClientId = id;
  return true;
}

TStoredClientId ReadClientIdFromRegistry() {
  // Outcome starts as KeyMissing, so the first early return sets only the error.
  TStoredClientId result;
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!registry.OpenKeyReadOnly(kAgentRegistryKey)) {
    result.LastError = registry.LastError();
    return result;
  }
  if (!registry.ValueExists(kStoredClientIdValue)) {
    result.Outcome = TStoredClientIdRead::ValueMissing;
    result.LastError = registry.LastError();
    return result;
  }
  // A value that cannot be read as text becomes empty and ends as Invalid.
  result.Id = Trim(registry.ReadStringValue(kStoredClientIdValue).value_or(""));
  result.LastError = registry.LastError();
  result.Outcome = IsValidClientId(result.Id) ? TStoredClientIdRead::Found : TStoredClientIdRead::Invalid;
  return result;
}

} // namespace quil
