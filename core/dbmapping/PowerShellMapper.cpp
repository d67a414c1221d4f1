/*
 * Turns the text properties of one PowerShell result object into typed values for the object
 * mapper. The provider picks the properties that take part and the field name of each. A read then
 * fetches its text through Text() and parses it, returning false when the text does not have the
 * wanted form. Floats, currency and date-times are tried under several cultures in turn, integers
 * under none. The data source has to be set before the first read; sets and streams cannot be read
 * at all.
 */
#include "core/dbmapping/PowerShellMapper.h"

#include <cmath>
#include <limits>

#include "core/data/QuilExceptions.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

// ---------------- the property bag ----------------

std::string TPowerShellPropertyBag::GetItem(std::string_view AName) const {
  if (auto It = FValues.find(std::string(AName)); It != FValues.end())
    return It->second;
  throw EArgumentException::CreateFmt("PowerShell object has no property [{}]", AName);
}

std::string TPowerShellPropertyBag::GetValueOrDefault(std::string_view AName, std::string_view ADefaultValue) const {
  if (auto It = FValues.find(std::string(AName)); It != FValues.end())
    return It->second;
  return std::string(ADefaultValue);
}

// AValue is left as it was when the property is absent, so a caller may preset it.
bool TPowerShellPropertyBag::TryGetValue(std::string_view AName, std::string& AValue) const {
  if (auto It = FValues.find(std::string(AName)); It != FValues.end()) {
    AValue = It->second;
    return true;
  }
  return false;
}

// ---------------- properties and their provider ----------------

std::unique_ptr<TMappedProperty> TPowerShellMappedProperty::NewInstance(const TPropertyInfo& ARttiProperty) const {
  return std::make_unique<TPowerShellMappedProperty>(ARttiProperty);
}

std::unique_ptr<TMappedProperty>
TPowerShellMappedPropertyProvider::TryCreateMappedProperty(const TMappingAttributes& AMappings,
                                                           const TPropertyInfo& ARttiProperty) const {
  // A property without mapping attributes is taken by default. One that has some is taken only if
  // a PowerShellMappingAttribute is among them, so a property mapped solely for another kind of
  // store yields nullptr and is left out.
  bool taken = AMappings.empty();
  for (const auto* attribute : AMappings)
    if (dynamic_cast<const PowerShellMappingAttribute*>(attribute))
      taken = true;
  if (!taken)
    return nullptr;
  return Factory().CreateProperty(MappedPropertyClass<TPowerShellMappedProperty>(), ARttiProperty);
}

void TPowerShellMappedPropertyProvider::InitMappedProperty(TMappedProperty& AMappedProperty,
                                                           const TPropertyInfo& ARttiProperty,
                                                           const TMappingAttributes& AMappings) const {
  // The base runs first so that a name set below replaces whatever field name it chose.
  TMappedPropertyProvider::InitMappedProperty(AMappedProperty, ARttiProperty, AMappings);
  // The first PowerShell mapping with a name decides. One with an empty name selects the property
  // but leaves the base's field name in place.
  for (const auto* attribute : AMappings)
    if (const auto* mapping = dynamic_cast<const PowerShellMappingAttribute*>(attribute);
        mapping && !mapping->Name().empty()) {
      AMappedProperty.SetFieldName(mapping->Name());
      break;
    }
}

// ---------------- the mapper ----------------

namespace {

struct TCultures {
  TFormatSettings German = TFormatSettings::Create("de-DE");
  TFormatSettings English = TFormatSettings::Create("en-US");
};
// Built once, on the first call that gets past the process's own settings, and shared by later
// reads.
const TCultures& Cultures() {
  static const TCultures cultures;
  return cultures;
}

// Stops at the first culture whose parse succeeds. The order therefore matters for text that
// several cultures accept with different meanings: the process's settings win over German, and
// German over English.
template <class F>
bool InAnyCulture(F AParse) {
  return AParse(FormatSettings()) || AParse(Cultures().German) || AParse(Cultures().English);
}

// An optional sign and decimal digits only; the run time's parser takes hexadecimal too.
bool IsDecimal(std::string_view AText) {
  const std::string text = Trim(AText);
  // Skips one leading sign. For " -42 " the trimmed text is "-42" and the scan starts at 1; for ""
  // or "+" the start equals the length, so text without a digit is refused.
  std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size())
    return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9')
      return false;
  return true;
}

[[noreturn]] void ReadOnly() {
  throw EWriteError("PowerShellObject is read only");
}

} // namespace

std::unique_ptr<IMappedPropertyProvider> TPowerShellMapper::CreateMappedPropertyProvider() const {
  return std::make_unique<TPowerShellMappedPropertyProvider>();
}

// An absent property reads as empty text, not as an error. The integer reads then return false,
// while ReadString succeeds with an empty string.
std::string TPowerShellMapper::Text(std::string_view AFieldName) const {
  if (!FDataSource)
    throw EMappingError("The PowerShell mapper has no data source");
  return FDataSource->GetValueOrDefault(AFieldName);
}

