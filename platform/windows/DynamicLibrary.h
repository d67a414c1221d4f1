#pragma once
// A loaded shared library, unloaded when the object goes. Libraries are loaded by absolute
// path only, so that no search path decides which file runs.

#include "platform/rtl/WindowsErrors.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quil {

// The file a load should open: AFile itself, or the one file of its folder whose name differs
// only in case, as Windows would find it; AFile when there is none or more than one.
std::filesystem::path FindFileIgnoringCase(const std::filesystem::path& AFile);

class TDynamicLibrary {
public:
  TDynamicLibrary() = default;
  ~TDynamicLibrary();
  TDynamicLibrary(TDynamicLibrary&& AOther) noexcept;
  TDynamicLibrary& operator=(TDynamicLibrary&& AOther) noexcept;
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  // Loads the library, unloading the one held before. A missing file is also looked for under
  // a name that differs only in case, as Windows would find it. False, with ErrorCode and
  // ErrorText, for a relative path or a file that cannot be loaded.
  [[nodiscard]] bool Load(const std::filesystem::path& AFileName);
  // Another hold on a library that is loaded already, found as Load finds it; it never maps
  // a file itself, so no code of it runs. False, with the error, when it is not loaded.
  bool Hold(const std::filesystem::path& AFileName);
  // After Hold: whether the file under that name is still the one it found, not replaced or
  // removed since.
  bool StillTheFile() const;
  // False, with the error, when the system refuses; nothing held counts as unloaded.
  bool Unload();
  bool Loaded() const { return FHandle != nullptr; }
  // The file actually loaded.
  const std::filesystem::path& FileName() const { return FFileName; }

  // The address of an exported symbol; null, with the error, when it is missing.
  void* GetProcAddress(const std::string& AName) const;
  template <typename T>
  T GetProc(const std::string& AName) const {
    return reinterpret_cast<T>(GetProcAddress(AName));
  }

  int ErrorCode() const { return FErrorCode; }
  const std::string& ErrorText() const { return FErrorText; }

private:
  bool Fail(int ACode, std::string AText) const;

  void* FHandle = nullptr;
  std::filesystem::path FFileName;
  std::uint64_t FDevice = 0;
  std::uint64_t FInode = 0;
  mutable int FErrorCode = 0;
  mutable std::string FErrorText;
};

} // namespace quil
