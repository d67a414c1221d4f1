#include "datamodel/deployment/inventory/ScanDataFile.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

namespace {

[[noreturn]] void RaiseTooLarge(const std::string& AFileName) {
  throw EFOpenError::CreateFmt("The scan data file {} is larger than {} bytes", AFileName, KMaxScanDataFileSize);
}

// The size checked at the open does not bind a file that grows while it is read.
class TCappedReadStream : public TStream {
public:
  TCappedReadStream(TStream& ABase, std::int64_t ALimit, const std::string& AFileName)
      : FBase(ABase), FLimit(ALimit), FFileName(AFileName) {}

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    // one byte past the limit is enough to tell
    const std::int64_t LRoom = FLimit + 1 - FPosition;
    if (LRoom <= 0) RaiseTooLarge(FFileName);
    const std::int64_t LRead = FBase.Read(ABuffer, std::min(ACount, LRoom));
    if (LRead > 0) FPosition += LRead;
    if (FPosition > FLimit) RaiseTooLarge(FFileName);
    return LRead;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    FPosition = FBase.Seek(AOffset, AOrigin);
    return FPosition;
  }
  std::int64_t GetSize() override { return FBase.GetSize(); }

private:
  TStream& FBase;
  const std::int64_t FLimit;
  const std::string& FFileName;
  std::int64_t FPosition = 0;
};

} // namespace

void SaveScanDataFile(const std::string& AFileName, const TScanDataList& ARecords) {
  TXmlSerializer LSerializer;
  TAbstractSerializerHelper::Serialize(LSerializer, ARecords);
  LSerializer.SaveToFile(AFileName);
}

void LoadScanDataFile(const std::string& AFileName, TScanDataList& ARecords) {
  if (!ARecords.OwnsObjects()) throw EArgumentException("Scan data files are read into lists that own their records");
  // a named pipe or device would block the open or never end
  std::error_code LError;
  const auto LStatus = std::filesystem::status(AFileName, LError);
  if (LError) throw EFOpenError::CreateFmt("Cannot read the scan data file {}: {}", AFileName, LError.message());
  if (!std::filesystem::is_regular_file(LStatus))
    throw EFOpenError::CreateFmt("Cannot read the scan data file {}: not a regular file", AFileName);
  TFileStream LFile(AFileName, fmOpenRead | fmShareDenyWrite);
  if (LFile.GetSize() > static_cast<std::int64_t>(KMaxScanDataFileSize)) RaiseTooLarge(AFileName);
  TCappedReadStream LCapped(LFile, static_cast<std::int64_t>(KMaxScanDataFileSize), AFileName);
  TXmlSerializer LSerializer;
  LSerializer.LoadFromStream(&LCapped);
  TScanDataList LRecords(true);
  TAbstractSerializerHelper::Deserialize(LSerializer, LRecords);
  // the records move over without a search: the reading list lets go of them all at once
  LRecords.SetOwnsObjects(false);
  ARecords.Clear();
  ARecords.Reserve(LRecords.Count());
  for (TCustomScanData* LRecord : LRecords) ARecords.AddObject(std::unique_ptr<TObject>(LRecord));
  LRecords.Clear();
}

} // namespace quil
