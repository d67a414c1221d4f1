#pragma once
// The local file a copy writes: created, or continued from where an earlier copy stopped,
// filled from a source file (inside the kernel when the source is local too), with a mark in
// an extended attribute that tells which source it belongs to.

#include "platform/Posix.h"
#include "platform/windows/NetworkShares.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace quil::platform {

class TCopyTarget {
public:
  // AContinue opens an existing file; otherwise the file is created or emptied. Raises
  // EOSError.
  TCopyTarget(const std::string& APath, bool AContinue);
  TCopyTarget(const TCopyTarget&) = delete;
  TCopyTarget& operator=(const TCopyTarget&) = delete;

  std::int64_t Size() const;
  // Cuts the file at APosition; writing goes on from there.
  void TruncateAt(std::int64_t APosition);
  // Appends up to ACount bytes of ASource from APosition on; 0 when the source has ended.
  std::size_t AppendFrom(INetFile& ASource, std::int64_t APosition, std::size_t ACount);
  // Marks are a help, not a need: a file system without extended attributes has none.
  void SetMark(const char* AName, const std::string& AValue) noexcept;
  void RemoveMark(const char* AName) noexcept;
  // The last-write time; the access time stays.
  void SetLastWriteTime(const timespec& ATime);
  void Close();

private:
  std::string FPath;
  TFileDescriptor FHandle;
  std::vector<char> FBuffer;
};

// The mark of a file; empty when it has none.
std::string ReadFileMark(const std::string& APath, const char* AName);

} // namespace quil::platform
