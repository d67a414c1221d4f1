#pragma once
// The folder in which a job service keeps its files, and the path of one file in it.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quil {

class IJobStoragePathProvider {
public:
  static constexpr std::string_view IID = "{F2C21B07-3B07-44DE-86EA-42476D5614DE}";
  virtual ~IJobStoragePathProvider() = default;
  virtual std::string GetStoragePath() = 0;
};
using IJobStoragePathProviderPtr = std::shared_ptr<IJobStoragePathProvider>;

// A file of the storage folder whose path is made when first asked for: the readers and
// writers of the job files are made before the folder is known.
class TStorageFilePath {
public:
  TStorageFilePath(IJobStoragePathProviderPtr AProvider, std::string_view AFileName)
      : FProvider(std::move(AProvider)), FFileName(AFileName) {}

  const std::string& Get() {
    if (FPath.empty())
      FPath = FProvider->GetStoragePath() + "/" + FFileName;
    return FPath;
  }

private:
  IJobStoragePathProviderPtr FProvider;
  std::string FFileName;
  std::string FPath;
};

} // namespace quil
