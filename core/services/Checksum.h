/*
 * Lets callers obtain a file's checksum as a string from its path, without knowing how it is
 * computed.
 */
#pragma once
// The agent host's file checksums.

#include <memory>
#include <string>
#include <string_view>

namespace quil {

class IChecksum {
public:
  static constexpr std::string_view IID = "{4C233C15-F804-4B4F-AD2A-015DEE27EE4D}";
  virtual ~IChecksum() = default;
  virtual std::string CalcFileChecksum(const std::string& AFilePath) = 0;
};
using IChecksumPtr = std::shared_ptr<IChecksum>;

} // namespace quil
