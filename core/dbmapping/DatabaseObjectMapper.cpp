/*
 * Maps one object to one row of a database table. For reading, BeforeReadObject fetches the row
 * into FRow and the typed Read methods convert its columns as the base class asks for them. For
 * writing, the typed Write methods collect values in FRow and their column names in FColumns
 * through Put, and AfterWriteObject hands them to StoreRow, which updates the row or inserts it.
 * Aggregated objects share the row of their owner, so only the outermost object triggers a query
 * or a store. Key properties select the row in all operations.
 */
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
  // The forms match those the Write methods store, such as 1 or 0 for a boolean and the ordinal
  // for an enumeration, so a key compares equal to its stored column. Other kinds raise.
  switch (AProperty.PropertyKind()) {
  case pkString:
    return AProperty.GetStringValue(AOwner);
  case pkInteger:
    return std::int64_t{AProperty.GetIntegerValue(AOwner)};
  case pkInt64:
    return AProperty.GetInt64Value(AOwner);
  case pkBoolean:
    return std::int64_t{AProperty.GetBooleanValue(AOwner) ? 1 : 0};
  case pkEnum:
    return AProperty.GetEnumValue(AOwner);
  case pkFloat:
  case pkDateTime:
    return AProperty.GetFloatValue(AOwner);
  default:
    throw EDatabaseError::CreateFmt("Key property [{}] has no simple value", AProperty.PropertyName());
  }
}

bool ToInt64(const TDatabaseValue& AValue, std::int64_t& AResult) {
  if (const auto* i = std::get_if<std::int64_t>(&AValue)) {
    AResult = *i;
    return true;
  }
  if (const auto* d = std::get_if<double>(&AValue)) {
    // Only whole numbers pass: 3.0 gives 3, while 3.5 gives false. The bound lies just below 2^63,
    // about 9.22e18, because casting a double beyond the 64-bit range is undefined.
    if (!std::isfinite(*d) || *d != std::trunc(*d) || std::fabs(*d) >= 9.2e18)
      return false;
    AResult = static_cast<std::int64_t>(*d);
    return true;
  }
  if (const auto* s = std::get_if<std::string>(&AValue))
    return TryStrToInt64(*s, AResult);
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
    TFormatSettings settings;
    // The separator is fixed, so "1.5" in a column reads the same whatever the regional settings
    // are.
    settings.DecimalSeparator = '.';
    return TryStrToFloat(*s, AResult, settings);
  }
  return false;
}

std::string TextOf(const TDatabaseValue& AValue) {
  if (const auto* s = std::get_if<std::string>(&AValue))
    return *s;
  if (const auto* i = std::get_if<std::int64_t>(&AValue))
    return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&AValue))
    return FloatToStr(*d);
  if (const auto* b = std::get_if<TDatabaseBlob>(&AValue))
    return std::string(b->begin(), b->end());
  return {};
}

bool IsNull(const TDatabaseValue& AValue) {
  return std::holds_alternative<std::monostate>(AValue);
}

} // namespace

// The connection is held by reference, not owned, and must outlive the mapper.
TDatabaseObjectMapper::TDatabaseObjectMapper(IDatabaseConnection& AConnection) : FConnection(AConnection) {}

std::unique_ptr<IMappedPropertyProvider> TDatabaseObjectMapper::CreateMappedPropertyProvider() const {
  return std::make_unique<TDatabaseMappedPropertyProvider>();
}

TDatabaseObjectMapper::TTables TDatabaseObjectMapper::TablesOf(const TObject& AObject) const {
  TTables tables;
  // Has to start as false, since LoadDatabaseMappingInfo does not set it for a class without the
  // mapping mark.
  bool isProcedure = false;
  TDatabaseMappedPropertyProvider().LoadDatabaseMappingInfo(AObject.ClassInfo(), tables.Read, tables.Write,
                                                            isProcedure);
  if (tables.Read.empty())
    throw EDatabaseError::CreateFmt("Class [{}] maps to no table", AObject.ClassName());
  if (isProcedure)
    throw EDatabaseError::CreateFmt("Class [{}] reads the result of a stored procedure, which this database cannot run",
                                    AObject.ClassName());
  // A class that declares no separate write table is written to the table it is read from.
  if (tables.Write.empty())
    tables.Write = tables.Read;
  return tables;
}

