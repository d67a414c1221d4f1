#pragma once
// One entry of an access-control list: a user or group (ID and display name) with the level
// of each privilege.

#include "core/data/QuilData.h"
#include "core/security/AclTypes.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"

namespace quil {

class TACLItem : public TQuilData, public ISerializable {
  QUIL_RECORD(TACLItem, TQuilData, Implements<ISerializable>{});
  QUIL_PROPERTY(TAccessType, AccessType, TAccessType::atNotSpecified);

public:
  TACLItem() = default;
  explicit TACLItem(TQuilData* AOwner) : FOwner(AOwner) {}

  TAccessLevel GetPrivileges(TAccessPrivilege APrivilege) const { return FPrivileges[Index(APrivilege)]; }
  // Stores the level and lets related privileges follow (edit needs execute, execute needs
  // visibility), then marks the entry edited; the same level again changes nothing.
  void SetPrivileges(TAccessPrivilege APrivilege, TAccessLevel AValue);
  const TAccessPrivilegeArray& GetPrivilegeArray() const noexcept { return FPrivileges; }

  // The list that holds the entry; it answers the entry's edit state while set.
  TQuilData* GetOwner() const noexcept { return FOwner; }
  void SetOwner(TQuilData* AOwner) noexcept { FOwner = AOwner; }
  TElementAction GetAction() const override;

  void Assign(const TObject& ASource) override;
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  static std::size_t Index(TAccessPrivilege APrivilege) noexcept { return static_cast<std::size_t>(APrivilege); }

  TAccessPrivilegeArray FPrivileges{TAccessLevel::alNone, TAccessLevel::alNone, TAccessLevel::alNone,
                                    TAccessLevel::alNone};
  TQuilData* FOwner = nullptr;
};

} // namespace quil
