/*
 * Writes objects as a tree of named values and reads them back, with XML as the concrete form. The
 * base serializer turns typed values into text and walks an object's properties, handing over to
 * objects that write or read themselves; the XML serializer supplies the elements, names and
 * texts. A newly written document lives in a light draft and becomes a pugixml model when a caller
 * needs nodes. Reading keeps a current element and a stack of the open ones around it, so a begin
 * that succeeded needs its end. Caches per depth speed up look-ups by name and must be dropped
 * when the document or the open elements change in another way.
 */
#include "core/serialization/Serializers.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

#include <pugixml.hpp>

#include "core/crypto/KeyholdLibrary.h"
#include "core/logging/UlvexLogger.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/serialization/UlvexCoreTypeInfo.h"
#include "core/serialization/XmlDocumentWriter.h"
#include "core/text/UlvexStringUtils.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
// A size above which AddStream logs a warning; it is no limit, as the stream is written all the
// same.
constexpr std::int64_t CMaxStreamSize = 10000;

// Reads exactly ACount decimal digits from AFrom on, and refuses a text that ends earlier, a sign
// or a blank. AValue is set on success only, so the caller chooses its own fallback. From
// "2024-05-17", offset 5 and count 2 give 5.
bool ParseDigits(std::string_view AText, std::size_t AFrom, std::size_t ACount, int& AValue) noexcept {
  if (AFrom + ACount > AText.size())
    return false;
  int v = 0;
  for (std::size_t i = AFrom; i < AFrom + ACount; ++i) {
    const char c = AText[i];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
  }
  AValue = v;
  return true;
}

// Returns the type as an enumeration, or throws for another kind of type and for an enumeration
// stored in more than two bytes. TryGetEnum calls it after the value was found, so a missing value
// does not reach this check.
const TEnumInfo& CheckEnumType(const TTypeInfo& AType) {
  const auto* enumHandle = dynamic_cast<const TEnumInfo*>(&AType);
  if (!enumHandle)
    throw EConvertError::CreateFmt("{} is not an enumeration", AType.Name());
  if (enumHandle->StorageSize() > 2)
    throw EConvertError::CreateFmt("{} is too large", AType.Name());
  return *enumHandle;
}
} // namespace

// ---------------- TSerializer ----------------

TSerializer::TSerializer() : FFormatSettings(TFormatSettings::Create()) {
  // Stored numbers use a point whatever separator Create() delivered, so that a document does not
  // depend on the settings of the machine that wrote it.
  FFormatSettings.DecimalSeparator = '.';
}

// A date that DecodeDate refuses is written as the all-zero text, which TryParseDateTime turns
// back into NoDateTime. No time zone is converted here: the closing Z is a fixed part of the
// format.
std::string TSerializer::FormatDateTime(TDateTime AValue) {
  int y, mo, d, h, mi, s, ms;
  if (!DecodeDate(AValue, y, mo, d))
    return "0000-00-00T00:00:00.000Z";
  DecodeDateTime(AValue, y, mo, d, h, mi, s, ms);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", y, mo, d, h, mi, s, ms);
  return buffer;
}

// Reads the fields by their position and does not look at the separators between them, so
// "2024-05-17 08:30:00" gives the same as the form with a T. On failure AValue keeps what it had.
bool TSerializer::TryParseDateTime(std::string_view AText, TDateTime& AValue) noexcept {
  if (AText == "0000-00-00T00:00:00.000Z") {
    AValue = NoDateTime;
    return true;
  }
  int y, mo, d, h = 0, mi = 0, s = 0, ms = 0;
  if (!ParseDigits(AText, 0, 4, y) || !ParseDigits(AText, 5, 2, mo) || !ParseDigits(AText, 8, 2, d))
    return false;
  // A text of up to 16 characters is taken as a date at midnight. In a longer one hours and
  // minutes must be digits, while seconds and milliseconds that are missing or unreadable count as
  // 0.
  if (AText.size() > 16) {
    if (!ParseDigits(AText, 11, 2, h) || !ParseDigits(AText, 14, 2, mi))
      return false;
    if (!ParseDigits(AText, 17, 2, s))
      s = 0;
    if (!ParseDigits(AText, 20, 3, ms))
      ms = 0;
  }
  TDateTime value;
  if (!TryEncodeDateTime(y, mo, d, h, mi, s, ms, value))
    return false;
  AValue = value;
  return true;
}

// AValue counts ten-thousandths. The result has a point as separator and at most four decimals,
// without trailing zeros, which is a form TryParseCurrency accepts.
std::string TSerializer::FormatCurrency(std::int64_t AValue) {
  const bool negative = AValue < 0;
  // The sign is taken off in unsigned arithmetic, because the lowest 64-bit value has no positive
  // counterpart and negating it as a signed number would overflow.
  const auto abs = negative ? 0 - static_cast<std::uint64_t>(AValue) : static_cast<std::uint64_t>(AValue);
  std::string result = (negative ? "-" : "") + std::to_string(abs / 10000);
  // The fraction is padded to four digits before its zeros are cut: 12500 splits into 1 and 2500
  // and gives "1.25", while 10050 splits into 1 and 50, padded to "0050", and gives "1.005". The
  // cutting loop ends because a fraction of 0 does not get here.
  auto fraction = abs % 10000;
  if (fraction) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string f(digits);
    while (f.back() == '0')
      f.pop_back();
    result += '.' + f;
  }
  return result;
}

// The inverse of FormatCurrency, by way of a floating point number: "1.25" becomes 12500, and
// "1.23456" is rounded to 12346. The bound on the amount keeps the product with 10000 inside 64
// bits, and the test for finite values keeps NaN and infinity away from llround, whose result
// would be undefined for them.
bool TSerializer::TryParseCurrency(std::string_view AText, std::int64_t& AValue) noexcept {
  double v;
  TFormatSettings settings;
  settings.DecimalSeparator = '.';
  if (!TryStrToFloat(AText, v, settings) || !std::isfinite(v) || std::fabs(v) > 922337203685477.0)
    return false;
  AValue = static_cast<std::int64_t>(std::llround(v * 10000.0));
  return true;
}

// The XML serializer overrides this with lower-case words. The property walk does not come here
// for Booleans: it writes them through AddEnum, by the names of their type.
void TSerializer::AddBoolean(std::string_view ACaption, bool AValue) {
  AddString(ACaption, AValue ? "True" : "False");
}

// Stores the name of the value and not its ordinal, so the members of an enumeration can be
// reordered without spoiling stored documents. Renaming one does spoil them, as TryGetEnum throws
// on a name it does not know.
void TSerializer::AddEnum(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::int64_t AValue) {
  const auto* enumHandle = dynamic_cast<const TEnumInfo*>(&ATypeInfo);
  if (!enumHandle)
    throw EConvertError::CreateFmt("{} is not an enumeration", ATypeInfo.Name());
  AddString(ACaption, enumHandle->NameOf(AValue));
}

void TSerializer::AddEnumSet(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::uint64_t AValue) {
  // The names are worked out before the element is opened, so a failure here leaves no open
  // element behind. Each member becomes an "option" child, and an empty set becomes an element
  // without children.
  const auto names = SetToStringArray(AValue, ATypeInfo);
  BeginObjectWrite(ACaption);
  for (const auto& n : names)
    AddString("option", n);
  EndObjectWrite(ACaption);
}

void TSerializer::AddByte(std::string_view ACaption, std::uint8_t AValue) {
  AddString(ACaption, IntToStr(AValue));
}
void TSerializer::AddInteger(std::string_view ACaption, std::int32_t AValue) {
  AddString(ACaption, IntToStr(AValue));
}
void TSerializer::AddInt64(std::string_view ACaption, std::int64_t AValue) {
  AddString(ACaption, IntToStr(AValue));
}
void TSerializer::AddFloat(std::string_view ACaption, double AValue) {
  AddString(ACaption, FloatToStr(AValue, FFormatSettings));
}
void TSerializer::AddDateTime(std::string_view ACaption, TDateTime AValue) {
  AddString(ACaption, FormatDateTime(AValue));
}
void TSerializer::AddCurrency(std::string_view ACaption, std::int64_t AValue) {
  AddString(ACaption, FormatCurrency(AValue));
}

void TSerializer::AddStrings(std::string_view ACaption, const TStringList* AValue) {
  BeginObjectWrite(ACaption);
  // Without a list the element is written all the same, so TryGetStrings finds it and delivers an
  // empty list instead of reporting a missing value.
  if (AValue)
    for (const auto& s : *AValue)
      AddString("string", s);
  EndObjectWrite(ACaption);
}

void TSerializer::AddStream(std::string_view ACaption, TStream* AValue) {
  if (!AValue) {
    UlvexLogger()->LogError("Parameter [AValue] is not assigned");
    return;
  }
  const auto size = AValue->GetSize();
  // A large stream is only reported. It is still written whole, as one hexadecimal text held in
  // memory.
  if (size > CMaxStreamSize) {
    auto log = UlvexLogger();
    log->LogInt64("Stream exceeds max size", size);
    log->LogWarning("Add stream method in TXmlSerializer should only be used with small streams");
    log->LogMessage("Stream will be added");
  }
  AddString(ACaption, quil::StreamToHex(*AValue));
}

// A missing value arrives as an empty text, so missing and malformed values both end in false
// here, as they do in the other number readers of the base class. The XML serializer's versions
// for Booleans and integers tell the two apart: they return false for a missing value and throw on
// a malformed one.
bool TSerializer::TryGetBoolean(std::string_view ACaption, bool& ANewValue) {
  return TryStrToBool(GetString(ACaption, ""), ANewValue);
}

bool TSerializer::TryGetEnum(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::int64_t& ANewValue) {
  std::string text;
  if (!TryGetString(ACaption, text))
    return false;
  const auto& enumHandle = CheckEnumType(ATypeInfo);
  const auto ordinal = enumHandle.OrdinalOf(text);
  // A missing value has returned false already. A name the enumeration lacks is treated as a
  // damaged document and throws, which also ends a property walk that asked for it.
  if (!ordinal)
    throw EConvertError::CreateFmt("Value for {} does not exist in Enum", ACaption);
  ANewValue = *ordinal;
  return true;
}

bool TSerializer::TryGetEnumSet(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::uint64_t& ANewValue) {
  CheckSetType(ATypeInfo);
  if (!BeginObjectRead(ACaption)) {
    ANewValue = 0;
    return false;
  }
  std::vector<std::string> options;
  {
    auto iterator = GetIterator("option");
    while (iterator->MoveNext())
      options.push_back(iterator->AsString());
  }
  // No "option" child means an empty set or the older notation, where the members stand as text in
  // the element itself. The value is set to 0 first because the base version of the hook changes
  // nothing. The call must come before EndObjectRead, as the XML version reads the text of the
  // current element.
  if (options.empty()) {
    ANewValue = 0;
    GetEnumSetDeprecatedNotation(ATypeInfo, ANewValue);
  } else {
    ANewValue = StringsToSet(options, ATypeInfo);
  }
  EndObjectRead(ACaption);
  return true;
}

