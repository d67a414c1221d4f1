/*
 * Answers questions about mappings from the type information: which options a property's
 * attributes carry, which properties remain once re-declared names are dropped, and which salt a
 * class declares.
 */
#include "core/serialization/ObjectMapperAttributes.h"

#include <algorithm>

#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {
bool HasMappingOption(const TPropertyInfo& AProperty, TMappingOption AOption) {
  for (const auto& attribute : AProperty.Attributes()) {
    // Stays empty for an attribute of another kind, so an aggregation or a list element name does
    // not answer yes.
    TMappingOptions options;
    if (auto* m = dynamic_cast<const MappingAttribute*>(attribute.get()))
      options = m->MappingOptions();
    else if (auto* s = dynamic_cast<const SerializationMappingAttribute*>(attribute.get()))
      options = s->MappingOptions();
    else if (auto* d = dynamic_cast<const DatabaseMappingAttribute*>(attribute.get()))
      options = d->MappingOptions();
    if (options.Contains(AOption))
      return true;
  }
  return false;
}
} // namespace

bool IsCryptedProperty(const TPropertyInfo& AProperty) {
  return HasMappingOption(AProperty, TMappingOption::moCrypted);
}

bool IsSecretProperty(const TPropertyInfo& AProperty) {
  return HasMappingOption(AProperty, TMappingOption::moSecret);
}

std::vector<const TPropertyInfo*> VisibleProperties(const TClassInfo& AClass) {
  std::vector<const TPropertyInfo*> result;
  // The first of two names equal ignoring case is kept, so a descendant's re-declaration wins
  // because Properties() lists the most derived class first.
  for (const TPropertyInfo* property : AClass.Properties())
    if (std::none_of(result.begin(), result.end(),
                     [&](const TPropertyInfo* ASeen) { return SameText(ASeen->Name(), property->Name()); }))
      result.push_back(property);
  return result;
}

std::string EncryptionSaltOf(const TClassInfo& AClass) {
  const auto* salt = AClass.GetAttribute<EncryptionSaltAttribute>();
  return salt ? salt->Name() : std::string();
}

} // namespace quil
