#pragma once
// Callbacks that encrypt and decrypt texts and streams for a caller that brings its own
// cipher, and the forms of the encryption library's two exports.

#include <functional>
#include <string>

#include "platform/keyhold/Keyhold.h"
#include "platform/rtl/Classes.h"

namespace quil {

using TStringCryptFunction = std::function<std::string(const std::string& AValue)>;
// Transforms the stream's content in place.
using TStreamCryptProcedure = std::function<void(TStream& AValue)>;

struct TCryptCallbacksContainer {
  TStringCryptFunction EncryptString;
  TStringCryptFunction DecryptString;
  TStreamCryptProcedure EncryptStream;
  TStreamCryptProcedure DecryptStream;

  // All four cleared.
  static TCryptCallbacksContainer Create() { return {}; }
  bool CanEncrypt() const noexcept { return EncryptString && EncryptStream; }
  bool CanDecrypt() const noexcept { return DecryptString && DecryptStream; }
};

// The exports "EncryptString" and "DecryptString": a text in, a text out that the library
// allocates and KeyholdFreeString frees.
using TEncryptStringFunction = TKeyholdCryptFunction;
using TDecryptStringFunction = TKeyholdCryptFunction;

} // namespace quil
