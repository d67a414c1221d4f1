/*
 * Keeps raw object pointers in a vector and tells the handlers of a change once the vector has
 * been altered. Additions are checked against the item class first. Whether a removed object is
 * freed depends on FOwnsObjects at the moment of release, after the handlers have run. Handlers
 * run inside the changing call, so an exception from one reaches the caller with the change
 * already made.
 */
#include "platform/collections/ObjectList.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

// The handlers go first, and owned objects are then freed in list order without a caRemoved for
// them.
TObjectListBase::~TObjectListBase() {
  FOnChanged.Clear();
  if (FOwnsObjects)
    for (TObject* p : FItems)
      delete p;
}

void TObjectListBase::CheckItem(const TObject* AItem) const {
  if (!AItem)
    throw EArgumentNilException("Item is not assigned");
  if (!AItem->InheritsFrom(FItemClass))
    throw EListError::CreateFmt("{} is not a {}", AItem->ClassName(), FItemClass.Name());
}

// ALimit is the count for an existing item and one more for an insertion: with 3 items, index 3
// raises in ObjectAt but appends in InsertObject.
void TObjectListBase::CheckIndex(std::size_t AIndex, std::size_t ALimit) const {
  if (AIndex >= ALimit)
    throw EArgumentOutOfRangeException::CreateFmt("List index {} out of bounds ({})", AIndex, FItems.size());
}

void TObjectListBase::Notify(TObject* AItem, TCollectionChangedAction AAction) {
  if (FOnChanged.CanInvoke())
    FOnChanged.Invoke(*this, AItem, AAction);
}

void TObjectListBase::Release(TObject* AItem) noexcept {
  if (FOwnsObjects)
    delete AItem;
}

TObject* TObjectListBase::ObjectAt(std::size_t AIndex) const {
  CheckIndex(AIndex, FItems.size());
  return FItems[AIndex];
}

std::ptrdiff_t TObjectListBase::IndexOfObject(const TObject* AItem) const noexcept {
  auto It = std::find(FItems.begin(), FItems.end(), AItem);
  return It == FItems.end() ? -1 : It - FItems.begin();
}

void TObjectListBase::AddObject(std::unique_ptr<TObject> AItem) {
  InsertObject(FItems.size(), std::move(AItem));
}

void TObjectListBase::InsertObject(std::size_t AIndex, std::unique_ptr<TObject> AItem) {
  CheckItem(AItem.get());
  CheckIndex(AIndex, FItems.size() + 1);
  // a list that does not own its objects would lose this one
  if (!FOwnsObjects)
    throw EListError("The list does not own its objects; add a reference");
  TObject* p = AItem.get();
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(AIndex), p);
  // Released only now: if the insertion throws, AItem still frees the object.
  AItem.release();
  Notify(p, TCollectionChangedAction::caAdded);
}

void TObjectListBase::AddReference(TObject* AItem) {
  CheckItem(AItem);
  FItems.push_back(AItem);
  Notify(AItem, TCollectionChangedAction::caAdded);
}

void TObjectListBase::Delete(std::size_t AIndex) {
  CheckIndex(AIndex, FItems.size());
  TObject* p = FItems[AIndex];
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(AIndex));
  // The guard frees the object after the handlers have seen it, also when one of them throws.
  struct TRelease {
    TObjectListBase* List;
    TObject* Item;
    ~TRelease() { List->Release(Item); }
  } release{this, p};
  Notify(p, TCollectionChangedAction::caRemoved);
}

std::ptrdiff_t TObjectListBase::RemoveObject(const TObject* AItem) {
  const auto i = IndexOfObject(AItem);
  if (i >= 0)
    Delete(static_cast<std::size_t>(i));
  return i;
}

std::unique_ptr<TObject> TObjectListBase::ExtractObject(const TObject* AItem) {
  const auto i = IndexOfObject(AItem);
  if (i < 0)
    return nullptr;
  TObject* p = FItems[static_cast<std::size_t>(i)];
  FItems.erase(FItems.begin() + i);
  std::unique_ptr<TObject> result(p);
  Notify(p, TCollectionChangedAction::caExtracted);
  return result;
}

void TObjectListBase::Clear() {
  // Going from the end avoids shifting the rest; an item that a handler adds meanwhile is removed
  // too.
  while (!FItems.empty())
    Delete(FItems.size() - 1);
}

// ATo is the position in the finished list: moving 0 to 2 in A B C D first leaves B C D, then
// gives B C A D.
void TObjectListBase::Move(std::size_t AFrom, std::size_t ATo) {
  CheckIndex(AFrom, FItems.size());
  CheckIndex(ATo, FItems.size());
  if (AFrom == ATo)
    return;
  TObject* p = FItems[AFrom];
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(AFrom));
  FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(ATo), p);
  Notify(p, TCollectionChangedAction::caMoved);
}

void TObjectListBase::Exchange(std::size_t A, std::size_t B) {
  CheckIndex(A, FItems.size());
  CheckIndex(B, FItems.size());
  std::swap(FItems[A], FItems[B]);
  Notify(FItems[A], TCollectionChangedAction::caMoved);
  Notify(FItems[B], TCollectionChangedAction::caMoved);
}

} // namespace quil
