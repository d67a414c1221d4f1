#pragma once
// Value resolvers: look an item's name or the item itself up by a key. The resolvers over an
// item list keep a dictionary (keys ignoring case) that follows the list and its items through
// their change events; the default resolvers answer without any list.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/data/QuilData.h"
#include "core/validation/Providers.h"
#include "platform/rtl/SharedMutex.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// Keys compared ordinally without regard to case.
template <class V>
using TTextDictionary = std::unordered_map<std::string, V, TextHasher, TextEqual>;

class IStringValueResolver {
public:
  static constexpr std::string_view IID = "{5ECB3DE3-8009-44A3-B1A8-ED1057FDA11D}";
  virtual ~IStringValueResolver() = default;
  virtual std::string ResolveStringValue(const std::string& AInput) = 0;
  virtual bool TryResolveStringValue(const std::string& AInput, std::string& AOutput) = 0;
};

class IStringsValueResolver : public IStringValueResolver {
public:
  static constexpr std::string_view IID = "{1BA315B6-2B06-47A7-A197-E2EFA8138687}";
  virtual TTextDictionary<std::string> ResolveStringValues(std::span<const std::string> AInput) = 0;
};

class IStringPairResolver {
public:
  static constexpr std::string_view IID = "{F780D968-4859-4679-AB4F-D31F8E21CBFA}";
  virtual ~IStringPairResolver() = default;
  virtual std::string ResolveStringValue(const std::string& AInput1, const std::string& AInput2) = 0;
  virtual bool TryResolveStringValue(const std::string& AInput1, const std::string& AInput2, std::string& AOutput) = 0;
};

class IObjectIdValueResolver {
public:
  static constexpr std::string_view IID = "{479B65F8-A2D0-445B-BAB7-7ED35C26C4E0}";
  virtual ~IObjectIdValueResolver() = default;
  virtual TQuilData* ResolveObjectIdValue(const std::string& AInput) = 0;
  virtual bool TryResolveObjectIdValue(const std::string& AInput, TQuilData*& AOutput) = 0;
};

using TQuilDataValueResolverKeyGeneratorFunc = std::function<std::string(const TQuilData&)>;

// ---------------- default resolvers ----------------

class TDefaultStringValueResolver final : public IStringValueResolver {
public:
  std::string ResolveStringValue(const std::string& AInput) override { return AInput; }
  bool TryResolveStringValue(const std::string& AInput, std::string& AOutput) override;
};

// "a b" for the inputs a and b.
class TDefaultStringPairResolver final : public IStringPairResolver {
public:
  std::string ResolveStringValue(const std::string& AInput1, const std::string& AInput2) override;
  bool TryResolveStringValue(const std::string& AInput1, const std::string& AInput2, std::string& AOutput) override;
};

class TDefaultObjectIdValueResolver final : public IObjectIdValueResolver {
public:
  TQuilData* ResolveObjectIdValue(const std::string&) override { return nullptr; }
  bool TryResolveObjectIdValue(const std::string&, TQuilData*& AOutput) override;
};

// ---------------- resolvers over a watched list ----------------

// Watches a list of data items (neither the list nor its items are owned; the list must
// outlive the resolver, and items leave the list before they are freed). The dictionary is
// filled by AfterConstruction, which MakeResolver runs once the object is complete, so that
// overrides take part; a resolver built otherwise fills it on its first lookup.
class TCustomQuilDataValueResolver {
public:
  explicit TCustomQuilDataValueResolver(TObjectListBase& AItems);
  virtual ~TCustomQuilDataValueResolver();
  TCustomQuilDataValueResolver(const TCustomQuilDataValueResolver&) = delete;
  TCustomQuilDataValueResolver& operator=(const TCustomQuilDataValueResolver&) = delete;

  // Fills the dictionary; runs once, later calls do nothing.
  void AfterConstruction();
  TObjectListBase& Items() const noexcept { return FItems; }

protected:
  virtual void DoAfterConstruction() { InitLookupDictionary(); }
  virtual void AddItemToLookupDict(TQuilData& AItem) = 0;
  virtual void RemoveItemFromLookupDict(TQuilData& AItem) = 0;
  virtual void UpdateItemInLookupDict(TQuilData& AItem) = 0;
  // Every item of the list in order through AddItem.
  virtual void InitLookupDictionary();

