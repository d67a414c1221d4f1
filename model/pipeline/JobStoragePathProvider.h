#pragma once
// The folder in which a job service keeps its files.

#include <memory>
#include <string>
#include <string_view>

namespace quil {

class IJobStoragePathProvider {
public:
  static constexpr std::string_view IID = "{F2C21B07-3B07-44DE-86EA-42476D5614DE}";
  virtual ~IJobStoragePathProvider() = default;
  virtual std::string GetStoragePath() = 0;
};
using IJobStoragePathProviderPtr = std::shared_ptr<IJobStoragePathProvider>;

} // namespace quil
