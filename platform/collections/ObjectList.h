#pragma once
// Lists of objects with a change event. A list that owns its objects frees them when they are
// deleted, cleared, replaced or when the list goes; ownership may be switched at run time. An
// extracted object is handed to the caller without being freed.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/collections/Events.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

enum class TCollectionChangedAction : std::uint8_t {
  caAdded,
  caRemoved,
  caExtracted,
  caReplaced,
  caMoved,
  caReset,
  caChanged
};

class TObjectListBase;
// Sender list, item, action.
using TCollectionChangedEvent = TMulticastEvent<TObjectListBase&, TObject*, TCollectionChangedAction>;

// The list seen without its item type: what generic code (mappers, updaters) works with.
class TObjectListBase : public TObject {
public:
  TObjectListBase(const TClassInfo& AItemClass, bool AOwnsObjects)
      : FItemClass(AItemClass), FOwnsObjects(AOwnsObjects) {}
  ~TObjectListBase() override;
  TObjectListBase(const TObjectListBase&) = delete;
  TObjectListBase& operator=(const TObjectListBase&) = delete;

  const TClassInfo& ItemClass() const noexcept { return FItemClass; }
  bool OwnsObjects() const noexcept { return FOwnsObjects; }
  void SetOwnsObjects(bool AValue) noexcept { FOwnsObjects = AValue; }

  std::size_t Count() const noexcept { return FItems.size(); }
  bool Empty() const noexcept { return FItems.empty(); }
  TObject* ObjectAt(std::size_t AIndex) const;
  // Position of the object (identity), or -1.
  std::ptrdiff_t IndexOfObject(const TObject* AItem) const noexcept;
  bool ContainsObject(const TObject* AItem) const noexcept { return IndexOfObject(AItem) >= 0; }

  // The object must be of the item class; an owning list takes it over.
  void AddObject(std::unique_ptr<TObject> AItem);
  void InsertObject(std::size_t AIndex, std::unique_ptr<TObject> AItem);
  // For lists that do not own their objects.
  void AddReference(TObject* AItem);
  // Removes the object at AIndex (freed when owned).
  void Delete(std::size_t AIndex);
  // Removes the object when present; answers its former position or -1.
  std::ptrdiff_t RemoveObject(const TObject* AItem);
  // Takes the object out without freeing it; the caller owns it then (also for non-owning
  // lists, where the caller decides).
  std::unique_ptr<TObject> ExtractObject(const TObject* AItem);
  void Clear();
  void Move(std::size_t AFrom, std::size_t ATo);
  void Exchange(std::size_t A, std::size_t B);
  void Reserve(std::size_t ACapacity) { FItems.reserve(ACapacity); }

  TCollectionChangedEvent& OnChanged() noexcept { return FOnChanged; }

protected:
  const std::vector<TObject*>& Items() const noexcept { return FItems; }

private:
  void CheckItem(const TObject* AItem) const;
  void CheckIndex(std::size_t AIndex, std::size_t ALimit) const;
  void Notify(TObject* AItem, TCollectionChangedAction AAction);
  void Release(TObject* AItem) noexcept;

  const TClassInfo& FItemClass;
  bool FOwnsObjects;
  std::vector<TObject*> FItems;
  TCollectionChangedEvent FOnChanged;
};

// Naming the list of a class does not need the class complete, so a record can hold a list of
// its own kind; the check waits until the list is used.
template <class T>
class TObjectList final : public TObjectListBase {
  static_assert(DescribedClass<T>, "a TObjectList holds described classes");

public:
  explicit TObjectList(bool AOwnsObjects = true) : TObjectListBase(T::StaticClassInfo(), AOwnsObjects) {}

  T* operator[](std::size_t AIndex) const { return static_cast<T*>(ObjectAt(AIndex)); }
  T* First() const { return (*this)[0]; }
  T* Last() const { return (*this)[Count() - 1]; }
  T& Add(std::unique_ptr<T> AItem) {
    T* p = AItem.get();
    AddObject(std::move(AItem));
    return *p;
  }
  // For lists that do not own their objects.
  T& Add(T* AItem) {
    AddReference(AItem);
    return *AItem;
  }
  template <class... A>
  T& Emplace(A&&... AArgs) {
    return Add(std::make_unique<T>(std::forward<A>(AArgs)...));
  }
  void Insert(std::size_t AIndex, std::unique_ptr<T> AItem) { InsertObject(AIndex, std::move(AItem)); }
  std::ptrdiff_t IndexOf(const T* AItem) const noexcept { return IndexOfObject(AItem); }
  std::ptrdiff_t Remove(const T* AItem) { return RemoveObject(AItem); }
  std::unique_ptr<T> Extract(const T* AItem) {
    return std::unique_ptr<T>(static_cast<T*>(ExtractObject(AItem).release()));
  }

  class const_iterator {
  public:
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    explicit const_iterator(std::vector<TObject*>::const_iterator AIt) : FIt(AIt) {}
    T* operator*() const { return static_cast<T*>(*FIt); }
    const_iterator& operator++() {
      ++FIt;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

  private:
    std::vector<TObject*>::const_iterator FIt;
  };
  const_iterator begin() const { return const_iterator(Items().begin()); }
  const_iterator end() const { return const_iterator(Items().end()); }
};

namespace rec {
// A record's name without its class description, which may still be under way.
template <DescribedClass T>
std::string_view ClassNameOf() {
  if constexpr (requires { T::QuilClassName; })
    return T::QuilClassName;
  else
    return T::StaticClassInfo().Name();
}

template <DescribedClass T>
struct TypeInfoTraits<TObjectList<T>> {
  static const TTypeInfo& Get() {
    static const TListInfo Info("TObjectList<" + std::string(ClassNameOf<T>()) + ">", &T::StaticClassInfo);
    return Info;
  }
};
} // namespace rec

} // namespace quil
