#pragma once
// A loaded shared library, unloaded when the object goes. Libraries are loaded by absolute
// path only, so that no search path decides which file runs.

#include "platform/rtl/WindowsErrors.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quil {

// The file a load should open: AFile itself, or the one file of its folder whose name differs
// only in case, as Windows would find it; AFile when there is none or more than one.
std::filesystem::path FindFileIgnoringCase(const std::filesystem::path& AFile);

class TDynamicLibrary {
public:
  TDynamicLibrary() = default;
  ~TDynamicLibrary();
  TDynamicLibrary(TDynamicLibrary&& AOther) noexcept = default;
  TDynamicLibrary& operator=(TDynamicLibrary&& AOther) noexcept = default;
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  // Loads the library, unloading the one held before. A missing file is also looked for under
  // a name that differs only in case, as Windows would find it. False, with ErrorCode and
  // ErrorText, for a relative path or a file that cannot be loaded.
  [[nodiscard]] bool Load(const std::filesystem::path& AFileName);
  // Another hold on the library AHeld holds, without the loader's work: what it maps stays
  // mapped until every hold is unloaded. False, with the error, when AHeld holds nothing.
  bool Share(const TDynamicLibrary& AHeld);
  // Whether the file under the loaded name is still the one that was loaded, not replaced or
  // removed since.
  bool StillTheFile() const;
  // Whether the process has a library mapped under that name or from that file, by any load.
  static bool Mapped(const std::filesystem::path& AFileName);
  // False, with the error, when the system refuses; nothing held counts as unloaded. Only
  // the last of several holds closes the library.
  bool Unload();
  bool Loaded() const { return FMapping != nullptr; }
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
  // One loader handle, closed when its last hold goes.
  struct TMapping {
    void* Handle = nullptr;
    ~TMapping();
  };

  bool Fail(int ACode, std::string AText) const;

  std::shared_ptr<TMapping> FMapping;
  std::filesystem::path FFileName;
  // The file's identity when it was loaded; 0 when it changed during the load.
  std::uint64_t FDevice = 0;
  std::uint64_t FInode = 0;
  mutable int FErrorCode = 0;
  mutable std::string FErrorText;
};

} // namespace quil
