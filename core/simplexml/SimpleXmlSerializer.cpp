/*
 * Reads and writes objects as a flat run of tags and values, with no tree in memory: each read
 * takes the next tag from one shared reader, so calls must follow the order of the elements.
 * BeginObjectRead and EndObjectRead keep FHierarchyLevel, which an iterator compares with the
 * level it was created on. The iterator's MoveNext consumes an element's opening tag; for an
 * object element PrepareForIterator then tells the next BeginObjectRead not to read another.
 * Values travel as text, and the iterator's typed reads convert what AsString returns.
 */
#include "core/simplexml/SimpleXmlSerializer.h"

#include "core/simplexml/XmlConsts.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TSimpleXmlSerializer::TSimpleXmlSerializer(IXmlReaderPtr AReader, IXmlWriterPtr AWriter)
    : FReader(std::move(AReader)), FWriter(std::move(AWriter)) {
  FPreparedForIterator = false;
  if (FReader) {
    std::string declaration;
    FReader->ReadTag(declaration);
  }
  if (FWriter)
    FWriter->WriteString(XmlDeclaration);
}

IXmlReader& TSimpleXmlSerializer::Reader() const {
  if (!FReader)
    throw EInvalidOperation("The serializer has no reader");
  return *FReader;
}

IXmlWriter& TSimpleXmlSerializer::Writer() const {
  if (!FWriter)
    throw EInvalidOperation("The serializer has no writer");
  return *FWriter;
}

void TSimpleXmlSerializer::RaiseException(std::string_view AMessage) {
  throw EXmlReaderException(std::string(AMessage));
}

void TSimpleXmlSerializer::BeginObjectWrite(std::string_view ACaption) {
  Writer().WriteTag(ACaption, false);
}

void TSimpleXmlSerializer::EndObjectWrite(std::string_view ACaption) {
  Writer().WriteTag(ACaption, true);
}

void TSimpleXmlSerializer::AddString(std::string_view ACaption, std::string_view AValue) {
  IXmlWriter& writer = Writer();
  writer.WriteTag(ACaption, false);
  writer.WriteValue(AValue);
  writer.WriteTag(ACaption, true);
}

bool TSimpleXmlSerializer::BeginObjectRead(std::string_view ACaption) {
  bool result = true;
  // With the flag set, MoveNext has already consumed the opening tag, so nothing is read and
  // ACaption is not compared.
  if (!FPreparedForIterator) {
    std::string tag;
    result = Reader().ReadTag(tag) != TReadTagResult::rtReadClosingTag && SameText(tag, ACaption);
  }
  // The flag holds for one call; left set, the next nested object would be entered without reading
  // its tag.
  FPreparedForIterator = false;
  if (result)
    ++FHierarchyLevel;
  return result;
}

std::string TSimpleXmlSerializer::BeginObjectRead() {
  if (FPreparedForIterator) {
    // The iterator already knows the name, so the answer is empty although the object has been
    // entered. On the failure path below it is empty too, but the level stays as it was.
    FPreparedForIterator = false;
    ++FHierarchyLevel;
    return {};
  }
  std::string tag;
  if (Reader().ReadTag(tag) != TReadTagResult::rtSuccess)
    return {};
  ++FHierarchyLevel;
  return tag;
}

// Unread elements are not skipped: the caller must have read the object's content up to its
// closing tag. If ReadTag throws, the level stays raised.
void TSimpleXmlSerializer::EndObjectRead(std::string_view) {
  std::string tag;
  Reader().ReadTag(tag);
  --FHierarchyLevel;
}

std::string TSimpleXmlSerializer::BeginObjectPeek() {
  std::string tag;
  return Reader().PeekTag(tag) == TReadTagResult::rtSuccess ? tag : std::string();
}

bool TSimpleXmlSerializer::TryGetString(std::string_view ACaption, std::string& ANewValue) {
  IXmlReader& reader = Reader();
  std::string tag;
  const auto result = reader.ReadTag(tag);
  // Tested before the name, because a self-closing element arrives as "Name/" and would not match
  // ACaption. Its tag is consumed and ANewValue keeps its former content.
  if (result == TReadTagResult::rtFailed)
    return false;
  if (result == TReadTagResult::rtReadClosingTag || !SameText(tag, ACaption))
    RaiseException(fmt::format("Expected tag [{}] but found [{}]", ACaption,
                               result == TReadTagResult::rtReadClosingTag ? "/" + tag : tag));
  reader.ReadValue(ANewValue);
  // Consumes the closing tag without comparing its name, so the reader stands before the next
  // element.
  reader.ReadTag(tag);
  return true;
}

