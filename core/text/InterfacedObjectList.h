#pragma once
// Owning lists of objects that can be handed out through references: TInterfacedObjectList
// lives while a std::shared_ptr holds it, TInterfacedObjectListCounterLess is freed by its
// owner whatever references exist.

#include <memory>
#include <vector>

namespace quil {

template <typename T>
class TInterfacedObjectListBase {
public:
  explicit TInterfacedObjectListBase(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  virtual ~TInterfacedObjectListBase() { Clear(); }
  TInterfacedObjectListBase(const TInterfacedObjectListBase&) = delete;
  TInterfacedObjectListBase& operator=(const TInterfacedObjectListBase&) = delete;

  int Add(T* AObject) {
    FItems.push_back(AObject);
    return static_cast<int>(FItems.size()) - 1;
  }
  T* operator[](int AIndex) const { return FItems.at(static_cast<size_t>(AIndex)); }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  void Delete(int AIndex) {
    T* item = FItems.at(static_cast<size_t>(AIndex));
    FItems.erase(FItems.begin() + AIndex);
    if (FOwnsObjects)
      delete item;
  }
  void Clear() {
    if (FOwnsObjects)
      for (T* item : FItems)
        delete item;
    FItems.clear();
  }
  bool OwnsObjects() const noexcept { return FOwnsObjects; }

private:
  bool FOwnsObjects;
  std::vector<T*> FItems;
};

template <typename T>
class TInterfacedObjectList : public TInterfacedObjectListBase<T>,
                              public std::enable_shared_from_this<TInterfacedObjectList<T>> {
public:
  using TInterfacedObjectListBase<T>::TInterfacedObjectListBase;
  // The references held through shared_ptr; 0 while none is.
  long RefCount() const noexcept { return this->weak_from_this().use_count(); }
};

template <typename T>
class TInterfacedObjectListCounterLess : public TInterfacedObjectListBase<T> {
public:
  using TInterfacedObjectListBase<T>::TInterfacedObjectListBase;
};

} // namespace quil