// Appends one value to AParams for each placeholder, in the same order. Keys Id = 5 and Lang =
// "en" give ' WHERE "Id" = ? AND "Lang" = ?' with 5 and "en". Without key properties the text is
// empty, which each caller has to deal with.
std::string TDatabaseObjectMapper::KeyCondition(const TObject& AObject, std::vector<TDatabaseValue>& AParams) const {
  std::string condition;
  for (const auto& p : MappedProperties()) {
    if (!IsKeyProperty(*p))
      continue;
    condition += condition.empty() ? " WHERE " : " AND ";
    condition += QuoteIdentifier(GetFieldName(*p)) + " = ?";
    AParams.push_back(KeyValueOf(*p, AObject));
  }
  return condition;
}

// ---------------- the public operations ----------------

bool TDatabaseObjectMapper::ReadFromDatasource() {
  auto track = UlvexLogger()->TrackMethod(this, "ReadFromDatasource");
  const bool result = TObjectMapper::ReadFromDatasource();
  // The row serves only the walk of the base class; it is dropped here so that its texts and blobs
  // do not stay in memory.
  FRow.clear();
  return result;
}

bool TDatabaseObjectMapper::UpdateDataSource() {
  auto track = UlvexLogger()->TrackMethod(this, "UpdateDataSource");
  const bool result = TObjectMapper::UpdateDataSource();
  FRow.clear();
  FColumns.clear();
  return result;
}

bool TDatabaseObjectMapper::DeleteFromDataSource() {
  auto track = UlvexLogger()->TrackMethod(this, "DeleteFromDataSource");
  try {
    TObject* object = GetMappedObject();
    if (!object)
      throw EMappingError("No object to map");
    std::vector<TDatabaseValue> params;
    const std::string condition = KeyCondition(*object, params);
    // without keys every row would match
    if (condition.empty())
      throw EDatabaseError::CreateFmt("Class [{}] has no key columns", object->ClassName());
    // False means either that no row had this key or that an exception was logged below; callers
    // cannot tell the two apart.
    return FConnection.Execute("DELETE FROM " + QuoteIdentifier(TablesOf(*object).Write) + condition, params) > 0;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "Failed to delete from data source");
    return false;
  }
}

// ---------------- reading ----------------

bool TDatabaseObjectMapper::BeforeReadObject(const TMappedPropertyList& AList, TObject& AOwner,
                                             const TMappedProperty* AAggregation) {
  // aggregated objects are read from the same row
  if (AAggregation)
    return true;
  if (AList.empty())
    return false;
  std::vector<TDatabaseValue> params;
  const std::string condition = KeyCondition(AOwner, params);
  // Without key properties the condition is empty and the query gives the table's first row in
  // whatever order the database delivers.
  auto row = FConnection.QueryFirstRow("SELECT * FROM " + QuoteIdentifier(TablesOf(AOwner).Read) + condition, params);
  if (!row)
    return false;
  FRow = std::move(*row);
  return true;
}

void TDatabaseObjectMapper::AfterReadObject(const TMappedPropertyList& AList, TObject& AOwner,
                                            const TMappedProperty* AAggregation) {
  if (AAggregation)
    return;
  // a NULL column takes a nullable's value away
  for (const auto& p : AList)
    if (dynamic_cast<const TNullableMappedProperty*>(p.get()) && p->CanRead(AOwner))
      if (const auto* v = Column(GetFieldName(*p)); v && IsNull(*v))
        p->RttiProperty().SetNull(AOwner);
}

// Null means that the row has no such column, while a NULL column gives a pointer to a monostate.
// The pointer leads into FRow and holds only until the row is replaced or cleared.
const TDatabaseValue* TDatabaseObjectMapper::Column(std::string_view AFieldName) const {
  const auto It = FRow.find(std::string(AFieldName));
  return It == FRow.end() ? nullptr : &It->second;
}

bool TDatabaseObjectMapper::ReadBoolean(std::string_view AFieldName, bool& AValue) {
  const auto* v = Column(AFieldName);
  if (!v || IsNull(*v))
    return false;
  // Texts go through TryStrToBool; numbers are true unless zero. A fraction such as 0.5 is refused
  // by ToInt64 and gives false as the method's result.
  if (const auto* s = std::get_if<std::string>(v))
    return TryStrToBool(*s, AValue);
  std::int64_t i;
  if (!ToInt64(*v, i))
    return false;
  AValue = i != 0;
  return true;
}

bool TDatabaseObjectMapper::ReadCurrency(std::string_view AFieldName, std::int64_t& AValue) {
  const auto* v = Column(AFieldName);
  double d;
  if (!v || !ToDouble(*v, d) || !std::isfinite(d) || std::fabs(d) > 922337203685477.0)
    return false;
  AValue = std::llround(d * 10000.0);
  return true;
}