std::unique_ptr<TSerializerIterator> TSimpleXmlSerializer::GetIterator(std::string_view ACaption) {
  // The iterator moves this serializer's own reader and calls back through this for the live
  // level, so it must not outlive the serializer.
  return std::make_unique<TSimpleXmlIterator>(
      ACaption, FFormatSettings, [this] { return FHierarchyLevel; }, FReader);
}

void TSimpleXmlSerializer::PrepareForIterator(TSerializerIterator&) {
  FPreparedForIterator = true;
}

// Answers without looking ahead, so an absent element shows only when TryGetString meets another
// tag and raises.
bool TSimpleXmlSerializer::IsValueAvailable(std::string_view) {
  return true;
}

std::string TSimpleXmlSerializer::GetDataAsString() {
  if (FReader)
    return FReader->GetDataAsString();
  if (FWriter)
    return FWriter->GetDataAsString();
  return {};
}

void TSimpleXmlSerializer::SetDataAsString(std::string_view) {}
void TSimpleXmlSerializer::LoadFromStream(TStream*) {}
void TSimpleXmlSerializer::SaveToStream(TStream*) {}

namespace {
// Being [[noreturn]] lets the getters that call it end without a return value.
[[noreturn]] void NotSupported(std::string_view AMethod) {
  throw ENotSupportedException::CreateFmt("Method [{}] is not supported by TSimpleXmlSerializer", AMethod);
}
} // namespace

void TSimpleXmlSerializer::AddStringAttributeToCurrentNode(std::string_view, std::string_view) {
  NotSupported("AddStringAttributeToCurrentNode");
}
void TSimpleXmlSerializer::AddIntegerAttributeToCurrentNode(std::string_view, std::int32_t) {
  NotSupported("AddIntegerAttributeToCurrentNode");
}
std::string TSimpleXmlSerializer::GetStringAttributeFromCurrentNode(std::string_view, std::string_view) {
  NotSupported("GetStringAttributeFromCurrentNode");
}
std::int32_t TSimpleXmlSerializer::GetIntegerAttributeFromCurrentNode(std::string_view, std::int32_t) {
  NotSupported("GetIntegerAttributeFromCurrentNode");
}

// ---------------- TSimpleXmlIterator ----------------

TSimpleXmlIterator::TSimpleXmlIterator(std::string_view ACaption, const TFormatSettings& AFormatSettings,
                                       std::function<int()> AGetHierarchyLevelFunc, IXmlReaderPtr AParser)
    : FCaption(ACaption), FParser(std::move(AParser)), FGetHierarchyLevelFunc(std::move(AGetHierarchyLevelFunc)),
      FStartingLevel(FGetHierarchyLevelFunc()), FFormatSettings(AFormatSettings) {
  if (!FParser)
    throw EInvalidOperation("The serializer has no reader");
}

bool TSimpleXmlIterator::MoveNext() {
  std::string tag;
  // The first element gives the caption for the rest of the walk. Peeking first leaves a closing
  // tag unread for EndObjectRead.
  if (FCaption.empty()) {
    if (FParser->PeekTag(tag) != TReadTagResult::rtSuccess)
      return false;
    FParser->ReadTag(tag);
    FCaption = tag;
    FCurrentName = tag;
    FLastStrValue.reset();
    return true;
  }
  // Drops the former element's cached text. That element must have been read by now, through
  // AsString or as an object: PeekTag throws if unread text stands before the next tag.
  FLastStrValue.reset();
  if (FParser->PeekTag(tag) != TReadTagResult::rtSuccess)
    return false;
  // On the starting level an element of any name is accepted; on another level a different name
  // ends the walk with its tag left unread.
  if (!SameText(tag, FCaption) && FGetHierarchyLevelFunc() != FStartingLevel)
    return false;
  const auto result = FParser->ReadTag(tag);
  FCurrentName = tag;
  return result != TReadTagResult::rtFailed;
}

std::string TSimpleXmlIterator::AsString() const {
  // Reading moves the reader past the element, so the text is cached: AsInteger followed by
  // AsString must not read twice.
  if (!FLastStrValue) {
    std::string value;
    FParser->ReadValue(value);
    std::string tag;
    FParser->ReadTag(tag);
    FLastStrValue = std::move(value);
  }
  return *FLastStrValue;
}

