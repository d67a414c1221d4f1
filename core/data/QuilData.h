#pragma once
// The root of every data item, and the data item with a list of children.

#include <cstdint>
#include <memory>
#include <string>

#include "core/data/ElementAction.h"
#include "core/data/QuilItemKind.h"
#include "core/data/RecordRef.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "platform/collections/Events.h"
#include "platform/collections/ObjectList.h"
#include "platform/typeinfo/Record.h"

namespace quil {

class TQuilHierarchyData;
class TQuilData;
namespace detail {
struct TRecordAnchor;
TRecordAnchor* RetainAnchorOf(const TQuilData& ARecord);
} // namespace detail

// Identity (ID, name), parent link, edit state, change event, a nesting update bracket that
// silences edit-state changes, copying and identity-based equality. A data item is changed by
// one thread at a time; its change handlers run on that thread.
class TQuilData : public TObject {
  QUIL_RECORD(TQuilData, TObject);
  QUIL_PROPERTY_ACCESSORS(TElementAction, Action, SerializationMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId);
  QUIL_PROPERTY_ACCESSORS(std::string, ID);
  QUIL_PROPERTY_ACCESSORS(std::string, Name);

public:
  TQuilData() = default;
  ~TQuilData() override;
  TQuilData(const TQuilData&) = delete;
  TQuilData& operator=(const TQuilData&) = delete;

  // Copies action, parent ID, parent, ID, name and the cached hash from another data item,
  // storing the fields directly (no setter, no notification); other sources are ignored.
  // Descendants run this first and then copy their own fields.
  virtual void Assign(const TObject& ASource);
  virtual void AssignParent(const TQuilData& ASource);
  virtual void DoChanged(TObject* ASender);
  // Applies the transition rule unless an update is pending; notifies on a change.
  virtual void SetAction(TElementAction AValue);
  virtual void SetParentId(const std::string& AValue);
  virtual void SetID(const std::string& AValue);
  virtual void SetName(const std::string& AValue);
  virtual TElementAction GetAction() const { return FAction; }
  virtual const std::string& GetID() const { return FID; }
  virtual const std::string& GetName() const { return FName; }
  const std::string& GetParentId() const { return FParentId; }
  // The hierarchy item whose children list holds this item; none once that item is gone.
  TQuilHierarchyData* GetParent() const noexcept;
  void SetParent(TQuilHierarchyData* AValue);

  virtual void BeginUpdate();
  virtual void EndUpdate();
  bool IsUpdatePending() const noexcept { return FUpdateCount > 0; }
  // Bypass the rule and any pending update; notify nobody.
  virtual void ResetAction();
  virtual void ForceAction(TElementAction AValue);
  // Compares the persisted state; classes compared by state override it.
  virtual bool IsStateEqualTo(const TQuilData& AObj) const;
  virtual bool IsDeleted() const;
  bool IsNew() const noexcept { return FAction == TElementAction::eaAdd; }
  bool IsModified() const;

  // A new item of the same class (virtual constructor), assigned from this one.
  std::unique_ptr<TQuilData> Clone() const;
  // Another data item whose ID equals this one's ignoring ASCII case.
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;

  TNotifyEvent& GetOnChanged();
  TNotifyEvent& OnChanged() { return GetOnChanged(); }
  void TriggerChanged();

  // Class-level answers (descendants override them).
  virtual TQuilItemKind GetQuilItemKind() const { return TQuilItemKind::aiNone; }
  bool HasQuilItemKind() const { return GetQuilItemKind() != TQuilItemKind::aiNone; }
  virtual std::string GetDataVersionKey() const;
  virtual bool AllowOnRootLevel() const { return false; }
  virtual std::string GetImageName() const { return {}; }
  virtual std::string GetDeleteFolderPermissionId() const;
  virtual std::string GetDeleteItemPermissionId() const;

  // The "mark edited" step of generated setters.
  void QuilMarkEdited() { SetAction(TElementAction::eaEdit); }

protected:
  std::unique_ptr<TNotifyEvent> FOnChanged;
  std::int32_t FUpdateCount = 0;
  mutable std::int32_t FHashCode = 0;
  TRecordRef<TQuilHierarchyData> FParent;
  TElementAction FAction = TElementAction::eaNone;
  std::string FParentId;
  std::string FID;
  std::string FName;

private:
  friend detail::TRecordAnchor* detail::RetainAnchorOf(const TQuilData&);
  // Shared with the TRecordRef references to this record (core/data/RecordRef.h).
  mutable detail::TRecordAnchor* FAnchor = nullptr;
};

// A data item with a list of children whose parent link the list keeps current.
class TQuilHierarchyData : public TQuilData {
  QUIL_RECORD(TQuilHierarchyData, TQuilData);

public:
  TQuilHierarchyData();
  ~TQuilHierarchyData() override;

  TObjectListBase& GetChildren() const { return *FChildren; }
  bool GetOwnsChildren() const noexcept { return FOwnsChildren; }
  void SetOwnsChildren(bool AValue);
  bool AllowOnRootLevel() const override { return true; }

protected:
  // Makes the children list; the root's does not own its items. Descendants that replace it
  // call InitChildren(CreateChildrenList()) in their constructor.
  virtual std::shared_ptr<TObjectListBase> CreateChildrenList();
  void InitChildren(std::shared_ptr<TObjectListBase> AList);
  void ChildrenChanged(TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction);

  bool FOwnsChildren = false;
  std::shared_ptr<TObjectListBase> FChildren;
  TSubscription FChildrenSubscription;
};

inline TQuilHierarchyData* TQuilData::GetParent() const noexcept {
  return FParent.Get();
}
inline void TQuilData::SetParent(TQuilHierarchyData* AValue) {
  FParent = AValue;
}

} // namespace quil
