#include "core/dbmapping/DatabaseObjectMapper.h"

#include <cmath>
#include <limits>

#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"

namespace quil {

namespace {

// The value of a key property, as the row's column holds it.
TDatabaseValue KeyValueOf(const TMappedProperty& AProperty, const TObject& AOwner) {
  using enum TMappedPropertyKind;
  switch (AProperty.PropertyKind()) {
  case pkString: return AProperty.GetStringValue(AOwner);
  case pkInteger: return std::int64_t{AProperty.GetIntegerValue(AOwner)};
  case pkInt64: return AProperty.GetInt64Value(AOwner);
  case pkBoolean: return std::int64_t{AProperty.GetBooleanValue(AOwner) ? 1 : 0};
  case pkEnum: return AProperty.GetEnumValue(AOwner);
  case pkFloat:
  case pkDateTime: return AProperty.GetFloatValue(AOwner);
  default: throw EDatabaseError::CreateFmt("Key property [{}] has no simple value", AProperty.PropertyName());
  }
}

bool ToInt64(const TDatabaseValue& AValue, std::int64_t& AResult) {
  if (const auto* i = std::get_if<std::int64_t>(&AValue)) {
    AResult = *i;
    return true;
  }
  if (const auto* d = std::get_if<double>(&AValue)) {
    if (!std::isfinite(*d) || *d != std::trunc(*d) || std::fabs(*d) >= 9.2e18) return false;
    AResult = static_cast<std::int64_t>(*d);
    return true;
  }
  if (const auto* s = std::get_if<std::string>(&AValue)) return TryStrToInt64(*s, AResult);
  return false;
}

bool ToDouble(const TDatabaseValue& AValue, double& AResult) {
  if (const auto* d = std::get_if<double>(&AValue)) {
    AResult = *d;
    return true;
  }
  if (const auto* i = std::get_if<std::int64_t>(&AValue)) {
    AResult = static_cast<double>(*i);
    return true;
  }
  if (const auto* s = std::get_if<std::string>(&AValue)) {
    TFormatSettings LSettings;
    LSettings.DecimalSeparator = '.';
    return TryStrToFloat(*s, AResult, LSettings);
  }
  return false;
}

std::string TextOf(const TDatabaseValue& AValue) {
  if (const auto* s = std::get_if<std::string>(&AValue)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&AValue)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&AValue)) return FloatToStr(*d);
  if (const auto* b = std::get_if<TDatabaseBlob>(&AValue)) return std::string(b->begin(), b->end());
  return {};
}

bool IsNull(const TDatabaseValue& AValue) { return std::holds_alternative<std::monostate>(AValue); }

} // namespace

TDatabaseObjectMapper::TDatabaseObjectMapper(IDatabaseConnection& AConnection) : FConnection(AConnection) {}

std::unique_ptr<IMappedPropertyProvider> TDatabaseObjectMapper::CreateMappedPropertyProvider() const {
  return std::make_unique<TDatabaseMappedPropertyProvider>();
}

TDatabaseObjectMapper::TTables TDatabaseObjectMapper::TablesOf(const TObject& AObject) const {
  TTables LTables;
  bool LIsProcedure = false;
  TDatabaseMappedPropertyProvider().LoadDatabaseMappingInfo(AObject.ClassInfo(), LTables.Read, LTables.Write, LIsProcedure);
  if (LTables.Read.empty()) throw EDatabaseError::CreateFmt("Class [{}] maps to no table", AObject.ClassName());
  if (LIsProcedure)
    throw EDatabaseError::CreateFmt("Class [{}] reads the result of a stored procedure, which this database cannot run",
                                    AObject.ClassName());
  if (LTables.Write.empty()) LTables.Write = LTables.Read;
  return LTables;
}

std::string TDatabaseObjectMapper::KeyCondition(const TObject& AObject, std::vector<TDatabaseValue>& AParams) const {
  std::string LCondition;
  for (const auto& p : MappedProperties()) {
    if (!IsKeyProperty(*p)) continue;
    LCondition += LCondition.empty() ? " WHERE " : " AND ";
    LCondition += QuoteIdentifier(GetFieldName(*p)) + " = ?";
    AParams.push_back(KeyValueOf(*p, AObject));
  }
  return LCondition;
}