void TSerializer::GetEnumSetDeprecatedNotation(const TTypeInfo&, std::uint64_t&) {}

bool TSerializer::TryGetByte(std::string_view ACaption, std::uint8_t& ANewValue) {
  std::int32_t v;
  if (!TryGetInteger(ACaption, v))
    return false;
  // Only the low eight bits are kept: 300 is read as 44 and -1 as 255.
  ANewValue = static_cast<std::uint8_t>(v & 0xFF);
  return true;
}

bool TSerializer::TryGetInteger(std::string_view ACaption, std::int32_t& ANewValue) {
  int v;
  if (!TryStrToInt(GetString(ACaption, ""), v))
    return false;
  ANewValue = v;
  return true;
}

bool TSerializer::TryGetInt64(std::string_view ACaption, std::int64_t& ANewValue) {
  return TryStrToInt64(GetString(ACaption, ""), ANewValue);
}

bool TSerializer::TryGetFloat(std::string_view ACaption, double& ANewValue) {
  auto text = GetString(ACaption, "");
  // A comma is accepted as the decimal separator too, so "1,5" is read as 1.5. Thousands
  // separators are not supported: "1,234.5" turns into "1.234.5", which is not a number.
  for (auto& c : text)
    if (c == ',')
      c = '.';
  return TryStrToFloat(text, ANewValue, FFormatSettings);
}

bool TSerializer::TryGetDateTime(std::string_view ACaption, TDateTime& ANewValue) {
  std::string text;
  // An element without text counts as a missing date, not as a malformed one.
  if (!TryGetString(ACaption, text) || text.empty())
    return false;
  return TryParseDateTime(text, ANewValue);
}

bool TSerializer::TryGetCurrency(std::string_view ACaption, std::int64_t& ANewValue) {
  return TryParseCurrency(GetString(ACaption, ""), ANewValue);
}

bool TSerializer::TryGetStrings(std::string_view ACaption, TStringList& AValue) {
  // The list is emptied before the look-up, so it is empty after a false result too. A caller who
  // wants to keep the old entries when the value is missing has to ask IsValueAvailable first, as
  // ReadProperties does.
  AValue.Clear();
  if (!BeginObjectRead(ACaption))
    return false;
  if (!HoldsNoObjects()) {
    auto iterator = GetIterator("string");
    while (iterator->MoveNext())
      AValue.Add(iterator->AsString());
  }
  EndObjectRead(ACaption);
  return true;
}

bool TSerializer::TryGetStream(std::string_view ACaption, TStream& AValue) {
  std::string text;
  if (!TryGetString(ACaption, text))
    return false;
  quil::HexToStream(text, &AValue);
  return true;
}

// The property walk for objects that do not write themselves.
namespace {
void WarnUnsupported(const TObject& AObject, const TPropertyInfo& AProperty) {
  UlvexLogger()->LogWarning(fmt::format("Property \"{}.{}\" is of unsupported type \"{}\".", AObject.ClassName(),
                                        AProperty.Name(), AProperty.PropertyType().Name()));
}

// The root class's properties first, the most derived class's last, each class's in
// declaration order; a re-declared property only once, as the mapper sees it.
std::vector<const TPropertyInfo*> WalkOrder(const TClassInfo& AClass) {
  // VisibleProperties lists the most derived class first, so its result is regrouped by declaring
  // class along the reversed chain of parents. If B descends from A, A's properties come out
  // before B's; one that B re-declares is listed among B's, since A's version was dropped before.
  const auto visible = VisibleProperties(AClass);
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = &AClass; c; c = c->Parent())
    chain.push_back(c);
  std::vector<const TPropertyInfo*> result;
  result.reserve(visible.size());
  for (auto It = chain.rbegin(); It != chain.rend(); ++It)
    for (const TPropertyInfo* p : visible)
      if (&p->DeclaringClass() == *It)
        result.push_back(p);
  return result;
}
} // namespace

// Writes each readable property under its own name, by the kind of its type. The mapping
// attributes are asked only for their crypted and secret options, not for a persisted name.
// ReadProperties walks in the same order, which lets the XML look-ups find most values at the
// expected place.
void TSerializer::WriteProperties(TObject& AObject) {
  std::optional<TKeyholdLibrary> keyhold; // loaded only for a class with secrets
  for (const TPropertyInfo* property : WalkOrder(AObject.ClassInfo())) {
    const TPropertyInfo& p = *property;
    if (!p.IsReadable())
      continue;
    const auto& t = p.PropertyType();
    switch (t.Kind()) {
    case TTypeKind::tkInteger:
      AddInteger(p.Name(), static_cast<std::int32_t>(p.GetOrdinal(AObject)));
      break;
    case TTypeKind::tkInt64:
      AddInt64(p.Name(), p.GetOrdinal(AObject));
      break;
    case TTypeKind::tkBoolean:
    case TTypeKind::tkEnumeration:
      AddEnum(p.Name(), t, p.GetOrdinal(AObject));
      break;
    case TTypeKind::tkString: {
      std::string v = p.GetString(AObject);
      if (IsSecretProperty(p) && !v.empty())
        NoteSecretValue(); // keeps the data out of request logs
      if (IsCryptedProperty(p)) {
        // Created at the first crypted property and used for the rest of this object. A nested
        // object is walked by a call of its own and has its own library object.
        if (!keyhold)
          keyhold.emplace();
        // The salt is that of the object's actual class, even for a property an ancestor declares.
        // ReadProperties must take it from the same class, or the value could not be decrypted.
        v = EncryptCryptedValue(*keyhold, EncryptionSaltOf(AObject.ClassInfo()), v);
      }
      AddString(p.Name(), v);
      break;
    }
    case TTypeKind::tkSet:
      AddEnumSet(p.Name(), t, p.GetSetBits(AObject));
      break;
    case TTypeKind::tkFloat:
      if (static_cast<const TFloatInfo&>(t).FloatType() == TFloatType::ftDateTime)
        AddDateTime(p.Name(), p.GetFloat(AObject));
      else
        AddFloat(p.Name(), p.GetFloat(AObject));
      break;
    case TTypeKind::tkStrings:
      AddStrings(p.Name(), p.Reference<TStringList>(AObject));
      break;
    case TTypeKind::tkList: {
      if (!static_cast<const TListInfo&>(t).IsObjectList()) {
        WarnUnsupported(AObject, p);
        break;
      }
      const auto* list = p.Reference<TObjectListBase>(AObject);
      BeginObjectWrite(p.Name());
      // Each entry gets an element named after its own ClassName(), so a list may mix classes.
      // ReadProperties does not mirror this and skips object lists, so a class that needs its
      // entries back has to deserialize itself.
      for (std::size_t i = 0; i < list->Count(); ++i)
        Serialize(*list->ObjectAt(i), true);
      EndObjectWrite(p.Name());
      break;
    }
    case TTypeKind::tkClass: {
      TObject* object = p.GetObject(AObject);
      if (!object)
        break;
      // An object that writes itself is called with the owner's element still current and decides
      // itself which elements to open. Another object gets an element named after the property,
      // not after its class.
      if (auto* self = dynamic_cast<ISerializable*>(object)) {
        self->Serialize(*this);
        break;
      }
      BeginObjectWrite(p.Name());
      // An exception is logged and not passed on, so a nested object that fails does not end the
      // walk over its owner's remaining properties.
      try {
        Serialize(*object, false);
      } catch (const std::exception& e) {
        UlvexLogger()->LogException(e, "Serialize");
      }
      EndObjectWrite(p.Name());
      break;
    }
    default:
      WarnUnsupported(AObject, p);
      break;
    }
  }
}

// A value the document lacks leaves its property untouched, so whatever the object was constructed
// with stays in force. Malformed values follow the rules of the TryGet method used, which may
// throw out of the walk.
void TSerializer::ReadProperties(TObject& AObject) {
  std::optional<TKeyholdLibrary> keyhold; // loaded only for a class with secrets
  for (const TPropertyInfo* property : WalkOrder(AObject.ClassInfo())) {
    const TPropertyInfo& p = *property;
    const auto& t = p.PropertyType();
    // Objects of these kinds are filled where they are instead of being replaced, so they need no
    // setter; any other property without one is skipped.
    const bool objectKind = t.Kind() == TTypeKind::tkClass || t.Kind() == TTypeKind::tkStrings ||
                            t.Kind() == TTypeKind::tkList || t.Kind() == TTypeKind::tkStream;
    if (!p.IsWritable() && !objectKind)
      continue;
    switch (t.Kind()) {
    case TTypeKind::tkInteger: {
      std::int32_t v;
      if (TryGetInteger(p.Name(), v))
        p.SetOrdinal(AObject, v);
      break;
    }
    case TTypeKind::tkInt64: {
      std::int64_t v;
      if (TryGetInt64(p.Name(), v))
        p.SetOrdinal(AObject, v);
      break;
    }
    case TTypeKind::tkBoolean:
    case TTypeKind::tkEnumeration: {
      std::int64_t v;
      if (TryGetEnum(p.Name(), t, v))
        p.SetOrdinal(AObject, v);
      break;
    }
    case TTypeKind::tkString: {
      std::string v;
      if (!TryGetString(p.Name(), v))
        break;
      if (IsCryptedProperty(p)) {
        if (!keyhold)
          keyhold.emplace();
        // Decryption comes before the test for a secret below, so that test sees the plain value,
        // as it does when writing.
        v = DecryptCryptedValue(*keyhold, EncryptionSaltOf(AObject.ClassInfo()), v);
      }
      // the walk interns nothing, so a secret stays out of the shared string pool
      if (IsSecretProperty(p) && !v.empty())
        NoteSecretValue();
      p.SetString(AObject, std::move(v));
      break;
    }
    case TTypeKind::tkSet: {
      std::uint64_t v;
      if (TryGetEnumSet(p.Name(), t, v))
        p.SetSetBits(AObject, v);
      break;
    }
    case TTypeKind::tkFloat: {
      double v;
      const bool date = static_cast<const TFloatInfo&>(t).FloatType() == TFloatType::ftDateTime;
      if (date ? TryGetDateTime(p.Name(), v) : TryGetFloat(p.Name(), v))
        p.SetFloat(AObject, v);
      break;
    }
    case TTypeKind::tkStrings:
      // Asked first because TryGetStrings empties the list even when there is nothing to read.
      if (IsValueAvailable(p.Name()))
        TryGetStrings(p.Name(), *p.Reference<TStringList>(AObject));
      break;
    case TTypeKind::tkClass: {
      if (!IsValueAvailable(p.Name()))
        break;
      TObject* object = p.GetObject(AObject);
      // The walk creates no objects: a nested one is read only if its owner already holds it.
      if (!object)
        break;
      // Called with the owner's element current, just as when the object wrote itself, so that it
      // finds the elements it opened then.
      if (auto* self = dynamic_cast<ISerializable*>(object)) {
        self->Deserialize(*this);
        break;
      }
      if (BeginObjectRead(p.Name())) {
        try {
          Deserialize(*object, false);
        } catch (const std::exception& e) {
          UlvexLogger()->LogException(e, "Deserialize");
        }
        EndObjectRead(p.Name());
      }
      break;
    }
    default:
      break; // object lists are not read by the walk
    }
  }
}

