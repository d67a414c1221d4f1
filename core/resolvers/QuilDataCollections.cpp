/*
 * Builds the typed data-item list; the element class is checked while the base's argument is
 * evaluated, so a class outside the TQuilData tree throws before any list exists.
 */
#include "core/resolvers/QuilDataCollections.h"

namespace quil {

namespace {
const TClassInfo& CheckedElementClass(const TClassInfo& AElementClass) {
  if (!AElementClass.InheritsFrom(TQuilData::StaticClassInfo()))
    throw EArgumentException::CreateFmt("{} is not a data item class", AElementClass.Name());
  return AElementClass;
}
} // namespace

TQuilDataList::TQuilDataList(bool AOwnsObjects, const TClassInfo& AElementClass)
    : TObjectListBase(CheckedElementClass(AElementClass), AOwnsObjects) {}

} // namespace quil
