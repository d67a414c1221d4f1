/*
 * Holds imported rows as optional texts and reads them through one shared cursor. Fields store
 * only their index and a pointer back to the data set, so moving the cursor changes what every
 * field returns.
 */
#include "datamodel/assets/importmappings/ImportDataSet.h"

#include <unordered_set>

#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
// Lives as long as the program, so ValueAt can return it by reference.
const std::optional<std::string> NoValue;
}

bool TImportField::IsNull() const {
  return !FDataSet || FDataSet->GetEof() || !FDataSet->ValueAt(FIndex).has_value();
}

std::string TImportField::GetAsString() const {
  // Null and empty text both give an empty string; IsNull tells them apart.
  if (IsNull())
    return {};
  return *FDataSet->ValueAt(FIndex);
}

TImportDataSet::TImportDataSet(const std::vector<std::string>& AFieldNames, std::size_t AMaxBytes)
    : FMaxBytes(AMaxBytes) {
  std::unordered_set<std::string_view, TextHasher, TextEqual> names;
  FFields.reserve(AFieldNames.size());
  for (const std::string& name : AFieldNames) {
    if (!names.insert(name).second)
      throw EImportDataSetError::CreateFmt("The column \"{}\" is named twice", name);
    // The index is the count before adding: the third column gets 2.
    FFields.push_back(std::make_shared<TImportField>(*this, name, FFields.size()));
  }
}

TImportDataSet::~TImportDataSet() {
  // fields that mappings still hold read as empty from now on
  for (const TImportFieldPtr& field : FFields)
    field->FDataSet = nullptr;
}

TImportFieldPtr TImportDataSet::FindField(std::string_view AFieldName) const {
  for (const TImportFieldPtr& field : FFields)
    if (SameText(field->GetFieldName(), AFieldName))
      return field;
  return nullptr;
}

void TImportDataSet::AppendRow(TImportRow ARow) {
  if (ARow.size() != FFields.size())
    throw EImportDataSetError::CreateFmt("Row {} has {} values for {} columns", FRows.size() + 1, ARow.size(),
                                         FFields.size());
  std::size_t bytes = 0;
  for (const auto& value : ARow)
    if (value)
      bytes += value->size();
  // Subtracting avoids overflow, as FBytes never exceeds FMaxBytes. With a limit of 10 and 7 used,
  // 3 more bytes fit and 4 throw.
  if (bytes > FMaxBytes - FBytes)
    throw EImportDataSetError::CreateFmt("The data set exceeds its limit of {} bytes", FMaxBytes);
  FRows.push_back(std::move(ARow));
  FBytes += bytes;
}

const std::optional<std::string>& TImportDataSet::ValueAt(std::size_t AFieldIndex) const {
  if (GetEof() || AFieldIndex >= FFields.size())
    return NoValue;
  return FRows[FRecNo][AFieldIndex];
}

} // namespace quil
