#pragma once
// One link of an n:m relation: the target record's ID as its own ID, the owner's ID as its
// parent ID, and an edit state of its own, so that added, changed and deleted links can be
// written to the link table exactly.

#include <memory>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"

namespace quil {

class TLinkItem : public TQuilData {
  QUIL_RECORD(TLinkItem, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{});

public:
  // The target record when it is loaded; none otherwise, and once it is gone.
  TQuilData* GetTargetItem() const noexcept { return FTargetItem.Get(); }
  // Takes the target's name as the link's (without a state change) and raises the link's
  // change event unless an update is pending. The edit state stays.
  virtual void SetTargetItem(TQuilData* AValue);
  // The class of the target records.
  virtual const TClassInfo& ItemClass() const { return TQuilData::StaticClassInfo(); }
  // A new, empty list for target records.
  virtual std::unique_ptr<TObjectList<TQuilData>> CreateItemList(bool AOwnsObjects) const;

  // The data item's part, then the target reference (shared, not copied).
  void Assign(const TObject& ASource) override;
  // Target and owner IDs ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  TRecordRef<TQuilData> FTargetItem;
};

// The typed link: its target is a T.
template <class T>
class TLinkItemOf : public TLinkItem {
  static_assert(std::is_base_of_v<TQuilData, T>, "links point at records");

public:
  T* GetTargetItem() const noexcept { return static_cast<T*>(FTargetItem.Get()); }
  // Refuses a target of another class.
  void SetTargetItem(TQuilData* AValue) override {
    if (AValue && !dynamic_cast<T*>(AValue))
      throw EArgumentException::CreateFmt("{} is not a {}", AValue->ClassName(), T::StaticClassInfo().Name());
    TLinkItem::SetTargetItem(AValue);
  }
  const TClassInfo& ItemClass() const override { return T::StaticClassInfo(); }
  std::unique_ptr<TObjectList<TQuilData>> CreateItemList(bool AOwnsObjects) const override {
    return std::make_unique<TObjectList<TQuilData>>(AOwnsObjects);
  }
};

// The ready-made link for relations whose table needs no column names of its own.
class TQuilLinkItem : public TLinkItemOf<TQuilData> {
  QUIL_RECORD(TQuilLinkItem, TLinkItemOf<TQuilData>, ObjectMapping{});
};

} // namespace quil
