/*
 * Counts the holders of a record's anchor and frees it with the last one.
 */
#include "core/data/RecordRef.h"

#include "core/data/QuilData.h"

namespace quil::detail {

TRecordAnchor* RetainAnchorOf(const TQuilData& ARecord) {
  // The initial 1 stands for the record; the retain below makes it 2 with the first reference.
  if (!ARecord.FAnchor)
    ARecord.FAnchor = new TRecordAnchor{const_cast<TQuilData*>(&ARecord), 1};
  RetainAnchor(ARecord.FAnchor);
  return ARecord.FAnchor;
}

void RetainAnchor(TRecordAnchor* AAnchor) noexcept {
  AAnchor->Count.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseAnchor(TRecordAnchor* AAnchor) noexcept {
  if (AAnchor->Count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete AAnchor;
}

void DetachAnchor(TRecordAnchor* AAnchor) noexcept {
  // Cleared before the record gives up its count, since afterwards the anchor may already be
  // freed.
  AAnchor->Target.store(nullptr, std::memory_order_release);
  ReleaseAnchor(AAnchor);
}

} // namespace quil::detail
