/*
 * Copies history records one inheritance level at a time. Each Assign below THistoryItem first
 * lets its base copy, then casts the source to its own class and copies only what that class
 * declares. A source that shares just a base class therefore fills the common part and leaves the
 * rest as it was. The change entries and the custom-field values are lists of objects and get
 * their own handling.
 */
#include "datamodel/assets/history/HistoryItems.h"

#include "core/lists/CollectionUpdater.h"

namespace quil {

void THistoryChild::Assign(const TObject& ASource) {
  // The cast yields null for a foreign source, and the second test skips copying the entry onto
  // itself.
  if (auto source = dynamic_cast<const THistoryChild*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

void THistoryItem::Assign(const TObject& ASource) {
  // the change list is emptied before it is refilled, so assigning the item itself must stop here
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THistoryItem*>(&ASource);
  // Reached with the base part already copied; this item's date, modifier and changes then stay
  // untouched.
  if (!source)
    return;
  FHistoryDate = source->FHistoryDate;
  FModifier = source->FModifier;
  // entries are plain objects without identity of their own: every one is copied afresh
  FChanges.Clear();
  for (const THistoryChild* change : source->FChanges) {
    // The unique_ptr holds the copy until the list takes it, so a throwing Assign leaks nothing.
    auto copy = std::make_unique<THistoryChild>();
    copy->Assign(*change);
    FChanges.Add(std::move(copy));
  }
}

void TAssetHistory::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetHistory*>(&ASource))
    AssignDeclaredFields(*source);
}

void TCustomFieldValueHistory::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TCustomFieldValueHistory*>(&ASource);
  if (!source)
    return;
  FItemId = source->FItemId;
  FHistoryAction = source->FHistoryAction;
  // Unlike the change entries, the values are not cleared first: the updater brings the existing
  // list in line with the source's.
  TCollectionUpdater<TCustomFieldValue>::UpdateSingleList(source->FValues, FValues, AllUpdateActions);
}

void TAssetLinkedItemHistory::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetLinkedItemHistory*>(&ASource))
    AssignDeclaredFields(*source);
}

void TAssetLinkHistory::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  // For a source that is another kind of link history, the cast fails and only the common link
  // fields are taken over.
  if (auto source = dynamic_cast<const TAssetLinkHistory*>(&ASource))
    AssignDeclaredFields(*source);
}

void TAssetClientLinkHistory::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetClientLinkHistory*>(&ASource))
    AssignDeclaredFields(*source);
}

void TAssetDocumentLinkHistory::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetDocumentLinkHistory*>(&ASource))
    AssignDeclaredFields(*source);
}

QUIL_DEFINE_CLASSES(THistoryChild, THistoryItem, TAssetHistory, TCustomFieldValueHistory, TAssetLinkedItemHistory,
                    TAssetLinkHistory, TAssetClientLinkHistory, TAssetDocumentLinkHistory);

} // namespace quil
