#pragma once
// The cryptography service: the outside encryption library for texts, OpenSSL for random
// bytes, PBKDF2 and SHA digests.

#include "core/crypto/KeyholdLibrary.h"
#include "core/services/Cryptography.h"
#include "platform/rtl/SysUtils.h"

#include <mutex>

namespace quil {

QUIL_DECLARE_EXCEPTION(ECryptographyError, Exception);

class TCryptographyContainer : public ICryptography {
public:
  static constexpr std::int32_t DefaultPasswordIterationCount = 30000;
  static constexpr std::uint8_t DefaultPasswordHashLength = 32;
  static constexpr std::uint8_t PasswordVersionPBKDF2 = 4;
  static constexpr std::uint8_t PasswordVersionHashedPBKDF2 = 3;

  // Both raise ECryptographyError, logged, when the library cannot do it: a text meant to be
  // protected is never handed back in clear.
  std::string EncryptString(const std::string& AInput) override;
  std::string DecryptString(const std::string& AInput) override;
  TCryptoBytes Generate_PasswortSalt() override;
  // From the process's AES-based generator; raises EArgumentOutOfRangeException for a
  // negative length.
  TCryptoBytes Generate_CSPRN(std::int32_t ALength) override;
  // PBKDF2-HMAC-SHA256 over the password's UTF-8 bytes, 32 bytes; at least one round.
  TCryptoBytes Generate_PBKDF2_HMAC_SHA256_Password(const std::string& APassword, const TCryptoBytes& ASalt,
                                                    std::int32_t ARounds) override;
  std::int32_t GetDefaultPasswordIterationCount() override { return DefaultPasswordIterationCount; }
  std::uint8_t GetDefaultPasswordHashLength() override { return DefaultPasswordHashLength; }
  std::uint8_t GetPasswordVersionPBKDF2() override { return PasswordVersionPBKDF2; }
  std::uint8_t GetPasswordVersionHashedPBKDF2() override { return PasswordVersionHashedPBKDF2; }
  TCryptoBytes GenerateSHA512(const std::string& AText) override;
  TCryptoBytes GenerateSHA256(const std::string& AText) override;

private:
  std::mutex FKeyholdLock;
  TKeyholdLibrary FKeyhold;
};

} // namespace quil
