/*
 * Feeds a file in 64 KiB pieces to an OpenSSL MD5 context and spells the digest in hexadecimal,
 * raising at whichever step fails.
 */
#include "core/files/FileMD5.h"

#include "platform/Posix.h"
#include "platform/rtl/SysUtils.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace quil {

std::string FileMD5Hex(const std::string& AFileName) {
  // The "e" opens the descriptor close-on-exec, so a program started meanwhile does not inherit
  // it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(AFileName.c_str(), "rbe"), std::fclose);
  if (!file)
    throw EFOpenError::CreateFmt("Cannot open file \"{}\". {}", AFileName, platform::ErrnoText(errno));
  // The chunk is the buffer, so stdio needs none of its own. This must come before the first read.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    throw EStreamError("MD5 is not available");
  // Small enough to come from the heap already held: a mapped megabyte costs the registration
  // answer, which sums a file of a few bytes, milliseconds of page faults.
  std::vector<unsigned char> chunk(64 << 10);
  for (;;) {
    const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (read > 0 && EVP_DigestUpdate(context.get(), chunk.data(), read) != 1)
      throw EStreamError("MD5 is not available");
    // A short read means either the end or an error, and only ferror tells them apart. An empty
    // file ends here at once and gets the digest of no bytes.
    if (read < chunk.size()) {
      if (std::ferror(file.get()))
        throw EStreamError::CreateFmt("Cannot read \"{}\": {}", AFileName, platform::ErrnoText(errno));
      break;
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
    throw EStreamError("MD5 is not available");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned i = 0; i < length; ++i) {
    // High half first: the byte 0xA3 becomes "a3".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

} // namespace quil
