/*
 * Describes each script property once, with its type, default and storage names, so that mapping,
 * copying and comparing can work from the declarations. TCCCustomData holds the general part, and
 * TCCBaseData adds the table names, the key and the script's own columns. Several base properties
 * are declared again in TCCBaseData only to give them a mapping; the value stays in the base.
 * Scripts are read under one database name and written under another, and columns marked
 * dmoReadOnly belong to the reading side.
 */
#pragma once
// Client commands as the console and server hold them: the script's identity and version,
// where it may start, its log options, its release state and its access list.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"
#include "core/security/AclObject.h"
#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "datamodel/assets/customvalues/InvalidCast.h"
#include "datamodel/deployment/osimages/OsImageRecords.h"
#include "model/servercalls/ServerCommandXML.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/typeinfo/EnumSet.h"

namespace quil {

// The order is that of CLogOptionNumbers in the implementation, which is indexed by these values.
// A new enumerator needs an entry at the same position there, and the search loop's bound of 4 has
// to grow with it.
QUIL_ENUM(TCCStoreClientLogOption, std::uint8_t, loStoreNever, loStoreExtendedLogNever, loStoreExtendedLogOnError,
          loStoreExtendedLogAlways);
QUIL_ENUM(TCCShowConsoleLogOption, std::uint8_t, loShowLogNever, loShowLogOnError, loShowLogAlways);
// A new state is not runnable until it is also entered in CExecutableStates.
QUIL_ENUM(TCCState, std::uint8_t, csUndefined, csCreated, csTesting, csReadyForSynchronization, csSynchronizing,
          csReadyForRelease, csSynchronizingReleased, csReleased, csRemovedFromProduction);
using TCCStates = EnumSet<TCCState>;

// Listed by hand, so a state added to TCCState has to be added here as well.
inline constexpr TCCStates CAllCCStates{TCCState::csUndefined,
                                        TCCState::csCreated,
                                        TCCState::csTesting,
                                        TCCState::csReadyForSynchronization,
                                        TCCState::csSynchronizing,
                                        TCCState::csReadyForRelease,
                                        TCCState::csSynchronizingReleased,
                                        TCCState::csReleased,
                                        TCCState::csRemovedFromProduction};
// The states in which a client command may be executed.
inline constexpr TCCStates CExecutableStates{TCCState::csSynchronizingReleased, TCCState::csReleased};

// Has no table names of its own; a derived class such as TCCBaseData supplies them.
class TCCCustomData : public TQuilData, public IDescribable {
  QUIL_RECORD(TCCCustomData, TQuilData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID);
  // The name is stored as "Description", while GetDescription returns the long description. The
  // two must not be mixed up when columns are matched to properties.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Description"}, DatabaseMapping{"Description", {}});
  QUIL_OBJECT(TStringList, LongDescription, (), Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderId"}, DatabaseMapping{"FolderId", {}});
  // The two rights are read-only towards the database. IsRunnable depends on UserCanExecute.
  QUIL_PROPERTY(bool, UserCanEdit, false, DatabaseMapping{"UserCanEdit", {dmoReadOnly}});
  QUIL_PROPERTY(bool, UserCanExecute, false, DatabaseMapping{"UserCanExecute", {dmoReadOnly}});
  // Written by code outside this library in the form it chooses; stored and copied unchanged.
  QUIL_PROPERTY(std::string, Password, {}, Direct, Mapping{});
  // Has a getter only, because the value follows from Password.
  QUIL_PROPERTY_GETTER(bool, IsPasswordRequired, Mapping{});
  QUIL_PROPERTY(TDateTime, LastModifiedDate, 0, AsDateTime, Mapping{});
  QUIL_PROPERTY(bool, IsNewUnsavedItem, false);
  // Unmapped at this level; TCCBaseData declares the accessors again with a mapping.
  // IsInitializedCorrectly requires at least 1.
  QUIL_PROPERTY(std::int32_t, FileRepoVersion, 0);
  QUIL_PROPERTY(bool, IsFileRepoVersionIncreased, false);
  QUIL_OBJECT_VIA(TACLObject, ACLObject, GetACL, MappingAggregation{"AclObject", "Id", false});
  // A text view of the LongDescription list, not a second copy, so a change to either shows in
  // both.
  QUIL_PROPERTY_ACCESSORS(std::string, LongDescriptionText, Mapping{});

public:
  TCCCustomData();
  TACLObject& GetACL() noexcept { return FACLObject; }
  const TACLObject& GetACL() const noexcept { return FACLObject; }
  bool GetIsPasswordRequired() const;
  std::string GetLongDescriptionText() const { return FLongDescription.GetText(); }
  void SetLongDescriptionText(const std::string& AValue) { FLongDescription.SetText(AValue); }
  std::string GetDescription() override { return GetLongDescriptionText(); }

  // The constructor does not call this. A fresh record holds the defaults given in the property
  // declarations until a caller asks for these.
  virtual void AssignDefaultValues();
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // Bound to this record's address at construction, which is why Assign copies into the existing
  // object and does not replace it.
  TACLObject FACLObject{this};
};

// ScriptId and ScriptVersion together form the key, so versions of one script are separate rows.
class TCCBaseData : public TCCCustomData, public ISerializable {
  QUIL_RECORD(TCCBaseData, TCCCustomData, ObjectMapping{}, MappedTableName{"ap_CC_GetScriptsWithRights", true},
              MappedWriteTableName{"SYS_Scripts"}, Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ScriptId"}, DatabaseMapping{"ScriptId", {dmoKeyField}});
  QUIL_PROPERTY(std::int32_t, ScriptVersion, 0, Mapping{}, DatabaseMapping{"ScriptVersion", {dmoKeyField}});
  QUIL_PROPERTY(bool, IsQueryShortcut, false, Mapping{});
  // The stored names of this property and the next differ from the property names, so renaming a
  // property must leave the strings alone.
  QUIL_PROPERTY(bool, IsActionBarShortcut, false, Mapping{"IsActBarShortcut"}, DatabaseMapping{"IsActBarShortcut", {}});
  QUIL_PROPERTY(bool, IsInteractive, false, Mapping{"ALLOWINTERACTIVEUSE"}, DatabaseMapping{"ALLOWINTERACTIVEUSE", {}});
  QUIL_PROPERTY(bool, HasClientScript, false, Mapping{});
  QUIL_PROPERTY(bool, HasConsoleScript, false, Mapping{});
  QUIL_PROPERTY(bool, HasConditions, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, Priority, 5, Mapping{});
  QUIL_PROPERTY(std::string, ClientTaskDescription, {});
  // Stored through OrdinalClientLogOption.
  QUIL_PROPERTY_SETTER(TCCStoreClientLogOption, DoStoreClientLog, TCCStoreClientLogOption::loStoreNever);
  QUIL_PROPERTY(TCCShowConsoleLogOption, DoShowConsoleLog, TCCShowConsoleLogOption::loShowLogNever, Mapping{});
  // Not the version in the key: IsInitializedCorrectly tests ScriptVersion and pays no attention
  // to this one.
  QUIL_PROPERTY(std::int32_t, Version, 0, Mapping{});
  // The form of the client-log option that is stored, under the name of the enumerator property.
  // Its default 0 is the number of loStoreNever, so both forms agree from the start.
  QUIL_PROPERTY_SETTER(std::int32_t, OrdinalClientLogOption, 0, Mapping{"DoStoreClientLog"},
                       DatabaseMapping{"DoStoreClientLog", {}});
  QUIL_PROPERTY(std::string, IconId, {}, Mapping{});
  // csUndefined is not among CExecutableStates, so a script cannot run before its state is set.
  QUIL_PROPERTY(TCCState, State, TCCState::csUndefined, Mapping{});
  QUIL_PROPERTY(std::int64_t, FileRepoSize, 0, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, FileRepoVersion, Mapping{});
  QUIL_PROPERTY(std::int32_t, Predecessor, 0, Mapping{});
  // An object and not a plain value, so the implementation copies it with its own Assign and
  // compares its text.
  QUIL_OBJECT(TStringList, NewVersionComment, (), DatabaseMapping{"NewVersionComment", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, LastModifier, {}, Mapping{});
  QUIL_PROPERTY(bool, HasReleasedVersion, false, DatabaseMapping{"HasReleasedVersion", {dmoReadOnly}});
  QUIL_PROPERTY(bool, IsParallelCC, false, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, IsFileRepoVersionIncreased, Mapping{});
  QUIL_PROPERTY(std::int32_t, ExecutionSuccess, 0, DatabaseMapping{"ExecutionSuccess", {dmoReadOnly}});
  QUIL_PROPERTY(std::int32_t, ExecutionFailure, 0, DatabaseMapping{"ExecutionFailure", {dmoReadOnly}});
  // Joined to the script by ScriptId, which is why SetID passes each new ID on to the relation.
  QUIL_OBJECT_VIA(TFileRepoRelation, FileRepoRelation, GetFileRepoRelation,
                  MappingAggregation{"FileRepoRelation", "ScriptId", false, {dmoReadOnly}});

public:
  TCCBaseData();
  // A change made through this reference is noticed by the constructor's subscription and marks
  // the script edited.
  TFileRepoRelation& GetFileRepoRelation() noexcept { return FFileRepoRelation; }
  const TFileRepoRelation& GetFileRepoRelation() const noexcept { return FFileRepoRelation; }
  // A new or deleted script hands its state on to its repository relation.
  void SetAction(TElementAction AValue) override;
  // Keeps the relation's ID equal to the script's. Code that writes the ID field directly would
  // bypass this.
  void SetID(const std::string& AValue) override;
  void AssignDefaultValues() override;
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
  // Whether the record can be used; the first failed check is logged as an error. Never raises.
  static bool IsInitializedCorrectly(const TCCBaseData* AScript);
  // Whether the script may be run by the current user now: correctly initialised, in an
  // executable state, executable by the user, and given the stored password when one is required.
  static bool IsRunnable(const TCCBaseData* AScript, std::string_view APassword = {});

  // Raises EInvalidCast, changing nothing, for a source that is not a client command.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // The owner kind given here is the one IsInitializedCorrectly demands, so a relation assigned
  // from another kind of owner makes the script unusable.
  TFileRepoRelation FFileRepoRelation{TQuilItemKind::aiCCScript};
  // Declared after the relation and therefore destroyed before it; the order of these two members
  // should stay.
  TSubscription FRelationSubscription;
};

} // namespace quil