// ---------------- the public operations ----------------

bool TDatabaseObjectMapper::ReadFromDatasource() {
  auto LTrack = UlvexLogger()->TrackMethod(this, "ReadFromDatasource");
  const bool LResult = TObjectMapper::ReadFromDatasource();
  FRow.clear();
  return LResult;
}

bool TDatabaseObjectMapper::UpdateDataSource() {
  auto LTrack = UlvexLogger()->TrackMethod(this, "UpdateDataSource");
  const bool LResult = TObjectMapper::UpdateDataSource();
  FRow.clear();
  FColumns.clear();
  return LResult;
}

bool TDatabaseObjectMapper::DeleteFromDataSource() {
  auto LTrack = UlvexLogger()->TrackMethod(this, "DeleteFromDataSource");
  try {
    TObject* LObject = GetMappedObject();
    if (!LObject) throw EMappingError("No object to map");
    std::vector<TDatabaseValue> LParams;
    const std::string LCondition = KeyCondition(*LObject, LParams);
    // without keys every row would match
    if (LCondition.empty()) throw EDatabaseError::CreateFmt("Class [{}] has no key columns", LObject->ClassName());
    return FConnection.Execute("DELETE FROM " + QuoteIdentifier(TablesOf(*LObject).Write) + LCondition, LParams) > 0;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "Failed to delete from data source");
    return false;
  }
}

// ---------------- reading ----------------

bool TDatabaseObjectMapper::BeforeReadObject(const TMappedPropertyList& AList, TObject& AOwner,
                                             const TMappedProperty* AAggregation) {
  // aggregated objects are read from the same row
  if (AAggregation) return true;
  if (AList.empty()) return false;
  std::vector<TDatabaseValue> LParams;
  const std::string LCondition = KeyCondition(AOwner, LParams);
  auto LRow = FConnection.QueryFirstRow("SELECT * FROM " + QuoteIdentifier(TablesOf(AOwner).Read) + LCondition, LParams);
  if (!LRow) return false;
  FRow = std::move(*LRow);
  return true;
}

void TDatabaseObjectMapper::AfterReadObject(const TMappedPropertyList& AList, TObject& AOwner, const TMappedProperty* AAggregation) {
  if (AAggregation) return;
  // a NULL column takes a nullable's value away
  for (const auto& p : AList)
    if (dynamic_cast<const TNullableMappedProperty*>(p.get()) && p->CanRead(AOwner))
      if (const auto* v = Column(GetFieldName(*p)); v && IsNull(*v)) p->RttiProperty().SetNull(AOwner);
}

const TDatabaseValue* TDatabaseObjectMapper::Column(std::string_view AFieldName) const {
  const auto It = FRow.find(std::string(AFieldName));
  return It == FRow.end() ? nullptr : &It->second;
}

bool TDatabaseObjectMapper::ReadBoolean(std::string_view AFieldName, bool& AValue) {
  const auto* v = Column(AFieldName);
  if (!v || IsNull(*v)) return false;
  if (const auto* s = std::get_if<std::string>(v)) return TryStrToBool(*s, AValue);
  std::int64_t i;
  if (!ToInt64(*v, i)) return false;
  AValue = i != 0;
  return true;
}

bool TDatabaseObjectMapper::ReadCurrency(std::string_view AFieldName, std::int64_t& AValue) {
  const auto* v = Column(AFieldName);
  double d;
  if (!v || !ToDouble(*v, d) || !std::isfinite(d) || std::fabs(d) > 922337203685477.0) return false;
  AValue = std::llround(d * 10000.0);
  return true;
}

bool TDatabaseObjectMapper::ReadDateTime(std::string_view AFieldName, TDateTime& AValue) {
  return ReadFloat(AFieldName, AValue);
}

