/*
 * Answers lookups from a dictionary that is filled once and then kept in step with a watched list.
 * List events add, remove or rewrite entries, and an item entered through AddItem is also
 * subscribed to, so its own changes rewrite its entry. The try methods of the list resolvers call
 * AfterConstruction first, which makes a late fill possible. Derived classes decide what is
 * stored: names, item pointers, pointers behind a lock, or pointers taken from a provider once it
 * has loaded.
 */
#include "core/resolvers/ValueResolver.h"

namespace quil {

// ---------------- default resolvers ----------------

bool TDefaultStringValueResolver::TryResolveStringValue(const std::string& AInput, std::string& AOutput) {
  AOutput = AInput;
  return true;
}

std::string TDefaultStringPairResolver::ResolveStringValue(const std::string& AInput1, const std::string& AInput2) {
  return AInput1 + ' ' + AInput2;
}

bool TDefaultStringPairResolver::TryResolveStringValue(const std::string& AInput1, const std::string& AInput2,
                                                       std::string& AOutput) {
  AOutput = ResolveStringValue(AInput1, AInput2);
  return true;
}

bool TDefaultObjectIdValueResolver::TryResolveObjectIdValue(const std::string&, TQuilData*& AOutput) {
  AOutput = nullptr;
  return false;
}

// ---------------- watching a list ----------------

TCustomQuilDataValueResolver::TCustomQuilDataValueResolver(TObjectListBase& AItems) : FItems(AItems) {
  FListSubscription = FItems.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { ItemListChanged(AItem, AAction); });
}

TCustomQuilDataValueResolver::~TCustomQuilDataValueResolver() {
  DisconnectListEventHandler();
}

void TCustomQuilDataValueResolver::AfterConstruction() {
  // Threads that arrive during the fill wait here until it is done. If the fill throws,
  // FConstructed stays false and the next call tries again.
  std::call_once(FConstructOnce, [this] { DoAfterConstruction(); });
  // Set only after the fill, so that ItemListChanged ignores events until the dictionary is
  // complete. The release store pairs with the acquire load in Constructed: a thread that sees
  // true also sees the filled dictionary.
  FConstructed.store(true, std::memory_order_release);
}

void TCustomQuilDataValueResolver::InitLookupDictionary() {
  for (std::size_t i = 0; i < FItems.Count(); ++i)
    if (auto* item = dynamic_cast<TQuilData*>(FItems.ObjectAt(i)))
      AddItem(*item);
}

void TCustomQuilDataValueResolver::AddItem(TQuilData& AItem) {
  AddItemToLookupDict(AItem);
  FItemSubscriptions[&AItem] = AItem.GetOnChanged().Subscribe([this](TObject* ASender) { SingleItemChanged(ASender); });
}

void TCustomQuilDataValueResolver::RemoveItem(TQuilData& AItem) {
  // The entry goes while the item can still be read, because the overrides take the key from the
  // item itself.
  RemoveItemFromLookupDict(AItem);
  FItemSubscriptions.erase(&AItem);
}

void TCustomQuilDataValueResolver::ItemListChanged(TObject* AItem, TCollectionChangedAction AAction) {
  // before the dictionary is filled, filling it will see the list as it is then
  if (!Constructed())
    return;
  auto* item = dynamic_cast<TQuilData*>(AItem);
  if (!item)
    return;
  switch (AAction) {
  case TCollectionChangedAction::caAdded:
    AddItem(*item);
    break;
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    RemoveItem(*item);
    break;
  case TCollectionChangedAction::caReplaced:
  case TCollectionChangedAction::caChanged:
    // The item is written again under its present key; the rest of the list is not read.
    SingleItemChanged(item);
    break;
  case TCollectionChangedAction::caMoved:
  case TCollectionChangedAction::caReset:
    break;
  }
}

void TCustomQuilDataValueResolver::SingleItemChanged(TObject* ASender) {
  if (auto* item = dynamic_cast<TQuilData*>(ASender))
    UpdateItemInLookupDict(*item);
}

void TCustomQuilDataValueResolver::DisconnectListEventHandler() {
  FItemSubscriptions.clear();
  FListSubscription.Unsubscribe();
}

// ---------------- names ----------------

void TQuilDataNameValueResolver::AfterLoadData() {
  InitLookupDictionary();
}

void TQuilDataNameValueResolver::AddItemToLookupDict(TQuilData& AItem) {
  // Here the last item with a given ID wins, and a renamed item overwrites its old name.
  FLookupDict.insert_or_assign(AItem.GetID(), GetNameValue(AItem));
}

void TQuilDataNameValueResolver::RemoveItemFromLookupDict(TQuilData& AItem) {
  FLookupDict.erase(AItem.GetID());
}

void TQuilDataNameValueResolver::UpdateItemInLookupDict(TQuilData& AItem) {
  AddItemToLookupDict(AItem);
}

std::string TQuilDataNameValueResolver::ResolveStringValue(const std::string& AInput) {
  std::string name;
  TryResolveStringValue(AInput, name);
  return name;
}

bool TQuilDataNameValueResolver::TryResolveStringValue(const std::string& AInput, std::string& AOutput) {
  AfterConstruction();
  if (auto It = FLookupDict.find(AInput); It != FLookupDict.end()) {
    AOutput = It->second;
    return true;
  }
  AOutput.clear();
  return false;
}

// ---------------- objects ----------------

TQuilDataObjectIdValueResolver::TQuilDataObjectIdValueResolver(TObjectListBase& AItems,
                                                               TQuilDataValueResolverKeyGeneratorFunc AKeyGeneratorFunc)
    : TCustomQuilDataValueResolver(AItems), FKeyGeneratorFunc(std::move(AKeyGeneratorFunc)) {}

