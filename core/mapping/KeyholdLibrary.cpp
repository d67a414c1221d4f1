/*
 * Loads keyhold.dll on demand and passes texts through its encrypt and decrypt exports. Encrypt
 * and Decrypt both go through Call, which loads the library first and reports failure as an empty
 * optional. The two free functions at the end add the salt and the rule for empty values, and turn
 * that failure into an exception. The folder to load from is shared by the whole process and
 * guarded by a lock.
 */
#include "core/mapping/KeyholdLibrary.h"

#include <mutex>

#include <fmt/format.h>

#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "platform/PlatformPaths.h"
#include "platform/keyhold/Keyhold.h"
#include "platform/windows/PathTranslation.h"

namespace quil {

namespace {
// Guards GFolder, which may be set on one thread while another is loading.
std::mutex GFolderLock;
std::filesystem::path GFolder;
} // namespace

void TKeyholdLibrary::SetLibraryFolder(const std::filesystem::path& AFolder) {
  std::lock_guard LLock(GFolderLock);
  GFolder = AFolder;
}

std::filesystem::path TKeyholdLibrary::LibraryPath() {
  std::filesystem::path LFolder;
  {
    // Holds the lock only for the copy, so the file search below runs without it.
    std::lock_guard LLock(GFolderLock);
    LFolder = GFolder;
  }
  // An empty folder means none was set; the program's own folder is used then.
  if (LFolder.empty()) LFolder = platform::ProgramDir();
  return FindFileIgnoringCase(platform::ToAgentPath("keyhold.dll", LFolder));
}

bool TKeyholdLibrary::Load() {
  if (FLibrary.Loaded()) return true;
  // All three exports are checked here, which lets Call use them without testing for null.
  if (FLibrary.Load(LibraryPath()) && FLibrary.GetProcAddress("EncryptString") &&
      FLibrary.GetProcAddress("DecryptString") && FLibrary.GetProcAddress("KeyholdFreeString"))
    return true;
  // a library without its exports is no better than none: try again next time
  const int LCode = FLibrary.ErrorCode();
  // The error code was taken before this call, so unloading cannot change what gets logged.
  FLibrary.Unload();
  UlvexLogger()->LogWin32Error("Failed to load \"keyhold.dll\"", static_cast<std::uint32_t>(LCode), true);
  return false;
}

void TKeyholdLibrary::Unload() noexcept { FLibrary.Unload(); }

std::optional<std::string> TKeyholdLibrary::Call(const char* AExport, std::string_view AValue) {
  if (!Load()) return std::nullopt;
  auto LFunction = FLibrary.GetProc<TKeyholdCryptFunction>(AExport);
  auto LFree = FLibrary.GetProc<TKeyholdFreeFunction>("KeyholdFreeString");
  char* LOutput = nullptr;
  std::size_t LLength = 0;
  const int LResult = LFunction(AValue.data(), AValue.size(), &LOutput, &LLength);
  if (LResult != KEYHOLD_OK || !LOutput) {
    UlvexLogger()->LogError(fmt::format("Keyhold {} failed with code {}", AExport, LResult));
    return std::nullopt;
  }
  // Copies by length, so zero bytes in the result survive. The copy must come before the buffer is
  // freed.
  std::string LText(LOutput, LLength);
  // The library allocated the buffer, so its own export has to free it.
  LFree(LOutput);
  return LText;
}

std::optional<std::string> TKeyholdLibrary::Encrypt(std::string_view AValue) { return Call("EncryptString", AValue); }
std::optional<std::string> TKeyholdLibrary::Decrypt(std::string_view AValue) { return Call("DecryptString", AValue); }

std::string EncryptCryptedValue(TKeyholdLibrary& ALibrary, std::string_view ASalt, std::string_view AValue) {
  // An empty value holds no secret: it is stored empty, which reads back as empty with or
  // without a key, so records with an unset password can be written where no key exists.
  if (AValue.empty()) return {};
  std::string LText(ASalt);
  LText += AValue;
  auto LResult = ALibrary.Encrypt(LText);
  // Throws instead of falling back to the plain text, so a secret is never stored unencrypted.
  if (!LResult) throw EMappingError("Encryption is not available; the crypted value is not written");
  return std::move(*LResult);
}

std::string DecryptCryptedValue(TKeyholdLibrary& ALibrary, std::string_view ASalt, std::string_view AValue) {
  if (AValue.empty()) return {};
  auto LResult = ALibrary.Decrypt(AValue);
  if (!LResult) throw EMappingError("Decryption is not available; the crypted value is not read");
  // The salt is cut off only when the text really starts with it: salt "ab" turns "abpw" into
  // "pw", while other text comes back whole.
  if (!ASalt.empty() && LResult->starts_with(ASalt)) LResult->erase(0, ASalt.size());
  return std::move(*LResult);
}

} // namespace quil
