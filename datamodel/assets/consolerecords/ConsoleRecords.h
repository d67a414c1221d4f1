#pragma once
// Small records of the console: the nodes of the permission-action tree, the log of one child
// job action, the job action that runs a job collection and a directory domain.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "model/jobs/JobAction.h"
#include "model/jobs/JobCollection.h"
#include "model/jobs/JobManagement.h"
#include "platform/rtl/DateUtils.h"
#include "platform/typeinfo/SetterPolicies.h"

namespace quil {

// A node of the tree of permission actions.
class TActionDirectoryItem : public TQuilHierarchyData {
  QUIL_RECORD(TActionDirectoryItem, TQuilHierarchyData, ObjectMapping{}, MappedTableName{"SYS_Action_Directory"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"ActionId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Caption", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{});
  QUIL_PROPERTY(std::string, IconName, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Priority, 0, Mapping{});
  // Given by the console when it shows the tree.
  QUIL_PROPERTY(std::int32_t, IconIndex, -100);

public:
  void Assign(const TObject& ASource) override;
};

// The log of one execution of a child job action.
class TChildLogItem : public TQuilData {
  QUIL_RECORD(TChildLogItem, TQuilData, ObjectMapping{}, MappedTableName{"SYS_Jobs_Logs_SubItems"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"ChildExecId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"ParentExecId", {}});
  QUIL_PROPERTY(std::string, JobId, {}, Mapping{});
  // Only the day counts: a time on the stored day is no change; a value at or below 0 is no
  // date. Neither marks the log edited.
  QUIL_PROPERTY(TDateTime, StartDate, NoDateTime, AsDateTime, Direct, NoDateAtOrBelowZero, SameDay, Mapping{});
  QUIL_PROPERTY(TDateTime, EndDate, NoDateTime, AsDateTime, Direct, NoDateAtOrBelowZero, SameDay, Mapping{});
  QUIL_PROPERTY(std::string, NativeMessage, {}, Mapping{});
  QUIL_PROPERTY(TJobLogMessageCode, MessageCode, 0, Mapping{});
  QUIL_PROPERTY(TJobResult, Result, TJobResult::jrNone, Mapping{});
  QUIL_PROPERTY(TJobLogMessageCode, ErrorCode, 0, Mapping{});
  QUIL_PROPERTY(std::string, NativeErrorMessage, {}, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, JobKind, TQuilItemKind::aiNone, Mapping{});
  // The texts of the two codes, filled by the reader of the log.
  QUIL_PROPERTY(std::string, MessageText, {});
  QUIL_PROPERTY(std::string, ErrorText, {});

public:
  void Assign(const TObject& ASource) override;
};

// Runs a job collection; holds its own copy of the collection.
class TJobCollectionJobAction : public TJobAction {
  QUIL_RECORD(TJobCollectionJobAction, TJobAction, ObjectMapping{});

public:
  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiJobTemplate; }
  // The copy, or none before a collection was assigned.
  TJobCollectionListItem* GetJobCollection() const noexcept { return FJobCollection.get(); }
  // Drops the copy held so far and takes a new copy of ACollection.
  void AssignJobCollection(const TJobCollection& ACollection);

  // A copy of the action runs the same collection.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  std::unique_ptr<TJobCollectionListItem> FJobCollection;
};

// Which directory servers a domain is asked through.
QUIL_ENUM(TADDataSource, std::uint8_t, adDomainController, adDomainControllerOnGCPort, adGlobalCatalog);
inline constexpr std::array<std::string_view, 3> CADDataSource_Strings{
    "Domain Controller Server", "Domain Controller Server on Global Catalog Port", "Global Catalog Server"};

// A directory domain.
class TADDomain : public TQuilData, public ISerializable {
  QUIL_RECORD(TADDomain, TQuilData, ObjectMapping{}, Implements<ISerializable>{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});

public:
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
};

} // namespace quil
