/*
 * Loads an encryption library when first needed and calls its exports to encrypt and decrypt
 * strings. Encrypt and Decrypt both go through Call, which loads the library, runs the export and
 * copies the result out; failure is logged and returned as an empty optional. The two free
 * functions add and remove the salt and turn that empty optional into an exception. The folder is
 * shared by all instances under a lock, while the loaded library belongs to one instance.
 */
#include "core/crypto/KeyholdLibrary.h"

#include <mutex>

#include <fmt/format.h>

#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/keyhold/Keyhold.h"
#include "platform/windows/PathTranslation.h"

namespace quil {

namespace {
std::mutex GFolderLock;
std::filesystem::path GFolder;
} // namespace

void TKeyholdLibrary::SetLibraryFolder(const std::filesystem::path& AFolder) {
  // A library that is already loaded stays in use; the new folder counts from the next load.
  std::lock_guard lock(GFolderLock);
  GFolder = AFolder;
}

std::filesystem::path TKeyholdLibrary::LibraryPath() {
  std::filesystem::path folder;
  {
    std::lock_guard lock(GFolderLock);
    // Copied under the lock, so that the file search below runs without holding it.
    folder = GFolder;
  }
  if (folder.empty())
    folder = platform::ProgramDir();
  return FindFileIgnoringCase(platform::ToAgentPath("keyhold.dll", folder));
}

bool TKeyholdLibrary::Load() {
  // Loaded means that the exports were found as well, because a failed check below unloads the
  // library again.
  if (FLibrary.Loaded())
    return true;
  if (FLibrary.Load(LibraryPath()) && FLibrary.GetProcAddress("EncryptString") &&
      FLibrary.GetProcAddress("DecryptString") && FLibrary.GetProcAddress("KeyholdFreeString"))
    return true;
  // a library without its exports is no better than none: try again next time
  const int code = FLibrary.ErrorCode();
  FLibrary.Unload();
  UlvexLogger()->LogWin32Error("Failed to load \"keyhold.dll\"", static_cast<std::uint32_t>(code), true);
  return false;
}

void TKeyholdLibrary::Unload() noexcept {
  FLibrary.Unload();
}

std::optional<std::string> TKeyholdLibrary::Call(const char* AExport, std::string_view AValue) {
  if (!Load())
    return std::nullopt;
  // No null check is needed: Load has already looked up these names.
  auto function = FLibrary.GetProc<TKeyholdCryptFunction>(AExport);
  auto free = FLibrary.GetProc<TKeyholdFreeFunction>("KeyholdFreeString");
  char* output = nullptr;
  std::size_t length = 0;
  const int result = function(AValue.data(), AValue.size(), &output, &length);
  if (result != KEYHOLD_OK || !output) {
    UlvexLogger()->LogError(fmt::format("Keyhold {} failed with code {}", AExport, result));
    return std::nullopt;
  }
  // Built from the returned length, so zero bytes inside the result survive. The copy must come
  // before the buffer is released, which is done by the library's own function, as it owns the
  // allocation.
  std::string text(output, length);
  free(output);
  return text;
}

std::optional<std::string> TKeyholdLibrary::Encrypt(std::string_view AValue) {
  return Call("EncryptString", AValue);
}
std::optional<std::string> TKeyholdLibrary::Decrypt(std::string_view AValue) {
  return Call("DecryptString", AValue);
}

std::string EncryptCryptedValue(TKeyholdLibrary& ALibrary, std::string_view ASalt, std::string_view AValue) {
  // An empty value holds no secret: it is stored empty, which reads back as empty with or
  // without a key, so records with an unset password can be written where no key exists.
  if (AValue.empty())
    return {};
  std::string text(ASalt);
  text += AValue;
  auto result = ALibrary.Encrypt(text);
  if (!result)
    throw EMappingError("Encryption is not available; the crypted value is not written");
  // The move is explicit because *result is not a local variable, and a plain return would copy
  // the string.
  return std::move(*result);
}

std::string DecryptCryptedValue(TKeyholdLibrary& ALibrary, std::string_view ASalt, std::string_view AValue) {
  if (AValue.empty())
    return {};
  auto result = ALibrary.Decrypt(AValue);
  if (!result)
    throw EMappingError("Decryption is not available; the crypted value is not read");
  // Salt "ab" and value "pw" are encrypted as "abpw", and "ab" is cut off again here. Text that
  // does not start with the salt is returned whole.
  if (!ASalt.empty() && result->starts_with(ASalt))
    result->erase(0, ASalt.size());
  return std::move(*result);
}

} // namespace quil
