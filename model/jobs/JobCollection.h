#pragma once
// A job template with an access-control list.

#include "core/security/AclObject.h"
#include "model/jobs/Template.h"

namespace quil {

class TJobCollection : public TTemplate, public IAclProvider {
  QUIL_RECORD(TJobCollection, TTemplate, ObjectMapping{}, MappedTableName{"SYS_Templates"}, Implements<IAclProvider>{});
  using enum TDatabaseMappingOption;
  // IAclProvider's GetAclObject() gives the same list as a data item.
  QUIL_OBJECT_VIA(TACLObject, AclObject, GetACL, MappingAggregation{"AclObject", "Id", false, {}});
  QUIL_PROPERTY_ACCESSORS(TAccessPrivileges, UserPrivileges, DatabaseMapping{"UserPrivileges", {dmoReadOnly}},
                          Mapping{});

public:
  // Created with the list's default entries; the current user holds every privilege.
  TJobCollection();

  TAccessPrivileges GetUserPrivileges() const noexcept { return FAclObject.GetCurrentUserPrivileges(); }
  void SetUserPrivileges(TAccessPrivileges AValue) noexcept { FAclObject.SetCurrentUserPrivileges(AValue); }

  TACLObject& GetACL() noexcept { return FAclObject; }
  const TACLObject& GetACL() const noexcept { return FAclObject; }
  TQuilData* GetAclObject() override { return &FAclObject; }
  TAccessPrivileges GetCurrentUserPrivileges() const override { return FAclObject.GetCurrentUserPrivileges(); }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiJobTemplate; }
  std::string GetImageName() const override { return "Ico_JobCollection"; }

private:
  TACLObject FAclObject{this};
};

// For lists that hold distinct collections with equal IDs: equal only to itself.
class TJobCollectionListItem : public TJobCollection {
  QUIL_RECORD(TJobCollectionListItem, TJobCollection, ObjectMapping{}, MappedTableName{"SYS_Templates"});

public:
  bool Equals(const TObject& AObj) const override { return this == &AObj; }
  std::int32_t GetHashCode() const override { return TObject::GetHashCode(); }
};

} // namespace quil
