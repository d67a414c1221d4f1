/*
 * Holds a dlopen handle behind a shared mapping, so that several objects can keep one library
 * loaded and the last to let go closes it. Load opens the file and notes its device and inode,
 * Share copies hold and identity to another object, and StillTheFile later compares them with what
 * lies under the name. Failures go through Fail, which const methods can call too, as the error
 * fields are mutable.
 */
#include "platform/windows/DynamicLibrary.h"

#include "platform/rtl/TextCompare.h"

#include <atomic>
#include <dlfcn.h>
#include <sys/stat.h>
#include <utility>

namespace quil {

namespace {

// dlerror hands back the pending message and clears it, so callers first drop an old one with a
// bare dlerror(); the fallback serves when the loader left none.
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
    // A second match makes the choice ambiguous: with Foo.so and FOO.so present, a request for
    // foo.so comes back unchanged, and the load then fails as not found.
    if (!found.empty())
      return AFile;
    found = entry.path();
  }
  return found.empty() ? AFile : found;
}

TDynamicLibrary::TMapping::~TMapping() {
  if (Handle != nullptr)
    dlclose(Handle);
}

TDynamicLibrary::~TDynamicLibrary() {
  Unload();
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
  struct stat before {};
  if (::stat(file.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
    return Fail(ERROR_MOD_NOT_FOUND, "Library \"" + AFileName.string() + "\" not found");
  auto mapping = std::make_shared<TMapping>();
  dlerror();
  mapping->Handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (mapping->Handle == nullptr)
    return Fail(ERROR_BAD_EXE_FORMAT, DlError("Library \"" + file.string() + "\" cannot be loaded"));
  // A file swapped while the loader read it leaves no identity to compare with later.
  struct stat after {};
  const bool unchanged =
      ::stat(file.c_str(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino;
  FMapping = std::move(mapping);
  FFileName = std::move(file);
  FDevice = unchanged ? before.st_dev : 0;
  FInode = unchanged ? before.st_ino : 0;
  FErrorCode = 0;
  FErrorText.clear();
  return true;
}

bool TDynamicLibrary::Share(const TDynamicLibrary& AHeld) {
  // Sharing with itself must not reach Unload, which would drop the very hold to be copied.
  if (&AHeld == this)
    return Loaded() || Fail(ERROR_MOD_NOT_FOUND, "No library is loaded to share");
  Unload();
  if (!AHeld.Loaded())
    return Fail(ERROR_MOD_NOT_FOUND, "No library is loaded to share");
  FMapping = AHeld.FMapping;
  FFileName = AHeld.FFileName;
  FDevice = AHeld.FDevice;
  FInode = AHeld.FInode;
  FErrorCode = 0;
  FErrorText.clear();
  return true;
}

bool TDynamicLibrary::StillTheFile() const {
  struct stat identity {};
  return FMapping != nullptr && FInode != 0 && ::stat(FFileName.c_str(), &identity) == 0 &&
         identity.st_dev == FDevice && identity.st_ino == FInode;
}

bool TDynamicLibrary::Mapped(const std::filesystem::path& AFileName) {
  // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle counts as
  // a reference and has to be closed again.
  void* handle = dlopen(AFileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr)
    return false;
  dlclose(handle);
  return true;
}

bool TDynamicLibrary::Unload() {
  if (FMapping == nullptr)
    return true;
  // Moving the hold out leaves the object empty whatever dlclose answers; with other holds left,
  // the local pointer merely lowers the count on return.
  std::shared_ptr<TMapping> mapping = std::move(FMapping);
  FFileName.clear();
  FDevice = 0;
  FInode = 0;
  if (mapping.use_count() > 1)
    return true;
  // What the other holds did with the library happened before their release.
  std::atomic_thread_fence(std::memory_order_acquire);
  // Clearing Handle keeps ~TMapping from closing it a second time; dlclose is called here rather
  // than there so that its failure can be reported.
  void* handle = std::exchange(mapping->Handle, nullptr);
  dlerror();
  if (dlclose(handle) != 0)
    return Fail(ERROR_INVALID_HANDLE, DlError("Library cannot be unloaded"));
  return true;
}

void* TDynamicLibrary::GetProcAddress(const std::string& AName) const {
  if (FMapping == nullptr) {
    Fail(ERROR_PROC_NOT_FOUND, "No library is loaded to look up \"" + AName + "\"");
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(FMapping->Handle, AName.c_str());
  if (symbol == nullptr) {
    Fail(ERROR_PROC_NOT_FOUND, DlError("\"" + AName + "\" not found in \"" + FFileName.string() + "\""));
    return nullptr;
  }
  return symbol;
}

} // namespace quil