void TQuilDataObjectIdValueResolver::CreateAndInitLookupDict() {
  FLookupDict.clear();
  InitLookupDictionary();
}

std::string TQuilDataObjectIdValueResolver::KeyOf(const TQuilData& AItem) const {
  // A generator passed to the constructor takes precedence, so an override of GenerateKey has no
  // effect while one is set.
  return FKeyGeneratorFunc ? FKeyGeneratorFunc(AItem) : GenerateKey(AItem);
}

void TQuilDataObjectIdValueResolver::AddItemToLookupDict(TQuilData& AItem) {
  // try_emplace leaves an existing entry alone: if X and then Y are added with key "a", a lookup
  // of "A" gives X. A later change of Y goes through UpdateItemInLookupDict and makes the answer
  // Y.
  FLookupDict.try_emplace(KeyOf(AItem), &AItem);
}

void TQuilDataObjectIdValueResolver::UpdateItemInLookupDict(TQuilData& AItem) {
  FLookupDict.insert_or_assign(KeyOf(AItem), &AItem);
}

void TQuilDataObjectIdValueResolver::RemoveItemFromLookupDict(TQuilData& AItem) {
  FLookupDict.erase(KeyOf(AItem));
  // an item whose key changed is still entered under its old key: the item leaves the list
  // and may be freed, so no entry may keep pointing at it
  std::erase_if(FLookupDict, [&AItem](const auto& AEntry) { return AEntry.second == &AItem; });
}

TQuilData* TQuilDataObjectIdValueResolver::ResolveObjectIdValue(const std::string& AInput) {
  TQuilData* item = nullptr;
  TryResolveObjectIdValue(AInput, item);
  return item;
}

bool TQuilDataObjectIdValueResolver::TryResolveObjectIdValue(const std::string& AInput, TQuilData*& AOutput) {
  AfterConstruction();
  if (auto It = FLookupDict.find(AInput); It != FLookupDict.end()) {
    AOutput = It->second;
    return true;
  }
  AOutput = nullptr;
  return false;
}

// ---------------- synchronized ----------------

void TQuilDataObjectIdValueResolverSynchronized::AddItemToLookupDict(TQuilData& AItem) {
  // Readers are shut out for the whole insertion, because it may rehash the map under them.
  std::unique_lock lock(FSynchronizer);
  TQuilDataObjectIdValueResolver::AddItemToLookupDict(AItem);
}

void TQuilDataObjectIdValueResolverSynchronized::RemoveItemFromLookupDict(TQuilData& AItem) {
  std::unique_lock lock(FSynchronizer);
  TQuilDataObjectIdValueResolver::RemoveItemFromLookupDict(AItem);
}

void TQuilDataObjectIdValueResolverSynchronized::UpdateItemInLookupDict(TQuilData& AItem) {
  std::unique_lock lock(FSynchronizer);
  TQuilDataObjectIdValueResolver::UpdateItemInLookupDict(AItem);
}

bool TQuilDataObjectIdValueResolverSynchronized::TryResolveObjectIdValue(const std::string& AInput,
                                                                         TQuilData*& AOutput) {
  // Must run before the shared lock is taken: a first fill ends in AddItemToLookupDict, which
  // takes the same mutex exclusively and would wait for this thread's own read lock. The repeated
  // call in the base method then does nothing.
  AfterConstruction();
  std::shared_lock lock(FSynchronizer);
  return TQuilDataObjectIdValueResolver::TryResolveObjectIdValue(AInput, AOutput);
}

// ---------------- over a list provider ----------------

TQuilDataObjectIdValueResolverListProvider::TQuilDataObjectIdValueResolverListProvider(
    std::shared_ptr<IListProvider<TQuilData>> AItemsProvider)
    : TQuilDataObjectIdValueResolver(AItemsProvider->GetItemList()), FItemsProvider(std::move(AItemsProvider)) {
  // The base class was given the list before the pointer moved into FItemsProvider; holding that
  // pointer keeps the provider alive.
  FAfterLoadSubscription = FItemsProvider->GetOnAfterLoad().Subscribe(
      [this](TObject*, bool ASuccess) { HandleListProviderAfterLoad(ASuccess); });
}

void TQuilDataObjectIdValueResolverListProvider::HandleListProviderAfterLoad(bool ASuccess) {
  // After a failed load the subscription stays, so a later successful one can still fill the
  // dictionary; the first success ends it.
  if (!ASuccess)
    return;
  FIsDataLoaded = true;
  FAfterLoadSubscription.Unsubscribe();
  AfterLoadData();
}

void TQuilDataObjectIdValueResolverListProvider::AfterLoadData() {
  for (std::size_t i = 0; i < Items().Count(); ++i)
    if (auto* item = dynamic_cast<TQuilData*>(Items().ObjectAt(i)))
      UpdateItemInLookupDict(*item);
}

bool TQuilDataObjectIdValueResolverListProvider::TryResolveObjectIdValue(const std::string& AInput,
                                                                         TQuilData*& AOutput) {
  // Fills nothing, as CreateAndInitLookupDict is empty in this class. It sets FConstructed, so
  // that items the provider adds while loading are taken in through the list's events.
  AfterConstruction();
  if (!FIsDataLoaded) {
    if (Items().Empty()) {
      // the after-load event marks the data loaded; a failed load leaves it for the next lookup
      (void)FItemsProvider->LoadData();
    } else {
      AfterLoadData();
      FIsDataLoaded = true;
    }
  }
  return TQuilDataObjectIdValueResolver::TryResolveObjectIdValue(AInput, AOutput);
}

} // namespace quil
