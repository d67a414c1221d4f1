#pragma once
// In-place deflate and inflate of a caller's stream, and the errors they raise.

#include "compression/squash/Squash.h"
#include "platform/rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace quil::squash {

// Inputs up to this size use memory as scratch; larger ones a temporary file. Inflated output
// also moves to a file once it grows past it.
constexpr int64_t ScratchThreshold = 3 * 1024 * 1024;
constexpr std::size_t ChunkSize = 64 * 1024;
// No legitimate payload of a memory stream comes near this; a deflate bomb stops here.
constexpr int64_t MaxInflatedSize = int64_t(1) << 30;

// A zlib call failed; ErrorCode is zlib's return code.
class EZlibError : public Exception {
public:
  EZlibError(std::string AMessage, int AErrorCode) : Exception(std::move(AMessage)), FErrorCode(AErrorCode) {}
  int ErrorCode() const noexcept { return FErrorCode; }
  const char* ClassName() const noexcept override { return "EZlibError"; }

private:
  int FErrorCode;
};

class ECompressionError : public EZlibError {
public:
  using EZlibError::EZlibError;
  // Raises "ZLib Error (<code>)".
  [[noreturn]] static void RaiseException(int AError);
  const char* ClassName() const noexcept override { return "ECompressionError"; }
};

class EDecompressionError : public EZlibError {
public:
  using EZlibError::EZlibError;
  [[noreturn]] static void RaiseException(int AError);
  const char* ClassName() const noexcept override { return "EDecompressionError"; }
};

// Replace the stream's content by its raw deflate form (level 7, 32 KiB window, memory
// level 9). The stream keeps its content when an error is raised.
void ZipStreamInPlace(const SquashStream& AStream);
// Replace raw deflate, zlib or gzip content by its decompression, raising once the output
// would pass ALimit bytes. The stream keeps its content when an error is raised.
void UnZipStreamInPlace(const SquashStream& AStream, int64_t ALimit = MaxInflatedSize);

} // namespace quil::squash
