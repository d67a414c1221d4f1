/*
 * Wraps a vector so that changes go through a few methods, each of which raises the change event
 * after the new values are in place. Readers get const access only, so they can't alter the list
 * unnoticed. TIntegerListAccess adapts the list to the mappers' untyped interface, and the
 * TypeInfoTraits specialization publishes that adapter together with the element type.
 */
#pragma once
// A list of 32-bit integers with a change event, persisted as a list of simple values.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/collections/Events.h"
#include "platform/typeinfo/Record.h"

namespace quil {

class TIntegerList {
public:
  using TChangedEvent = TMulticastEvent<>;

  TIntegerList() = default;
  // Without copying, subscribers stay with their own list; values are carried over with Values and
  // SetValues.
  TIntegerList(const TIntegerList&) = delete;
  TIntegerList& operator=(const TIntegerList&) = delete;

  std::size_t Count() const noexcept { return FItems.size(); }
  bool Empty() const noexcept { return FItems.empty(); }
  // Checked access: an index past the end throws std::out_of_range.
  std::int32_t operator[](std::size_t AIndex) const { return FItems.at(AIndex); }
  bool Contains(std::int32_t AValue) const noexcept {
    return std::find(FItems.begin(), FItems.end(), AValue) != FItems.end();
  }
  const std::vector<std::int32_t>& Values() const noexcept { return FItems; }
  auto begin() const noexcept { return FItems.begin(); }
  auto end() const noexcept { return FItems.end(); }

  void Add(std::int32_t AValue) {
    FItems.push_back(AValue);
    Changed();
  }
  void Delete(std::size_t AIndex) {
    // Erasing at or past the end would be undefined behavior, so the index is checked before
    // anything changes.
    if (AIndex >= FItems.size())
      throw EArgumentOutOfRangeException("Index out of range");
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(AIndex));
    Changed();
  }
  void Clear() {
    // Clearing an empty list is no change and raises no event.
    if (FItems.empty())
      return;
    FItems.clear();
    Changed();
  }
  // Replaces the values; one change notification when they differ.
  void SetValues(std::vector<std::int32_t> AValues) {
    // The comparison includes order and duplicates, so replacing 1, 2 with 2, 1 does notify.
    if (AValues == FItems)
      return;
    FItems = std::move(AValues);
    Changed();
  }

  TChangedEvent& OnChanged() noexcept { return FOnChanged; }

private:
  void Changed() { FOnChanged.Invoke(); }
  std::vector<std::int32_t> FItems;
  TChangedEvent FOnChanged;
};

namespace rec {
// The mappers fill the list through its own operations, so that its change event fires.
class TIntegerListAccess final : public TValueListAccess {
  // The cast is valid only if the pointer was made from a TIntegerList itself, as the untyped
  // interface can't check it.
  static const TIntegerList& List(const void* p) { return *static_cast<const TIntegerList*>(p); }
  static TIntegerList& List(void* p) { return *static_cast<TIntegerList*>(p); }
  // Ends the float and text accessors, which have no meaning for integers; being noreturn, it lets
  // them omit a return value.
  [[noreturn]] static void Mismatch() { throw EInvalidOperation("The list holds integers"); }

public:
  std::size_t Count(const void* AList) const override { return List(AList).Count(); }
  void Clear(void* AList) const override { List(AList).Clear(); }
  std::int64_t GetOrdinal(const void* AList, std::size_t AIndex) const override { return List(AList)[AIndex]; }
  double GetFloat(const void*, std::size_t) const override { Mismatch(); }
  std::string GetString(const void*, std::size_t) const override { Mismatch(); }
  // Each value added raises its own event: clearing a filled list and reading three values
  // notifies four times. OrdinalTo converts the 64-bit value to the list's 32 bits.
  void AddOrdinal(void* AList, std::int64_t AValue) const override { List(AList).Add(OrdinalTo<std::int32_t>(AValue)); }
  void AddFloat(void*, double) const override { Mismatch(); }
  void AddString(void*, std::string) const override { Mismatch(); }
};

template <>
struct TypeInfoTraits<TIntegerList> {
  static const TTypeInfo& Get() {
    // Access is declared before Info because Info receives its address. As function-local statics
    // both are built once, on the first call, and outlive it.
    static const TIntegerListAccess Access;
    static const TListInfo Info("TList<" + TypeInfoOf<std::int32_t>().Name() + ">", TypeInfoOf<std::int32_t>(),
                                &Access);
    return Info;
  }
};
} // namespace rec

} // namespace quil
