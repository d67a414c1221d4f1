#pragma once
// The compression service: each operation hands its arguments to the archive library's
// function of the same role.

#include "core/services/Compression.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(ECompressionError, Exception);

class TCompressionContainer : public ICompression {
public:
  // The forms without a result raise ECompressionError with the library's reason when it
  // fails; the others answer its result code (0 success, negative failure).
  void CompressDir(const std::string& AFileName, const std::string& ASourceDir) override;
  [[nodiscard]] std::int32_t CompressDir(const std::string& AFileName, const std::string& ASourceDir,
                                         const TCompressionItemCallback& ACallback) override;
  void StoreDir(const std::string& AFileName, const std::string& ASourceDir) override;
  [[nodiscard]] std::int32_t StoreDir(const std::string& AFileName, const std::string& ASourceDir,
                                      const TCompressionItemCallback& ACallback) override;
  [[nodiscard]] bool CompressFile(const std::string& ASourceFile, const std::string& ATargetFile) override;
  [[nodiscard]] bool CompressFile(const std::string& ASourceFile, const std::string& ATargetFile,
                                  const TCompressCallback& ACallback) override;
  void ExtractFile(const std::string& AFileName, const std::string& ATargetDir) override;
  [[nodiscard]] std::int32_t ExtractFile(const std::string& AFileName, const std::string& ATargetDir,
                                         const TCompressionItemCallback& ACallback) override;
  // EStreamError with the library's reason on failure, the stream keeping its content.
  void UnZipStream(TMemoryStream& AStream) override;
  void ZipStream(TMemoryStream& AStream) override;
};

} // namespace quil