bool TSimpleXmlIterator::AsBoolean() const {
  bool v;
  return TryStrToBool(AsString(), v) && v;
}

std::int32_t TSimpleXmlIterator::AsInteger() const {
  int v;
  return TryStrToInt(AsString(), v) ? v : 0;
}

std::int64_t TSimpleXmlIterator::AsInt64() const {
  std::int64_t v;
  return TryStrToInt64(AsString(), v) ? v : 0;
}

double TSimpleXmlIterator::AsFloat() const {
  double v;
  return TryStrToFloat(AsString(), v, FFormatSettings) ? v : 0.0;
}

std::int64_t TSimpleXmlIterator::AsCurrency() const {
  std::int64_t v;
  return TSerializer::TryParseCurrency(AsString(), v) ? v : 0;
}

namespace {

// Exactly ACount digits at APos.
bool ReadDigits(std::string_view S, std::size_t& APos, std::size_t ACount, int& AValue) noexcept {
  // APos must not exceed S.size(), or the unsigned subtraction would wrap; the callers keep to
  // this by advancing only over characters found. On failure APos and AValue stay unchanged.
  if (S.size() - APos < ACount)
    return false;
  int v = 0;
  for (std::size_t i = 0; i < ACount; ++i) {
    const char c = S[APos + i];
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
  }
  APos += ACount;
  AValue = v;
  return true;
}

bool Skip(std::string_view S, std::size_t& APos, char AChar) noexcept {
  if (APos >= S.size() || S[APos] != AChar)
    return false;
  ++APos;
  return true;
}

// YYYY-MM-DD[Thh:mm[:ss[.f...]][Z|+hh:mm|-hh:mm]], as local time. A numeric offset is
// converted from; "Z" is taken as written, since the serializers write local values with it.
bool TryReadIsoDateTime(std::string_view S, TDateTime& AValue) noexcept {
  std::size_t p = 0;
  int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
  if (!ReadDigits(S, p, 4, y) || !Skip(S, p, '-') || !ReadDigits(S, p, 2, mo) || !Skip(S, p, '-') ||
      !ReadDigits(S, p, 2, d))
    return false;
  if (p < S.size()) {
    if (!Skip(S, p, 'T') || !ReadDigits(S, p, 2, h) || !Skip(S, p, ':') || !ReadDigits(S, p, 2, mi))
      return false;
    if (Skip(S, p, ':')) {
      if (!ReadDigits(S, p, 2, sec))
        return false;
      if (Skip(S, p, '.')) {
        const std::size_t start = p;
        // milliseconds from the first three digits; further ones are read and dropped
        for (; p < S.size() && S[p] >= '0' && S[p] <= '9'; ++p)
          if (p - start < 3)
            ms = ms * 10 + (S[p] - '0');
        if (p == start || p - start > 9)
          return false;
        // Pads a short fraction to milliseconds: ".5" gives 5, then 50, then 500, while ".12345"
        // has already stopped at 123.
        for (std::size_t n = p - start; n < 3; ++n)
          ms *= 10;
      }
    }
  }
  TDateTime stamp;
  if (!TryEncodeDateTime(y, mo, d, h, mi, sec, ms, stamp))
    return false;
  if (p == S.size() || (S[p] == 'Z' && p + 1 == S.size())) {
    AValue = stamp;
    return true;
  }
  if (S[p] != '+' && S[p] != '-')
    return false;
  const int sign = S[p++] == '-' ? -1 : 1;
  int oh, om;
  if (!ReadDigits(S, p, 2, oh) || !Skip(S, p, ':') || !ReadDigits(S, p, 2, om) || oh > 23 || om > 59 || p != S.size())
    return false;
  // The offset is subtracted to reach UTC: 00:30+02:00 goes back 120 minutes to 22:30 of the day
  // before, which is then turned into local time.
  const TDateTime local = UtcToLocal(IncMinute(stamp, -sign * (oh * 60 + om)));
  int ly, lm, ld;
  // the offset may move a stamp at either end of the calendar out of it
  if (!DecodeDate(local, ly, lm, ld) || ly < 1 || ly > 9999)
    return false;
  AValue = local;
  return true;
}

} // namespace

TDateTime TSimpleXmlIterator::AsDateTime() const {
  TDateTime v;
  return TryReadIsoDateTime(AsString(), v) ? v : NoDateTime;
}

QUIL_DEFINE_CLASSES(TSimpleXmlSerializer);

} // namespace quil