// With AWriteObjectNode the object gets an element named after its class; without it the values go
// into the element the caller has opened, as WriteProperties does for a nested object. The guard
// lives until the call returns, so each object nested through the walk holds one of its own.
void TSerializer::Serialize(TObject& AObject, bool AWriteObjectNode) {
  const TDocumentDepthGuard level;
  if (AWriteObjectNode)
    BeginObjectWrite(AObject.ClassName());
  if (auto* self = dynamic_cast<ISerializable*>(&AObject))
    self->Serialize(*this);
  else
    WriteProperties(AObject);
  if (AWriteObjectNode)
    EndObjectWrite(AObject.ClassName());
}

// The counterpart of Serialize. AReadObjectNode has to match what was passed when writing, or the
// values are looked for one level too high or too low.
void TSerializer::Deserialize(TObject& AObject, bool AReadObjectNode) {
  const TDocumentDepthGuard level;
  if (AReadObjectNode)
    BeginObjectRead(AObject.ClassName());
  if (auto* self = dynamic_cast<ISerializable*>(&AObject))
    self->Deserialize(*this);
  else
    ReadProperties(AObject);
  if (AReadObjectNode)
    EndObjectRead(AObject.ClassName());
}

// ---------------- TXmlIterator ----------------

namespace {
bool IsText(pugi::xml_node_type t) noexcept {
  return t == pugi::node_pcdata || t == pugi::node_cdata;
}

// An element's own text (see HasOwnText), none for other nodes.
const char* OwnText(const pugi::xml_node& ANode) {
  const char* text = ANode.value();
  // The parser keeps an element's first text as the value of the element itself. For a comment or
  // an instruction value() is its content, which must not pass for the text of an element.
  return *text && ANode.type() != pugi::node_element ? "" : text;
}

// Every member function of the library's node handle is a call into the library; the handle
// is one pointer, which a test against none reads directly.
struct TNodeHandle : pugi::xml_node {
  // The library declares this member protected, so a derived struct has to name it. The resulting
  // pointer to member belongs to the base class and can therefore be applied to any plain node.
  static constexpr auto Root = &TNodeHandle::_root;
};

inline bool IsNone(const pugi::xml_node& ANode) noexcept {
  return ANode.*TNodeHandle::Root == nullptr;
}
inline bool IsSame(const pugi::xml_node& A, const pugi::xml_node& B) noexcept {
  return A.*TNodeHandle::Root == B.*TNodeHandle::Root;
}

// Puts together the element's own text and its text and CDATA children, in document order.
// Comments are left out, so a text split by one is joined again, and the text of nested elements
// is not collected.
std::string JoinedText(const pugi::xml_node& ANode) {
  const char* own = OwnText(ANode);
  const auto first = ANode.first_child();
  if (!first)
    return own;
  // A single text child is the value as it stands, blanks included, so a value of two spaces
  // survives. The same holds for an own text without children, returned above.
  if (!*own && !first.next_sibling() && IsText(first.type()))
    return first.value();
  // white space beside other content is the document's layout, not part of the value
  const auto layout = [](const char* AText) {
    return std::string_view(AText).find_first_not_of(" \t\r\n") == std::string_view::npos;
  };
  std::string text = layout(own) ? "" : own;
  // CDATA is kept even when it is blank, since it was written on purpose; a blank plain text
  // between other nodes is dropped as layout.
  for (auto c = first; c; c = c.next_sibling())
    if (c.type() == pugi::node_cdata || (c.type() == pugi::node_pcdata && !layout(c.value())))
      text += c.value();
  return text;
}

// No text and no child nodes.
bool IsEmptyValue(const pugi::xml_node& ANode) {
  return !ANode.first_child() && !(ANode.type() == pugi::node_element && xml::HasOwnText(ANode));
}

// The text of a value element, false when there is none or it is empty; in one piece where
// the element holds it in one, else joined in ABuffer.
bool ValueText(const pugi::xml_node& ANode, std::string& ABuffer, std::string_view& AText) {
  if (!ANode)
    return false;
  if (!ANode.first_child()) {
    if (ANode.type() != pugi::node_element)
      return false;
    const char* own = ANode.value();
    // An empty own text still counts as a value if the element holds one: text().data() then
    // returns the element itself. For an element with nothing in it, it returns no node, and there
    // is no value.
    if (!*own && ANode.text().data() != ANode)
      return false;
    // This view points into the document and holds only while the element stays unchanged. The
    // joined text further down lives in ABuffer and lasts as long as the caller leaves that alone.
    AText = own;
    return true;
  }
  ABuffer = JoinedText(ANode);
  AText = ABuffer;
  return true;
}

// Numbers, Booleans and dates may stand between white space, as XML reformatting leaves them.
std::string_view TrimBlanks(std::string_view s) noexcept {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool ParseXmlBoolean(std::string_view AText) {
  // the written forms first
  if (AText == "true")
    return true;
  if (AText == "false")
    return false;
  bool v;
  // All other spellings, and texts with blanks around them, take this slower way; what the
  // conversion refuses throws.
  AText = TrimBlanks(AText);
  if (!TryStrToBool(AText, v))
    throw EConvertError::CreateFmt("'{}' is not a valid boolean value", AText);
  return v;
}

// Up to nine decimal digits with an optional minus, the form every written number has; other
// texts go through the general conversion, which accepts more.
bool TryPlainInteger(std::string_view AText, std::int32_t& AValue) noexcept {
  const bool negative = !AText.empty() && AText.front() == '-';
  if (negative)
    AText.remove_prefix(1);
  // Nine digits are at most 999999999, which fits into 32 bits, so the loop needs no test for
  // overflow. A lone minus is empty by now and is refused. For "-42" the loop makes 4, then 42,
  // and the sign is put back at the end.
  if (AText.empty() || AText.size() > 9)
    return false;
  std::int32_t v = 0;
  for (const char c : AText) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
  }
  AValue = negative ? -v : v;
  return true;
}

std::int64_t ParseXmlInt64(std::string_view AText) {
  std::int64_t v;
  if (std::int32_t plain; TryPlainInteger(AText, plain))
    return plain;
  AText = TrimBlanks(AText);
  if (!TryStrToInt64(AText, v))
    throw EConvertError::CreateFmt("'{}' is not a valid integer value", AText);
  return v;
}

std::int32_t ParseXmlInteger(std::string_view AText) {
  int v;
  if (TryPlainInteger(AText, v))
    return v;
  AText = TrimBlanks(AText);
  if (!TryStrToInt(AText, v))
    throw EConvertError::CreateFmt("'{}' is not a valid integer value", AText);
  return v;
}

// A node name against a caption, ignoring ASCII case, without measuring the name first.
bool SameName(const char* AName, std::string_view ACaption) noexcept {
  const std::size_t n = ACaption.size();
  // documents mostly spell names as they were written: letters are folded after a difference only
  std::size_t i = 0;
  while (i < n && AName[i] != '\0' && AName[i] == ACaption[i])
    ++i;
  // Goes on at the first difference instead of starting over: for "UserId" against "UserID" only
  // the last letter is folded. The test for the terminator keeps the loop from running past the
  // end of a shorter name.
  for (; i < n; ++i)
    if (AName[i] == '\0' || AsciiLower(AName[i]) != AsciiLower(ACaption[i]))
      return false;
  // The name has to end where the caption ends, so "UserId" does not match "User".
  return AName[n] == '\0';
}

// As Trim(AText).empty(), without making the trimmed text.
bool IsEmptyOrBlank(std::string_view AText) {
  // Control characters count as blank too, as they do for Trim. The cast matters for bytes above
  // 127, which would be negative in a signed char and would pass for blanks.
  for (const char c : AText)
    if (static_cast<unsigned char>(c) > ' ')
      return false;
  return true;
}

// Hands the name back so that the check can stand inside the expression that uses it.
std::string_view CheckedName(std::string_view AName) {
  xml::CheckName(AName);
  return AName;
}
} // namespace

// Steps over child elements in one of two ways: through a list that GetIterator collected, or from
// sibling to sibling for GetWalkingIterator, which needs no list. It starts before the first
// element, so MoveNext must have returned true before the name or a value is asked for; otherwise
// Current throws. The typed readers throw on text that does not convert.
class TXmlIterator final : public TSerializerIterator {
public:
  // the serializer's settings: an iterator lives no longer than the document of its serializer
  explicit TXmlIterator(const TFormatSettings& AFormatSettings) : FFormatSettings(AFormatSettings) {}
  // The nodes found at once; or, walking, those of FParent's children that are elements, each
  // found as the iterator moves on to it.
  std::vector<pugi::xml_node> FNodes;
  // With a list this is the index into FNodes, from -1 before the first to the list's size after
  // the last. When walking it is a mere state: -1 not started, 0 on an element, 1 past the end.
  int FPosition = -1;
  bool FWalking = false;
  pugi::xml_node FParent;
  pugi::xml_node FAt;

