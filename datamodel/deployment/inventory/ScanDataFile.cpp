#include "datamodel/deployment/inventory/ScanDataFile.h"

#include <filesystem>
#include <memory>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

void SaveScanDataFile(const std::string& AFileName, const TScanDataList& ARecords) {
  TXmlSerializer LSerializer;
  TAbstractSerializerHelper::Serialize(LSerializer, ARecords);
  LSerializer.SaveToFile(AFileName);
}

void LoadScanDataFile(const std::string& AFileName, TScanDataList& ARecords) {
  std::error_code LError;
  const std::uintmax_t LSize = std::filesystem::file_size(AFileName, LError);
  if (LError) throw EFOpenError::CreateFmt("Cannot read the scan data file {}: {}", AFileName, LError.message());
  if (LSize > KMaxScanDataFileSize)
    throw EFOpenError::CreateFmt("The scan data file {} is larger than {} bytes", AFileName, KMaxScanDataFileSize);
  TXmlSerializer LSerializer;
  LSerializer.LoadFromFile(AFileName);
  if (!ARecords.OwnsObjects()) throw EArgumentException("Scan data files are read into lists that own their records");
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
