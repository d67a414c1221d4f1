/*
 * Holds update items in an owning list and writes and reads that list as one named element. The
 * template carries the behaviour; the two subclasses at the end add just the element name. Reading
 * and sorting both settle the new content outside FItems and then move the items back one by one,
 * with ownership passing along, so a sort keeps the same objects and only changes their order.
 */
#pragma once
// The store's owning lists of patches and solutions, each written as one element with an
// element per item.

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/serialization/Serializers.h"
#include "model/updates/Patch.h"
#include "model/updates/Solution.h"
#include "platform/collections/ObjectList.h"

namespace quil {

template <class T>
class TUpdateList : public ISerializable {
public:
  explicit TUpdateList(std::string AListType) : FSerializerListType(std::move(AListType)) {}
  TUpdateList(const TUpdateList&) = delete;
  TUpdateList& operator=(const TUpdateList&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.Count()); }
  // AIndex must lie in 0 to Count() - 1: a negative value turns into a huge unsigned index. The
  // list keeps ownership of the item.
  T* Items(int AIndex) const { return FItems[static_cast<std::size_t>(AIndex)]; }
  void Add(std::unique_ptr<T> AItem) { FItems.Add(std::move(AItem)); }
  void Insert(int AIndex, std::unique_ptr<T> AItem) {
    FItems.Insert(static_cast<std::size_t>(AIndex), std::move(AItem));
  }
  int IndexOf(const T* AItem) const noexcept { return static_cast<int>(FItems.IndexOf(AItem)); }
  // Frees the item.
  void Remove(const T* AItem) { FItems.Remove(AItem); }
  void Clear() { FItems.Clear(); }
  // Replaces the content with AOther's, which is left empty.
  void TakeFrom(TUpdateList& AOther) {
    FItems.Clear();
    while (!AOther.FItems.Empty())
      FItems.Add(AOther.FItems.Extract(AOther.FItems.First()));
  }
  // A snapshot of borrowed pointers: it stays fixed while the list changes, but an item the list
  // frees leaves a dangling pointer in it.
  std::vector<T*> ToArray() const {
    std::vector<T*> result;
    for (T* item : FItems)
      result.push_back(item);
    return result;
  }
  const TObjectList<T>& List() const noexcept { return FItems; }

  void Serialize(TSerializer& ASerializer) override {
    ASerializer.BeginObjectWrite(FSerializerListType);
    for (T* item : FItems)
      item->Serialize(ASerializer);
    ASerializer.EndObjectWrite(FSerializerListType);
  }
  // Replaces the content when the list's element is present; otherwise leaves it alone.
  void Deserialize(TSerializer& ASerializer) override {
    if (!ASerializer.BeginObjectRead(FSerializerListType))
      return;
    // Items go into a local list first, so an exception from an item's Deserialize leaves FItems
    // as it was.
    TObjectList<T> read(true);
    auto iterator = ASerializer.GetIterator(ItemNodeName());
    while (iterator->MoveNext()) {
      ASerializer.PrepareForIterator(*iterator);
      auto item = std::make_unique<T>();
      item->Deserialize(ASerializer);
      read.Add(std::move(item));
    }
    ASerializer.EndObjectRead(FSerializerListType);
    FItems.Clear();
    while (!read.Empty())
      FItems.Add(read.Extract(read.First()));
  }

  // Stable, so equal keys keep their order.
  template <class Less>
  void Sort(Less ALess) {
    // The comparison runs on a copy of the pointers, with the list still whole, so a throwing
    // ALess changes nothing.
    std::vector<T*> order = ToArray();
    std::stable_sort(order.begin(), order.end(), ALess);
    std::vector<std::unique_ptr<T>> owned;
    for (T* item : order)
      owned.push_back(FItems.Extract(item));
    for (auto& item : owned)
      FItems.Add(std::move(item));
  }

private:
  static const char* ItemNodeName() {
    // Any T but TPatch reads "TSolution" elements, so a third item type needs a branch of its own.
    if constexpr (std::is_same_v<T, TPatch>)
      return "TPatch";
    else
      return "TSolution";
  }

  std::string FSerializerListType;
  TObjectList<T> FItems{true};
};

class TPatchList : public TUpdateList<TPatch> {
public:
  TPatchList() : TUpdateList<TPatch>("TPatchList") {}
};

class TSolutionList : public TUpdateList<TSolution> {
public:
  TSolutionList() : TUpdateList<TSolution>("TSolutionList") {}
};

} // namespace quil