  pugi::xml_node Current() const {
    if (FWalking) {
      if (IsNone(FAt))
        throw EListError("Iterator is not on a node");
      return FAt;
    }
    if (FPosition < 0 || FPosition >= static_cast<int>(FNodes.size()))
      throw EListError("Iterator is not on a node");
    return FNodes[static_cast<std::size_t>(FPosition)];
  }
  std::string GetCurrentName() const override { return Current().name(); }
  bool IsCurrentName(std::string_view AName) const override {
    // Case counts here, unlike in the look-ups by caption. The character after the compared part
    // is read only if that part was equal, so the access stays within the name or on its
    // terminator.
    const char* name = Current().name();
    return std::strncmp(name, AName.data(), AName.size()) == 0 && name[AName.size()] == '\0';
  }
  bool MoveNext() override {
    if (FWalking) {
      if (FPosition > 0)
        return false;
      // The next element is looked for only now and not in advance, so an element appended behind
      // the current one during the walk is still visited.
      FAt = FPosition < 0 ? FParent.first_child() : FAt.next_sibling();
      while (!IsNone(FAt) && FAt.type() != pugi::node_element)
        FAt = FAt.next_sibling();
      FPosition = IsNone(FAt) ? 1 : 0;
      return !IsNone(FAt);
    }
    // Stops one past the last node, so further calls keep returning false.
    if (FPosition < static_cast<int>(FNodes.size()))
      ++FPosition;
    return FPosition < static_cast<int>(FNodes.size());
  }
  int GetItemCount() const override {
    if (!FWalking)
      return static_cast<int>(FNodes.size());
    // A walking iterator has no list to measure, so each call counts all child elements of the
    // parent again, whatever the position. Inside a loop the result is better kept.
    int count = 0;
    for (auto c = FParent.first_child(); !IsNone(c); c = c.next_sibling())
      if (c.type() == pugi::node_element)
        ++count;
    return count;
  }
  bool AsBoolean() const override { return ParseXmlBoolean(JoinedText(Current())); }
  double AsFloat() const override {
    double v;
    if (!TryStrToFloat(JoinedText(Current()), v, FFormatSettings))
      throw EConvertError("Not a valid floating point value");
    return v;
  }
  std::int32_t AsInteger() const override { return ParseXmlInteger(JoinedText(Current())); }
  std::int64_t AsInt64() const override { return ParseXmlInt64(JoinedText(Current())); }
  std::string AsString() const override { return JoinedText(Current()); }
  std::int64_t AsCurrency() const override {
    std::int64_t v;
    if (!TSerializer::TryParseCurrency(JoinedText(Current()), v))
      throw EConvertError("Not a valid currency value");
    return v;
  }
  TDateTime AsDateTime() const override {
    TDateTime v;
    if (!TSerializer::TryParseDateTime(JoinedText(Current()), v))
      throw EConvertError("Not a valid date and time");
    return v;
  }

private:
  const TFormatSettings& FFormatSettings;
};

// ---------------- TXmlSerializer ----------------

using TDraftIndex = xml::TXmlDraft::TIndex;
constexpr TDraftIndex CNoElement = xml::TXmlDraft::CNone;

// Holds the document in one of three forms: none yet, a Draft, or a Document, but not the last two
// together. Current is the innermost open element. Stack holds the ones around it without Current
// itself, so its size is the current depth and the index into Hints and Expected.
struct TXmlSerializer::TState {
  pugi::xml_document* Document = nullptr;
  // The document belongs to the caller and must not be deleted here; it is set together with
  // Document by SetXmlDocumentAndCurrentNode.
  bool DocumentExternal = false;
  pugi::xml_node Current;
  std::vector<pugi::xml_node> Stack;
  // the text a document was parsed in place from
  std::unique_ptr<char[]> Buffer;
  // A new document that has only been written to lives here, without a model, until more
  // is asked of it; Current and Stack then have their counterparts here.
  std::unique_ptr<xml::TXmlDraft> Draft;
  // No element before the first one is opened and again after the outermost one is closed.
  TDraftIndex DraftCurrent = CNoElement;
  std::vector<TDraftIndex> DraftStack;
  // A filter of names, alike for names equal ignoring ASCII case: each name sets two of 1024
  // bits, so that the thirty names of a record still leave a name they lack mostly unmarked.
  struct TNameMarks {
    std::array<std::uint64_t, 16> Bits{};
    // A name that was added is always recognised. One that was not added may be taken for known if
    // others set both of its bits; FindNodeByName then merely searches from the first child, so
    // the answer stays right.
    bool Has(std::uint32_t AMark) const noexcept { return Bit(AMark & 1023u) && Bit(AMark >> 16); }
    void Add(std::uint32_t AMark) noexcept {
      // Each ten-bit number is split into a word and a bit within it: number 700 is bit 60 of word
      // 10, as 10 times 64 is 640.
      Bits[(AMark & 1023u) >> 6] |= std::uint64_t{1} << (AMark & 63u);
      Bits[(AMark >> 16) >> 6] |= std::uint64_t{1} << ((AMark >> 16) & 63u);
    }
    // Sibling names of records mostly share their first letters, so the length and letters
    // towards the end tell them apart; folding bit 5 folds the case of letters.
    static std::uint32_t Of(std::string_view AName) noexcept {
      const std::size_t n = AName.size();
      if (n == 0)
        return 0;
      const auto At = [AName](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(AName[i]) | 0x20u);
      };
      // For a name that is not empty all four positions lie inside it. With the eight letters of
      // "UserName" they are 7, 4, 5 and 2. Names equal ignoring case must give equal marks, or the
      // filter would miss a name that was added.
      const std::uint32_t h = (static_cast<std::uint32_t>(n) * 0x9E3779B1u) ^ (At(n - 1) * 0x85EBCA77u) ^
                              (At(n / 2) * 0xC2B2AE3Du) ^ (At(n - 1 - n / 4) * 0x27D4EB2Fu) ^ (At(n / 4) * 0x165667B1u);
      // Folds high bits into the low ones, then takes bits 22 to 31 as the first number and bits 6
      // to 15 as the second.
      const std::uint32_t m = h ^ (h >> 15);
      return ((m >> 22) & 1023u) | (((m >> 6) & 1023u) << 16);
    }

  private:
    bool Bit(std::uint32_t i) const noexcept { return (Bits[i >> 6] >> (i & 63u)) & 1u; }
  };
  // Per open element (by depth): where the next value is expected, as values are mostly read
  // in the order they were written, and the marks of the names of the elements before it, so
  // that a name found there is still the first of its kind; and the element found last, the
  // first of its name too, as some values are looked up twice (a set in the older notation,
  // a value looked at before it is read).
  struct THint {
    // The hint counts only while this is still the current element. A level is used again by the
    // next element opened at the same depth, and the comparison notices that without any reset.
    pugi::xml_node Parent;
    pugi::xml_node Next;
    pugi::xml_node Last;
    TNameMarks NamesBefore;
  };
  std::vector<THint> Hints;
  // Per open element (by depth), once the reader named the values it will ask for: the first
  // element of each of those names, found by one pass over the element that goes only as far
  // as the reads ask, as they mostly come in the order of the elements. A level is unnamed
  // again (Names none) when an element is entered on it, and every level when the elements
  // open change otherwise.
  using TFound = TFoundValue;
  struct TExpected {
    // Borrowed from the caller of ExpectValues, who must keep the table alive until the element is
    // closed or another one is entered on this level.
    const TNameTable* Names = nullptr;
    // An entry of Found counts only if it carries this number, so starting on a new element needs
    // no clearing of the entries.
    std::uint32_t Round = 0;
    std::vector<TFound> Found;
    // Two cursors, because the reader asks for names in its own order while the pass meets them in
    // the order of the document.
    TNameTable::TCursor Reads;
    TNameTable::TCursor Children;
    // the first child the pass has not looked at; none when it has looked at them all
    pugi::xml_node Unseen;
  };
  std::vector<TExpected> Expected;
  // a deeper level added moves the others, so that what AllPlaced handed out stays where it is
  static_assert(std::is_nothrow_move_constructible_v<TExpected>);

  // What the pass over the current element found for AName, Absent where the element has no
  // element of that name; none when the reader named no values for it, or not this one.
  [[gnu::always_inline]] const TFound* ExpectedValue(std::string_view AName) {
    const std::size_t depth = Stack.size();
    if (depth >= Expected.size())
      return nullptr;
    auto& expected = Expected[depth];
    if (!expected.Names)
      return nullptr;
    const std::int32_t place = expected.Names->Find(AName, expected.Reads);
    if (place < 0)
      return nullptr;
    const TFound& found = expected.Found[static_cast<std::size_t>(place)];
    // Not found yet, so the pass goes on from where it last stopped. If the entry is still not of
    // this round afterwards, the element does not exist. Unseen is none from then on, so asking
    // again costs no further walk.
    if (found.Round != expected.Round) {
      if (!IsNone(expected.Unseen))
        Pass(expected, place);
      if (found.Round != expected.Round)
        return &Absent;
    }
    return &found;
  }
  // what a read of a name the element lacks finds
  static const TFound Absent;
  // Looks at the unseen children until the first one at APlace.
  static void Pass(TExpected& AExpected, std::int32_t APlace) {
    const TNameTable& names = *AExpected.Names;
    for (auto c = AExpected.Unseen; !IsNone(c);) {
      const auto next = c.next_sibling();
      // only elements and processing instructions have names: the type is asked of a match
      const char* name = c.name();
      const std::int32_t place = names.FindTerminated(name, AExpected.Children);
      if (place >= 0) {
        auto& found = AExpected.Found[static_cast<std::size_t>(place)];
        // Of several elements with the same name the first one is kept, as in FindNodeByName.
        if (found.Round != AExpected.Round && c.type() == pugi::node_element) {
          found.Node = c.internal_object();
          found.Round = AExpected.Round;
          const char* own = c.value();
          // With children, the own text below may be just a part of the value, which then has to
          // be joined from the nodes.
          found.Childless = IsNone(c.first_child());
          found.Text = own;
          // without children and text it has no value, unless it holds an empty one
          if (found.Childless && !*own && c.text().empty())
            found.Text = nullptr;
          if (place == APlace) {
            // The next call resumes behind this child. A place of -1 matches no name, so AllPlaced
            // passes it to have all children looked at.
            AExpected.Unseen = next;
            return;
          }
        }
      }
      c = next;
    }
    AExpected.Unseen = pugi::xml_node();
  }
  // An element is entered on the level of the current depth.
  void Entered() noexcept {
    // The names expected for the element last open on this level must not be applied to the new
    // one. The hints need no such step, as they remember their parent.
    if (const std::size_t depth = Stack.size(); depth < Expected.size())
      Expected[depth].Names = nullptr;
  }
  // The document element, found once, as every end of an object read asks for it; forgotten
  // wherever the document is replaced.
  pugi::xml_node Root;

  // What was found where goes wherever the document or the open elements change.
  void ForgetPlaces() noexcept {
    // Hints and Root hold handles that would dangle once the document is gone, and a write can
    // change what comes next. An unnamed level of Expected is not consulted, so its entries may
    // stay and keep their memory.
    Hints.clear();
    for (auto& e : Expected)
      e.Names = nullptr;
    Root = pugi::xml_node();
  }

  pugi::xml_node RootElement() {
    if (IsNone(Root) && Document)
      Root = Document->document_element();
    return Root;
  }

  void MakeModel() {
    // Everything is built in local variables first and then moved into place, so a failure in
    // between leaves the draft as it was. Current and Stack are carried over, so an object half
    // written in the draft is continued in the model.
    auto document = std::make_unique<pugi::xml_document>();
    std::vector<pugi::xml_node> nodes;
    Draft->Build(*document, nodes);
    std::vector<pugi::xml_node> stack;
    stack.reserve(DraftStack.size());
    // These indexes are all valid: BeginObjectWrite pushes an element only while one is open, so
    // the stack does not hold CNoElement. DraftCurrent may be CNoElement and is tested.
    for (const auto i : DraftStack)
      stack.push_back(nodes[i]);
    Current = DraftCurrent == CNoElement ? pugi::xml_node() : nodes[DraftCurrent];
    Stack = std::move(stack);
    Document = document.release();
    DocumentExternal = false;
    ForgetPlaces();
    Draft.reset();
    DraftStack.clear();
    DraftCurrent = CNoElement;
  }
};

