#include "datamodel/assets/importmappings/ImportDataSet.h"

#include <unordered_set>

#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
const std::optional<std::string> NoValue;
}

bool TImportField::IsNull() const {
  return !FDataSet || FDataSet->GetEof() || !FDataSet->ValueAt(FIndex).has_value();
}

std::string TImportField::GetAsString() const {
  if (IsNull()) return {};
  return *FDataSet->ValueAt(FIndex);
}

TImportDataSet::TImportDataSet(const std::vector<std::string>& AFieldNames, std::size_t AMaxBytes)
    : FMaxBytes(AMaxBytes) {
  std::unordered_set<std::string_view, TextHasher, TextEqual> LNames;
  FFields.reserve(AFieldNames.size());
  for (const std::string& LName : AFieldNames) {
    if (!LNames.insert(LName).second)
      throw EImportDataSetError::CreateFmt("The column \"{}\" is named twice", LName);
    FFields.push_back(std::make_shared<TImportField>(*this, LName, FFields.size()));
  }
}

TImportDataSet::~TImportDataSet() {
  // fields that mappings still hold read as empty from now on
  for (const TImportFieldPtr& LField : FFields) LField->FDataSet = nullptr;
}

TImportFieldPtr TImportDataSet::FindField(std::string_view AFieldName) const {
  for (const TImportFieldPtr& LField : FFields)
    if (SameText(LField->GetFieldName(), AFieldName)) return LField;
  return nullptr;
}

void TImportDataSet::AppendRow(TImportRow ARow) {
  if (ARow.size() != FFields.size())
    throw EImportDataSetError::CreateFmt("Row {} has {} values for {} columns", FRows.size() + 1, ARow.size(),
                                         FFields.size());
  std::size_t LBytes = 0;
  for (const auto& LValue : ARow)
    if (LValue) LBytes += LValue->size();
  if (LBytes > FMaxBytes - FBytes)
    throw EImportDataSetError::CreateFmt("The data set exceeds its limit of {} bytes", FMaxBytes);
  FRows.push_back(std::move(ARow));
  FBytes += LBytes;
}

const std::optional<std::string>& TImportDataSet::ValueAt(std::size_t AFieldIndex) const {
  if (GetEof() || AFieldIndex >= FFields.size()) return NoValue;
  return FRows[FRecNo][AFieldIndex];
}

} // namespace quil
