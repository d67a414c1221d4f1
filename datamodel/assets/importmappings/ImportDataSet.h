#pragma once
// The table an import reads: named columns and rows of text values, walked by a cursor. A
// column is a shared field object whose value is the current row's; a field outlives its
// data set only as an empty one.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EImportDataSetError, Exception);

class TImportDataSet;

class TImportField {
public:
  TImportField(TImportDataSet& ADataSet, std::string AFieldName, std::size_t AIndex)
      : FDataSet(&ADataSet), FFieldName(std::move(AFieldName)), FIndex(AIndex) {}
  TImportField(const TImportField&) = delete;
  TImportField& operator=(const TImportField&) = delete;

  const std::string& GetFieldName() const noexcept { return FFieldName; }
  std::size_t GetIndex() const noexcept { return FIndex; }
  // None when the data set is gone.
  TImportDataSet* GetDataSet() const noexcept { return FDataSet; }
  // True when the current row has no value here, or there is no current row.
  bool IsNull() const;
  // The current row's value; empty when null.
  std::string GetAsString() const;

private:
  friend class TImportDataSet;
  TImportDataSet* FDataSet;
  std::string FFieldName;
  std::size_t FIndex;
};

using TImportFieldPtr = std::shared_ptr<TImportField>;
using TImportRow = std::vector<std::optional<std::string>>;

class TImportDataSet {
public:
  static constexpr std::size_t DefaultMaxBytes = 256u << 20;

  // Column names are unique ignoring case; EImportDataSetError otherwise. Rows may hold at
  // most AMaxBytes of text in all.
  explicit TImportDataSet(const std::vector<std::string>& AFieldNames, std::size_t AMaxBytes = DefaultMaxBytes);
  ~TImportDataSet();
  TImportDataSet(const TImportDataSet&) = delete;
  TImportDataSet& operator=(const TImportDataSet&) = delete;

  const std::vector<TImportFieldPtr>& GetFields() const noexcept { return FFields; }
  // The column of that name ignoring case, or none.
  TImportFieldPtr FindField(std::string_view AFieldName) const;
  // EImportDataSetError when the row has another number of values than there are columns, or
  // the text budget would be exceeded; the data set is then as before.
  void AppendRow(TImportRow ARow);
  std::size_t GetRecordCount() const noexcept { return FRows.size(); }

  void First() noexcept { FRecNo = 0; }
  void Next() noexcept {
    if (FRecNo < FRows.size())
      ++FRecNo;
  }
  bool GetEof() const noexcept { return FRecNo >= FRows.size(); }
  // The current row's index from 0; equal to the record count at the end.
  std::size_t GetRecNo() const noexcept { return FRecNo; }
  const std::optional<std::string>& ValueAt(std::size_t AFieldIndex) const;

private:
  std::vector<TImportFieldPtr> FFields;
  std::vector<TImportRow> FRows;
  std::size_t FRecNo = 0;
  std::size_t FBytes = 0;
  std::size_t FMaxBytes;
};
using TImportDataSetPtr = std::shared_ptr<TImportDataSet>;

// Where an importer's data set comes from; each importer brings its own kind.
class TImportConnection {
public:
  virtual ~TImportConnection() = default;
};
using TImportConnectionPtr = std::shared_ptr<TImportConnection>;

} // namespace quil
