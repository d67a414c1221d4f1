#pragma once
// Escalation definitions of the helpdesk: each with a ticket filter and five levels, each level
// with one action of each of the five kinds. Levels and actions are fixed, position-indexed
// collections: level n (from 0) has EscLevel n + 1 and the action at position n is of the kind
// with ordinal n. A document cannot take that shape away; what it holds beyond it is kept.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "core/mapping/ReadListDefaults.h"
#include "datamodel/config/UlvexConfig.h"
#include "datamodel/config/helpdesk/ConsoleFrame.h"
#include "datamodel/deployment/queries/QueryFilterData.h"
#include "platform/rtl/Classes.h"

namespace quil {

class THDEscalationData;
class THDEscalationLevelData;

inline constexpr std::size_t CEscalationLevelCount = 5;
inline constexpr std::size_t CEscalationActionCount = 5;

using TUsedLevelActions = EnumSet<TEscalationLevelConditionAction>;
using TEscalationIdList = std::vector<std::string>;

// The base of the five level actions.
class THDBaseEscLevelActionData : public TQuilData {
  QUIL_RECORD(THDBaseEscLevelActionData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(TEscalationLevelConditionAction, ActionType, TEscalationLevelConditionAction::lcaNotifyAssignee,
                Mapping{});
  QUIL_PROPERTY(std::int32_t, EscLevel, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, Position, 0, Mapping{});

public:
  void SetAction(TElementAction AValue) override;
  // ActionType, EscLevel and Position; the level stays the one that owns this action.
  void Assign(const TObject& ASource) override;
  // ActionType, Position and EscLevel.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

  // The level that owns the action; none outside a level.
  THDEscalationLevelData* GetLevelObj() const noexcept { return FLevelObj; }
  void SetLevelObj(THDEscalationLevelData* AValue) noexcept { FLevelObj = AValue; }
  // The console's control of this action; not persisted, destroyed only by FreeActionFrame.
  const TConsoleFrame& GetActionFrame() const noexcept { return FActionFrame; }
  void SetActionFrame(TConsoleFrame AValue) noexcept { FActionFrame = AValue; }
  void FreeActionFrame() { FActionFrame.Free(); }

private:
  friend class THDEscalationLevelData;
  THDEscalationLevelData* FLevelObj = nullptr;
  TConsoleFrame FActionFrame;
};

class THDEscLevelNotifyAssigneeActionData : public THDBaseEscLevelActionData {
  QUIL_RECORD(THDEscLevelNotifyAssigneeActionData, THDBaseEscLevelActionData, ObjectMapping{});

public:
  THDEscLevelNotifyAssigneeActionData();
};

class THDEscLevelMailToActionData : public THDBaseEscLevelActionData {
  QUIL_RECORD(THDEscLevelMailToActionData, THDBaseEscLevelActionData, ObjectMapping{});
  QUIL_OBJECT(TStringList, Content, (), Mapping{});
  QUIL_PROPERTY(std::string, MailTo, {}, Mapping{});
  QUIL_PROPERTY(std::string, Subject, {}, Mapping{});
  QUIL_PROPERTY(bool, UseTemplate, false, Mapping{});

public:
  THDEscLevelMailToActionData();
  // The content at the end of an update is the one later edits are compared with.
  void EndUpdate() override;
  // The content is assigned with change tracking on: a different content marks the action.
  void Assign(const TObject& ASource) override;
  // UseTemplate, Subject, MailTo (case-sensitive) and the content; not the base's fields.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void ContentChanged();

  std::string FContentText;
};

class THDEscLevelSetPriorityToActionData : public THDBaseEscLevelActionData {
  QUIL_RECORD(THDEscLevelSetPriorityToActionData, THDBaseEscLevelActionData, ObjectMapping{});
  QUIL_PROPERTY(std::uint8_t, NewPriority, 0, Mapping{});

public:
  THDEscLevelSetPriorityToActionData();
  void Assign(const TObject& ASource) override;
  // NewPriority only.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Every change of the ID list marks the action edited.
class THDEscLevelNotifyUserActionData : public THDBaseEscLevelActionData {
  QUIL_RECORD(THDEscLevelNotifyUserActionData, THDBaseEscLevelActionData, ObjectMapping{});
  QUIL_OBJECT_VIA(TEscalationIdList, UserIDs, MappedUserIDs, Mapping{});

public:
  THDEscLevelNotifyUserActionData();
  const TEscalationIdList& GetUserIDs() const noexcept { return FUserIDs; }
  void AddUserID(std::string AId);
  void DeleteUserID(std::size_t AIndex);
  void ClearUserIDs();
  // Clears the IDs and adds the source's.
  void Assign(const TObject& ASource) override;
  // The IDs position by position, ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TEscalationIdList& MappedUserIDs() noexcept { return FUserIDs; }
  TEscalationIdList FUserIDs;
};

// Every change of the ID list marks the action edited.
class THDEscLevelNotifyGroupActionData : public THDBaseEscLevelActionData {
  QUIL_RECORD(THDEscLevelNotifyGroupActionData, THDBaseEscLevelActionData, ObjectMapping{});
  QUIL_OBJECT_VIA(TEscalationIdList, GroupIDs, MappedGroupIDs, Mapping{});

public:
  THDEscLevelNotifyGroupActionData();
  const TEscalationIdList& GetGroupIDs() const noexcept { return FGroupIDs; }
  void AddGroupID(std::string AId);
  void DeleteGroupID(std::size_t AIndex);
  void ClearGroupIDs();
  // Clears the IDs and adds the source's.
  void Assign(const TObject& ASource) override;
  // The IDs position by position, ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TEscalationIdList& MappedGroupIDs() noexcept { return FGroupIDs; }
  TEscalationIdList FGroupIDs;
};

using THDEscLevelActionList = TObjectList<THDBaseEscLevelActionData>;

// One level of an escalation.
class THDEscalationLevelData : public TQuilData, public IReadListDefaults {
  QUIL_RECORD(THDEscalationLevelData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"LevelID"});
  QUIL_PROPERTY(TEscalationConditionType, ConditionType, TEscalationConditionType::ctCreationDate, Mapping{});
  QUIL_PROPERTY(bool, Enabled, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, EscLevel, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, TimeLimit, 0, Mapping{});
  QUIL_PROPERTY(TEscalationTimeUnit, TimeUnit, TEscalationTimeUnit::etuHours, Mapping{});
  QUIL_PROPERTY(TUsedLevelActions, UsedLevelActions, {}, Mapping{});
  QUIL_OBJECT(THDEscLevelActionList, LevelActionList, (true), Mapping{});

public:
  // With one action of each kind, in the order of their kinds.
  THDEscalationLevelData();

