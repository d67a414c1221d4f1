#pragma once
// The process's private temporary folder and new file names in it.

#include "core/services/TempFileProviderIntf.h"

namespace quil {

class TTempFileProvider : public ITempFileProvider {
public:
  std::string GetTempDir() override;
  std::string GetTempFilename() override;
};

} // namespace quil
