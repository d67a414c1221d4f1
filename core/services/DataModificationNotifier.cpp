/*
 * Breaks each plural announcement into singular ones through EachItem, passing the caller's id
 * along unchanged. The singular forms are virtual, so a descendant that overrides just those still
 * sees every non-null item of a plural call.
 */
#include "core/services/DataModificationNotifier.h"

namespace quil {

namespace {
// Null entries are skipped because ACall takes a reference: a, null, b leads to two calls, for a
// and then b. An exception from ACall ends the loop, and the later items are not announced.
void EachItem(TQuilDataItems AItems, auto&& ACall) {
  for (TQuilData* item : AItems)
    if (item)
      ACall(*item);
}
} // namespace

void TDataModificationNotifier::AfterItemsAdded(const std::string& ACallerId, TQuilDataItems AItems) {
  EachItem(AItems, [&](TQuilData& AItem) { AfterItemAdded(ACallerId, AItem); });
}

void TDataModificationNotifier::AfterItemsChanged(const std::string& ACallerId, TQuilDataItems AItems) {
  EachItem(AItems, [&](TQuilData& AItem) { AfterItemChanged(ACallerId, AItem); });
}

void TDataModificationNotifier::AfterItemsDeleted(const std::string& ACallerId, TQuilDataItems AItems) {
  EachItem(AItems, [&](TQuilData& AItem) { AfterItemDeleted(ACallerId, AItem); });
}

void TDataModificationNotifier::BeforeItemsAdded(const std::string& ACallerId, TQuilDataItems AItems) {
  EachItem(AItems, [&](TQuilData& AItem) { BeforeItemAdded(ACallerId, AItem); });
}

void TDataModificationNotifier::BeforeItemsChanged(const std::string& ACallerId, TQuilDataItems AItems) {
  EachItem(AItems, [&](TQuilData& AItem) { BeforeItemChanged(ACallerId, AItem); });
}

void TDataModificationNotifier::BeforeItemsDeleted(const std::string& ACallerId, TQuilDataItems AItems) {
  EachItem(AItems, [&](TQuilData& AItem) { BeforeItemDeleted(ACallerId, AItem); });
}

const TClassInfo& TDefaultDataModificationNotifier::GetItemClass() const {
  // ClassName is asked of the instance, so the message names the descendant that lacks an
  // override.
  throw ENotImplemented(ClassName() + ".GetItemClass");
}

QUIL_DEFINE_CLASSES(TDataModificationNotifier, TDefaultDataModificationNotifier);

} // namespace quil
