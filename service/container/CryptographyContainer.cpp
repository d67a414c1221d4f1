/*
 * Encrypts and decrypts texts through the Keyhold library and takes random bytes, password hashes
 * and digests from OpenSSL. Only the Keyhold object is shared state, and FKeyholdLock lets one
 * thread at a time use it. The OpenSSL methods work on local buffers and take no lock. A failure
 * raises ECryptographyError instead of giving back a partial or empty result.
 */
#include "service/container/CryptographyContainer.h"

#include "core/logging/UlvexLogger.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quil {

namespace {

// The buffer is sized from the digest type before the call: 32 bytes for SHA-256, 64 for SHA-512.
// An empty text is valid and has a digest of its own.
TCryptoBytes Digest(const EVP_MD* AType, const std::string& AText) {
  TCryptoBytes result(static_cast<std::size_t>(EVP_MD_get_size(AType)));
  unsigned int length = 0;
  if (EVP_Digest(AText.data(), AText.size(), result.data(), &length, AType, nullptr) != 1)
    throw ECryptographyError("The digest could not be computed");
  result.resize(length);
  return result;
}

} // namespace

std::string TCryptographyContainer::EncryptString(const std::string& AInput) {
  std::optional<std::string> result;
  {
    // The lock covers the library call alone, so logging and raising below do not hold up other
    // threads.
    std::lock_guard guard(FKeyholdLock);
    result = FKeyhold.Encrypt(AInput);
  }
  // An empty optional means failure; an empty string in it would still be a valid result.
  if (!result) {
    UlvexLogger()->LogError("EncryptString: the encryption library cannot encrypt; nothing is written in clear");
    throw ECryptographyError("The text cannot be encrypted");
  }
  return *result;
}

std::string TCryptographyContainer::DecryptString(const std::string& AInput) {
  std::optional<std::string> result;
  {
    std::lock_guard guard(FKeyholdLock);
    result = FKeyhold.Decrypt(AInput);
  }
  if (!result) {
    UlvexLogger()->LogError("DecryptString: the encryption library cannot decrypt the text");
    throw ECryptographyError("The text cannot be decrypted");
  }
  return *result;
}

TCryptoBytes TCryptographyContainer::Generate_PasswortSalt() {
  // The salt has the same length as the password hash, 32 random bytes.
  return Generate_CSPRN(DefaultPasswordHashLength);
}

TCryptoBytes TCryptographyContainer::Generate_CSPRN(std::int32_t ALength) {
  if (ALength < 0)
    throw EArgumentOutOfRangeException::CreateFmt("Generate_CSPRN: length {} is negative", ALength);
  // Length 0 skips the generator and gives an empty vector.
  TCryptoBytes result(static_cast<std::size_t>(ALength));
  // OpenSSL's public generator is an AES-256 CTR DRBG, seeded once per process.
  if (ALength > 0 && RAND_bytes(result.data(), ALength) != 1)
    throw ECryptographyError("The secure random generator failed");
  return result;
}

TCryptoBytes TCryptographyContainer::Generate_PBKDF2_HMAC_SHA256_Password(const std::string& APassword,
                                                                          const TCryptoBytes& ASalt,
                                                                          std::int32_t ARounds) {
  // Checked first, since a count below 1 is no valid iteration count for PBKDF2.
  if (ARounds < 1)
    throw EArgumentOutOfRangeException::CreateFmt("PBKDF2 needs at least one round, not {}", ARounds);
  // An empty password is only logged; the hash is still computed and returned.
  if (APassword.empty())
    UlvexLogger()->LogWarning("Generating password hash based on a empty string");
  // The size of the result tells PBKDF2 how many bytes to derive, so this constant alone sets the
  // hash length.
  TCryptoBytes result(DefaultPasswordHashLength);
  if (PKCS5_PBKDF2_HMAC(APassword.data(), static_cast<int>(APassword.size()), ASalt.data(),
                        static_cast<int>(ASalt.size()), ARounds, EVP_sha256(), static_cast<int>(result.size()),
                        result.data()) != 1)
    throw ECryptographyError("PBKDF2 failed");
  return result;
}

TCryptoBytes TCryptographyContainer::GenerateSHA512(const std::string& AText) {
  return Digest(EVP_sha512(), AText);
}

TCryptoBytes TCryptographyContainer::GenerateSHA256(const std::string& AText) {
  return Digest(EVP_sha256(), AText);
}

} // namespace quil
