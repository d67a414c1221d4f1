/*
 * Holds the single Variant type description, built on first use.
 */
#include "platform/typeinfo/ValueTypes.h"

namespace quil {

const TTypeInfo& VariantTypeInfo() {
  static const TTypeInfo Info(TTypeKind::tkVariant, "Variant");
  return Info;
}

} // namespace quil