// Has neither a node nor a text, so it serves as the answer "missing" both to a search for the
// element and to one for its value.
const TXmlSerializer::TState::TFound TXmlSerializer::TState::Absent{nullptr, nullptr, 0, true};

TXmlSerializer::TXmlSerializer() : FState(std::make_unique<TState>()) {}

// A write appends below the elements open when it starts: what it leaves behind is a suffix of
// the document in document order, which is what Restore cuts off.
class TXmlSerializer::TWriteMark final : public TSerializerWriteMark {
public:
  // Notes where the document ends at this moment, in whichever form it has. If there is neither a
  // draft nor a model the kind stays Empty, and Restore discards whatever the write has created.
  explicit TWriteMark(TState& AState) : FState(AState) {
    if (AState.Draft) {
      FKind = TKind::Draft;
      FExtent = AState.Draft->Extent();
      FDraftCurrent = AState.DraftCurrent;
      FDraftStack = AState.DraftStack;
    } else if (AState.Document) {
      FKind = TKind::Model;
      FDocument = AState.Document;
      FCurrent = AState.Current;
      FStack = AState.Stack;
      // With no element open the document node itself is the parent, so a root element written
      // later also counts as new.
      FLastChild = (FCurrent ? FCurrent : pugi::xml_node(*FDocument)).last_child();
    }
  }

  void Restore() override {
    TState& S = FState;
    switch (FKind) {
    case TKind::Empty:
      S.Draft.reset();
      S.DraftStack.clear();
      S.DraftCurrent = CNoElement;
      // A document that belongs to a caller is only let go of, not deleted.
      if (S.Document && !S.DocumentExternal)
        delete S.Document;
      S.Document = nullptr;
      S.DocumentExternal = false;
      S.Current = pugi::xml_node();
      S.Stack.clear();
      break;
    case TKind::Draft:
      if (S.Draft) {
        // The open elements are those on the stack and the current one, which the stack does not
        // contain.
        std::vector<TDraftIndex> open = FDraftStack;
        open.push_back(FDraftCurrent);
        S.Draft->Truncate(FExtent, open);
        S.DraftCurrent = FDraftCurrent;
        S.DraftStack = FDraftStack;
      } else if (S.Document) {
        CutModelAfter(S);
      }
      break;
    case TKind::Model:
      // The document was replaced since the mark was made. The kept handles do not belong to the
      // present one, so nothing is touched.
      if (S.Document != FDocument || S.Draft)
        return;
      {
        auto parent = FCurrent ? FCurrent : pugi::xml_node(*FDocument);
        // If the parent had no children when the mark was made, everything it has now is new.
        // Removing the later siblings is enough, since whatever a balanced write added deeper down
        // hangs below them.
        auto next = FLastChild ? FLastChild.next_sibling() : parent.first_child();
        while (next) {
          auto gone = next;
          // The sibling has to be fetched before the node is removed, as a removed node can no
          // longer be asked for it.
          next = next.next_sibling();
          parent.remove_child(gone);
        }
      }
      S.Current = FCurrent;
      S.Stack = FStack;
      break;
    }
    S.ForgetPlaces();
  }

private:
  enum class TKind { Empty, Draft, Model };

  // The draft became the model during the write: its elements are the first ones in
  // document order, as Build made them.
  void CutModelAfter(TState& S) {
    std::vector<pugi::xml_node> kept;
    std::vector<pugi::xml_node> gone;
    std::vector<pugi::xml_node> pending;
    // Children are pushed last to first so that the first one is taken next, which gives document
    // order without recursion. With a Count of 3 the first three elements met are kept and the
    // fourth and later ones go.
    for (auto c = S.Document->last_child(); c; c = c.previous_sibling())
      pending.push_back(c);
    while (!pending.empty()) {
      const auto node = pending.back();
      pending.pop_back();
      if (node.type() != pugi::node_element)
        continue;
      if (kept.size() >= FExtent.Count) {
        // Its children are not visited, because they go with it. No entry of this list therefore
        // lies below another, and each node is still alive when it is removed.
        gone.push_back(node);
        continue;
      }
      kept.push_back(node);
      for (auto c = node.last_child(); c; c = c.previous_sibling())
        pending.push_back(c);
    }
    for (auto& node : gone)
      node.parent().remove_child(node);
    // The position in kept equals the index in the draft, so the open elements are found again by
    // their old numbers. An index outside the kept ones gives no node.
    S.Current = FDraftCurrent == CNoElement || FDraftCurrent >= kept.size() ? pugi::xml_node() : kept[FDraftCurrent];
    S.Stack.clear();
    for (const auto i : FDraftStack)
      S.Stack.push_back(i == CNoElement || i >= kept.size() ? pugi::xml_node() : kept[i]);
  }

  TState& FState;
  TKind FKind = TKind::Empty;
  xml::TXmlDraft::TExtent FExtent;
  TDraftIndex FDraftCurrent = CNoElement;
  std::vector<TDraftIndex> FDraftStack;
  pugi::xml_document* FDocument = nullptr;
  pugi::xml_node FCurrent;
  std::vector<pugi::xml_node> FStack;
  pugi::xml_node FLastChild;
};

// The mark refers to this serializer's state and must not outlive the serializer.
std::unique_ptr<TSerializerWriteMark> TXmlSerializer::MarkWrite() {
  return std::make_unique<TWriteMark>(*FState);
}

TXmlSerializer::~TXmlSerializer() {
  // The document is a plain pointer because it may belong to a caller. It is deleted here, before
  // the state's own members go, so the Buffer its texts may lie in outlives it.
  if (!FState->DocumentExternal)
    delete FState->Document;
}

// inline, as every caller is here: no call through the library's symbol table
inline TXmlSerializer::TState& TXmlSerializer::Model() const {
  // Methods that need nodes come through here. Even a method declared const can thus turn the
  // draft into a model, after which writes are appended to the model.
  if (FState->Draft) [[unlikely]]
    FState->MakeModel();
  return *FState;
}

TXmlFormatType TXmlSerializer::GetXmlFormatType() const noexcept {
  return FXmlFormatType;
}

// GetXml follows this setting, while SaveToStream writes the readable layout whatever is set.
// Parsing resets it to xfPreserve, so a layout chosen before a document is loaded has to be chosen
// again.
void TXmlSerializer::SetXmlFormatType(TXmlFormatType AValue) {
  FXmlFormatType = AValue;
}

pugi::xml_node TXmlSerializer::CurrentNode() const {
  return Model().Current;
}

pugi::xml_document* TXmlSerializer::Document() const {
  return Model().Document;
}

std::string TXmlSerializer::GetXml(bool ARemoveEncoding) {
  // Takes the state directly and not through Model(), so that a draft is written out as it is and
  // stays a draft. Without any document the text is empty.
  const auto& S = *FState;
  if (!S.Document && !S.Draft)
    return {};
  std::string text;
  const auto layout = FXmlFormatType == TXmlFormatType::xfReadable   ? xml::TXmlLayout::Readable
                      : FXmlFormatType == TXmlFormatType::xfPreserve ? xml::TXmlLayout::Preserve
                                                                     : xml::TXmlLayout::Compact;
  if (S.Draft)
    xml::WriteDocument(*S.Draft, layout, !ARemoveEncoding, text);
  else
    xml::WriteDocument(*S.Document, layout, !ARemoveEncoding, text);
  return text;
}

namespace {
// Texts in UTF-16 or UTF-32 are converted by the parser; all others must be valid UTF-8.
bool LooksWide(const unsigned char* p, std::size_t n) noexcept {
  if (n < 2)
    return false;
  if ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))
    return true;
  // The first character of an XML text is an ASCII one, so without a byte order mark one of its
  // first two bytes is zero in UTF-16 and UTF-32. In UTF-8 neither would be.
  return p[0] == 0 || p[1] == 0;
}

// Accepts exactly the well-formed sequences, including an empty text. Runs of ASCII, which make up
// most of a document, are skipped in blocks before single characters are decoded.
bool IsValidUtf8Bytes(const unsigned char* p, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
    // plain ASCII bytes, thirty-two and then eight at a time
    if (i + 32 <= n) {
      std::uint64_t w[4];
      std::memcpy(w, p + i, 32);
      // A byte outside ASCII has its top bit set, and the mask picks that bit from all eight bytes
      // of a word at once. The bytes are copied into the words because the text need not be
      // aligned for them.
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) == 0) {
        i += 32;
        continue;
      }
    }
    if (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // The lead byte tells the length and gives the first bits; each following byte adds six. E2 82
    // AC starts with 2, becomes 130 and then 8364, the code of the euro sign.
    if ((p[i] & 0xE0) == 0xC0)
      len = 2, cp = p[i] & 0x1F;
    else if ((p[i] & 0xF0) == 0xE0)
      len = 3, cp = p[i] & 0x0F;
    else if ((p[i] & 0xF8) == 0xF0)
      len = 4, cp = p[i] & 0x07;
    else
      return false;
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (i + len > n)
      return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Refuses characters written longer than needed, surrogates and numbers above the Unicode
    // range. C0 80 decodes to 0, which has to take one byte and not two.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}
} // namespace

