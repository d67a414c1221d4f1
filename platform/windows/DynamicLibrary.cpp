#include "platform/windows/DynamicLibrary.h"

#include "platform/rtl/TextCompare.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <utility>

namespace quil {

namespace {

std::string DlError(const std::string& AFallback) {
  const char* text = dlerror();
  return text != nullptr ? std::string(text) : AFallback;
}

} // namespace

std::filesystem::path FindFileIgnoringCase(const std::filesystem::path& AFile) {
  std::error_code ec;
  if (std::filesystem::exists(AFile, ec) || !AFile.has_parent_path())
    return AFile;
  std::filesystem::path found;
  const std::string wanted = AFile.filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(AFile.parent_path(), ec)) {
    if (!SameText(entry.path().filename().string(), wanted))
      continue;
    if (!found.empty())
      return AFile;
    found = entry.path();
  }
  return found.empty() ? AFile : found;
}

TDynamicLibrary::~TDynamicLibrary() {
  Unload();
}

TDynamicLibrary::TDynamicLibrary(TDynamicLibrary&& AOther) noexcept
    : FHandle(std::exchange(AOther.FHandle, nullptr)), FFileName(std::move(AOther.FFileName)), FDevice(AOther.FDevice),
      FInode(AOther.FInode), FErrorCode(AOther.FErrorCode), FErrorText(std::move(AOther.FErrorText)) {}

TDynamicLibrary& TDynamicLibrary::operator=(TDynamicLibrary&& AOther) noexcept {
  if (this != &AOther) {
    Unload();
    FHandle = std::exchange(AOther.FHandle, nullptr);
    FFileName = std::move(AOther.FFileName);
    FDevice = AOther.FDevice;
    FInode = AOther.FInode;
    FErrorCode = AOther.FErrorCode;
    FErrorText = std::move(AOther.FErrorText);
  }
  return *this;
}

bool TDynamicLibrary::Fail(int ACode, std::string AText) const {
  FErrorCode = ACode;
  FErrorText = std::move(AText);
  SetLastError(ACode);
  return false;
}

bool TDynamicLibrary::Load(const std::filesystem::path& AFileName) {
  Unload();
  if (!AFileName.is_absolute())
    return Fail(ERROR_BAD_PATHNAME, "Library path \"" + AFileName.string() +
                                        "\" is not absolute; libraries load by "
                                        "absolute path only");
  std::filesystem::path file = FindFileIgnoringCase(AFileName);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    return Fail(ERROR_MOD_NOT_FOUND, "Library \"" + AFileName.string() + "\" not found");
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    return Fail(ERROR_BAD_EXE_FORMAT, DlError("Library \"" + file.string() + "\" cannot be loaded"));
  FHandle = handle;
  FFileName = file;
  FErrorCode = 0;
  FErrorText.clear();
  return true;
}

bool TDynamicLibrary::Hold(const std::filesystem::path& AFileName) {
  Unload();
  if (!AFileName.is_absolute())
    return Fail(ERROR_BAD_PATHNAME, "Library path \"" + AFileName.string() + "\" is not absolute");
  const std::filesystem::path file = FindFileIgnoringCase(AFileName);
  struct stat identity {};
  if (::stat(file.c_str(), &identity) != 0)
    return Fail(ERROR_MOD_NOT_FOUND, "Library \"" + AFileName.string() + "\" not found");
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr)
    return Fail(ERROR_MOD_NOT_FOUND, "Library \"" + file.string() + "\" is not loaded");
  FHandle = handle;
  FFileName = file;
  FDevice = identity.st_dev;
  FInode = identity.st_ino;
  FErrorCode = 0;
  FErrorText.clear();
  return true;
}

bool TDynamicLibrary::StillTheFile() const {
  struct stat identity {};
  return FHandle != nullptr && ::stat(FindFileIgnoringCase(FFileName).c_str(), &identity) == 0 &&
         identity.st_dev == FDevice && identity.st_ino == FInode;
}

bool TDynamicLibrary::Unload() {
  if (FHandle == nullptr)
    return true;
  void* handle = std::exchange(FHandle, nullptr);
  FFileName.clear();
  dlerror();
  if (dlclose(handle) != 0)
    return Fail(ERROR_INVALID_HANDLE, DlError("Library cannot be unloaded"));
  return true;
}

void* TDynamicLibrary::GetProcAddress(const std::string& AName) const {
  if (FHandle == nullptr) {
    Fail(ERROR_PROC_NOT_FOUND, "No library is loaded to look up \"" + AName + "\"");
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(FHandle, AName.c_str());
  if (symbol == nullptr) {
    Fail(ERROR_PROC_NOT_FOUND, DlError("\"" + AName + "\" not found in \"" + FFileName.string() + "\""));
    return nullptr;
  }
  return symbol;
}

} // namespace quil
