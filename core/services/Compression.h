#pragma once
// The agent host's compression service; the agent service hands each call to the archive
// library's function of the same name.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"

namespace quil {

// Progress of an archive operation: the entry worked on, its folder, the entry's and the
// archive's percentage; setting AAbort cancels the operation.
using TCompressionItemCallback =
    std::function<void(const std::string& AFileName, const std::string& ADirectory, std::uint8_t AFilePercent,
                       std::uint8_t AArchivePercent, bool& AAbort)>;
// Progress of a single-file compression.
using TCompressCallback = std::function<void(std::uint8_t APercentDone, bool& AAbort)>;

class ICompression {
public:
  static constexpr std::string_view IID = "{B45FBC51-B001-4416-93D4-8FC221CE7F80}";
  virtual ~ICompression() = default;
  virtual void CompressDir(const std::string& AFileName, const std::string& ASourceDir) = 0;
  [[nodiscard]] virtual std::int32_t CompressDir(const std::string& AFileName, const std::string& ASourceDir,
                                                 const TCompressionItemCallback& ACallback) = 0;
  virtual void StoreDir(const std::string& AFileName, const std::string& ASourceDir) = 0;
  [[nodiscard]] virtual std::int32_t StoreDir(const std::string& AFileName, const std::string& ASourceDir,
                                              const TCompressionItemCallback& ACallback) = 0;
  [[nodiscard]] virtual bool CompressFile(const std::string& ASourceFile, const std::string& ATargetFile) = 0;
  [[nodiscard]] virtual bool CompressFile(const std::string& ASourceFile, const std::string& ATargetFile,
                                          const TCompressCallback& ACallback) = 0;
  virtual void ExtractFile(const std::string& AFileName, const std::string& ATargetDir) = 0;
  [[nodiscard]] virtual std::int32_t ExtractFile(const std::string& AFileName, const std::string& ATargetDir,
                                                 const TCompressionItemCallback& ACallback) = 0;
  // Both replace the stream's content in place.
  virtual void UnZipStream(TMemoryStream& AStream) = 0;
  virtual void ZipStream(TMemoryStream& AStream) = 0;
};
using ICompressionPtr = std::shared_ptr<ICompression>;

} // namespace quil
