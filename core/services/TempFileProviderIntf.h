#pragma once
// The agent host's temporary files: the process's private temporary folder and new file names
// in it (core/osutils/TempFile.h gives their meaning).

#include <memory>
#include <string>
#include <string_view>

namespace quil {

class ITempFileProvider {
public:
  static constexpr std::string_view IID = "{EDEEC3C6-C8EE-41EF-BDA2-8ADB734A6BB2}";
  virtual ~ITempFileProvider() = default;
  virtual std::string GetTempDir() = 0;
  virtual std::string GetTempFilename() = 0;
};
using ITempFileProviderPtr = std::shared_ptr<ITempFileProvider>;

} // namespace quil
