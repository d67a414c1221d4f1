#pragma once
// A small in-memory table: typed columns, rows with a change log, a cursor, and a compact
// binary form to copy a table through a stream. It holds the rows of multi-value custom fields.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EDataSetError, Exception);

enum class TDataFieldType : std::uint8_t { ftString, ftMemo, ftBoolean, ftBCD, ftFloat };

struct TDataFieldDef {
  std::string Name;
  TDataFieldType DataType = TDataFieldType::ftString;
  // Characters for strings (longer values are cut), decimals for BCD.
  std::int32_t Size = 0;
  std::int32_t Precision = 0;
  bool Required = false;
  bool operator==(const TDataFieldDef&) const = default;
};

class TMemDataSet {
public:
  enum class TRowState : std::uint8_t { rsUnchanged, rsInserted, rsModified };
  enum class TState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

  // Bounds on what a stream may make the table hold.
  static constexpr std::size_t MaxFields = 1024;
  static constexpr std::size_t MaxRows = 1'000'000;
  static constexpr std::size_t MaxTextBytes = 16 * 1024 * 1024;

  TMemDataSet() = default;
  TMemDataSet(const TMemDataSet&) = delete;
  TMemDataSet& operator=(const TMemDataSet&) = delete;

  // Definitions can change only while the table is inactive.
  void AddFieldDef(TDataFieldDef ADef);
  const std::vector<TDataFieldDef>& FieldDefs() const noexcept { return FDefs; }
  // Makes the table active and empty.
  void CreateDataSet();
  bool Active() const noexcept { return FState != TState::dsInactive; }
  TState State() const noexcept { return FState; }

  int RecordCount() const noexcept { return static_cast<int>(FRows.size()); }
  // 1-based; 0 when the table is empty.
  int RecNo() const noexcept { return FRows.empty() ? 0 : FCursor + 1; }
  void SetRecNo(int AValue);
  void First();
  void Next();
  bool Eof() const noexcept { return FEof; }

  // The column's index, ignoring case, or -1.
  int FindField(std::string_view AName) const noexcept;
  bool HasField(std::string_view AName) const noexcept { return FindField(AName) >= 0; }
  // Of the current row (or the row being edited); null for an empty column.
  const TVariant& FieldValue(std::string_view AName) const;
  // Only while editing or inserting; the value is converted to the column's type.
  void SetFieldValue(std::string_view AName, const TVariant& AValue);

  // A new row at the end, edited until Post.
  void Append();
  void Edit();
  // A required column without a value raises and the row stays in edit.
  void Post();
  void Cancel();
  // Removes the current row.
  void Delete();
  // Removes every row; the change log records them as deleted.
  void EmptyDataSet();
  // The current rows become the unchanged state.
  void MergeChangeLog();
  // Rows inserted, modified or deleted since the last merge.
  int ChangeCount() const noexcept;
  TRowState RowState() const;

  void DisableControls() noexcept { ++FControlsDisabled; }
  void EnableControls() noexcept {
    if (FControlsDisabled > 0)
      --FControlsDisabled;
  }
  bool ControlsDisabled() const noexcept { return FControlsDisabled > 0; }

  std::function<void(TMemDataSet&)> AfterPost;

  // The definitions and rows with their states; the deleted log is not written.
  void SaveToStream(TStream& AStream) const;
  // Replaces definitions and rows; EReadError for a stream that is not a whole table
  // within the bounds above, and the table is left as it was.
  void LoadFromStream(TStream& AStream);

private:
  struct TRow {
    std::vector<TVariant> Values;
    TRowState State = TRowState::rsUnchanged;
  };
  void CheckActive() const;
  void CheckBrowse() const;
  int FieldIndex(std::string_view AName) const;
  TVariant Converted(const TDataFieldDef& ADef, const TVariant& AValue) const;
  const TRow* CurrentRow() const noexcept;

  std::vector<TDataFieldDef> FDefs;
  std::vector<TRow> FRows;
  TRow FBuffer; // the row being edited or inserted
  int FCursor = 0;
  bool FEof = true;
  int FDeletedCount = 0;
  int FControlsDisabled = 0;
  TState FState = TState::dsInactive;
};

} // namespace quil
