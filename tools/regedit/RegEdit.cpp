// quil-regedit: reads, writes, deletes and lists values of the registry store that
// QUIL_REGISTRY names (default /var/lib/quil/registry.db), by key path.
//
// Exit status: 0 done, 1 the key or value does not exist or the store cannot be used, 2 a bad
// command line.

#include "platform/PlatformPaths.h"
#include "platform/rtl/TextCompare.h"
#include "platform/windows/Registry.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace quil;

namespace {

// Turns one command line into one operation on the registry store. main hands the arguments to
// Run, which checks them, parses the key path and any numbers or bytes, and only then opens a
// TRegistry on the chosen hive. Results go to standard output and messages to standard error.
// Errors take two ways out: a bad command line is thrown as EUsage and becomes 2 in main, while a
// failed operation returns 1 through Fail.
const char* const kUsage = "usage: quil-regedit get KEY NAME\n"
                           "       quil-regedit set KEY NAME TYPE VALUE...\n"
                           "       quil-regedit delete KEY [NAME]\n"
                           "       quil-regedit list KEY\n"
                           "       quil-regedit --help\n"
                           "KEY is a backslash-separated path, below HKEY_LOCAL_MACHINE unless it starts with\n"
                           "HKLM\\, HKEY_LOCAL_MACHINE\\, HKCU\\ or HKEY_CURRENT_USER\\ (quote it for the shell);\n"
                           "names of keys and values ignore case. NAME \"\" is the key's default value.\n"
                           "TYPE: string, expand, dword, qword (decimal or 0x hexadecimal), multi (one VALUE per\n"
                           "string), binary (hexadecimal bytes).\n"
                           "get prints the value (one line per string of a multi value); delete without NAME removes\n"
                           "the key with its subkeys; list prints the subkeys (ending in \\) and then one line per\n"
                           "value: name, type and value separated by tabs.\n"
                           "The store is QUIL_REGISTRY (default /var/lib/quil/registry.db).\n"
                           "Exit status: 0 done, 1 no such key or value or the store failed, 2 bad command line.\n";

// A fault in the command line itself, kept apart from other runtime errors so that main can answer
// it with 2 and a hint at the help.
class EUsage : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A parsed key: the hive and the path below it. ParseKey leaves Path with a leading backslash, so
// a lone backslash stands for the hive's root.
struct TKeyPath {
  HKEY Root = HKEY_LOCAL_MACHINE;
  std::string Path;
};

// Splits off a hive name if the first part is one, ignoring case. HKCU\Software\X gives
// HKEY_CURRENT_USER and \Software\X; Software\X has no hive name and gives \Software\X below
// HKEY_LOCAL_MACHINE. After a leading backslash the first part is empty, so a hive name there
// counts as an ordinary key.
TKeyPath ParseKey(const std::string& AText) {
  TKeyPath key;
  std::string rest = AText;
  const std::size_t slash = rest.find('\\');
  // Without a backslash, slash is npos and the whole text is the first part, which is how a bare
  // HKLM is recognised.
  const std::string first = rest.substr(0, slash);
  if (SameText(first, "HKLM") || SameText(first, "HKEY_LOCAL_MACHINE")) {
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  } else if (SameText(first, "HKCU") || SameText(first, "HKEY_CURRENT_USER")) {
    key.Root = HKEY_CURRENT_USER;
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  // The cast keeps bytes of 0x80 and above, as in UTF-8 names, from counting as negative and so as
  // control characters where char is signed.
  for (const char c : rest)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20)
      throw EUsage("bad key \"" + AText + "\": use backslashes and no control characters");
  // An empty rest, as from HKLM alone, becomes the root path; delete relies on this form to refuse
  // a hive's root.
  key.Path = rest.empty() || rest.front() != '\\' ? "\\" + rest : rest;
  return key;
}

// Reads an unsigned decimal or 0x number up to AMax, or throws EUsage. 0x10 loses its prefix and
// is read in base 16 as 16; a bare 0x is too short for the prefix rule, stays decimal and fails at
// the x.
std::uint64_t ParseNumber(const std::string& AText, std::uint64_t AMax) {
  std::string_view digits = AText;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars takes no sign or leading space and stops at the first character that does not fit,
  // so 7x is caught by the end check, and a number beyond 64 bits by the error code.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > AMax)
    throw EUsage("bad number \"" + AText + "\"");
  return value;
}

// Spaces, commas and colons are dropped wherever they stand, so 00:ff,10 and 00ff10 both give the
// bytes 0, 255 and 16. Empty text gives no bytes.
std::vector<std::uint8_t> ParseBytes(const std::string& AText) {
  std::string hex;
  for (const char c : AText)
    if (c != ' ' && c != ',' && c != ':')
      hex += c;
  if (hex.size() % 2 != 0)
    throw EUsage("bad bytes \"" + AText + "\": two hexadecimal digits each");
  std::vector<std::uint8_t> bytes;
  // The 0x prefix makes ParseNumber read each pair in base 16; without it, 10 would become ten
  // instead of sixteen. Characters that are not hexadecimal digits are refused there too.
  for (std::size_t i = 0; i < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(ParseNumber("0x" + hex.substr(i, 2), 0xFF)));
  return bytes;
}

// Two lowercase digits per byte, high half first and without separators, a form that ParseBytes
// reads back.
std::string Hex(const std::vector<std::uint8_t>& ABytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : ABytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

// The first six names are those that set accepts. The others appear only in listings; a type
// numbered 100, for example, is shown as type100.
std::string TypeName(std::uint32_t AType) {
  switch (AType) {
  case REG_SZ:
    return "string";
  case REG_EXPAND_SZ:
    return "expand";
  case REG_DWORD:
    return "dword";
  case REG_QWORD:
    return "qword";
  case REG_MULTI_SZ:
    return "multi";
  case REG_BINARY:
    return "binary";
  case REG_NONE:
    return "none";
  default:
    return "type" + std::to_string(AType);
  }
}

// The value as text; the strings of a multi value joined by ASeparator.
std::string ValueText(const TRegistry& ARegistry, const std::string& AName, std::uint32_t AType,
                      const std::string& ASeparator) {
  // The caller passes the type it has looked up, which picks the matching reader. A read that
  // yields nothing prints as empty text or 0 rather than failing.
  switch (AType) {
  case REG_SZ:
  case REG_EXPAND_SZ:
    return ARegistry.ReadStringValue(AName).value_or("");
  case REG_DWORD:
    return std::to_string(ARegistry.ReadDWordValue(AName).value_or(0));
  case REG_QWORD:
    return std::to_string(ARegistry.ReadQWordValue(AName).value_or(0));
  case REG_MULTI_SZ: {
    std::string text;
    for (const std::string& item : ARegistry.ReadMultiStringValue(AName).value_or(std::vector<std::string>{}))
      text += (text.empty() ? "" : ASeparator) + item;
    return text;
  }
  case REG_NONE:
    return Hex(ARegistry.ReadBytesValue(AName, REG_NONE).value_or(std::vector<std::uint8_t>{}));
  default:
    return Hex(ARegistry.ReadBytesValue(AName, REG_BINARY).value_or(std::vector<std::uint8_t>{}));
  }
}

// Returns 1 so that a caller can report and leave in a single return statement.
int Fail(const std::string& AText) {
  std::cerr << "quil-regedit: " << AText << "\n";
  return 1;
}

// A key that cannot be opened: missing, or the store itself failed.
int KeyFailed(const TRegistry& ARegistry, const std::string& AKey, const std::string& AWhat) {
  // A store that cannot be used also makes a key fail to open. Its own problem is reported first,
  // so that damage is not taken for a missing key.
  if (ARegistry.LastError() == ERROR_REGISTRY_IO_FAILED && !TRegistry::StoreProblem().empty())
    return Fail(TRegistry::StoreProblem());
  return Fail(AWhat + " \"" + AKey + "\"");
}

// Carries out one command and returns the exit status. The counts checked below include the
// command word itself, so get KEY NAME is 3.
int Run(const std::vector<std::string>& AArgs) {
  if (AArgs.empty())
    throw EUsage("no command");
  const std::string& command = AArgs[0];
  const std::size_t count = AArgs.size();
  if (command == "get") {
    if (count != 3)
      throw EUsage("get takes KEY NAME");
    const TKeyPath key = ParseKey(AArgs[1]);
    TRegistry registry(key.Root, KEY_READ);
    if (!registry.OpenKeyReadOnly(key.Path))
      return KeyFailed(registry, AArgs[1], "no key");
    // The type is needed before the value can be read, and its absence is what tells a missing
    // value from an empty one.
    const std::optional<std::uint32_t> type = registry.GetValueType(AArgs[2]);
    if (!type)
      return Fail("no value \"" + AArgs[2] + "\" in \"" + AArgs[1] + "\"");
    std::cout << ValueText(registry, AArgs[2], *type, "\n") << "\n";
    return 0;
  }
  if (command == "set") {
    // Five arguments mean at least one VALUE, so values[0] exists in the checks and writes below.
    if (count < 5)
      throw EUsage("set takes KEY NAME TYPE VALUE...");
    const TKeyPath key = ParseKey(AArgs[1]);
    const std::string& name = AArgs[2];
    const std::string& type = AArgs[3];
    const std::vector<std::string> values(AArgs.begin() + 4, AArgs.end());
    if (values.size() != 1 && type != "multi")
      throw EUsage("a " + type + " value takes one VALUE");
    // Everything is checked before the store is touched.
    std::uint64_t number = 0;
    std::vector<std::uint8_t> bytes;
    // A throw here leaves before the key is opened with creation allowed, so a bad number does not
    // leave a new, empty key behind.
    if (type == "dword")
      number = ParseNumber(values[0], 0xFFFFFFFFull);
    else if (type == "qword")
      number = ParseNumber(values[0], UINT64_MAX);
    else if (type == "binary")
      bytes = ParseBytes(values[0]);
    else if (type != "string" && type != "expand" && type != "multi")
      throw EUsage("unknown type \"" + type + "\"");
    TRegistry registry(key.Root);
    if (!registry.OpenKey(key.Path, true)) {
      if (registry.LastError() == ERROR_REGISTRY_IO_FAILED)
        return KeyFailed(registry, AArgs[1], "cannot create the key");
      return Fail("cannot create the key \"" + AArgs[1] + "\" (" + std::to_string(registry.LastError()) + ")");
    }
    // The types were checked above, so the last branch can only be binary. WriteInteger takes a
    // signed number: 4294967295 is passed as -1, which has the same 32 bits and is read back
    // unsigned.
    if (type == "string")
      registry.WriteString(name, values[0]);
    else if (type == "expand")
      registry.WriteExpandString(name, values[0]);
    else if (type == "dword")
      registry.WriteInteger(name, static_cast<std::int32_t>(static_cast<std::uint32_t>(number)));
    else if (type == "qword")
      registry.WriteQWord(name, number);
    else if (type == "multi")
      registry.WriteMultiString(name, values);
    else
      registry.WriteBinaryData(name, bytes.data(), static_cast<int>(bytes.size()));
    return 0;
  }
  if (command == "delete") {
    if (count != 2 && count != 3)
      throw EUsage("delete takes KEY [NAME]");
    const TKeyPath key = ParseKey(AArgs[1]);
    if (count == 2 && key.Path == "\\")
      throw EUsage("a hive's root cannot be deleted");
    TRegistry registry(key.Root);
    if (!registry.KeyExists(key.Path))
      return KeyFailed(registry, AArgs[1], "no key");
    if (count == 2)
      return registry.DeleteKey(key.Path) ? 0 : Fail("cannot delete the key \"" + AArgs[1] + "\"");
    // The key is opened without creating it, and the value is looked for first, so that deleting
    // an absent value reports 1.
    if (!registry.OpenKey(key.Path, false) || !registry.ValueExists(AArgs[2]))
      return Fail("no value \"" + AArgs[2] + "\" in \"" + AArgs[1] + "\"");
    return registry.DeleteValue(AArgs[2]) ? 0 : Fail("cannot delete the value \"" + AArgs[2] + "\"");
  }
  if (command == "list") {
    if (count != 2)
      throw EUsage("list takes KEY");
    const TKeyPath key = ParseKey(AArgs[1]);
    TRegistry registry(key.Root, KEY_READ);
    if (!registry.OpenKeyReadOnly(key.Path))
      return KeyFailed(registry, AArgs[1], "no key");
    // The closing backslash sets subkey lines apart from value lines, which carry tabs.
    for (const std::string& name : registry.GetKeyNames())
      std::cout << name << "\\\n";
    // The strings of a multi value are joined by commas here, not by the line breaks that get
    // uses, so the separator does not split a value's line.
    for (const std::string& name : registry.GetValueNames()) {
      const std::uint32_t type = registry.GetValueType(name).value_or(REG_NONE);
      std::cout << name << "\t" << TypeName(type) << "\t" << ValueText(registry, name, type, ",") << "\n";
    }
    return 0;
  }
  throw EUsage("unknown command \"" + command + "\"");
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Help counts only as the sole argument; with anything after it, Run sees an unknown command and
  // the exit status is 2.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
    std::cout << kUsage;
    return 0;
  }
  // EUsage derives from std::exception, so its handler must stand first; in the other order a bad
  // command line would exit with 1.
  try {
    return Run(args);
  } catch (const EUsage& e) {
    std::cerr << "quil-regedit: " << e.what() << "\nTry \"quil-regedit --help\".\n";
    return 2;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
