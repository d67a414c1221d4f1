/*
 * Loads the agent's ini file once and answers typed values from the parsed copy. The constructor
 * reads the bytes, parses them and judges whether they look like settings at all; the const
 * accessors then work on FIni without returning to the disk. A port or size that does not parse is
 * reported through ReportSettingsProblem and replaced by a default or by nothing, while a count
 * above the limit is logged and refused. CheckServerCAFile needs no settings object and shares
 * only the reporting.
 */
#include "agentruntime/host/ClientIniSettings.h"

#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/Posix.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/EventLog.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fmt/format.h>

namespace quil {

namespace {

// True for empty text as well, since all_of holds for an empty range; an empty file is therefore
// not reported as one without settings.
bool HasOnlyBlanks(const std::string& AText) {
  return std::all_of(AText.begin(), AText.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

} // namespace

// The lower-cased text is the key of the condition, so a problem in "[ClientPort]" and the same
// one in "[CLIENTPORT]" count once, while the message keeps its own spelling.
void ReportSettingsProblem(const std::string& AText) {
  // Readers spell section names differently; the problem is the same.
  if (platform::RaiseCondition("settings:" + LowerCase(AText), AText))
    UlvexLogger()->LogError(AText);
}

// FIni starts out parsed from empty text, so the early return for a missing file leaves a usable
// object whose reads give the defaults. FFile must stay declared before FIni, whose initializer
// uses it.
TClientIniSettings::TClientIniSettings(std::filesystem::path AFile)
    : FFile(std::move(AFile)), FIni(TMemIniFile::FromText({}, FFile.string())) {
  const std::string where = fmt::format("The settings file \"{}\"", FFile.string());
  const auto result =
      platform::ReadRegularFile(FFile.string(), static_cast<std::size_t>(TMemIniFile::kMaxFileSize), FText);
  // Saved at once, because the calls that follow may change errno before the default case formats
  // it.
  const int readError = errno;
  switch (result) {
  case platform::TReadFileResult::rfMissing:
    return;
  case platform::TReadFileResult::rfOk:
    break;
  case platform::TReadFileResult::rfTooLarge:
  case platform::TReadFileResult::rfNotRegular: {
    // Built before the report so that the reported text and the thrown exception give the same
    // reason.
    const EIniFileException error = result == platform::TReadFileResult::rfTooLarge
                                        ? TooLargeSettingsFile(FFile.string())
                                        : UnreadableSettingsFile(FFile.string());
    ReportSettingsProblem(fmt::format("{} cannot be read: {}", where, error.what()));
    throw error;
  }
  default:
    ReportSettingsProblem(fmt::format("{} cannot be read: {}", where, platform::ErrnoText(readError)));
    throw UnreadableSettingsFile(FFile.string());
  }
  // The check after this only reports and keeps the object: a file of blanks passes silently,
  // while a key line without any section header is reported.
  FIni = TMemIniFile::FromText(FText, FFile.string());
  // Text with a NUL byte, or text without a single section, is no settings file: its keys would
  // all read as their defaults without a word.
  if (FText.find('\0') != std::string::npos || (FIni.ReadSections().empty() && !HasOnlyBlanks(FText)))
    ReportSettingsProblem(where +
                          " holds no settings (no [section] with key=value lines); its values are the defaults");
}

std::int32_t TClientIniSettings::ServerMax() const {
  return FIni.ReadInteger("Servers", "Max", 0);
}

// With AMax 10, the sections "SERVER|2", "server|02", "SERVER|x" and "SERVER|11" give just the
// index 2.
std::vector<std::int32_t> TClientIniSettings::ServerIndexes(std::int32_t AMax) const {
  std::vector<std::int32_t> indexes;
  for (const std::string& section : FIni.ReadSections()) {
    int index = -1;
    // The prefix has 7 characters, and at least one must follow. Testing for digits before
    // converting shuts out signs, so index cannot be negative.
    if (section.size() > 7 && SameText(section.substr(0, 7), "SERVER|") &&
        section.find_first_not_of("0123456789", 7) == std::string::npos && TryStrToInt(section.substr(7), index) &&
        index <= AMax)
      indexes.push_back(index);
  }
  std::sort(indexes.begin(), indexes.end());
  // unique drops equal neighbours only, which is why the sort has to come first.
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

// Only the upper side is limited: 4096 passes, 4097 is logged and becomes -1, and a negative value
// is returned as it stands.
std::int32_t TClientIniSettings::ReadCount(const std::string& ASection, const std::string& AKey,
                                           std::int32_t ADefault) const {
  const std::int32_t value = FIni.ReadInteger(ASection, AKey, ADefault);
  if (value > kMaxIniCount) {
    UlvexLogger()->LogError(fmt::format("[{}] {} = {} in \"{}\" is above the limit of {} and is refused", ASection,
                                        AKey, value, FFile.string(), kMaxIniCount));
    return -1;
  }
  return value;
}

TClientIniMapping TClientIniSettings::ReadMapping(std::int32_t AIndex) const {
  TClientIniMapping mapping;
  mapping.Section = "Mapping|" + std::to_string(AIndex);
  mapping.NetworkAddress = Trim(FIni.ReadString(mapping.Section, "NetworkAddress", mapping.NetworkAddress));
  mapping.NetworkMask = Trim(FIni.ReadString(mapping.Section, "NetworkMask", mapping.NetworkMask));
  mapping.PreferredServer = Trim(FIni.ReadString(mapping.Section, "PreferredServer", ""));
  return mapping;
}

TSrvConnInfo TClientIniSettings::ReadServer(const std::string& ASection) const {
  // The default port goes in here because an entry without a name returns before ServerPort is
  // read.
  TSrvConnInfo server(Trim(FIni.ReadString(ASection, "Servername", "")), kDefaultServerPort);
  if (server.GetServer().empty())
    return server;
  server.SetPort(ReadPort(ASection, "ServerPort", kDefaultServerPort));
  server.SetMaxBandWidth(FIni.ReadInteger(ASection, "MaxbandWidth", -1));
  server.SetServerId(FIni.ReadString(ASection, "ServerId", ""));
  return server;
}

// Blank text gives ADefault silently, "abc" is reported and gives ADefault, and 70000 is reported
// but still returned.
std::int32_t TClientIniSettings::ReadPort(const std::string& ASection, const std::string& AKey,
                                          std::int32_t ADefault) const {
  // Read as text to keep a missing value apart from one that is no number; both give ADefault, but
  // only the second is reported.
  const std::string text = FIni.ReadString(ASection, AKey, "");
  if (Trim(text).empty())
    return ADefault;
  int value = 0;
  if (!TryStrToInt(text, value)) {
    ReportSettingsProblem(fmt::format("[{}] {}=\"{}\" in \"{}\" is no port number (1 to 65535)", ASection, AKey,
                                      Trim(text), FIni.GetFileName()));
    return ADefault;
  }
  if (value < 1 || value > 65535)
    ReportSettingsProblem(fmt::format("[{}] {}={} in \"{}\" is outside the port numbers 1 to 65535", ASection, AKey,
                                      value, FIni.GetFileName()));
  return value;
}

TClientIniAgentPort TClientIniSettings::AgentPortSection() const {
  TClientIniAgentPort port;
  port.Port = AgentPort();
  port.BindAddress = Trim(FIni.ReadString("ClientPort", "BindAddress", ""));
  // Any number other than 0 turns the check on, as does a missing key.
  port.CheckPeerAddress = FIni.ReadInteger("ClientPort", "CheckPeerAddress", 1) != 0;
  port.MaxPayloadSize = ReadSize("ClientPort", "MaxPayloadSize");
  port.PayloadBudget = ReadSize("ClientPort", "PayloadBudget");
  return port;
}

std::optional<std::string> TClientIniSettings::InstallLocation() const {
  if (!FIni.SectionExists("CLTDEFLOC"))
    return std::nullopt;
  return Trim(FIni.ReadString("CLTDEFLOC", "VALUE", "1"));
}

std::optional<std::uint64_t> TClientIniSettings::ReadSize(const std::string& ASection, const std::string& AKey) const {
  const std::string text = Trim(FIni.ReadString(ASection, AKey, ""));
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "10k" converts to 10 without an error but stops before the "k", and
  // 18446744073709551616 uses up all its digits but is out of range for 64 bits.
  if (error == std::errc() && end == text.data() + text.size())
    return value;
  ReportSettingsProblem(fmt::format("[{}] {}=\"{}\" in \"{}\" is no size in bytes and is ignored", ASection, AKey, text,
                                    FIni.GetFileName()));
  return std::nullopt;
}

bool CheckServerCAFile(const std::string& APath) {
  if (APath.empty())
    return true;
  std::string text;
  // Only whether it reads: a bundle larger than the limit is still a file that can be read.
  const auto result = platform::ReadRegularFile(APath, 1, text);
  // Taken right after the read, before building the text can change errno; only the default case
  // below uses it.
  const int error = errno;
  if (result == platform::TReadFileResult::rfOk || result == platform::TReadFileResult::rfTooLarge)
    return true;
  std::string why;
  switch (result) {
  case platform::TReadFileResult::rfMissing:
    why = "does not exist";
    break;
  case platform::TReadFileResult::rfNotRegular:
    why = "is no regular file";
    break;
  default:
    why = std::string("cannot be read: ") + platform::ErrnoText(error);
    break;
  }
  ReportSettingsProblem(fmt::format("The CA file \"{}\" of the registry value ServerCAFile {}", APath, why));
  return false;
}

} // namespace quil
