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
    const std::int64_t room = FLimit + 1 - FPosition;
    if (room <= 0)
      RaiseTooLarge(FFileName);
    const std::int64_t read = FBase.Read(ABuffer, std::min(ACount, room));
    if (read > 0)
      FPosition += read;
    if (FPosition > FLimit)
      RaiseTooLarge(FFileName);
    return read;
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
  TXmlSerializer serializer;
  TAbstractSerializerHelper::Serialize(serializer, ARecords);
  serializer.SaveToFile(AFileName);
}

void LoadScanDataFile(const std::string& AFileName, TScanDataList& ARecords) {
  if (!ARecords.OwnsObjects())
    throw EArgumentException("Scan data files are read into lists that own their records");
  // a named pipe or device would block the open or never end
  std::error_code error;
  const auto status = std::filesystem::status(AFileName, error);
  if (error)
    throw EFOpenError::CreateFmt("Cannot read the scan data file {}: {}", AFileName, error.message());
  if (!std::filesystem::is_regular_file(status))
    throw EFOpenError::CreateFmt("Cannot read the scan data file {}: not a regular file", AFileName);
  TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
  if (file.GetSize() > static_cast<std::int64_t>(KMaxScanDataFileSize))
    RaiseTooLarge(AFileName);
  TCappedReadStream capped(file, static_cast<std::int64_t>(KMaxScanDataFileSize), AFileName);
  TXmlSerializer serializer;
  serializer.LoadFromStream(&capped);
  TScanDataList records(true);
  TAbstractSerializerHelper::Deserialize(serializer, records);
  // the records move over without a search: the reading list lets go of them all at once
  records.SetOwnsObjects(false);
  ARecords.Clear();
  ARecords.Reserve(records.Count());
  for (TCustomScanData* record : records)
    ARecords.AddObject(std::unique_ptr<TObject>(record));
  records.Clear();
}

} // namespace quil