bool TDatabaseObjectMapper::ReadFloat(std::string_view AFieldName, double& AValue) {
  const auto* v = Column(AFieldName);
  return v && ToDouble(*v, AValue);
}

bool TDatabaseObjectMapper::ReadInt64(std::string_view AFieldName, std::int64_t& AValue) {
  const auto* v = Column(AFieldName);
  return v && ToInt64(*v, AValue);
}

bool TDatabaseObjectMapper::ReadInteger(std::string_view AFieldName, std::int32_t& AValue) {
  std::int64_t LValue;
  if (!ReadInt64(AFieldName, LValue)) return false;
  if (LValue < std::numeric_limits<std::int32_t>::min() || LValue > std::numeric_limits<std::int32_t>::max())
    throw EConvertError::CreateFmt("Column [{}] holds {}, beyond a 32-bit integer", AFieldName, LValue);
  AValue = static_cast<std::int32_t>(LValue);
  return true;
}

bool TDatabaseObjectMapper::ReadString(std::string_view AFieldName, std::string& AValue) {
  const auto* v = Column(AFieldName);
  if (!v) return false;
  AValue = TextOf(*v); // NULL is the empty text
  return true;
}

void TDatabaseObjectMapper::ReadStream(std::string_view AFieldName, TStream& AValue) {
  const auto* v = Column(AFieldName);
  if (!v) return;
  TMemoryStream LContent;
  if (const auto* b = std::get_if<TDatabaseBlob>(v)) {
    if (!b->empty()) LContent.Write(b->data(), static_cast<std::int64_t>(b->size()));
  } else if (!IsNull(*v)) {
    const std::string LText = TextOf(*v);
    LContent.Write(LText.data(), static_cast<std::int64_t>(LText.size()));
  }
  ReplaceStreamContent(AValue, LContent);
}

void TDatabaseObjectMapper::ReadStrings(std::string_view AFieldName, TStringList& AValue) {
  const auto* v = Column(AFieldName);
  if (!v) return;
  AValue.SetText(TextOf(*v));
}

// ---------------- writing ----------------

bool TDatabaseObjectMapper::BeforeWriteObject(const TMappedPropertyList& AList, TObject& AOwner,
                                              const TMappedProperty* AAggregation) {
  if (AAggregation) return true;
  FRow.clear();
  FColumns.clear();
  // a nullable without a value is not written by the walk; its column must not keep an old value
  for (const auto& p : AList)
    if (const auto* LNullable = dynamic_cast<const TNullableMappedProperty*>(p.get()); LNullable && LNullable->IsNull(AOwner))
      Put(*p, std::monostate{});
  return true;
}

void TDatabaseObjectMapper::AfterWriteObject(const TMappedPropertyList&, TObject& AOwner, const TMappedProperty* AAggregation) {
  if (!AAggregation) StoreRow(AOwner);
}

void TDatabaseObjectMapper::StoreRow(const TObject& AObject) {
  if (FColumns.empty()) return;
  const std::string LTable = QuoteIdentifier(TablesOf(AObject).Write);
  std::vector<TDatabaseValue> LKeyParams;
  const std::string LCondition = KeyCondition(AObject, LKeyParams);
  FConnection.InTransaction([&] {
    if (!LCondition.empty()) {
      std::string LSet;
      std::vector<TDatabaseValue> LParams;
      for (const auto& c : FColumns) {
        bool LIsKey = false;
        for (const auto& p : MappedProperties())
          if (IsKeyProperty(*p) && SameText(GetFieldName(*p), c)) LIsKey = true;
        if (LIsKey) continue;
        LSet += LSet.empty() ? "" : ", ";
        LSet += QuoteIdentifier(c) + " = ?";
        LParams.push_back(FRow.at(c));
      }
      LParams.insert(LParams.end(), LKeyParams.begin(), LKeyParams.end());
      if (LSet.empty()) {
        if (FConnection.QueryFirstRow("SELECT 1 FROM " + LTable + LCondition, LKeyParams)) return;
      } else if (FConnection.Execute("UPDATE " + LTable + " SET " + LSet + LCondition, LParams) > 0) {
        return;
      }
    }
    std::string LNames, LMarks;
    std::vector<TDatabaseValue> LParams;
    for (const auto& c : FColumns) {
      LNames += (LNames.empty() ? "" : ", ") + QuoteIdentifier(c);
      LMarks += LMarks.empty() ? "?" : ", ?";
      LParams.push_back(FRow.at(c));
    }
    FConnection.Execute("INSERT INTO " + LTable + " (" + LNames + ") VALUES (" + LMarks + ")", LParams);
  });
}

