/*
 * Lets callers encrypt and decrypt strings, draw random bytes, derive password hashes and compute
 * digests through one abstract interface. Encryption works from string to string, while salts,
 * random data and hashes travel as byte vectors. The getters for defaults and versions let callers
 * ask for password parameters instead of fixing their own.
 */
#pragma once
// The agent host's cryptography service.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

using TCryptoBytes = std::vector<std::uint8_t>;

class ICryptography {
public:
  static constexpr std::string_view IID = "{414C1FF1-CEC0-43BA-8A9F-9BCEF7AC2586}";
  virtual ~ICryptography() = default;
  virtual std::string EncryptString(const std::string& AInput) = 0;
  virtual std::string DecryptString(const std::string& AInput) = 0;
  virtual TCryptoBytes Generate_PasswortSalt() = 0;
  // Cryptographically secure random bytes.
  virtual TCryptoBytes Generate_CSPRN(std::int32_t ALength) = 0;
  // PBKDF2 is deterministic: checking a password later needs the same salt and the same ARounds,
  // so both must be kept with the hash.
  virtual TCryptoBytes Generate_PBKDF2_HMAC_SHA256_Password(const std::string& APassword, const TCryptoBytes& ASalt,
                                                            std::int32_t ARounds) = 0;
  virtual std::int32_t GetDefaultPasswordIterationCount() = 0;
  virtual std::uint8_t GetDefaultPasswordHashLength() = 0;
  virtual std::uint8_t GetPasswordVersionPBKDF2() = 0;
  virtual std::uint8_t GetPasswordVersionHashedPBKDF2() = 0;
  virtual TCryptoBytes GenerateSHA512(const std::string& AText) = 0;
  virtual TCryptoBytes GenerateSHA256(const std::string& AText) = 0;
};
using ICryptographyPtr = std::shared_ptr<ICryptography>;

} // namespace quil
