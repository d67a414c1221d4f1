/*
 * Models the tree from two fixed roots, deploytree::TNetwork and TIpRangeRoot, down through domain
 * and range nodes to the computers in them. Nodes own their children in one mixed list and hand
 * out typed views of it. Computers carry the field they are grouped by, the hashed domain or the
 * range ID, and each discovery source has its own class that reads its switch from the agent
 * configuration. IP ranges and installation rules also have plain records outside the tree, for
 * editing and storing.
 */
#pragma once
// The agent-deployment network tree: computers per discovery source, the domain and IP-range
// nodes under their roots, IP ranges, and the installation rules that say which computers get
// the agent with which accounts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/QuilData.h"
#include "datamodel/assets/filtergroups/FilterGroups.h"
#include "datamodel/config/agentsections/AgentSections.h"
#include "model/jobactions/AgentPushJobAction.h"
#include "model/jobs/ClientType.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// A computer found by one discovery source. Its ID is derived from domain and name.
class TComputer : public TQuilData {
  QUIL_RECORD(TComputer, TQuilData, ObjectMapping{}, MappedTableName{"SYS_Network_Tree"});
  using enum TDatabaseMappingOption;
  // Has no database mapping: the table is keyed by computer name and domain, and the ID is derived
  // from those two. Reading a document goes to SetDocumentId, which ignores the value.
  QUIL_PROPERTY_VIA(std::string, Id, GetID, SetDocumentId, SerializationMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"ComputerName", {dmoKeyField}});
  QUIL_PROPERTY(TNetworkItemType, NodeType, TNetworkItemType::ntPossible, Mapping{}, DatabaseMapping{"HostType", {}});
  QUIL_PROPERTY(std::string, NetMessage, {}, Mapping{}, DatabaseMapping{"ErrorMessage", {}});
  // Starts at -1, which means that no update is known.
  QUIL_PROPERTY_SETTER(TDateTime, LastUpdate, -1.0, AsDateTime, Mapping{});
  QUIL_PROPERTY_GETTER(std::string, DisplayLastUpdate, SerializationMapping{});
  QUIL_PROPERTY_SETTER(std::string, DomainName, {}, Mapping{}, DatabaseMapping{"ComputerDomain", {dmoKeyField}});
  QUIL_PROPERTY_SETTER(std::string, IpAddress, {}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, SourceClassName, Mapping{}, DatabaseMapping{"SourceClass", {}});
  // Filled by SetDomainName and equal to the ID of the TDomain with the same name. A computer
  // without a domain leaves it empty, which is stored as null.
  QUIL_PROPERTY(std::string, HashedComputerDomain, {}, Direct, Mapping{},
                DatabaseMapping{"HashedComputerDomain", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_GETTER(std::string, IpAddressZeroFilled, Mapping{});

public:
  virtual std::string GetComputedId() const;
  virtual bool CanScan() const { return true; }
  // False here, because a plain TComputer belongs to none of the configured sources; each source
  // class answers from its own setting.
  virtual bool IsSourceActive(const TAgentInstallationConfig&) const { return false; }
  // Names the property whose value says which node a computer belongs under.
  virtual std::string GroupingFieldName() const { return "HashedComputerDomain"; }
  // Compares the name alone, ignoring case and domain, so computers of one name in two domains
  // count as the same here.
  virtual bool IsSameComputer(std::string_view AComputerName) const;

  // Overridden because a new name also means a new ID.
  void SetName(const std::string& AValue) override;
  // The last update as a short date of the user's locale; empty for -1 (none).
  std::string GetDisplayLastUpdate() const;
  // The record's own class unless a registered computer class was set.
  std::string GetSourceClassName() const { return FSourceClassName.empty() ? ClassName() : FSourceClassName; }
  // Only a registered TComputer class is taken; other names leave it.
  void SetSourceClassName(const std::string& AValue);
  // The address's four numbers of three digits each, for sorting; empty when the address is
  // none, so that it never stands beside another address.
  std::string GetIpAddressZeroFilled() const;
  // The ID is derived; a document's is not taken.
  void SetDocumentId(const std::string&) {}

  // The computer class a stored source class name stands for: a registered TComputer class,
  // else none.
  static const TClassInfo* ResolveSourceClass(std::string_view AClassName);

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // To be called after a change to anything GetComputedId reads; otherwise the ID still stands for
  // the old values.
  void UpdateId();
  // Empty means the record's own class; read it through GetSourceClassName to get the effective
  // name.
  std::string FSourceClassName;
};

// Shares the SYS_Network_Tree table with the Active Directory and IP range computers; the class
// tells which scan setting applies.
class TNetworkComputer : public TComputer {
  QUIL_RECORD(TNetworkComputer, TComputer, ObjectMapping{}, MappedTableName{"SYS_Network_Tree"});

public:
  bool IsSourceActive(const TAgentInstallationConfig& AConfig) const override {
    return AConfig.GetScanWindowsNetworkForClients();
  }
};

class TActiveDirectoryComputer : public TComputer {
  QUIL_RECORD(TActiveDirectoryComputer, TComputer, ObjectMapping{}, MappedTableName{"SYS_Network_Tree"});

public:
  bool IsSourceActive(const TAgentInstallationConfig& AConfig) const override {
    return AConfig.GetScanActiveDirectoryForClients();
  }
};

class TIpRangeComputer : public TComputer {
  QUIL_RECORD(TIpRangeComputer, TComputer, ObjectMapping{}, MappedTableName{"SYS_Network_Tree"});
  // The range this computer was found in, and the value it is grouped by in place of the domain.
  QUIL_PROPERTY(std::string, IpRangeId, {}, Mapping{});

public:
  bool IsSourceActive(const TAgentInstallationConfig& AConfig) const override {
    return AConfig.GetScanIpRangesForClients();
  }
  std::string GroupingFieldName() const override { return "IpRangeId"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// An inventoried client as the tree shows it.
class TInventoryComputer : public TComputer {
  // Reads clients from a view instead of the network tree table, so several inherited properties
  // are mapped again below to the columns the view offers or lacks.
  QUIL_RECORD(TInventoryComputer, TComputer, ObjectMapping{}, MappedTableName{"VW_CLT_Clients_NetworkTree"});
  using enum TDatabaseMappingOption;
  // Read from a column about the management app and never written back; ctApplication holds until
  // a row is loaded.
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctApplication, Mapping{},
                DatabaseMapping{"ManagementAppIsService", {dmoReadOnly}});
  // Same property as in TComputer, but filled from the client's primary address.
  QUIL_PROPERTY_ACCESSORS(std::string, IpAddress, Mapping{}, DatabaseMapping{"PrimaryIp", {}});
  // This and the next two properties are flagged as not available, so they keep their document
  // mapping while the view need not supply them.
  QUIL_PROPERTY_ACCESSORS(TNetworkItemType, NodeType, Mapping{}, DatabaseMapping{"HostType", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, NetMessage, Mapping{}, DatabaseMapping{"ErrorMessage", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(std::string, SourceClassName, Mapping{}, DatabaseMapping{"SourceClass", {dmoNotAvailable}});
  QUIL_PROPERTY_ACCESSORS(TDateTime, LastUpdate, AsDateTime, Mapping{}, DatabaseMapping{"LastUpdate", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, HashedComputerDomain, Mapping{},
                          DatabaseMapping{"HashedComputerDomain", {dmoReadOnly}});
  QUIL_PROPERTY_GETTER(std::string, IpAddressZeroFilled, Mapping{}, DatabaseMapping{"DisplayIp", {dmoReadOnly}});

public:
  bool IsSourceActive(const TAgentInstallationConfig& AConfig) const override {
    // There is no scan switch for this source: it is active as soon as one client type is chosen
    // as visible.
    return !AConfig.GetVisibleInventoriedClientTypes().Empty();
  }
  // Inventoried clients are shown in the tree but not offered for scanning.
  bool CanScan() const override { return false; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A node of the tree with owned children; it keeps its own parent when assigned.
class TDeploymentCustomData : public TQuilHierarchyData {
  QUIL_RECORD(TDeploymentCustomData, TQuilHierarchyData, ObjectMapping{});
  QUIL_OBJECT_VIA(TObjectList<TQuilData>, Children, GetChildList, Mapping{});

public:
  // Creates the owning child list and passes it to the base class, so GetChildList can be used
  // right after construction.
  TDeploymentCustomData();
  TObjectList<TQuilData>& GetChildList() noexcept { return *FChildList; }
  const TObjectList<TQuilData>& GetChildList() const noexcept { return *FChildList; }

  // Deliberately empty: copying a node must not move it under the source's parent.
  void AssignParent(const TQuilData&) override {}
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // The children of class T, in order.
  template <class T>
  std::vector<T*> ChildrenOf() const {
    // The result is a snapshot of pointers the child list still owns. Children of other classes
    // are skipped, and the pointers become invalid when their child is removed from the list.
    std::vector<T*> result;
    for (TQuilData* child : *FChildList)
      if (auto* typed = dynamic_cast<T*>(child))
        result.push_back(typed);
    return result;
  }

private:
  // Refers to the list handed to the base class in the constructor and does not own it. It is
  // never reseated, so it must not be used after the base has let the list go.
  TObjectList<TQuilData>* FChildList = nullptr;
};

// Adds no members; it gives the domain and IP range nodes a common class below the roots.
class TDeploymentRootChild : public TDeploymentCustomData {
  QUIL_RECORD(TDeploymentRootChild, TDeploymentCustomData, ObjectMapping{});
};

class TDomain : public TDeploymentRootChild {
  // Reads from a view that adds the client counts, but writes to the network tree table, so the
  // properties the view computes have to be read-only.
  QUIL_RECORD(TDomain, TDeploymentRootChild, ObjectMapping{}, MappedTableName{"VW_SYS_Network_Tree_DomainList"},
              MappedWriteTableName{"SYS_Network_Tree"});
  using enum TDatabaseMappingOption;
  // The ID is the hashed domain column itself, so it matches HashedComputerDomain of the computers
  // in this domain. An empty one is written as null.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"},
                          DatabaseMapping{"HashedComputerDomain", {dmoKeyField, dmoSetNullIfEmpty}});
  // Read-only in the database although SetName works in memory, where it also sets the ID.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"ComputerDomain", {dmoReadOnly}});
  QUIL_PROPERTY(std::int32_t, ManagedClientCount, 0, Direct, Mapping{}, DatabaseMapping{"ManagedCount", {dmoReadOnly}});
  QUIL_PROPERTY(std::int32_t, TotalClientCount, 0, Direct, Mapping{}, DatabaseMapping{"TotalCount", {dmoReadOnly}});

public:
  std::vector<TComputer*> GetComputers() const { return ChildrenOf<TComputer>(); }
  std::string GetImageName() const override { return "Ico_Domain"; }
  // A named domain's ID is the hash of its upper-cased name, as its computers' hashed domain.
  void SetName(const std::string& AValue) override;
  // The base class copies the children; this adds the two client counts.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The editable form of an IP range with its start and end. TIPv4RangeGroup reads the same table as
// a tree node, without the ends.
class TIpRangeConfig : public TQuilData {
  QUIL_RECORD(TIpRangeConfig, TQuilData, ObjectMapping{}, MappedTableName{"SYS_IpRanges"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, RangeStart, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, RangeEnd, Mapping{});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiIpRange; }
  // Ignores a name that differs from the current one in case only.
  void SetName(const std::string& AValue) override;
  const std::string& GetRangeStart() const noexcept { return FRangeStart; }
  const std::string& GetRangeEnd() const noexcept { return FRangeEnd; }
  // Texts compared ignoring case.
  virtual void SetRangeStart(const std::string& AValue);
  // Virtual like SetRangeStart, so a descendant can treat the ends in its own way; the texts are
  // stored here without a check for a valid address or for start before end.
  virtual void SetRangeEnd(const std::string& AValue);
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  std::string FRangeStart;
  std::string FRangeEnd;
};

class TIpv4RangeConfig : public TIpRangeConfig {
  QUIL_RECORD(TIpv4RangeConfig, TIpRangeConfig, ObjectMapping{}, MappedTableName{"SYS_IpRanges"});
};

// The tree node for one range. Its ID is the range's row ID, not a hash of the name as in TDomain,
// so renaming a range keeps its ID.
class TIPv4RangeGroup : public TDeploymentRootChild {
  QUIL_RECORD(TIPv4RangeGroup, TDeploymentRootChild, ObjectMapping{}, MappedTableName{"SYS_IpRanges"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiIpRange; }
  // Returns range computers only; a child of another computer class would be left out.
  std::vector<TIpRangeComputer*> GetComputers() const { return ChildrenOf<TIpRangeComputer>(); }
  std::string GetImageName() const override { return "Ico_IpRange"; }
};

class TDeploymentRootItem : public TDeploymentCustomData {
  QUIL_RECORD(TDeploymentRootItem, TDeploymentCustomData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});

public:
  // Tells which class of node belongs directly under this root; being pure virtual, it has to be
  // answered by each concrete root.
  virtual const TClassInfo& ChildrenClass() const = 0;
  // A root is shown even when empty unless it overrides this.
  virtual bool IsVisibleWithNoChildren() const { return true; }
  // A source without a name leaves the node's name.
  void Assign(const TObject& ASource) override;
};

// The configuration's IP network is the other TNetwork; this one lives in a namespace of its own
// and is not registered by name.
namespace deploytree {
class TNetwork : public TDeploymentRootItem {
  QUIL_RECORD(TNetwork, TDeploymentRootItem, ObjectMapping{});

public:
  static constexpr std::string_view CNetworkId = "{4EA34E43-73CD-4C9B-AA4D-6C839160FEFF}";
  // The fixed ID makes this root recognisable across separately built trees, where state
  // comparison and list updates need equal IDs. The constant must therefore stay unchanged.
  TNetwork() { FID = CNetworkId; }
  // Agrees with GetDomains, which picks the same class out of the children.
  const TClassInfo& ChildrenClass() const override { return TDomain::StaticClassInfo(); }
  std::vector<TDomain*> GetDomains() const { return ChildrenOf<TDomain>(); }
  std::string GetImageName() const override { return "Ico_Network"; }
};
} // namespace deploytree

class TIpRangeRoot : public TDeploymentRootItem {
  QUIL_RECORD(TIpRangeRoot, TDeploymentRootItem, ObjectMapping{});

public:
  static constexpr std::string_view CIpRangeRootId = "{AB8613C3-B43E-4A9F-9958-7A48172EFDBE}";
  // Fixed for the same reason as the network root's ID, and different from it so the two roots can
  // be told apart.
  TIpRangeRoot() { FID = CIpRangeRootId; }
  const TClassInfo& ChildrenClass() const override { return TIPv4RangeGroup::StaticClassInfo(); }
  std::vector<TIPv4RangeGroup*> GetIpRanges() const { return ChildrenOf<TIPv4RangeGroup>(); }
  std::string GetImageName() const override { return "Ico_IpRange"; }
  // Without any range this root has nothing to show, so it asks to be hidden, unlike the network
  // root.
  bool IsVisibleWithNoChildren() const override { return false; }
};

// The light form of a rule, for lists: name, priority and active state without description,
// accounts or condition. It uses the same table as TInstallationRule, so both describe the same
// rows.
class TInstallationRuleOverview : public TQuilData {
  QUIL_RECORD(TInstallationRuleOverview, TQuilData, ObjectMapping{},
              MappedTableName{"SYS_Deployment_InstallationRules"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // Starts at -1 until a priority is loaded or assigned.
  QUIL_PROPERTY(std::int32_t, Priority, -1, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsActive, true, Mapping{});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiInstallationRule; }
  // Raised by SetIsActive when the value really changes and no update is pending; Assign does not
  // raise it.
  TNotifyEvent& OnActiveChanged() noexcept { return FOnActiveChanged; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TNotifyEvent FOnActiveChanged;
};

// The full rule. It adds the accounts and the condition, and gives access to the latter through
// IQueryFilterAccess.
class TInstallationRule : public TInstallationRuleOverview, public IQueryFilterAccess {
  QUIL_RECORD(TInstallationRule, TInstallationRuleOverview, ObjectMapping{},
              MappedTableName{"SYS_Deployment_InstallationRules"}, Implements<IQueryFilterAccess>{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  // Changes to this list mark the rule edited through a handler set in the constructor.
  QUIL_OBJECT(TStringList, AccountIds, (), Mapping{});
  QUIL_OBJECT(TQueryFilter, Condition, (), Mapping{});

public:
  // The condition is evaluated against the network tree table, and ComputerName is the column
  // TComputer maps its name to, so a match identifies a computer by name.
  static constexpr std::string_view ConditionBaseTableName = "SYS_Network_Tree";
  static constexpr std::string_view ConditionIdFieldName = "ComputerName";

  TInstallationRule();
  ~TInstallationRule() override;
  // Points at a member of the rule, so the caller must not free it or keep it longer than the
  // rule.
  TQueryFilter* GetFilter() override { return &FCondition; }

  // BeginUpdate, EndUpdate and ResetAction also reach the condition, so rule and condition stay in
  // the same update state; the begin and end calls have to be paired.
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