bool TDatabaseObjectMapper::ReadDateTime(std::string_view AFieldName, TDateTime& AValue) {
  // A TDateTime is a double here, so the column is read as a number and a written-out date is not
  // parsed.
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
  std::int64_t value;
  if (!ReadInt64(AFieldName, value))
    return false;
  // Raises instead of cutting off bits: a column holding 3000000000 is an error, whereas a missing
  // or NULL column only gives false.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    throw EConvertError::CreateFmt("Column [{}] holds {}, beyond a 32-bit integer", AFieldName, value);
  AValue = static_cast<std::int32_t>(value);
  return true;
}

bool TDatabaseObjectMapper::ReadString(std::string_view AFieldName, std::string& AValue) {
  const auto* v = Column(AFieldName);
  if (!v)
    return false;
  AValue = TextOf(*v); // NULL is the empty text
  return true;
}

void TDatabaseObjectMapper::ReadStream(std::string_view AFieldName, TStream& AValue) {
  const auto* v = Column(AFieldName);
  // A missing column leaves the stream untouched; NULL or an empty blob empties it.
  if (!v)
    return;
  TMemoryStream content;
  if (const auto* b = std::get_if<TDatabaseBlob>(v)) {
    if (!b->empty())
      content.Write(b->data(), static_cast<std::int64_t>(b->size()));
  } else if (!IsNull(*v)) {
    const std::string text = TextOf(*v);
    content.Write(text.data(), static_cast<std::int64_t>(text.size()));
  }
  ReplaceStreamContent(AValue, content);
}

void TDatabaseObjectMapper::ReadStrings(std::string_view AFieldName, TStringList& AValue) {
  const auto* v = Column(AFieldName);
  if (!v)
    return;
  AValue.SetText(TextOf(*v));
}

// ---------------- writing ----------------

bool TDatabaseObjectMapper::BeforeWriteObject(const TMappedPropertyList& AList, TObject& AOwner,
                                              const TMappedProperty* AAggregation) {
  if (AAggregation)
    return true;
  // An earlier write that ended in an exception may have left columns behind, which would
  // otherwise go into this row.
  FRow.clear();
  FColumns.clear();
  // a nullable without a value is not written by the walk; its column must not keep an old value
  for (const auto& p : AList)
    if (const auto* nullable = dynamic_cast<const TNullableMappedProperty*>(p.get());
        nullable && nullable->IsNull(AOwner))
      Put(*p, std::monostate{});
  return true;
}

void TDatabaseObjectMapper::AfterWriteObject(const TMappedPropertyList&, TObject& AOwner,
                                             const TMappedProperty* AAggregation) {
  // By now aggregated objects have added their columns too, so a single statement can store the
  // whole row.
  if (!AAggregation)
    StoreRow(AOwner);
}

void TDatabaseObjectMapper::StoreRow(const TObject& AObject) {
  if (FColumns.empty())
    return;
  const std::string table = QuoteIdentifier(TablesOf(AObject).Write);
  std::vector<TDatabaseValue> keyParams;
  const std::string condition = KeyCondition(AObject, keyParams);
  // The attempt to update and the insert that may follow form one unit. A return inside the lambda
  // ends only the lambda, and the unit is then released normally.
  FConnection.InTransaction([&] {
    if (!condition.empty()) {
      std::string set;
      std::vector<TDatabaseValue> params;
      for (const auto& c : FColumns) {
        // Key columns stay out of SET because the condition already fixes their values; SameText
        // matches names regardless of case, as FRow does.
        bool isKey = false;
        for (const auto& p : MappedProperties())
          if (IsKeyProperty(*p) && SameText(GetFieldName(*p), c))
            isKey = true;
        if (isKey)
          continue;
        set += set.empty() ? "" : ", ";
        set += QuoteIdentifier(c) + " = ?";
        params.push_back(FRow.at(c));
      }
      // Key values come last because WHERE follows SET. With key Id = 5 and a column Name, the
      // text 'SET "Name" = ? WHERE "Id" = ?' takes the name, then 5.
      params.insert(params.end(), keyParams.begin(), keyParams.end());
      // When only key columns were written there is nothing to update, so a query finds out
      // whether the row exists. Otherwise the update count decides: SQLite counts matched rows
      // even if their values stay the same, so 0 means that there is no such row.
      if (set.empty()) {
        if (FConnection.QueryFirstRow("SELECT 1 FROM " + table + condition, keyParams))
          return;
      } else if (FConnection.Execute("UPDATE " + table + " SET " + set + condition, params) > 0) {
        return;
      }
    }
    // Reached without keys or when no row matched. All collected columns go in, key columns
    // included, and FRow.at finds each one because Put records name and value together.
    std::string names, marks;
    std::vector<TDatabaseValue> params;
    for (const auto& c : FColumns) {
      names += (names.empty() ? "" : ", ") + QuoteIdentifier(c);
      marks += marks.empty() ? "?" : ", ?";
      params.push_back(FRow.at(c));
    }
    FConnection.Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", params);
  });
}

