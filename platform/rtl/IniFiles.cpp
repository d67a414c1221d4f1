/*
 * Loads an INI file into a list of sections with their entries, answers lookups from that list and
 * writes it back whole. The constructor and FromText both feed Parse, which settles the encoding
 * and fills FSections; lookups and writes then find their place by linear search through
 * FindSection. Writes change memory alone and reach the disk when UpdateFile passes GetText's
 * output to AtomicSaveFile. Nothing here locks, so an object shared between threads needs a lock
 * held by its callers.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/TextEncoding.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace quil {

EIniFileException UnreadableSettingsFile(std::string_view AFileName) {
  return EIniFileException::CreateFmt("Cannot read the settings file \"{}\"", AFileName);
}

EIniFileException TooLargeSettingsFile(std::string_view AFileName) {
  return EIniFileException::CreateFmt("The settings file \"{}\" is too large", AFileName);
}

TMemIniFile::TMemIniFile(std::string AFileName) : FFileName(std::move(AFileName)) {
  std::error_code error;
  const auto status = std::filesystem::status(FFileName, error);
  // The missing file is tested before the error, because status sets the error code for a missing
  // file too. The object then stays empty but keeps its name for UpdateFile.
  if (status.type() == std::filesystem::file_type::not_found)
    return;
  if (error || status.type() != std::filesystem::file_type::regular)
    throw UnreadableSettingsFile(FFileName);
  // A file of exactly 4 * 1024 * 1024 = 4194304 bytes still passes; one byte more is refused
  // before the content is read.
  const auto size = std::filesystem::file_size(FFileName, error);
  if (error || static_cast<std::int64_t>(size) > kMaxFileSize)
    throw TooLargeSettingsFile(FFileName);
  std::ifstream in(FFileName, std::ios::binary);
  if (!in)
    throw UnreadableSettingsFile(FFileName);
  std::ostringstream text;
  text << in.rdbuf();
  Parse(text.str());
}

TMemIniFile TMemIniFile::FromText(std::string_view AText, std::string AFileName) {
  // The private default constructor does not touch the disk, so a name given here is recorded
  // without opening the file.
  TMemIniFile ini;
  ini.FFileName = std::move(AFileName);
  ini.Parse(AText);
  return ini;
}

void TMemIniFile::Parse(std::string_view AText) {
  std::string text;
  // The byte order mark has to go: left in place, it would stand before a "[" on the first line
  // and that header would not be recognised.
  if (AText.starts_with("\xEF\xBB\xBF"))
    text = AText.substr(3);
  else if (IsValidUtf8(AText))
    text = AText;
  else
    text = Win1252ToUtf8(AText); // files written by older tools carry the 8-bit code page
  TSection* current = nullptr;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Lines are cut at '\n' alone; a '\r' before it is left to Trim. A last line without a break
    // ends at text.size(), and start then passes the end and stops the loop.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';')
      continue;
    // A lone "[" fails this test because its last character is not "]", so size() - 2 below cannot
    // wrap around.
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
      // A repeated header continues the section it names: x=1 under "[A]" and later x=2 under
      // "[a]" leave one section A with x=2. The pointer is set anew at every header, since
      // emplace_back may move the sections.
      current = const_cast<TSection*>(FindSection(name));
      if (current == nullptr)
        current = &FSections.emplace_back(TSection{name, {}});
      continue;
    }
    // Entries before the first header belong to no section and are dropped. Comments and lines
    // without '=' are not stored either, so a save leaves them out.
    if (current == nullptr)
      continue;
    // The first '=' splits the line: "a=b=c" gives the key "a" and the value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
      continue;
    std::string key = Trim(std::string_view(line).substr(0, equals));
    std::string value = Trim(std::string_view(line).substr(equals + 1));
    bool found = false;
    for (TEntry& entry : current->Entries)
      if (SameText(entry.Key, key)) {
        entry.Value = value; // a repeated key: the last one counts
        found = true;
        break;
      }
    if (!found)
      current->Entries.push_back(TEntry{std::move(key), std::move(value)});
  }
}

// The result points into FSections, so it must not be kept across a write that adds a section.
const TMemIniFile::TSection* TMemIniFile::FindSection(std::string_view AName) const {
  for (const TSection& section : FSections)
    if (SameText(section.Name, AName))
      return &section;
  return nullptr;
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(std::string_view ASection, std::string_view AKey) const {
  const TSection* section = FindSection(ASection);
  if (section == nullptr)
    return nullptr;
  for (const TEntry& entry : section->Entries)
    if (SameText(entry.Key, AKey))
      return &entry;
  return nullptr;
}

bool TMemIniFile::SectionExists(std::string_view ASection) const {
  return FindSection(ASection) != nullptr;
}

bool TMemIniFile::ValueExists(std::string_view ASection, std::string_view AKey) const {
  return FindEntry(ASection, AKey) != nullptr;
}

std::string TMemIniFile::ReadString(std::string_view ASection, std::string_view AKey, std::string_view ADefault) const {
  // A key present with an empty value gives the empty string, not the default.
  const TEntry* entry = FindEntry(ASection, AKey);
  return entry != nullptr ? entry->Value : std::string(ADefault);
}

std::int32_t TMemIniFile::ReadInteger(std::string_view ASection, std::string_view AKey, std::int32_t ADefault) const {
  const TEntry* entry = FindEntry(ASection, AKey);
  if (entry == nullptr)
    return ADefault;
  int value = 0;
  return TryStrToInt(entry->Value, value) ? value : ADefault;
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const TSection& section : FSections)
    names.push_back(section.Name);
  return names;
}

void TMemIniFile::WriteString(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  // A line break in a value would start a line of its own in the file.
  std::string value(AValue);
  // Each character is replaced by itself, so "a\r\nb" becomes "a  b" with two spaces.
  for (char& c : value)
    if (c == '\r' || c == '\n')
      c = ' ';
  auto* section = const_cast<TSection*>(FindSection(ASection));
  if (section == nullptr)
    section = &FSections.emplace_back(TSection{std::string(ASection), {}});
  // A match keeps its place and the key's old spelling; a new key goes to the end of its section.
  for (TEntry& entry : section->Entries)
    if (SameText(entry.Key, AKey)) {
      entry.Value = std::move(value);
      return;
    }
  section->Entries.push_back(TEntry{std::string(AKey), std::move(value)});
}

void TMemIniFile::WriteInteger(std::string_view ASection, std::string_view AKey, std::int32_t AValue) {
  WriteString(ASection, AKey, std::to_string(AValue));
}

std::string TMemIniFile::GetText() const {
  std::string text;
  for (const TSection& section : FSections) {
    text += '[' + section.Name + "]\r\n";
    for (const TEntry& entry : section.Entries)
      text += entry.Key + '=' + entry.Value + "\r\n";
    text += "\r\n";
  }
  return text;
}

void TMemIniFile::UpdateFile() const {
  if (FFileName.empty())
    throw EIniFileException("The settings have no file to be saved to");
  // The whole file is replaced, so changes another program made to it since the load are lost.
  AtomicSaveFile(FFileName, GetText());
}

} // namespace quil
