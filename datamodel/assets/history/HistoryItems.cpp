#include "datamodel/assets/history/HistoryItems.h"

#include "core/lists/CollectionUpdater.h"

namespace quil {

void THistoryChild::Assign(const TObject& ASource) {
  if (auto LSource = dynamic_cast<const THistoryChild*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

void THistoryItem::Assign(const TObject& ASource) {
  // the change list is emptied before it is refilled, so assigning the item itself must stop here
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const THistoryItem*>(&ASource);
  if (!LSource) return;
  FHistoryDate = LSource->FHistoryDate;
  FModifier = LSource->FModifier;
  // entries are plain objects without identity of their own: every one is copied afresh
  FChanges.Clear();
  for (const THistoryChild* LChange : LSource->FChanges) {
    auto LCopy = std::make_unique<THistoryChild>();
    LCopy->Assign(*LChange);
    FChanges.Add(std::move(LCopy));
  }
}

void TAssetHistory::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TAssetHistory*>(&ASource)) AssignDeclaredFields(*LSource);
}

void TCustomFieldValueHistory::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TCustomFieldValueHistory*>(&ASource);
  if (!LSource) return;
  FItemId = LSource->FItemId;
  FHistoryAction = LSource->FHistoryAction;
  TCollectionUpdater<TCustomFieldValue>::UpdateSingleList(LSource->FValues, FValues, AllUpdateActions);
}

void TAssetLinkedItemHistory::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TAssetLinkedItemHistory*>(&ASource)) AssignDeclaredFields(*LSource);
}

void TAssetLinkHistory::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TAssetLinkHistory*>(&ASource)) AssignDeclaredFields(*LSource);
}

void TAssetClientLinkHistory::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TAssetClientLinkHistory*>(&ASource)) AssignDeclaredFields(*LSource);
}

void TAssetDocumentLinkHistory::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TAssetDocumentLinkHistory*>(&ASource)) AssignDeclaredFields(*LSource);
}

QUIL_DEFINE_CLASSES(
    THistoryChild, THistoryItem, TAssetHistory, TCustomFieldValueHistory, TAssetLinkedItemHistory,
    TAssetLinkHistory, TAssetClientLinkHistory, TAssetDocumentLinkHistory);

} // namespace quil
