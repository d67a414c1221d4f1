#pragma once
// The helpdesk web interface and its self-service portal: logon, attachments, the ticket
// fields shown and required, info posts, the tree of self-service permissions and the query
// that selects what self-service users see.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/deployment/queries/QueryData.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

QUIL_ENUM(TWebInterfaceAuthentication, std::uint8_t, wiaUserName, wiaActiveDirectory);

// One info post. Any edit outside an update stamps the modification time; the post date is
// the start date when there is one, else that time.
class THDInfoData : public TQuilData, public ISerializable {
  QUIL_RECORD(THDInfoData, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_HD_Infos"}, Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"InfoID", {dmoKeyField}}, Mapping{"InfoID"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  QUIL_PROPERTY(std::string, HTMLDescription, {}, IgnoreCase, Mapping{});
  QUIL_PROPERTY(TDateTime, CreationDate, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, LastModified, 0.0, AsDateTime, DatabaseMapping{"LastModified", {dmoSetNullIfEmpty}},
                       Mapping{});
  QUIL_PROPERTY(std::string, CreatorID, {}, IgnoreCase, DatabaseMapping{"CreatorID", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(std::string, CreatorName, {}, Direct, DatabaseMapping{"CreatorName", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(std::string, ModifierID, {}, IgnoreCase, DatabaseMapping{"ModifierID", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(std::string, ModifierName, {}, Direct, DatabaseMapping{"ModifierName", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, StartDate, 0.0, AsDateTime, DatabaseMapping{"StartDate", {dmoSetNullIfEmpty}},
                       Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, EndDate, 0.0, AsDateTime, DatabaseMapping{"EndDate", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(bool, IsPostActive, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, HasStartDate, false, Mapping{});
  QUIL_PROPERTY(bool, HasEndDate, false, Mapping{});
  QUIL_PROPERTY(TDateTime, PostDate, 0.0, Direct, AsDateTime, SerializationMapping{});

public:
  void SetAction(TElementAction AValue) override;
  void UpdateLastModified();
  void UpdatePostDate();
  void Serialize(TSerializer& ASerializer) override;
  // Loaded dates stay as they were read.
  void Deserialize(TSerializer& ASerializer) override;
  void Assign(const TObject& ASource) override;
  // Texts case-sensitively, dates exactly.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TSelfServicePermission;
using TSelfServicePermissionList = TObjectList<TSelfServicePermission>;

// A permission of the self-service portal; its sub-permissions are its children. A permission
// cannot be active below an inactive one, and deactivating one deactivates its subtree.
class TSelfServicePermission : public TQuilHierarchyData {
  QUIL_RECORD(TSelfServicePermission, TQuilHierarchyData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{});
  QUIL_PROPERTY_VIA(bool, IsActive, GetIsActive, SetActive, Mapping{});
  QUIL_OBJECT_VIA(TSelfServicePermissionList, SubPermissions, GetSubPermissions, Mapping{});

public:
  TSelfServicePermission();
  ~TSelfServicePermission() override;

  bool GetIsActive() const noexcept { return FIsActive; }
  void SetActive(bool AValue);
  TSelfServicePermissionList& GetSubPermissions() noexcept { return *FSubPermissions; }
  const TSelfServicePermissionList& GetSubPermissions() const noexcept { return *FSubPermissions; }
  TSelfServicePermission* GetParentPermission() const noexcept { return FParentPermission; }
  // Fired by each permission that was deactivated, after its subtree.
  TNotifyEvent& GetOnDisablePermission();

  void DisableSubPermissions();
  void SetAction(TElementAction AValue) override;
  void Assign(const TObject& ASource) override;
  // Name case-sensitively, the flag, and the subtree item by item.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void HandleSubPermissionsChange(TObject* AItem, TCollectionChangedAction AAction);

  TSelfServicePermissionList* FSubPermissions = nullptr;
  bool FIsActive = false;
  TSelfServicePermission* FParentPermission = nullptr;
  std::unique_ptr<TNotifyEvent> FOnDisablePermission;
  TSubscription FSubPermissionsSubscription;
  std::vector<std::pair<const TObject*, TSubscription>> FSubSubscriptions;
};

using THDInfoList = TObjectList<THDInfoData>;

inline constexpr const char* CSelfServiceQueryId = "{293F6071-076A-465A-9112-4434BD745F41}";
inline constexpr const char* CDefaultSelfServiceField = "{BBB799AD-DC12-4763-BE05-EA915E036226}";

class TWebInterfaceConfig : public TCustomQuilConfig {
  QUIL_RECORD(TWebInterfaceConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, IsWebInterfaceActive, false, Mapping{});
  QUIL_PROPERTY(bool, DownloadEmbeddedImages, true, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, MaxAttachmentSize, 5120, Mapping{});
  QUIL_PROPERTY(TWebInterfaceAuthentication, Authentication, TWebInterfaceAuthentication::wiaUserName, Mapping{});
  QUIL_PROPERTY(bool, IsAutoLoginAllowed, false, Mapping{});
  // field IDs; editing them does not mark the section
  QUIL_OBJECT(TStringList, SelfServiceFields, (), Mapping{});
  QUIL_OBJECT(TStringList, SelfServiceMandatoryFields, (), Mapping{});
  QUIL_OBJECT(THDInfoList, HdInfoList, (true), Mapping{});
  QUIL_OBJECT(TSelfServicePermissionList, SelfServicePermissions, (true), Mapping{});
  QUIL_OWNED_VIA(TQueryData, SelfServiceQuery, GetSelfServiceQuery, SetSelfServiceQuery, SerializationMapping{});
  QUIL_PROPERTY(bool, NewCommentIsVisibleToSelfService, false, Mapping{});

public:
  TWebInterfaceConfig();
  ~TWebInterfaceConfig() override;

  // None only in a copy prepared for the database.
  TQueryData* GetSelfServiceQuery() const noexcept { return FSelfServiceQuery.get(); }
  void SetSelfServiceQuery(std::unique_ptr<TQueryData> AQuery);

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // The query is stored on its own.
  void PrepareForDatabaseStorage() override;

  // Not owning, in list order.
  static std::vector<TSelfServicePermission*> GetActivePermissionsFromList(const TSelfServicePermissionList& AList);
  // The active top-level permissions, then the active direct sub-permissions of each.
  std::vector<TSelfServicePermission*> GetActiveSelfServicePermissions() const;
  // All top-level permissions, then all direct sub-permissions of each.
  std::vector<TSelfServicePermission*> GetAllSelfServicePermissions() const;

private:
  std::unique_ptr<TQueryData> FSelfServiceQuery;
};

} // namespace quil