// Parses and checks a new document completely before the state is changed, so a refused text
// leaves the present document in place. If AOwnBuffer is given, its memory is taken over and AData
// is ignored.
void TXmlSerializer::Parse(const void* AData, std::size_t ASize, bool AAutoEncoding,
                           std::unique_ptr<char[]>* AOwnBuffer) {
  const auto* bytes =
      static_cast<const unsigned char*>(AOwnBuffer ? static_cast<const void*>(AOwnBuffer->get()) : AData);
  // The parser takes UTF-8 as it comes and does not check it, so malformed bytes would end up in
  // names and values if they were not refused here.
  if (!(AAutoEncoding && LooksWide(bytes, ASize)) && !IsValidUtf8Bytes(bytes, ASize))
    throw EXmlDocumentError("Invalid XML document: the text is not valid UTF-8");
  auto document = std::make_unique<pugi::xml_document>();
  // a value's text is kept in its element, which halves the nodes of a document of records;
  // the white space between elements is kept, so that the document is written back as it was read
  const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                           pugi::parse_ws_pcdata | pugi::parse_pi | pugi::parse_comments | pugi::parse_doctype |
                           pugi::parse_fragment | pugi::parse_embed_pcdata;
  // Without automatic detection the bytes are taken as UTF-8 whatever the XML declaration says,
  // which suits SetXml, where the text is already in memory.
  const auto encoding = AAutoEncoding ? pugi::encoding_auto : pugi::encoding_utf8;
  // a buffer of our own is parsed where it stands and kept with the document
  std::unique_ptr<char[]> keep;
  if (AOwnBuffer)
    keep = std::move(*AOwnBuffer);
  const auto result = AOwnBuffer ? document->load_buffer_inplace(keep.get(), ASize, options, encoding)
                                 : document->load_buffer(AData, ASize, options, encoding);
  if (!result)
    throw EXmlDocumentError::CreateFmt("Invalid XML document: {} at offset {}", result.description(), result.offset);
  // The fragment option makes the parser accept several root elements, none at all, or text beside
  // them. These rules therefore have to be checked here.
  int roots = 0;
  for (auto n : document->children()) {
    // Document types are parsed into nodes by the options above so that they can be noticed and
    // refused; the parser would otherwise skip them silently.
    if (n.type() == pugi::node_doctype)
      throw EXmlDocumentError("Invalid XML document: document types are not allowed");
    if (n.type() == pugi::node_element)
      ++roots;
    // White space between the top-level nodes was kept by the parser and is allowed; other text is
    // not.
    if (n.type() == pugi::node_pcdata && !std::string_view(n.value()).empty()) {
      for (char c : std::string_view(n.value()))
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
          throw EXmlDocumentError("Invalid XML document: text outside the root element");
    }
  }
  if (roots != 1)
    throw EXmlDocumentError("Invalid XML document: it needs exactly one root element");
  auto& S = *FState;
  // The old document goes before Buffer is replaced below, because its texts may lie in that
  // buffer. An external one is left to its owner.
  if (!S.DocumentExternal)
    delete S.Document;
  S.Document = document.release();
  S.DocumentExternal = false;
  S.Buffer = std::move(keep);
  S.ForgetPlaces();
  S.Draft.reset();
  S.DraftStack.clear();
  S.DraftCurrent = CNoElement;
  FXmlFormatType = TXmlFormatType::xfPreserve;
  S.Current = pugi::xml_node();
  S.Stack.clear();
  FPreparedForIterator = false;
}

void TXmlSerializer::SetXml(std::string_view AXmlText) {
  const auto track = UlvexLogger()->TrackMethod(this, "SetXml");
  Parse(AXmlText.data(), AXmlText.size(), false);
}

void TXmlSerializer::LoadFromStream(TStream* AStream) {
  const auto track = UlvexLogger()->TrackMethod(this, "LoadFromStream");
  if (!AStream) {
    UlvexLogger()->LogError("Parameter [AStream] is not assigned");
    return;
  }
  // The stream is read from its start, whatever its position was.
  AStream->SetPosition(0);
  // A memory stream already has its bytes in one piece. Parse gets no buffer to take over here and
  // so works on a copy, which leaves the stream's contents unchanged.
  if (auto* memory = dynamic_cast<TMemoryStream*>(AStream)) {
    Parse(memory->Memory(), static_cast<std::size_t>(memory->GetSize()), true);
    return;
  }
  // read into a buffer of our own, which the document is parsed in and keeps
  std::size_t capacity = static_cast<std::size_t>(std::max<std::int64_t>(AStream->GetSize(), 0)) + 1;
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t read = 0;
  for (;;) {
    // The buffer starts one byte larger than the reported size, so a stream that reports correctly
    // does not make it grow: with 100 bytes the capacity is 101, and the read that finds the end
    // still has room for a byte. A stream without a usable size starts at 1 and doubles from
    // there.
    if (read == capacity) {
      auto bigger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(bigger.get(), bytes.get(), read);
      bytes = std::move(bigger);
      capacity *= 2;
    }
    const auto n = AStream->Read(bytes.get() + read, static_cast<std::int64_t>(capacity - read));
    if (n <= 0)
      break;
    read += static_cast<std::size_t>(n);
  }
  Parse(bytes.get(), read, true, &bytes);
}

void TXmlSerializer::SaveToStream(TStream* AStream) {
  const auto track = UlvexLogger()->TrackMethod(this, "SaveToStream");
  if (!AStream) {
    UlvexLogger()->LogError("Parameter [AStream] is not assigned");
    return;
  }
  if (FUseBXM)
    throw ENotSupportedException("The binary XML encoding is not supported");
  auto& S = *FState;
  // Saving an unused serializer leaves an empty model behind, so a later write goes into that
  // model and not into a draft.
  if (!S.Document && !S.Draft)
    S.Document = new pugi::xml_document;
  std::string text;
  text.reserve(80 * 1024);
  // Lets the writer pass on a large document in pieces instead of holding all of it. What it
  // leaves in the text goes out with the last WriteBuffer.
  const std::function<void(std::string_view)> flush = [AStream](std::string_view APiece) {
    AStream->WriteBuffer(APiece);
  };
  if (S.Draft)
    xml::WriteDocument(*S.Draft, xml::TXmlLayout::Readable, true, text, flush);
  else
    xml::WriteDocument(*S.Document, xml::TXmlLayout::Readable, true, text, flush);
  AStream->WriteBuffer(text);
}

void TXmlSerializer::LoadFromFile(const std::string& AFileName) {
  const auto track = UlvexLogger()->TrackMethod(this, "LoadFromFile");
  // A blank name is logged and the call returns without an exception, so the present document
  // stays loaded.
  if (IsEmptyOrBlank(AFileName)) {
    UlvexLogger()->LogError("Parameter [AFilename] can not be empty");
    return;
  }
  TSerializer::LoadFromFile(AFileName);
}

void TXmlSerializer::SaveToFile(const std::string& AFileName) {
  const auto track = UlvexLogger()->TrackMethod(this, "SaveToFile");
  if (IsEmptyOrBlank(AFileName)) {
    UlvexLogger()->LogError("Parameter [AFilename] cannot be empty");
    return;
  }
  TSerializer::SaveToFile(AFileName);
}

void TXmlSerializer::SetXmlDocumentAndCurrentNode(pugi::xml_document& AXmlDocument, pugi::xml_node ANode) {
  auto& S = Model();
  if (!S.Document) {
    S.Document = &AXmlDocument;
    // The caller stays the owner and must keep the document alive as long as the serializer uses
    // it.
    S.DocumentExternal = true;
  }
  S.ForgetPlaces();
  S.Current = ANode;
}

std::string TXmlSerializer::GetRootNodeName() const {
  const auto& S = Model();
  // The innermost open element has precedence; the document element is asked only when none is
  // open.
  if (S.Current)
    return S.Current.name();
  return S.Document ? S.Document->document_element().name() : std::string();
}

std::string TXmlSerializer::GetStyleSheet() const {
  const auto* document = Model().Document;
  if (!document)
    return {};
  for (auto n : document->children())
    if (n.type() == pugi::node_pi && std::string_view(n.name()) == "xml-stylesheet")
      return n.value();
  return {};
}

bool TXmlSerializer::SetStyleSheet(std::string_view AType, std::string_view AHref) {
  auto& S = Model();
  if (!S.Document)
    S.Document = new pugi::xml_document;
  auto* document = S.Document;
  pugi::xml_node pi;
  for (auto n : document->children())
    if (n.type() == pugi::node_pi && std::string_view(n.name()) == "xml-stylesheet")
      pi = n;
  if (!pi) {
    auto root = document->document_element();
    // The instruction has to stand before the root element. Without a root it is appended, and a
    // root written later follows it.
    pi = root ? document->insert_child_before(pugi::node_pi, root) : document->append_child(pugi::node_pi);
    pi.set_name("xml-stylesheet");
  }
  // The two entries look like attributes but are plain text inside the instruction, so quotes and
  // special characters in them have to be escaped here.
  std::string value = "type=\"";
  xml::AppendEscaped(value, AType, true);
  value += "\" href=\"";
  xml::AppendEscaped(value, AHref, true);
  value += '"';
  pi.set_value(value.c_str());
  return true;
}

bool TXmlSerializer::SetXsdSchemaFile(std::string_view ASchemaLocation) {
  auto* document = Model().Document;
  if (!document || !document->document_element())
    return false;
  auto root = document->document_element();
  if (!root.attribute("xmlns:xsi"))
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  // A location containing "http" in any case must have the form name=value with exactly one equals
  // sign; it becomes a root attribute of that name, with the quotes taken out of the value. Any
  // other text is taken as the file of a schema without a namespace. An attribute that exists
  // already is kept, and the result is still true.
  if (LowerCase(ASchemaLocation).find("http") != std::string::npos) {
    const auto eq = ASchemaLocation.find('=');
    if (eq == std::string_view::npos || ASchemaLocation.find('=', eq + 1) != std::string_view::npos)
      return false;
    const std::string name(ASchemaLocation.substr(0, eq));
    std::string value;
    for (char c : ASchemaLocation.substr(eq + 1))
      if (c != '"')
        value += c;
    if (!root.attribute(name.c_str()))
      root.append_attribute(std::string(CheckedName(name)).c_str()) = value.c_str();
  } else if (!root.attribute("xsi:noNamespaceSchemaLocation")) {
    root.append_attribute("xsi:noNamespaceSchemaLocation") = std::string(ASchemaLocation).c_str();
  }
  return true;
}

std::string TXmlSerializer::SerializeStrings(std::string_view ACaption, const TStringList* AStrings) {
  // No list gives an empty text, while an empty list gives an element without entries.
  if (!AStrings)
    return {};
  TXmlSerializer serializer;
  serializer.AddStrings(ACaption, AStrings);
  std::string text;
  const auto& S = *serializer.FState;
  if (S.Draft)
    xml::WriteElement(*S.Draft, text);
  else
    xml::WriteElement(S.Document->document_element(), text);
  return text;
}