bool TPowerShellMapper::ReadBoolean(std::string_view AFieldName, bool& AValue) {
  return TryStrToBool(Text(AFieldName), AValue);
}

bool TPowerShellMapper::ReadInteger(std::string_view AFieldName, std::int32_t& AValue) {
  const std::string text = Text(AFieldName);
  // Parsed into a local first, so AValue changes only on success.
  int v;
  if (!IsDecimal(text) || !TryStrToInt(text, v))
    return false;
  AValue = v;
  return true;
}

bool TPowerShellMapper::ReadInt64(std::string_view AFieldName, std::int64_t& AValue) {
  const std::string text = Text(AFieldName);
  // The check comes first, so the parser never sees text that is not plain decimal.
  return IsDecimal(text) && TryStrToInt64(text, AValue);
}

bool TPowerShellMapper::ReadFloat(std::string_view AFieldName, double& AValue) {
  const std::string text = Text(AFieldName);
  return InAnyCulture([&](const TFormatSettings& s) { return TryStrToFloat(text, AValue, s); });
}

bool TPowerShellMapper::ReadCurrency(std::string_view AFieldName, std::int64_t& AValue) {
  double v;
  // Infinity and NaN are refused, as is a magnitude that would not fit once scaled:
  // 922337203685477 * 10000 is 9223372036854770000, just below the 64-bit maximum of
  // 9223372036854775807.
  if (!ReadFloat(AFieldName, v) || !std::isfinite(v) || std::fabs(v) > 922337203685477.0)
    return false;
  // Currency is held as a whole number of ten-thousandths: 12.34 becomes 123400, and 1.23456 is
  // rounded to 12346.
  AValue = std::llround(v * 10000.0);
  return true;
}

bool TPowerShellMapper::ReadDateTime(std::string_view AFieldName, TDateTime& AValue) {
  const std::string text = Text(AFieldName);
  return InAnyCulture([&](const TFormatSettings& s) { return TryStrToDateTime(text, AValue, s); });
}

bool TPowerShellMapper::ReadString(std::string_view AFieldName, std::string& AValue) {
  AValue = Text(AFieldName);
  return true;
}

void TPowerShellMapper::ReadStrings(std::string_view AFieldName, TStringList& AValue) {
  // Items are appended; what AValue already holds stays. Text without both braces goes in whole
  // and untrimmed, so an absent property adds one empty item.
  const std::string text = Text(AFieldName);
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    // A view into text without its braces, valid because text outlives the loop. "{}" leaves it
    // empty and adds nothing.
    std::string_view rest(text.data() + 1, text.size() - 2);
    for (;;) {
      const auto comma = rest.find(',');
      // Without a further comma the count is npos and substr takes all that is left. Blank pieces
      // are dropped, so "{a, ,b}" gives a and b. There is no quoting: a comma always splits.
      const std::string piece = Trim(rest.substr(0, comma));
      if (!piece.empty())
        AValue.Add(piece);
      if (comma == std::string_view::npos)
        break;
      rest.remove_prefix(comma + 1);
    }
  } else {
    AValue.Add(text);
  }
}

bool TPowerShellMapper::ReadSet(std::string_view, std::string&, const TTypeInfo&) {
  throw ENotSupportedException("ReadSet is not supported");
}

void TPowerShellMapper::ReadStream(std::string_view, TStream&) {
  throw ENotSupportedException("ReadStream is not supported");
}

void TPowerShellMapper::WriteBoolean(const TMappedProperty&, bool) {
  ReadOnly();
}
void TPowerShellMapper::WriteCurrency(const TMappedProperty&, std::int64_t) {
  ReadOnly();
}
void TPowerShellMapper::WriteDateTime(const TMappedProperty&, TDateTime) {
  ReadOnly();
}
void TPowerShellMapper::WriteEnum(const TMappedProperty&, const TTypeInfo&, std::int64_t) {
  ReadOnly();
}
void TPowerShellMapper::WriteFloat(const TMappedProperty&, double) {
  ReadOnly();
}
void TPowerShellMapper::WriteInt64(const TMappedProperty&, std::int64_t) {
  ReadOnly();
}
void TPowerShellMapper::WriteInteger(const TMappedProperty&, std::int32_t) {
  ReadOnly();
}
void TPowerShellMapper::WriteSet(const TMappedProperty&, const TObject&) {
  ReadOnly();
}
void TPowerShellMapper::WriteStream(const TMappedProperty&, TStream&) {
  ReadOnly();
}
void TPowerShellMapper::WriteString(const TMappedProperty&, std::string_view) {
  ReadOnly();
}
void TPowerShellMapper::WriteStrings(const TMappedProperty&, const TStringList&) {
  ReadOnly();
}

} // namespace quil
