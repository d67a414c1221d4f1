#pragma once
// The contracts of importing records from CSV files: the importer binds the loaded file's
// columns to catalogue fields and turns every row into a record; item importers and item
// savers take the records. The programs that import implement them.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/validation/Providers.h"
#include "datamodel/assets/importmappings/FieldMapping.h"
#include "datamodel/assets/importmappings/ImportDataSet.h"

namespace quil {

QUIL_ENUM(TCSVFormat, std::uint8_t, Semicolon, Comma, Pipe, Tab);

using TFieldMappingList = TObjectList<TFieldMapping>;
using TFieldMappingClass = const TClassInfo*;

// Called after a row became a record.
using TAfterRecordImportProc = std::function<void(TQuilData& AItem)>;
// Called for a row that failed to import: its index from 0 and why.
using TImportFailedProc = std::function<void(std::size_t ARowIndex, const std::exception& AError)>;

// Hands a caller's imported records on; answers a result code, 0 for success.
template <class T>
class IImporter {
public:
  static constexpr std::string_view IID = "{269E4BBC-B73B-4502-9ED1-617213955AB0}";
  virtual ~IImporter() = default;
  [[nodiscard]] virtual std::int32_t ImportItems(const std::string& ACallerId, std::span<T* const> AItems) = 0;
};

class ICSVImporter {
public:
  static constexpr std::string_view IID = "{D2B72E7B-BF67-4F54-9FCD-1F10579EFC76}";
  virtual ~ICSVImporter() = default;

  // The bindings of the loaded file's columns.
  virtual TFieldMappingList& GetFieldMappings() = 0;
  // The data set that holds the loaded file; none before loading.
  virtual TImportDataSetPtr GetDataSet() = 0;
  virtual void LoadFromFile(const std::string& AFilename) = 0;
  // Describes the file before it is loaded: separator, decimal symbol, whether the first
  // line holds the column names, and its code page.
  virtual void PrepareSchemaIni(const std::string& AFilename, TCSVFormat AFormat, const std::string& ADecimalSymbol,
                                bool AColNameHeader, std::uint32_t ACodePage) = 0;
  // Every row becomes a record below AParent, added to ATarget.
  virtual void ImportData(TQuilHierarchyData* AParent, TObjectListBase& ATarget, char ADecimalSeparator,
                          const TAfterRecordImportProc& AAfterRecordImportProc,
                          const TImportFailedProc& AImportFailedProc) = 0;
  // As ImportData, each record saved through the saver.
  virtual void ImportAndSaveData(TQuilHierarchyData* AParent, char ADecimalSeparator,
                                 const std::shared_ptr<IItemSaver<TQuilData>>& AItemSaver,
                                 const TAfterRecordImportProc& AAfterRecordImportProc,
                                 const TImportFailedProc& AImportFailedProc) = 0;
  // As ImportData, the records handed to the item importer.
  virtual void ImportAndSaveData(TQuilHierarchyData* AParent, char ADecimalSeparator,
                                 const std::shared_ptr<IImporter<TQuilData>>& AItemImporter,
                                 const TAfterRecordImportProc& AAfterRecordImportProc,
                                 const TImportFailedProc& AImportFailedProc) = 0;
  virtual void SetDataObjects(const TImportConnectionPtr& AConnection, const TImportDataSetPtr& ADataSet) = 0;
};
using ICSVImporterPtr = std::shared_ptr<ICSVImporter>;

} // namespace quil
