/*
 * Each form of Matches narrows to the next: a file name is opened as a stream, the stream's head
 * is read into a buffer, and the buffer is compared with the magic bytes.
 */
#include "core/files/FileSignature.h"

#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace quil {

bool TFileSignature::Matches(std::span<const std::uint8_t> AFileBuffer) const {
  const auto offset = static_cast<std::size_t>(HeaderOffset());
  const auto count = static_cast<std::size_t>(HeaderByteCount());
  if (AFileBuffer.size() < offset + count)
    return false;
  return std::memcmp(AFileBuffer.data() + offset, HeaderBytes(), count) == 0;
}

bool TFileSignature::Matches(const std::string& AFileName) const {
  std::error_code error;
  // With an error code given, a path that cannot be examined counts as absent instead of raising.
  if (!std::filesystem::exists(AFileName, error))
    return false;
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  return Matches(&stream);
}

bool TFileSignature::Matches(TStream* AFileStream) const {
  if (AFileStream == nullptr)
    return false;
  const std::int64_t size = AFileStream->GetSize();
  if (HeaderOffset() >= size)
    return false;
  // Never asks for more than the stream holds. A 42-byte file tried as EMF (offset 40, 4 bytes)
  // reads 42 of 44, and the buffer's length check then refuses it.
  const std::int64_t wanted = std::min<std::int64_t>(size, HeaderOffset() + HeaderByteCount());
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(wanted));
  AFileStream->SetPosition(0);
  AFileStream->ReadBuffer(buffer.data(), wanted);
  return Matches(std::span<const std::uint8_t>(buffer));
}

} // namespace quil
