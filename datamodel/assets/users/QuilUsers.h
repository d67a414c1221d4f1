#pragma once
// The console's own users and user groups. Each holds one right assignment per console
// function; groups can be bound to directory groups, whose users then become members.

#include <string>
#include <unordered_map>

#include "datamodel/assets/users/AccessControl.h"
#include "platform/rtl/Classes.h"

namespace quil {

// The built-in group with access to every function, and the built-in administrator.
inline constexpr const char* FullAccessGroupId = "{FEB868F0-3AE5-4A81-A048-A3F82A981301}";
inline constexpr const char* AdministratorUserId = "{402D4C2C-65C4-4BEA-906D-8219F9700C4E}";

using TRightAssignmentList = TObjectList<TRightAssignment>;

// The common base of users and groups.
class TUserManagerItem : public TQuilData {
  QUIL_RECORD(TUserManagerItem, TQuilData);
  QUIL_PROPERTY(std::string, Description, {});
  QUIL_OBJECT(TStringList, VisibleActionIds, (), SerializationMapping{});
  QUIL_OBJECT(TRightAssignmentList, Rights, (true), SerializationMapping{});
  QUIL_OBJECT(TStringList, MemberIds, (), SerializationMapping{});
  QUIL_PROPERTY_SETTER(TUserRoles, ActiveRoles, {}, Mapping{"Role"});
  // Roles taken away since loading; the server revokes them.
  QUIL_PROPERTY(TUserRoles, RemovedRoles, {}, Direct, SerializationMapping{});

public:
  TUserManagerItem();
  ~TUserManagerItem() override;
  TUserManagerItem(const TUserManagerItem&) = delete;
  TUserManagerItem& operator=(const TUserManagerItem&) = delete;

  virtual bool IsGroup() const { return false; }
  // A new assignment of the function to this item, appended to the rights; status rsNone.
  TRightAssignment& CreateAndAddRightAssignment(const TRightItem& ARightItem);
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void AggregationChanged();
  void RightListChanged(TObject* AItem, TCollectionChangedAction AAction);

  TSubscription FRightsSubscription;
  std::unordered_map<const TObject*, TSubscription> FRightSubscriptions;
};

// Binds a group to a directory group.
class TADGroupMapping : public TQuilData {
  QUIL_RECORD(TADGroupMapping, TQuilData, ObjectMapping{}, MappedTableName{"SYS_Groups_AD_Mapping"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"QuilGroupId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, SerializationMapping{});
  QUIL_PROPERTY_SETTER(std::string, ADGroupObjectGuid, {}, Mapping{},
                       DatabaseMapping{"ADGroupObjectGuid", {dmoKeyField}});
  QUIL_PROPERTY(std::string, DomainName, {}, Mapping{});

public:
  // Over the upper-cased ID and directory group GUID: the mappings of one group share its ID.
  std::int32_t GetHashCode() const override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TADGroupMappingList = TObjectList<TADGroupMapping>;

class TQuilGroup : public TUserManagerItem {
  QUIL_RECORD(TQuilGroup, TUserManagerItem, ObjectMapping{}, MappedTableName{"VW_SYS_Groups"},
              MappedWriteTableName{"SYS_Groups"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Group_GUID"}, DatabaseMapping{"Group_GUID", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Group_Name"});
  QUIL_PROPERTY_ACCESSORS(std::string, Description, Mapping{});
  QUIL_PROPERTY(bool, HasMappedActiveDirectoryGroups, false, Direct, Mapping{},
                DatabaseMapping{"HasMappedActiveDirectoryGroups", {dmoReadOnly}});
  QUIL_OBJECT(TADGroupMappingList, MappedActiveDirectoryGroups, (true), Mapping{});
  QUIL_PROPERTY_GETTER(bool, IsFullAccess);

public:
  TQuilGroup();
  ~TQuilGroup() override;

  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiQuilGroup; }
  bool IsGroup() const override { return true; }
  // The built-in group with access to every function (ID compared ignoring case).
  bool GetIsFullAccess() const;
  // None when the directory group (GUID and domain ignoring case) is mapped already, deleted
  // mappings included.
  TADGroupMapping* CreateAndAddGroupMapping(const TADIdentifier& AIdentifier);
  // One per mapping in list order, deleted ones included.
  TADIdentifierArray GetAdGroupIdentifiers() const;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;

private:
  void ADGroupListChanged(TObject* AItem, TCollectionChangedAction AAction);
  void UpdateHasMappedGroupFlag();

  TSubscription FMappingsSubscription;
  std::unordered_map<const TObject*, TSubscription> FMappingSubscriptions;
};

class TQuilUserOverview : public TUserManagerItem {
  QUIL_RECORD(TQuilUserOverview, TUserManagerItem, ObjectMapping{}, MappedTableName{"VW_SYS_Users_Overview"},
              MappedWriteTableName{"Sys_Users"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"User_GUID"}, DatabaseMapping{"User_GUID", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"UserName", {}});
  QUIL_PROPERTY(std::string, EMail, {}, Mapping{});
  QUIL_PROPERTY(TQuilUserKind, UserType, TQuilUserKind::utQuilUser, Direct, Mapping{});
  QUIL_PROPERTY(std::string, LogonMachine, {}, Direct, Mapping{}, DatabaseMapping{"LogonMachine", {dmoReadOnly}});
  QUIL_PROPERTY(bool, IsOwnUser, false, Direct, SerializationMapping{});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiQuilUser; }
  void Assign(const TObject& ASource) override;
};

// The full user record. The two plain-text passwords carry a password just entered in the
// console to the server: they travel as XML only, never show in a log, and are wiped when the
// editing pass ends and when the record goes.
class TQuilUser : public TQuilUserOverview {
  QUIL_RECORD(TQuilUser, TQuilUserOverview, ObjectMapping{}, MappedTableName{"Sys_Users"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, Description, Mapping{});
  QUIL_PROPERTY(std::string, ADObjectId, {}, Mapping{"ADS_ObjectId"},
                DatabaseMapping{"ADS_ObjectId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, DomainName, {}, Mapping{});
  QUIL_PROPERTY(std::string, PlaintextConsolePassword, {}, Direct,
                SerializationMapping{"", {TMappingOption::moSecret}});
  QUIL_PROPERTY(std::string, PlaintextWebPassword, {}, Direct, SerializationMapping{"", {TMappingOption::moSecret}});
  QUIL_PROPERTY_GETTER(bool, IsAdmin);

public:
  TQuilUser() = default;
  ~TQuilUser() override;

  // The built-in administrator (ID compared ignoring case).
  bool GetIsAdmin() const;
  // Overwrites both passwords' memory, then empties them.
  void ClearPlaintextPasswords() noexcept;
  // Ends the editing pass: the entered passwords have been used and are wiped.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
};

// A user whose account comes from the directory.
class TActiveDirectoryQuilUser : public TQuilUser {
  QUIL_RECORD(TActiveDirectoryQuilUser, TQuilUser, ObjectMapping{}, MappedTableName{"Sys_Users"});
};

} // namespace quil