void TDatabaseObjectMapper::Put(const TMappedProperty& AProperty, TDatabaseValue AValue) {
  std::string column = GetFieldName(AProperty);
  // A second value for a column replaces the first but keeps its place, so FColumns has no
  // duplicates and a statement names each column once. The key is passed as a copy, which leaves
  // column intact for the move below.
  auto [It, inserted] = FRow.insert_or_assign(column, std::move(AValue));
  if (inserted)
    FColumns.push_back(std::move(column));
}

void TDatabaseObjectMapper::WriteBoolean(const TMappedProperty& AProperty, bool AValue) {
  Put(AProperty, std::int64_t{AValue ? 1 : 0});
}

void TDatabaseObjectMapper::WriteCurrency(const TMappedProperty& AProperty, std::int64_t AValue) {
  // Reverses the scaling of ReadCurrency: 123400 is stored as 12.34.
  Put(AProperty, static_cast<double>(AValue) / 10000.0);
}

void TDatabaseObjectMapper::WriteDateTime(const TMappedProperty& AProperty, TDateTime AValue) {
  Put(AProperty, AValue);
}

void TDatabaseObjectMapper::WriteEnum(const TMappedProperty& AProperty, const TTypeInfo&, std::int64_t AValue) {
  // Enumerations are stored by ordinal, so reordering the enumerators changes the meaning of
  // stored rows.
  Put(AProperty, AValue);
}

void TDatabaseObjectMapper::WriteFloat(const TMappedProperty& AProperty, double AValue) {
  Put(AProperty, AValue);
}

void TDatabaseObjectMapper::WriteInt64(const TMappedProperty& AProperty, std::int64_t AValue) {
  Put(AProperty, AValue);
}

void TDatabaseObjectMapper::WriteInteger(const TMappedProperty& AProperty, std::int32_t AValue) {
  Put(AProperty, std::int64_t{AValue});
}

void TDatabaseObjectMapper::WriteNull(const TMappedProperty& AProperty) {
  Put(AProperty, std::monostate{});
}

void TDatabaseObjectMapper::WriteSet(const TMappedProperty& AProperty, const TObject& AOwner) {
  Put(AProperty, static_cast<std::int64_t>(AProperty.GetSetValue(AOwner)));
}

void TDatabaseObjectMapper::WriteStream(const TMappedProperty& AProperty, TStream& AValue) {
  // The whole stream is stored wherever it stands, and the caller's position is put back
  // afterwards. An empty stream becomes an empty blob, not NULL.
  const std::int64_t position = AValue.GetPosition();
  TDatabaseBlob bytes(static_cast<std::size_t>(AValue.GetSize()));
  AValue.SetPosition(0);
  if (!bytes.empty())
    AValue.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  AValue.SetPosition(position);
  Put(AProperty, std::move(bytes));
}

void TDatabaseObjectMapper::WriteString(const TMappedProperty& AProperty, std::string_view AValue) {
  const auto* property = dynamic_cast<const TDatabaseMappedProperty*>(&AProperty);
  // Only database properties carry this option; others store the empty text as it is. Either way
  // ReadString later gives an empty text, since it reads NULL as one.
  if (AValue.empty() && property &&
      property->DatabaseMappingOptions().Contains(TDatabaseMappingOption::dmoSetNullIfEmpty))
    Put(AProperty, std::monostate{});
  else
    Put(AProperty, std::string(AValue));
}

void TDatabaseObjectMapper::WriteStrings(const TMappedProperty& AProperty, const TStringList& AValue) {
  Put(AProperty, AValue.GetText());
}

// Each property of the aggregated object goes back through the typed Write methods into the same
// FRow. When the object is null no column is added, so an update leaves those columns as they
// were.
void TDatabaseObjectMapper::WriteAggregation(const TMappedProperty& AProperty, TObject& AOwner) {
  // the aggregated object's columns belong to the same row
  if (TObject* aggregated = AProperty.GetObjectValue(AOwner))
    for (const auto& p : AProperty.AggregatedProperties())
      WritePropertyToDataSource(*p, *aggregated);
}

} // namespace quil