void TDatabaseObjectMapper::Put(const TMappedProperty& AProperty, TDatabaseValue AValue) {
  std::string LColumn = GetFieldName(AProperty);
  auto [It, LInserted] = FRow.insert_or_assign(LColumn, std::move(AValue));
  if (LInserted) FColumns.push_back(std::move(LColumn));
}

void TDatabaseObjectMapper::WriteBoolean(const TMappedProperty& AProperty, bool AValue) {
  Put(AProperty, std::int64_t{AValue ? 1 : 0});
}

void TDatabaseObjectMapper::WriteCurrency(const TMappedProperty& AProperty, std::int64_t AValue) {
  Put(AProperty, static_cast<double>(AValue) / 10000.0);
}

void TDatabaseObjectMapper::WriteDateTime(const TMappedProperty& AProperty, TDateTime AValue) { Put(AProperty, AValue); }

void TDatabaseObjectMapper::WriteEnum(const TMappedProperty& AProperty, const TTypeInfo&, std::int64_t AValue) {
  Put(AProperty, AValue);
}

void TDatabaseObjectMapper::WriteFloat(const TMappedProperty& AProperty, double AValue) { Put(AProperty, AValue); }

void TDatabaseObjectMapper::WriteInt64(const TMappedProperty& AProperty, std::int64_t AValue) { Put(AProperty, AValue); }

void TDatabaseObjectMapper::WriteInteger(const TMappedProperty& AProperty, std::int32_t AValue) {
  Put(AProperty, std::int64_t{AValue});
}

void TDatabaseObjectMapper::WriteNull(const TMappedProperty& AProperty) { Put(AProperty, std::monostate{}); }

void TDatabaseObjectMapper::WriteSet(const TMappedProperty& AProperty, const TObject& AOwner) {
  Put(AProperty, static_cast<std::int64_t>(AProperty.GetSetValue(AOwner)));
}

void TDatabaseObjectMapper::WriteStream(const TMappedProperty& AProperty, TStream& AValue) {
  const std::int64_t LPosition = AValue.GetPosition();
  TDatabaseBlob LBytes(static_cast<std::size_t>(AValue.GetSize()));
  AValue.SetPosition(0);
  if (!LBytes.empty()) AValue.ReadBuffer(LBytes.data(), static_cast<std::int64_t>(LBytes.size()));
  AValue.SetPosition(LPosition);
  Put(AProperty, std::move(LBytes));
}

void TDatabaseObjectMapper::WriteString(const TMappedProperty& AProperty, std::string_view AValue) {
  const auto* LProperty = dynamic_cast<const TDatabaseMappedProperty*>(&AProperty);
  if (AValue.empty() && LProperty && LProperty->DatabaseMappingOptions().Contains(TDatabaseMappingOption::dmoSetNullIfEmpty))
    Put(AProperty, std::monostate{});
  else
    Put(AProperty, std::string(AValue));
}

void TDatabaseObjectMapper::WriteStrings(const TMappedProperty& AProperty, const TStringList& AValue) {
  Put(AProperty, AValue.GetText());
}

void TDatabaseObjectMapper::WriteAggregation(const TMappedProperty& AProperty, TObject& AOwner) {
  // the aggregated object's columns belong to the same row
  if (TObject* LAggregated = AProperty.GetObjectValue(AOwner))
    for (const auto& p : AProperty.AggregatedProperties()) WritePropertyToDataSource(*p, *LAggregated);
}

} // namespace quil
