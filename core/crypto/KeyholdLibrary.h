#pragma once
// The outside encryption library that protects moCrypted texts, loaded on first need by
// absolute path from the agent folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/windows/DynamicLibrary.h"

namespace quil {

class TKeyholdLibrary {
public:
  TKeyholdLibrary() = default;
  TKeyholdLibrary(const TKeyholdLibrary&) = delete;
  TKeyholdLibrary& operator=(const TKeyholdLibrary&) = delete;

  // Nothing when the library or its key cannot be used; the reason is logged.
  std::optional<std::string> Encrypt(std::string_view AValue);
  // Nothing when the library or its key cannot be used, or AValue is no text of this key.
  std::optional<std::string> Decrypt(std::string_view AValue);
  bool Loaded() const noexcept { return FLibrary.Loaded(); }
  void Unload() noexcept;

  // The folder the library is loaded from: the program's folder unless a host that keeps its
  // libraries elsewhere (a test) names another; empty restores the default.
  static void SetLibraryFolder(const std::filesystem::path& AFolder);
  static std::filesystem::path LibraryPath();

private:
  [[nodiscard]] bool Load();
  std::optional<std::string> Call(const char* AExport, std::string_view AValue);
  TDynamicLibrary FLibrary;
};

// moCrypted values: ASalt followed by AValue, encrypted; raises EMappingError when encryption
// cannot run, so that the value is never stored in clear. An empty value is stored empty.
std::string EncryptCryptedValue(TKeyholdLibrary& ALibrary, std::string_view ASalt, std::string_view AValue);
// The stored text decrypted, a leading ASalt cut off; raises EMappingError when decryption
// cannot run, so that the stored text is never taken as the value. An empty text reads as empty.
std::string DecryptCryptedValue(TKeyholdLibrary& ALibrary, std::string_view ASalt, std::string_view AValue);

} // namespace quil