std::string TXmlSerializer::SerializeStrings(std::string_view ACaption, const std::vector<std::string>& AStrings) {
  TStringList list;
  for (const auto& s : AStrings)
    list.Add(s);
  return SerializeStrings(ACaption, &list);
}

std::string TXmlSerializer::SerializeOrderedStrings(std::string_view ACaption, const TStringList* AStrings) {
  // Here, unlike in SerializeStrings, no list is treated as an empty one and gives an element
  // without items.
  std::vector<std::string> items;
  if (AStrings)
    for (const auto& s : *AStrings)
      items.push_back(s);
  return SerializeOrderedStrings(ACaption, items);
}

std::string TXmlSerializer::SerializeOrderedStrings(std::string_view ACaption,
                                                    const std::vector<std::string>& AStrings) {
  // The text is put together by hand, so the name has to be checked and the values escaped here.
  // The priority is the index in the list: the first entry gets 0, the second 1.
  const std::string name(CheckedName(ACaption));
  std::string text = "<" + name + ">\r\n";
  for (std::size_t i = 0; i < AStrings.size(); ++i) {
    text += "<Item value=\"";
    xml::AppendEscaped(text, AStrings[i], true);
    text += "\" priority=\"" + std::to_string(i) + "\" />\r\n";
  }
  text += "</" + name + ">\r\n";
  return text;
}

std::unique_ptr<TSerializerIterator> TXmlSerializer::GetIterator(std::string_view ACaption) {
  auto iterator = std::make_unique<TXmlIterator>(FFormatSettings);
  auto& S = Model();
  // While nothing is open, a caption equal to the root's name opens the root element, which stays
  // current after the iterator is gone. Children of that caption are then collected below it.
  if (!S.Current && S.Document && SameText(S.Document->document_element().name(), ACaption)) {
    S.Current = S.Document->document_element();
    S.Entered();
  }
  if (S.Current) {
    // A blank caption asks for all child elements. The list is complete when the iterator is
    // handed out, so elements appended later are not in it.
    const bool all = IsEmptyOrBlank(ACaption);
    auto& nodes = iterator->FNodes;
    for (auto c = S.Current.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_element && (all || SameName(c.name(), ACaption))) {
        // lists are mostly short: room for a few at once instead of growing one by one
        if (nodes.empty())
          nodes.reserve(8);
        nodes.push_back(c);
      }
  }
  return iterator;
}

std::unique_ptr<TSerializerIterator> TXmlSerializer::GetWalkingIterator() {
  auto iterator = std::make_unique<TXmlIterator>(FFormatSettings);
  iterator->FWalking = true;
  // With no element open the parent is none and the first MoveNext returns false; unlike
  // GetIterator this does not open the root.
  iterator->FParent = Model().Current;
  return iterator;
}

bool TXmlSerializer::HoldsNoObjects() {
  const auto current = Model().Current;
  // With nothing open the answer is no, which sends TryGetStrings on to the iterator. Text alone
  // does not count as an object, so an element holding only text answers yes.
  if (IsNone(current))
    return false;
  for (auto c = current.first_child(); !IsNone(c); c = c.next_sibling())
    if (c.type() == pugi::node_element)
      return false;
  return true;
}

void TXmlSerializer::PrepareForIterator(TSerializerIterator& AIterator) {
  // The exact type is checked because the cast below would accept any iterator without complaint.
  if (typeid(AIterator) != typeid(TXmlIterator))
    throw EArgumentException("The iterator belongs to another serializer");
  auto& iterator = static_cast<TXmlIterator&>(AIterator);
  auto& S = Model();
  S.Stack.push_back(S.Current);
  S.Current = iterator.Current();
  S.Entered();
  // The element is entered already, so this tells the next BeginObjectRead to accept it and not to
  // look for a child. One EndObjectRead then leaves it again.
  FPreparedForIterator = true;
}

std::string TXmlSerializer::BeginObjectPeek() {
  // Looks at the first child element without opening it. Before the root has been opened the
  // result is empty, even if a document is loaded.
  const auto current = Model().Current;
  if (!current)
    return {};
  for (auto c = current.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element)
      return c.name();
  return {};
}

namespace {
pugi::xml_node NextElement(pugi::xml_node ANode) {
  auto c = ANode.next_sibling();
  while (c && c.type() != pugi::node_element)
    c = c.next_sibling();
  return c;
}
} // namespace

void TXmlSerializer::ExpectValues(const TNameTable& ANames) {
  auto& S = Model();
  if (IsNone(S.Current) || ANames.Empty())
    return;
  // The names belong to the element that is current now, so this has to be called after the
  // element is opened. Entering another element on the same level cancels them.
  const std::size_t depth = S.Stack.size();
  if (S.Expected.size() <= depth)
    S.Expected.resize(depth + 1);
  auto& expected = S.Expected[depth];
  expected.Names = &ANames;
  // a new round instead of clearing what earlier rounds found
  if (++expected.Round == 0) {
    // The counter has wrapped around, and entries from long ago could now carry a number that
    // comes up again. All are set to 0, which counting from 1 leaves to mean "not found".
    for (auto& found : expected.Found)
      found.Round = 0;
    expected.Round = 1;
  }
  // Only grows: after a table of 30 names, one of 12 uses the first 12 places.
  if (expected.Found.size() < ANames.Count())
    expected.Found.resize(ANames.Count());
  expected.Reads = {};
  expected.Children = {};
  expected.Unseen = S.Current.first_child();
}

// Tries the cheap ways first: the values expected by name, then the element after the one found
// last, then the last one again, and only then a search from the first child. For children A, B
// and C read in this order, only A needs the search.
pugi::xml_node TXmlSerializer::FindNodeByName(std::string_view AName) {
  auto& S = Model();
  if (const auto* found = S.ExpectedValue(AName))
    return pugi::xml_node(found->Node);
  const auto parent = S.Current;
  const std::size_t depth = S.Stack.size();
  if (S.Hints.size() <= depth)
    S.Hints.resize(depth + 1);
  auto& hint = S.Hints[depth];
  using TNameMarks = TState::TNameMarks;
  const std::uint32_t mark = TNameMarks::Of(AName);
  const bool sameParent = hint.Parent == parent;
  // The expected place may be used only if no earlier sibling can have the same name. With
  // children X, Y, X, the second X is expected after Y is read; X is marked by then, so the search
  // below returns the first one as it should.
  if (sameParent && hint.Next && SameName(hint.Next.name(), AName) && !hint.NamesBefore.Has(mark)) {
    const auto found = hint.Next;
    hint.NamesBefore.Add(mark);
    hint.Next = NextElement(found);
    hint.Last = found;
    return found;
  }
  // A value looked at and then read gives the same element twice, without moving the expected
  // place.
  if (sameParent && hint.Last && SameName(hint.Last.name(), AName))
    return hint.Last;
  // The marks are collected anew from the first child on, so that they cover all elements before
  // the place expected next.
  TNameMarks namesBefore;
  for (auto c = parent.first_child(); c; c = c.next_sibling()) {
    // only elements have names, so the name decides first
    const char* name = c.name();
    if (SameName(name, AName) && c.type() == pugi::node_element) {
      namesBefore.Add(mark);
      hint = {parent, NextElement(c), c, namesBefore};
      return c;
    }
    if (*name && c.type() == pugi::node_element)
      namesBefore.Add(TNameMarks::Of(name));
  }
  // The hint was not touched, so asking for a value that is missing does not lose the place for
  // the names that follow.
  return {};
}

bool TXmlSerializer::BeginObjectRead(std::string_view ACaption) {
  auto& S = Model();
  if (!S.Current) {
    if (!S.Document || !S.Document->document_element())
      return false;
    // The first begin opens the document element whatever its name is; the caption is not
    // compared. Nothing is pushed, so the root stands at depth 0.
    S.Current = S.Document->document_element();
    S.Entered();
    return true;
  }
  if (FPreparedForIterator) {
    // PrepareForIterator has entered the element already. The flag serves for one begin only, and
    // the caption is ignored.
    FPreparedForIterator = false;
    return true;
  }
  auto child = FindNodeByName(ACaption);
  // On false nothing was opened, and the caller must not call EndObjectRead.
  if (!child)
    return false;
  S.Stack.push_back(S.Current);
  S.Current = child;
  S.Entered();
  return true;
}

std::string TXmlSerializer::BeginObjectRead() {
  auto& S = Model();
  if (!S.Current) {
    if (!S.Document || !S.Document->document_element())
      return {};
    S.Current = S.Document->document_element();
    S.Entered();
    return S.Current.name();
  }
  if (FPreparedForIterator) {
    FPreparedForIterator = false;
    return {};
  }
  // Takes the first child element whatever its name is and tells the name to the caller; an empty
  // result here means that there was none.
  for (auto c = S.Current.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) {
      S.Stack.push_back(S.Current);
      S.Current = c;
      S.Entered();
      return c.name();
    }
  }
  return {};
}

void TXmlSerializer::EndObjectRead(std::string_view) {
  auto& S = Model();
  if (IsNone(S.Current))
    return;
  if (S.Document && IsSame(S.Current, S.RootElement())) {
    // the document element stays current, but the names its read expected belong to the
    // caller's mapping and may go with it
    S.Entered();
    return;
  }
  // Reached with an empty stack only if the current element is not the root, for example one set
  // from outside. Nothing is open afterwards.
  if (S.Stack.empty()) {
    S.Current = pugi::xml_node();
    S.Entered();
  } else {
    // What is known about the parent's children stays valid, so reading there goes on at the
    // expected place. That is why nothing is forgotten here.
    S.Current = S.Stack.back();
    S.Stack.pop_back();
  }
}

namespace {
// A bad name is reported before the missing element, as where nothing is written to a draft.
[[noreturn]] void NoOpenDraftElement(std::string_view ACaption) {
  CheckedName(ACaption);
  throw EInvalidOperation("The document has no open element to write into");
}
} // namespace

