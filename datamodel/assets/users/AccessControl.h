#pragma once
// The console's rights: the catalogue of functions that can be granted (a tree, each function
// depending on its parent), the state of one function for one user or group, and the
// directory objects that users and groups are bound to.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/serialization/ObjectMapperAttributes.h"

namespace quil {

QUIL_ENUM(TAuthenticationMode, std::uint8_t, amQuil, amActiveDirectory);
QUIL_ENUM(TUserRole, std::uint8_t, surHelpDesk);
using TUserRoles = EnumSet<TUserRole>;
QUIL_ENUM(TQuilUserKind, std::uint8_t, utQuilUser, utADCreated);
QUIL_ENUM(TRightState, std::uint8_t, rsNone, rsGranted, rsDenied);
QUIL_ENUM(TQuilPasswordKind, std::uint8_t, pkQuilUser, pkWebInterface, pkSelfService);
using TQuilPasswordKinds = EnumSet<TQuilPasswordKind>;

// A directory object by its object GUID and the domain it lives in.
struct TADIdentifier {
  std::string ObjectGuid;
  std::string Domain;
  bool operator==(const TADIdentifier&) const = default;
};
using TADIdentifierArray = std::vector<TADIdentifier>;

// The domain controller found for a domain.
struct TDCInfo {
  std::string DCName;
  std::string Address;
  std::string DomainName;
  std::string ForestName;
  std::string DCSiteName;
  std::string ClientSiteName;
};

class TAdObjectInfo : public TQuilData {
  QUIL_RECORD(TAdObjectInfo, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_SETTER(std::string, ObjectGuid, {}, Mapping{});
  QUIL_PROPERTY(std::string, CommonName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Domain, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DistinguishedName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SamAccountName, {}, Direct, Mapping{});

public:
  TADIdentifier AsIdentifier() const { return {FObjectGuid, FDomain}; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A console function that can be granted; it depends on its parent function.
class TCustomRightElement : public TQuilHierarchyData {
  QUIL_RECORD(TCustomRightElement, TQuilHierarchyData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"RightName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{}, DatabaseMapping{"Description", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"DependOnFunction", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, ActionId, {}, Mapping{}, DatabaseMapping{"ActionId", {dmoReadOnly}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One entry of the rights catalogue.
class TRightItem : public TCustomRightElement {
  QUIL_RECORD(TRightItem, TCustomRightElement, ObjectMapping{}, MappedTableName{"VW_SYS_Functions"});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"},
                          DatabaseMapping{"Function_Id", {TDatabaseMappingOption::dmoKeyField}});
};

class TImmutableRightAssignment;

// The state of one function for one user or group.
class TRightAssignment : public TCustomRightElement {
  QUIL_RECORD(TRightAssignment, TCustomRightElement, ObjectMapping{}, MappedTableName{"VW_SYS_Rights_For_Owner"},
              MappedWriteTableName{"SYS_Rights_For_Owner"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Function_Id"}, DatabaseMapping{"Function_Id", {dmoKeyField}});
  QUIL_PROPERTY(std::string, OwnerId, {}, Mapping{"Owner_Id"}, DatabaseMapping{"Owner_Id", {dmoKeyField}});
  QUIL_PROPERTY(bool, IsGroup, false, Mapping{"Owner_Is_Group"});
  QUIL_PROPERTY_ACCESSORS(TRightState, RightStatus, Mapping{"Right_Status"});

public:
  TRightState GetRightStatus() const noexcept { return FRightStatus; }
  virtual void SetRightStatus(TRightState AValue);
  // The console's click in the rights tree: none, granted, denied (groups only), none; only
  // while the function depended on is granted.
  virtual void ToggleRightStatus();
  std::unique_ptr<TImmutableRightAssignment> CloneAsImmutable() const;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  TRightState FRightStatus = TRightState::rsNone;
};

// A right assignment whose status cannot change.
class TImmutableRightAssignment : public TRightAssignment {
  QUIL_RECORD(TImmutableRightAssignment, TRightAssignment, ObjectMapping{});

public:
  void SetRightStatus(TRightState) override {}
  void ToggleRightStatus() override {}
};

} // namespace quil
