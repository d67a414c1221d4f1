#pragma once
// The access-control list an item owns: user entries and group entries. Any change of the list
// or of an entry marks the owning item edited; while an update is pending nothing is announced.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/security/AclItem.h"
#include "platform/rtl/Classes.h"

namespace quil {

class TACLObject;

// Offered by items that carry an access-control list.
class IAclProvider {
public:
  static constexpr std::string_view IID = "{3354098F-D5E0-43AA-B280-B40C3B118CC5}";
  virtual ~IAclProvider() = default;
  virtual TQuilData* GetAclObject() = 0;
  virtual TAccessPrivileges GetCurrentUserPrivileges() const = 0;
};

class IAclAccess {
public:
  static constexpr std::string_view IID = "{D6C87DC4-DB07-4165-931C-ED42B8116AF1}";
  virtual ~IAclAccess() = default;
  virtual TACLObject* GetAclObject() = 0;
};

using TACLItemList = TObjectList<TACLItem>;

class TACLObject : public TQuilData, public ISerializable, public IAclProvider {
  QUIL_RECORD(TACLObject, TQuilData, ObjectMapping{}, Implements<ISerializable>{}, Implements<IAclProvider>{});
  QUIL_PROPERTY(TObjectType, ObjectType, TObjectType::otNone, Direct, Mapping{});
  QUIL_OBJECT(TACLItemList, Users, (true), Mapping{});
  QUIL_OBJECT(TACLItemList, Groups, (true), Mapping{});

public:
  // As delivered with the item; written directly.
  TAccessPrivileges GetCurrentUserPrivileges() const override { return FCurrentUserPrivileges; }
  void SetCurrentUserPrivileges(TAccessPrivileges AValue) noexcept { FCurrentUserPrivileges = AValue; }
  QUIL_PROPERTY_ACCESSORS(TAccessPrivileges, CurrentUserPrivileges, Mapping{});

public:
  TACLObject() : TACLObject(nullptr) {}
  explicit TACLObject(TQuilData* AOwner);
  ~TACLObject() override;

  TQuilData* GetOwner() const noexcept { return FOwner; }

  // Grants every privilege of the entry.
  static void AllowAllPrivileges(TACLItem& AItem);
  // The built-in user and group, fully granted and not marked edited, into empty lists.
  void AddDefaultEntries();
  // A fully granted user entry, unless the user is listed already (IDs ignoring case).
  void AddCurrentUser(const std::string& ACurrentUserId, const std::string& ACurrentUserName);
  bool IsUserInList(std::string_view AUserId) const;
  // The IDs of all user entries, then of all group entries.
  std::unique_ptr<TStringList> GetAffectedAccessIds() const;
  void Clear();

  void Assign(const TObject& ASource) override;
  void DoChanged(TObject* ASender) override;
  TElementAction GetAction() const override;
  const std::string& GetID() const override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;

  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

  TQuilData* GetAclObject() override { return this; }

private:
  void ItemsChanged(TObject* AItem, TCollectionChangedAction AAction);
  void ForEachEntry(void (TQuilData::*AOperation)());

  TAccessPrivileges FCurrentUserPrivileges;
  TQuilData* FOwner;
  TSubscription FUsersSubscription;
  TSubscription FGroupsSubscription;
  std::unordered_map<const TACLItem*, TSubscription> FEntrySubscriptions;
};

} // namespace quil
