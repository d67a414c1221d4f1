#pragma once
// The MD5 digest (RFC 1321) of a whole file.

#include "agentruntime/interfaces/ContainerServicesIntf.h"

namespace quil {

class TMD5Checksum : public IMD5Checksum {
public:
  // 32 lower-case hexadecimal digits; raises EFOpenError or EStreamError when the file cannot be read.
  std::string CalcFileChecksum(const std::string& AFilePath) override;
};

} // namespace quil
