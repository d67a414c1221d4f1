#pragma once
// INI files held in memory: sections of "key=value" lines, section and key names compared
// ignoring case, the order and spelling of the file kept when it is written back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EIniFileException, Exception);

// What a settings file that cannot be read, or is too large, raises, wherever it is read.
EIniFileException UnreadableSettingsFile(std::string_view AFileName);
EIniFileException TooLargeSettingsFile(std::string_view AFileName);

class TMemIniFile {
public:
  // A file larger than this is refused: settings files are small.
  static constexpr std::int64_t kMaxFileSize = 4 * 1024 * 1024;

  // Reads the file when it exists; a missing file is an empty one. A file that exists but
  // cannot be read, or is too large, raises EIniFileException.
  explicit TMemIniFile(std::string AFileName);
  // From text, with no file behind it (UpdateFile then raises), or from the text of
  // AFileName read already.
  static TMemIniFile FromText(std::string_view AText, std::string AFileName = {});

  const std::string& GetFileName() const noexcept { return FFileName; }

  bool SectionExists(std::string_view ASection) const;
  bool ValueExists(std::string_view ASection, std::string_view AKey) const;
  std::string ReadString(std::string_view ASection, std::string_view AKey, std::string_view ADefault) const;
  // The default when the key is missing or its value is no decimal (or "$"/"0x" hexadecimal)
  // integer.
  std::int32_t ReadInteger(std::string_view ASection, std::string_view AKey, std::int32_t ADefault) const;
  std::vector<std::string> ReadSections() const;

  void WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue);
  void WriteInteger(std::string_view ASection, std::string_view AKey, std::int32_t AValue);

  // The whole content as the file holds it.
  std::string GetText() const;
  // Saves to the file through a temporary file and a rename.
  void UpdateFile() const;

private:
  TMemIniFile() = default;
  struct TEntry {
    std::string Key;
    std::string Value;
  };
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
  };
  void Parse(std::string_view AText);
  const TSection* FindSection(std::string_view AName) const;
  const TEntry* FindEntry(std::string_view ASection, std::string_view AKey) const;

  std::string FFileName;
  std::vector<TSection> FSections;
};

} // namespace quil
