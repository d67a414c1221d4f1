/*
 * Supplies the parts of a serializer that do not depend on its format: getters that fall back to a
 * default, loading and saving by file name, and the nesting limits. Each getter asks the matching
 * TryGet method, which the concrete class implements. The two guards count levels per thread
 * against one limit for the process and throw EDocumentTooDeep once it is reached.
 */
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"

#include "platform/rtl/AtomicFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

namespace quil {

namespace {
std::atomic<std::int32_t> GMaxDocumentDepth{64};
// Counted per thread, since each thread has its own stack to protect: a walk on one thread uses up
// no levels of another.
thread_local std::int32_t GDocumentDepth = 0;
thread_local std::int32_t GTreeDepth = 0;
} // namespace

std::int32_t GetMaxDocumentDepth() noexcept {
  return GMaxDocumentDepth.load(std::memory_order_relaxed);
}
void SetMaxDocumentDepth(std::int32_t AValue) noexcept {
  // A limit below 1 becomes 1, so 0 or -5 still lets one level in.
  GMaxDocumentDepth.store(std::max<std::int32_t>(AValue, 1), std::memory_order_relaxed);
}

TDocumentDepthGuard::TDocumentDepthGuard() {
  // The check comes before the increment: when a constructor throws, its destructor does not run,
  // so a raised count would stay raised. With a limit of 64 the 64th nested guard takes the count
  // from 63 to 64 and the 65th throws.
  if (GDocumentDepth >= GetMaxDocumentDepth())
    throw EDocumentTooDeep(fmt::format("The document nests objects deeper than {} levels", GetMaxDocumentDepth()));
  ++GDocumentDepth;
}

TDocumentDepthGuard::~TDocumentDepthGuard() {
  --GDocumentDepth;
}

TTreeWalkGuard::TTreeWalkGuard() {
  if (GTreeDepth >= GetMaxDocumentDepth())
    throw EDocumentTooDeep(fmt::format("The tree nests deeper than {} levels", GetMaxDocumentDepth()));
  ++GTreeDepth;
}

TTreeWalkGuard::~TTreeWalkGuard() {
  --GTreeDepth;
}

void TAbstractSerializer::LoadFromFile(const std::string& AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TAbstractSerializer::SaveToFile(const std::string& AFileName) {
  AtomicSaveFile(AFileName, [this](TStream& AStream) { SaveToStream(&AStream); });
}

bool TAbstractSerializer::GetBoolean(std::string_view ACaption, bool ADefault) {
  bool v;
  // v starts without a value and is read only after true, so an override must set it before it
  // answers true.
  return TryGetBoolean(ACaption, v) ? v : ADefault;
}

void TAbstractSerializer::GetEnum(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::int64_t& AValue,
                                  std::int64_t ADefault) {
  std::int64_t v;
  if (TryGetEnum(ACaption, ATypeInfo, v)) {
    AValue = v;
    return;
  }
  const auto* enumHandle = dynamic_cast<const TEnumInfo*>(&ATypeInfo);
  // Both checks run only when no value was found, and before AValue is touched, so a throw leaves
  // it as it was.
  if (!enumHandle || !enumHandle->InRange(ADefault))
    throw EConvertError::CreateFmt("{} does not have a default of 0", ATypeInfo.Name());
  if (enumHandle->StorageSize() > 2)
    throw EConvertError::CreateFmt("{} is too large", ATypeInfo.Name());
  AValue = ADefault;
}

void TAbstractSerializer::GetEnumSet(std::string_view ACaption, const TTypeInfo& ATypeInfo, std::uint64_t& AValue) {
  TryGetEnumSet(ACaption, ATypeInfo, AValue);
}

std::uint8_t TAbstractSerializer::GetByte(std::string_view ACaption, std::uint8_t ADefault) {
  std::uint8_t v;
  return TryGetByte(ACaption, v) ? v : ADefault;
}

std::int32_t TAbstractSerializer::GetInteger(std::string_view ACaption, std::int32_t ADefault) {
  std::int32_t v;
  return TryGetInteger(ACaption, v) ? v : ADefault;
}

std::int64_t TAbstractSerializer::GetInt64(std::string_view ACaption, std::int64_t ADefault) {
  std::int64_t v;
  return TryGetInt64(ACaption, v) ? v : ADefault;
}

double TAbstractSerializer::GetFloat(std::string_view ACaption, double ADefault) {
  double v;
  return TryGetFloat(ACaption, v) ? v : ADefault;
}

TDateTime TAbstractSerializer::GetDateTime(std::string_view ACaption, TDateTime ADefault) {
  TDateTime v;
  return TryGetDateTime(ACaption, v) ? v : ADefault;
}

std::int64_t TAbstractSerializer::GetCurrency(std::string_view ACaption, std::int64_t ADefault) {
  std::int64_t v;
  return TryGetCurrency(ACaption, v) ? v : ADefault;
}

std::string TAbstractSerializer::GetString(std::string_view ACaption, std::string_view ADefault) {
  std::string v;
  return TryGetString(ACaption, v) ? v : std::string(ADefault);
}

void TAbstractSerializer::GetStrings(std::string_view ACaption, TStringList& AValue) {
  TryGetStrings(ACaption, AValue);
}

void TAbstractSerializer::GetStream(std::string_view ACaption, TStream& AValue) {
  TryGetStream(ACaption, AValue);
}

QUIL_DEFINE_CLASSES(TAbstractSerializer);

} // namespace quil