void TXmlSerializer::BeginObjectWrite(std::string_view ACaption) {
  auto& S = *FState;
  // the draft checks the names itself
  if (S.Draft) {
    // The outermost element has been closed. A document has one root, so there is nothing left to
    // write into.
    if (S.DraftCurrent == CNoElement)
      NoOpenDraftElement(ACaption);
    // The element is added before the stack changes, so a name that is refused leaves the open
    // elements as they were.
    const auto child = S.Draft->AddElement(S.DraftCurrent, ACaption);
    S.DraftStack.push_back(S.DraftCurrent);
    S.DraftCurrent = child;
    return;
  }
  if (!S.Document) {
    // The first write to a serializer without a document starts a draft. It is put in place after
    // its first element was accepted, so a refused name leaves no draft without a root.
    auto draft = std::make_unique<xml::TXmlDraft>();
    S.DraftCurrent = draft->AddElement(CNoElement, ACaption);
    S.Draft = std::move(draft);
    S.DraftStack.clear();
    S.Stack.clear();
    return;
  }
  const auto name = CheckedName(ACaption);
  S.ForgetPlaces();
  // A model without a root exists after an empty serializer was saved or got a style sheet. The
  // first element written becomes the root.
  if (!S.Document->document_element()) {
    S.Current = S.Document->append_child(std::string(name).c_str());
    S.Stack.clear();
    return;
  }
  if (!S.Current)
    throw EInvalidOperation("The document has no open element to write into");
  auto child = S.Current.append_child(std::string(name).c_str());
  S.Stack.push_back(S.Current);
  S.Current = child;
}

void TXmlSerializer::EndObjectWrite(std::string_view) {
  auto& S = *FState;
  if (S.Draft) {
    // Unlike reading, which stays on the document element, writing leaves nothing open once the
    // root is closed. The caption is not checked, so ends must come in the reverse order of their
    // begins.
    if (S.DraftStack.empty()) {
      S.DraftCurrent = CNoElement;
    } else {
      S.DraftCurrent = S.DraftStack.back();
      S.DraftStack.pop_back();
    }
    return;
  }
  S.ForgetPlaces();
  if (S.Stack.empty()) {
    S.Current = pugi::xml_node();
  } else {
    S.Current = S.Stack.back();
    S.Stack.pop_back();
  }
}

pugi::xml_node TXmlSerializer::AppendValue(std::string_view ACaption) {
  auto& S = Model();
  auto current = S.Current;
  if (!current)
    throw EInvalidOperation("The document has no open element to write into");
  S.ForgetPlaces();
  return current.append_child(std::string(CheckedName(ACaption)).c_str());
}

void TXmlSerializer::AddString(std::string_view ACaption, std::string_view AValue) {
  auto& S = *FState;
  if (S.Draft) {
    if (S.DraftCurrent == CNoElement)
      NoOpenDraftElement(ACaption);
    const auto child = S.Draft->AddElement(S.DraftCurrent, ACaption);
    // An empty value gives an element without text, which the readers report as missing. An empty
    // string written here therefore leaves the reader's variable as it was.
    if (!AValue.empty())
      S.Draft->SetText(child, AValue);
    return;
  }
  auto node = AppendValue(ACaption);
  if (!AValue.empty())
    node.append_child(pugi::node_pcdata).set_value(AValue.data(), AValue.size());
}

// Overrides the base class's capitalised words with the forms ParseXmlBoolean tests first.
void TXmlSerializer::AddBoolean(std::string_view ACaption, bool AValue) {
  AddString(ACaption, AValue ? "true" : "false");
}
void TXmlSerializer::AddByte(std::string_view ACaption, std::uint8_t AValue) {
  AddString(ACaption, IntToStr(AValue));
}
void TXmlSerializer::AddInteger(std::string_view ACaption, std::int32_t AValue) {
  AddString(ACaption, IntToStr(AValue));
}
void TXmlSerializer::AddInt64(std::string_view ACaption, std::int64_t AValue) {
  AddString(ACaption, IntToStr(AValue));
}
void TXmlSerializer::AddDateTime(std::string_view ACaption, TDateTime AValue) {
  AddString(ACaption, FormatDateTime(AValue));
}

pugi::xml_node TXmlSerializer::ValueNode(std::string_view ACaption) {
  if (!Model().Current)
    return {};
  auto node = FindNodeByName(ACaption);
  return node && !IsEmptyValue(node) ? node : pugi::xml_node();
}

inline pugi::xml_node TXmlSerializer::FindValue(std::string_view ACaption) {
  return Model().Current ? FindNodeByName(ACaption) : pugi::xml_node();
}

// The text of a value: as the pass over the element found it, else as ever.
[[gnu::always_inline]] inline bool TXmlSerializer::FindText(std::string_view ACaption, std::string& ABuffer,
                                                            std::string_view& AText) {
  auto& S = Model();
  if (const auto* found = S.ExpectedValue(ACaption))
    return FoundText(*found, ABuffer, AText);
  return ValueText(FindValue(ACaption), ABuffer, AText);
}

TXmlSerializer::TPlacedValues TXmlSerializer::AllPlaced(const TNameTable& ANames) {
  auto& S = Model();
  const std::size_t depth = S.Stack.size();
  if (depth >= S.Expected.size())
    return {};
  auto& expected = S.Expected[depth];
  // The tables are compared by address, since the places are positions in the very table given to
  // ExpectValues. Another table, even with equal names, gets an empty result.
  if (expected.Names != &ANames)
    return {};
  if (!IsNone(expected.Unseen))
    TState::Pass(expected, -1);
  // The result points into Found and holds until a larger table is expected on this level. An
  // entry counts only if it carries the round returned with it.
  return {expected.Found.data(), expected.Found.size(), expected.Round};
}

bool TXmlSerializer::JoinedValueText(pugi::xml_node_struct* ANode, std::string& ABuffer, std::string_view& AText) {
  return ValueText(pugi::xml_node(ANode), ABuffer, AText);
}

bool TXmlSerializer::ParseBoolean(std::string_view AText) {
  return ParseXmlBoolean(AText);
}
std::int32_t TXmlSerializer::ParseInteger(std::string_view AText) {
  return ParseXmlInteger(AText);
}
std::int64_t TXmlSerializer::ParseInt64(std::string_view AText) {
  return ParseXmlInt64(AText);
}

bool TXmlSerializer::TryGetString(std::string_view ACaption, std::string& ANewValue) {
  std::string buffer;
  std::string_view text;
  if (!FindText(ACaption, buffer, text))
    return false;
  // A joined value already sits in the buffer and is moved; one that lies in the document has to
  // be copied.
  if (text.data() == buffer.data())
    ANewValue = std::move(buffer);
  else
    ANewValue.assign(text);
  return true;
}

bool TXmlSerializer::TryGetText(std::string_view ACaption, std::string& ABuffer, std::string_view& AText) {
  return FindText(ACaption, ABuffer, AText);
}

bool TXmlSerializer::TryGetBoolean(std::string_view ACaption, bool& ANewValue) {
  std::string buffer;
  std::string_view text;
  if (!FindText(ACaption, buffer, text))
    return false;
  ANewValue = ParseXmlBoolean(text);
  return true;
}

bool TXmlSerializer::TryGetByte(std::string_view ACaption, std::uint8_t& ANewValue) {
  std::int32_t v;
  if (!TryGetInteger(ACaption, v))
    return false;
  ANewValue = static_cast<std::uint8_t>(v & 0xFF);
  return true;
}

bool TXmlSerializer::TryGetInteger(std::string_view ACaption, std::int32_t& ANewValue) {
  std::string buffer;
  std::string_view text;
  if (!FindText(ACaption, buffer, text))
    return false;
  ANewValue = ParseXmlInteger(text);
  return true;
}

bool TXmlSerializer::TryGetInt64(std::string_view ACaption, std::int64_t& ANewValue) {
  std::string buffer;
  std::string_view text;
  if (!FindText(ACaption, buffer, text))
    return false;
  ANewValue = ParseXmlInt64(text);
  return true;
}

bool TXmlSerializer::TryGetDateTime(std::string_view ACaption, TDateTime& ANewValue) {
  std::string buffer;
  std::string_view text;
  if (!FindText(ACaption, buffer, text))
    return false;
  TDateTime v;
  // A malformed date is logged and then reported as missing, while malformed Booleans and integers
  // throw.
  if (!TryParseDateTime(TrimBlanks(text), v)) {
    auto log = UlvexLogger();
    log->LogException(EConvertError::CreateFmt("'{}' is not a valid date and time", text), "TryGetDateTime");
    log->LogError("Failed to read date");
    return false;
  }
  ANewValue = v;
  return true;
}

bool TXmlSerializer::IsValueAvailable(std::string_view AName) {
  // Asks for the element and not for a value: an empty element is available, although TryGetString
  // returns false for it.
  return Model().Current && FindNodeByName(AName);
}

void TXmlSerializer::GetEnumSetDeprecatedNotation(const TTypeInfo& ATypeInfo, std::uint64_t& AValue) {
  const auto current = Model().Current;
  if (!current)
    return;
  // TryGetEnumSet calls this while the set's own element is current, so the element's text is the
  // list of members. An empty text leaves the value the caller has set.
  const auto text = JoinedText(current);
  if (!text.empty())
    AValue = StringToSet(text, ATypeInfo);
}

void TXmlSerializer::AddStringAttributeToCurrentNode(std::string_view ACaption, std::string_view AValue) {
  auto& S = *FState;
  if (S.Draft) {
    if (S.DraftCurrent == CNoElement)
      throw EInvalidOperation("The document has no open element");
    S.Draft->SetAttribute(S.DraftCurrent, CheckedName(ACaption), AValue);
    return;
  }
  if (!S.Current)
    throw EInvalidOperation("The document has no open element");
  const std::string name(CheckedName(ACaption));
  // An attribute of that name is overwritten, so setting it twice does not double it. The case of
  // the name counts here, while the two readers below ignore it.
  auto attribute = S.Current.attribute(name.c_str());
  if (!attribute)
    attribute = S.Current.append_attribute(name.c_str());
  attribute.set_value(std::string(AValue).c_str());
}

void TXmlSerializer::AddIntegerAttributeToCurrentNode(std::string_view ACaption, std::int32_t AValue) {
  AddStringAttributeToCurrentNode(ACaption, IntToStr(AValue));
}

std::string TXmlSerializer::GetStringAttributeFromCurrentNode(std::string_view AAttributeName,
                                                              std::string_view ADefault) {
  // The default stands for a missing attribute or for no open element; an attribute that is there
  // but empty returns its empty text.
  if (const auto current = Model().Current)
    for (auto a : current.attributes())
      if (SameText(a.name(), AAttributeName))
        return a.value();
  return std::string(ADefault);
}

std::int32_t TXmlSerializer::GetIntegerAttributeFromCurrentNode(std::string_view AAttributeName,
                                                                std::int32_t ADefault) {
  // The default stands for a missing attribute only. One that is present without holding a number
  // gives 0.
  if (const auto current = Model().Current)
    for (auto a : current.attributes())
      if (SameText(a.name(), AAttributeName))
        return StrToIntDef(a.value(), 0);
  return ADefault;
}

QUIL_REGISTER_CLASSES(TXmlSerializer);

QUIL_DEFINE_CLASSES(TSerializer, TXmlSerializer);

} // namespace quil