  void AddItem(TQuilData& AItem);
  void RemoveItem(TQuilData& AItem);
  void ItemListChanged(TObject* AItem, TCollectionChangedAction AAction);
  void SingleItemChanged(TObject* ASender);
  void DisconnectListEventHandler();
  bool Constructed() const noexcept { return FConstructed.load(std::memory_order_acquire); }

private:
  TObjectListBase& FItems;
  TSubscription FListSubscription;
  std::unordered_map<const TQuilData*, TSubscription> FItemSubscriptions;
  std::once_flag FConstructOnce;
  std::atomic<bool> FConstructed{false};
};

// Creates a resolver and fills its dictionary once it is complete.
template <class T, class... A>
std::shared_ptr<T> MakeResolver(A&&... AArgs) {
  auto resolver = std::make_shared<T>(std::forward<A>(AArgs)...);
  resolver->AfterConstruction();
  return resolver;
}

// The name of an item by its ID.
class TQuilDataNameValueResolver : public TCustomQuilDataValueResolver, public IStringValueResolver {
public:
  using TCustomQuilDataValueResolver::TCustomQuilDataValueResolver;

  std::string ResolveStringValue(const std::string& AInput) override;
  bool TryResolveStringValue(const std::string& AInput, std::string& AOutput) override;
  // Re-reads the whole list, e.g. after its provider loaded it.
  virtual void AfterLoadData();

protected:
  virtual std::string GetNameValue(const TQuilData& AItem) const { return AItem.GetName(); }
  void AddItemToLookupDict(TQuilData& AItem) override;
  void RemoveItemFromLookupDict(TQuilData& AItem) override;
  void UpdateItemInLookupDict(TQuilData& AItem) override;

private:
  TTextDictionary<std::string> FLookupDict;
};

// The item itself by a key (its ID unless a key generator says otherwise). When two items
// share a key the first added wins until the other one changes.
class TQuilDataObjectIdValueResolver : public TCustomQuilDataValueResolver, public IObjectIdValueResolver {
public:
  explicit TQuilDataObjectIdValueResolver(TObjectListBase& AItems,
                                          TQuilDataValueResolverKeyGeneratorFunc AKeyGeneratorFunc = {});

  // The try form's item, or none.
  TQuilData* ResolveObjectIdValue(const std::string& AInput) final;
  bool TryResolveObjectIdValue(const std::string& AInput, TQuilData*& AOutput) override;

protected:
  void DoAfterConstruction() override { CreateAndInitLookupDict(); }
  // Creates the dictionary and fills it from the list.
  virtual void CreateAndInitLookupDict();
  virtual std::string GenerateKey(const TQuilData& AItem) const { return AItem.GetID(); }
  std::string KeyOf(const TQuilData& AItem) const;
  void AddItemToLookupDict(TQuilData& AItem) override;
  void RemoveItemFromLookupDict(TQuilData& AItem) override;
  void UpdateItemInLookupDict(TQuilData& AItem) override;
  TTextDictionary<TQuilData*>& LookupDict() noexcept { return FLookupDict; }

private:
  TTextDictionary<TQuilData*> FLookupDict;
  TQuilDataValueResolverKeyGeneratorFunc FKeyGeneratorFunc;
};

// The object lookup for several threads: changes under the write lock, lookups under the
// read lock.
class TQuilDataObjectIdValueResolverSynchronized : public TQuilDataObjectIdValueResolver {
public:
  using TQuilDataObjectIdValueResolver::TQuilDataObjectIdValueResolver;

  bool TryResolveObjectIdValue(const std::string& AInput, TQuilData*& AOutput) override;

protected:
  void AddItemToLookupDict(TQuilData& AItem) override;
  void RemoveItemFromLookupDict(TQuilData& AItem) override;
  void UpdateItemInLookupDict(TQuilData& AItem) override;

private:
  mutable TSharedMutex FSynchronizer;
};

// The object lookup over a list provider's list, filled once the provider has loaded: by its
// after-load event, or on the first lookup (which loads an empty provider).
class TQuilDataObjectIdValueResolverListProvider : public TQuilDataObjectIdValueResolver {
public:
  explicit TQuilDataObjectIdValueResolverListProvider(std::shared_ptr<IListProvider<TQuilData>> AItemsProvider);

  bool TryResolveObjectIdValue(const std::string& AInput, TQuilData*& AOutput) override;
  bool IsDataLoaded() const noexcept { return FIsDataLoaded; }

protected:
  void CreateAndInitLookupDict() override {}
  virtual void AfterLoadData();
  void HandleListProviderAfterLoad(bool ASuccess);

private:
  std::shared_ptr<IListProvider<TQuilData>> FItemsProvider;
  bool FIsDataLoaded = false;
  TSubscription FAfterLoadSubscription;
};

} // namespace quil