  void SetAction(TElementAction AValue) override;
  // A level read from a document gets one action of each kind at its place again: the first
  // one of each kind that was read takes it, a missing one is made anew, others follow.
  void EndUpdate() override;
  void ResetAction() override;
  // The settings, and each action from the source's action at the same position; the level
  // stays with the escalation that owns it.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

  // The action of that kind.
  THDBaseEscLevelActionData& GetLevelActions(TEscalationLevelConditionAction AActionType) const;
  // The actions in use, in the order of the action list; the list does not own them.
  std::unique_ptr<THDEscLevelActionList> GetSortedActions() const;
  void FreeActionFrames();

  void ListReadStarts(const TObjectListBase& AList) override;

  // The escalation that owns the level; none outside an escalation.
  THDEscalationData* GetEscalationObj() const noexcept { return FEscalationObj; }
  void SetEscalationObj(THDEscalationData* AValue) noexcept { FEscalationObj = AValue; }
  // The console's control of this level; not persisted, never destroyed by the level.
  const TConsoleFrame& GetLevelFrame() const noexcept { return FLevelFrame; }
  void SetLevelFrame(TConsoleFrame AValue) noexcept { FLevelFrame = AValue; }

private:
  friend class THDEscalationData;
  void AddDefaultActions(std::int32_t AEscLevel);
  void RestoreActions();

  // made by a read, which has not replaced the actions the constructor leaves to it yet
  bool FDefaultActionsPending = false;
  THDEscalationData* FEscalationObj = nullptr;
  TConsoleFrame FLevelFrame;
};

using THDEscalationLevelList = TObjectList<THDEscalationLevelData>;
using TEscalationFilterList = TObjectList<TQueryFilterData>;

// One escalation definition.
class THDEscalationData : public TQuilData, public IReadListDefaults {
  QUIL_RECORD(THDEscalationData, TQuilData, ObjectMapping{}, MappedTableName{"SYS_HD_Escalations"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"EscId", {dmoKeyField}}, Mapping{"EscId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  // opaque bytes of the console's condition editor
  QUIL_OBJECT(TMemoryStream, Condition, (), Mapping{});
  QUIL_OBJECT(TStringList, Description, (), Mapping{});
  QUIL_PROPERTY(bool, Enabled, false, Mapping{});
  QUIL_OBJECT(TEscalationFilterList, FilterList, (true), SerializationMapping{});
  QUIL_OBJECT(THDEscalationLevelList, Level, (true), SerializationMapping{"LevelList"});
  QUIL_PROPERTY(std::string, SQLCondition, {}, Mapping{});

public:
  // With five levels numbered 1 to 5.
  THDEscalationData();
  ~THDEscalationData() override;

  void SetAction(TElementAction AValue) override;
  // An escalation read from a document with fewer than five levels gets the missing ones
  // made anew, and the description read is the one later edits are compared with.
  void EndUpdate() override;
  // Removes the filters marked deleted and resets the others, then the escalation and its
  // levels, so that it ends unedited.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  // Enabled, edit state, name, description and the levels; false while a filter of AObj is
  // modified. ID, SQL condition and condition bytes do not take part.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void ListReadStarts(const TObjectListBase& AList) override;

private:
  void AddDefaultLevels();
  void DescriptionChanged();
  void FilterChanged(TObject* AItem, TCollectionChangedAction AAction);
  void RestoreLevels();

  std::string FDescriptionText;
  // made by a read, which has not replaced the levels the constructor leaves to it yet
  bool FDefaultLevelsPending = false;
  TSubscription FFilterListSubscription;
  std::vector<std::pair<const TObject*, TSubscription>> FFilterSubscriptions;
};

using THDEscalationList = TObjectList<THDEscalationData>;

} // namespace quil
