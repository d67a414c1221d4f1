/*
 * Finds where a secret file lies and reads it into memory that is wiped afterwards. A caller can
 * take the path from MachineSettingPath to ReadSecretFile, which opens the file once, then checks
 * and reads it through that one descriptor. Refusals leave through Refuse as an ESecretFileError;
 * on success the bytes travel by move in a TSecretBytes.
 */
#include "platform/SecretFile.h"

#include "platform/Posix.h"
#include "platform/windows/Registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::platform {

std::filesystem::path MachineSettingPath(const std::string& AValueName, const std::filesystem::path& ADefault) {
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
    if (registry.OpenKeyReadOnly(SecretSettingsKey)) {
      std::optional<std::string> value = registry.ReadStringValue(AValueName);
      if (value && !value->empty())
        return *value;
    }
  } catch (const Exception&) {
    // No store yet: the default holds.
  }
  return ADefault;
}

TSecretBytes::~TSecretBytes() {
  Wipe();
}

TSecretBytes& TSecretBytes::operator=(TSecretBytes&& AOther) noexcept {
  if (this != &AOther) {
    Wipe();
    FData = std::move(AOther.FData);
    AOther.Wipe();
  }
  return *this;
}

// A resize alone would leave the cut-off bytes in the buffer, so they are overwritten first. A
// size at or above the present one changes nothing.
void TSecretBytes::Truncate(std::size_t ASize) {
  if (ASize < FData.size()) {
    OPENSSL_cleanse(FData.data() + ASize, FData.size() - ASize);
    FData.resize(ASize);
  }
}

// OPENSSL_cleanse is used because a plain fill of memory about to be released may be optimised
// away.
void TSecretBytes::Wipe() {
  if (!FData.empty())
    OPENSSL_cleanse(FData.data(), FData.size());
  FData.clear();
}

namespace {

using TFd = TFileDescriptor;

[[noreturn]] void Refuse(const std::filesystem::path& APath, const std::string& AReason) {
  throw ESecretFileError(fmt::format("Secret file \"{}\" {}", APath.string(), AReason));
}

} // namespace

TSecretBytes ReadSecretFile(const std::filesystem::path& APath, std::size_t AMaxSize) {
  // O_NONBLOCK keeps a FIFO planted at the path from blocking us before fstat refuses it.
  TFd fd(::open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.Get() < 0) {
    int error = errno;
    if (error == ENOENT)
      Refuse(APath, "does not exist");
    if (error == ELOOP)
      Refuse(APath, "is a symbolic link");
    Refuse(APath, fmt::format("cannot be opened: {}", platform::ErrnoText(error)));
  }
  struct stat info {};
  // Asking the descriptor, not the path, ties the checks to the file that is read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd.Get(), &info) != 0)
    Refuse(APath, fmt::format("cannot be examined: {}", platform::ErrnoText(errno)));
  if (!S_ISREG(info.st_mode))
    Refuse(APath, "is not a regular file");
  if (info.st_uid != 0 && info.st_uid != ::geteuid())
    Refuse(APath, "is owned by another user");
  // Mode 0640 leaves the group's read bit 0040 and is refused; 0600 and 0400 leave nothing and
  // pass.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    Refuse(APath, "is open to group or others (it must be mode 0600 or stricter)");
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > AMaxSize)
    Refuse(APath, fmt::format("is larger than {} bytes", AMaxSize));

  // One byte more than allowed shows a file that grew after fstat.
  TSecretBytes result(AMaxSize + 1);
  const long got = ReadFull(fd.Get(), result.data(), result.size());
  if (got < 0)
    Refuse(APath, fmt::format("cannot be read: {}", platform::ErrnoText(errno)));
  const auto done = static_cast<std::size_t>(got);
  // With a limit of 32 the buffer takes 33 bytes: 33 read means too long, 32 or fewer pass.
  if (done > AMaxSize)
    Refuse(APath, fmt::format("is larger than {} bytes", AMaxSize));
  result.Truncate(done);
  return result;
}

} // namespace quil::platform
