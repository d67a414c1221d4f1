#pragma once
// The one reader of the agent's settings file "Client.ini". It answers the values every
// reader had before (the same keys and defaults) and says what is wrong with the file, once
// per process and problem, in the log and in the event log, which is kept also when logging is
// off: a file that cannot be read or holds no settings, a port that is no number or outside 1
// to 65535. The CA file of the server connection is checked the same way.

#include "agentruntime/interfaces/ServerConnectionInfo.h"
#include "platform/AgentNames.h"
#include "platform/rtl/IniFiles.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quil {

inline constexpr std::int32_t kDefaultServerPort = 2106;
inline constexpr std::int32_t kDefaultAgentPort = 2108;

// The most entries a count in the file may announce; far above any real list, and low
// enough that walking it costs nothing.
inline constexpr std::int32_t kMaxIniCount = 4096;

// One "Mapping|j" entry: the server of the computers in one network.
struct TClientIniMapping {
  std::string Section;
  // Trimmed; "0.0.0.0" when missing.
  std::string NetworkAddress = "0.0.0.0";
  std::string NetworkMask = "0.0.0.0";
  // The section of the server entry to use, trimmed.
  std::string PreferredServer;
};

// The agent port's section "ClientPort" (the name in any case).
struct TClientIniAgentPort {
  // "Value", kDefaultAgentPort when missing or no number; a value outside 1 to 65535 is kept,
  // reported, for the caller to refuse.
  std::int32_t Port = kDefaultAgentPort;
  // "BindAddress", trimmed; empty means every address.
  std::string BindAddress;
  // "CheckPeerAddress", default 1.
  bool CheckPeerAddress = true;
  // "MaxPayloadSize" and "PayloadBudget" in bytes; none when missing or no number (reported).
  std::optional<std::uint64_t> MaxPayloadSize;
  std::optional<std::uint64_t> PayloadBudget;
};

class TClientIniSettings {
public:
  // Reads AFile once; a missing file is an empty one. A file that cannot be read is reported
  // and raises EIniFileException, as TMemIniFile does; one that holds no settings is reported
  // and read for what it holds.
  explicit TClientIniSettings(std::filesystem::path AFile);

  const std::filesystem::path& File() const noexcept { return FFile; }
  // The file as read, for the keys this reader has no accessor for and for the validator.
  const TMemIniFile& Ini() const noexcept { return FIni; }
  // The bytes read, so that a copy of the file is the very text that was checked.
  const std::string& Text() const noexcept { return FText; }

  // "Servers" "Max", default 0.
  std::int32_t ServerMax() const;
  // A count of AKey in ASection, ADefault when missing; -1 (with one error) when it is above
  // kMaxIniCount.
  std::int32_t ReadCount(const std::string& ASection, const std::string& AKey, std::int32_t ADefault) const;
  // "Mappings" "Max" as a count, -1 when missing.
  std::int32_t MappingMax() const { return ReadCount("Mappings", "Max", -1); }
  TClientIniMapping ReadMapping(std::int32_t AIndex) const;
  // The indexes i of the "SERVER|i" sections present with 0 <= i <= AMax, ascending: a huge
  // "Max" costs nothing.
  std::vector<std::int32_t> ServerIndexes(std::int32_t AMax) const;
  // The "SERVER|i" entry ASection: "Servername" trimmed, empty when the entry has none. Nothing
  // connects to an entry without a name, so its other values are left unread (and its port is
  // never reported); else "ServerPort" (kDefaultServerPort when missing or no number),
  // "MaxbandWidth" (-1 when missing) and "ServerId".
  TSrvConnInfo ReadServer(const std::string& ASection) const;
  // A port: the integer value, ADefault when missing or no number; a value that is no number
  // or outside 1 to 65535 is reported. The caller decides what a port out of range means.
  std::int32_t ReadPort(const std::string& ASection, const std::string& AKey, std::int32_t ADefault) const;
  // "CLIENTPORT" "Value" (the section name in any case), default kDefaultAgentPort.
  std::int32_t AgentPort() const { return ReadPort("CLIENTPORT", "Value", kDefaultAgentPort); }
  TClientIniAgentPort AgentPortSection() const;
  bool HasAgentPortSection() const { return FIni.SectionExists("CLIENTPORT"); }
  // "CLTDEFLOC" "VALUE" of the installation media's settings, trimmed, "1" when the section has
  // none; none without the section.
  std::optional<std::string> InstallLocation() const;

private:
  // A size in bytes: none when missing, or no number (reported).
  std::optional<std::uint64_t> ReadSize(const std::string& ASection, const std::string& AKey) const;

  std::filesystem::path FFile;
  std::string FText;
  TMemIniFile FIni;
};

// Reports a problem of a settings file: an error in the log and in the event log, once per
// process for the same text (at most a few hundred different ones are remembered).
void ReportSettingsProblem(const std::string& AText);

// Checks the CA file the server connection trusts (registry value "ServerCAFile"); an empty
// path means the system's store. A file that is missing or cannot be read is reported; false
// then.
bool CheckServerCAFile(const std::string& APath);

} // namespace quil
