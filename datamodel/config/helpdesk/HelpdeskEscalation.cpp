/*
 * Implements escalations, their levels and the actions of each level, with change tracking,
 * copying and comparison. An escalation owns its levels and filters, a level owns its actions, and
 * back pointers lead upwards. Levels and actions are found by position, so the end of an update
 * restores missing ones after a read. Objects not made for a read get their defaults in the
 * constructor; the others wait for ListReadStarts or EndUpdate to settle whether defaults are
 * needed. Changes reach the owner through SetAction, which stays silent while an update is
 * pending.
 */
#include "datamodel/config/helpdesk/HelpdeskEscalation.h"

#include <algorithm>

#include "core/common/UpdateScope.h"
#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

using enum TEscalationLevelConditionAction;

// Same count and every ID equal to the one at the same position, ignoring case.
bool SameIds(const TEscalationIdList& A, const TEscalationIdList& B) {
  return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                    [](const std::string& a, const std::string& b) { return SameText(a, b); });
}

// Gives the class that belongs at a position of a level's action list. The order has to match
// NewAction and the numbers of TEscalationLevelConditionAction, since RestoreActions casts the
// position to that type. AKind is not checked and must be below CEscalationActionCount.
const TClassInfo& ActionClassOf(std::size_t AKind) {
  static const std::array<const TClassInfo*, CEscalationActionCount> classes{
      &THDEscLevelNotifyAssigneeActionData::StaticClassInfo(), &THDEscLevelMailToActionData::StaticClassInfo(),
      &THDEscLevelSetPriorityToActionData::StaticClassInfo(), &THDEscLevelNotifyUserActionData::StaticClassInfo(),
      &THDEscLevelNotifyGroupActionData::StaticClassInfo()};
  return *classes[AKind];
}

// Follows the order of ActionClassOf; every kind from 4 upwards yields a group action.
std::unique_ptr<THDBaseEscLevelActionData> NewAction(std::size_t AKind) {
  switch (AKind) {
  case 0:
    return std::make_unique<THDEscLevelNotifyAssigneeActionData>();
  case 1:
    return std::make_unique<THDEscLevelMailToActionData>();
  case 2:
    return std::make_unique<THDEscLevelSetPriorityToActionData>();
  case 3:
    return std::make_unique<THDEscLevelNotifyUserActionData>();
  default:
    return std::make_unique<THDEscLevelNotifyGroupActionData>();
  }
}

// Pairs the items by position; items beyond the fixed ones come and go with the source's.
template <class T, class F>
void AssignByPosition(const TObjectList<T>& ASource, TObjectList<T>& ATarget, std::size_t AFixed, F&& AAdopt) {
  // With AFixed 5, a source of 3 and a target of 7, the last two items go. The loop below then
  // assigns positions 0 to 2, and positions 3 and 4 keep what they had.
  while (ATarget.Count() > std::max(AFixed, ASource.Count()))
    ATarget.Delete(ATarget.Count() - 1);
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    // Items are assigned in place only when their classes are exactly the same; this keeps the
    // object, and pointers to it, alive. An item of another class cannot take over the source's
    // state and is replaced by a clone.
    if (i < ATarget.Count() && &ATarget[i]->ClassInfo() == &ASource[i]->ClassInfo()) {
      ATarget[i]->Assign(*ASource[i]);
      continue;
    }
    std::unique_ptr<T> item(static_cast<T*>(ASource[i]->Clone().release()));
    // The clone learns its new owner before it enters the list, so whoever the list notifies
    // already finds the back pointer set.
    AAdopt(*item);
    if (i < ATarget.Count()) {
      // Deleting first and inserting at the same index leaves the items behind it at their
      // positions.
      ATarget.Delete(i);
      ATarget.Insert(i, std::move(item));
    } else {
      ATarget.Add(std::move(item));
    }
  }
}

} // namespace

// ---- level actions ----

void THDBaseEscLevelActionData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void THDBaseEscLevelActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // The back pointer to the level is not copied here; the level that owns the action sets it
  // through SetLevelObj.
  if (auto source = OtherOfClass<THDBaseEscLevelActionData>(*this, ASource)) {
    FActionType = source->FActionType;
    FEscLevel = source->FEscLevel;
    FPosition = source->FPosition;
  }
}

bool THDBaseEscLevelActionData::IsStateEqualTo(const TQuilData& AObj) const {
  // The mail, priority, user and group actions override this and compare only their own content,
  // so level and position do not count for them.
  auto other = dynamic_cast<const THDBaseEscLevelActionData*>(&AObj);
  return other && FActionType == other->FActionType && FPosition == other->FPosition && FEscLevel == other->FEscLevel;
}

THDEscLevelNotifyAssigneeActionData::THDEscLevelNotifyAssigneeActionData() {
  // Writes the field directly, so a new action does not come out marked as edited by this step.
  FActionType = lcaNotifyAssignee;
}

THDEscLevelMailToActionData::THDEscLevelMailToActionData() {
  FActionType = lcaMailTo;
  FContent.SetOnChange([this](TStringList&) { ContentChanged(); });
}

void THDEscLevelMailToActionData::ContentChanged() {
  // EndUpdate takes the text over when the update is finished, so nothing has to be compared in
  // between.
  if (IsUpdatePending())
    return;
  std::string text = FContent.GetText();
  if (text == FContentText)
    return;
  SetAction(TElementAction::eaEdit);
  FContentText = std::move(text);
}

void THDEscLevelMailToActionData::EndUpdate() {
  inherited::EndUpdate();
  if (!IsUpdatePending())
    FContentText = FContent.GetText();
}

void THDEscLevelMailToActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FMailTo = source->FMailTo;
  FSubject = source->FSubject;
  FUseTemplate = source->FUseTemplate;
  // No update scope is opened here. Outside an update, content that differs from the remembered
  // text can therefore mark the action edited through ContentChanged, while the three fields above
  // are copied without notice.
  FContent.Assign(source->FContent);
}

bool THDEscLevelMailToActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDEscLevelMailToActionData*>(&AObj);
  return other && FUseTemplate == other->FUseTemplate && FSubject == other->FSubject && FMailTo == other->FMailTo &&
         FContent.GetText() == other->FContent.GetText();
}

THDEscLevelSetPriorityToActionData::THDEscLevelSetPriorityToActionData() {
  FActionType = lcaSetPriority;
}

void THDEscLevelSetPriorityToActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    FNewPriority = source->FNewPriority;
}

bool THDEscLevelSetPriorityToActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDEscLevelSetPriorityToActionData*>(&AObj);
  return other && FNewPriority == other->FNewPriority;
}

THDEscLevelNotifyUserActionData::THDEscLevelNotifyUserActionData() {
  FActionType = lcaNotifyUser;
}

void THDEscLevelNotifyUserActionData::AddUserID(std::string AId) {
  FUserIDs.push_back(std::move(AId));
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyUserActionData::DeleteUserID(std::size_t AIndex) {
  // Checked before anything changes: with 3 IDs, 0 to 2 are valid, and 3 throws and leaves the
  // list as it was.
  if (AIndex >= FUserIDs.size())
    throw EArgumentOutOfRangeException("User ID index out of range");
  FUserIDs.erase(FUserIDs.begin() + static_cast<std::ptrdiff_t>(AIndex));
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyUserActionData::ClearUserIDs() {
  // Clearing an empty list is no edit, so it must not mark the action.
  if (FUserIDs.empty())
    return;
  FUserIDs.clear();
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyUserActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Copying goes through the editing methods, so it marks this action edited as soon as either
  // list has an ID; with both empty nothing is marked.
  ClearUserIDs();
  for (const std::string& id : source->FUserIDs)
    AddUserID(id);
}

bool THDEscLevelNotifyUserActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDEscLevelNotifyUserActionData*>(&AObj);
  // The order counts: the same IDs in another sequence are a difference.
  return other && SameIds(FUserIDs, other->FUserIDs);
}

THDEscLevelNotifyGroupActionData::THDEscLevelNotifyGroupActionData() {
  FActionType = lcaNotifyGroup;
}

void THDEscLevelNotifyGroupActionData::AddGroupID(std::string AId) {
  FGroupIDs.push_back(std::move(AId));
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyGroupActionData::DeleteGroupID(std::size_t AIndex) {
  // Same rule as for user IDs: an index equal to the size is already out of range, and nothing is
  // erased or marked.
  if (AIndex >= FGroupIDs.size())
    throw EArgumentOutOfRangeException("Group ID index out of range");
  FGroupIDs.erase(FGroupIDs.begin() + static_cast<std::ptrdiff_t>(AIndex));
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyGroupActionData::ClearGroupIDs() {
  if (FGroupIDs.empty())
    return;
  FGroupIDs.clear();
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyGroupActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Marks the action edited in the same way as copying user IDs does.
  ClearGroupIDs();
  for (const std::string& id : source->FGroupIDs)
    AddGroupID(id);
}

bool THDEscLevelNotifyGroupActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDEscLevelNotifyGroupActionData*>(&AObj);
  return other && SameIds(FGroupIDs, other->FGroupIDs);
}

// ---- levels ----

// A level made by a read gets its actions from the document; only when the document has no
// action list are the constructor's made, at the end of the read.
THDEscalationLevelData::THDEscalationLevelData() {
  if (MadeForRead(StaticClassInfo()))
    FDefaultActionsPending = true;
  else
    AddDefaultActions(FEscLevel);
}

// Adds one action of each kind in the order of NewAction, so that an action's index equals its
// kind. GetLevelActions depends on that.
void THDEscalationLevelData::AddDefaultActions(std::int32_t AEscLevel) {
  for (std::size_t i = 0; i < CEscalationActionCount; ++i) {
    auto& action = FLevelActionList.Add(NewAction(i));
    action.SetLevelObj(this);
    action.SetEscLevel(AEscLevel);
    action.SetPosition(0);
  }
}

// Once the document turns out to have an action list, even an empty one, the defaults are called
// off. RestoreActions then supplies whatever kinds the list lacks.
void THDEscalationLevelData::ListReadStarts(const TObjectListBase& AList) {
  if (&AList == &FLevelActionList)
    FDefaultActionsPending = false;
}

void THDEscalationLevelData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

// Makes sure that positions 0 to 4 hold one action of each kind in the order of the kinds, which
// GetLevelActions needs. If a document gave mail, assignee, mail, the result is assignee, the
// first mail, new priority, user and group actions, and the second mail at index 5. A list already
// in that form is not rearranged.
void THDEscalationLevelData::RestoreActions() {
  bool intact = FLevelActionList.Count() >= CEscalationActionCount;
  for (std::size_t i = 0; intact && i < CEscalationActionCount; ++i)
    intact = &FLevelActionList[i]->ClassInfo() == &ActionClassOf(i);
  if (!intact) {
    // the first action of each kind takes its kind's place, the others follow in their order
    std::array<std::unique_ptr<THDBaseEscLevelActionData>, CEscalationActionCount> placed;
    std::vector<std::unique_ptr<THDBaseEscLevelActionData>> others;
    while (!FLevelActionList.Empty()) {
      // Extract hands over ownership without destroying the action, so it can go back into the
      // list below.
      auto action = FLevelActionList.Extract(FLevelActionList.First());
      std::size_t k = 0;
      while (k < CEscalationActionCount && &action->ClassInfo() != &ActionClassOf(k))
        ++k;
      if (k < CEscalationActionCount && !placed[k])
        placed[k] = std::move(action);
      else
        others.push_back(std::move(action));
    }
    for (std::size_t i = 0; i < CEscalationActionCount; ++i)
      FLevelActionList.Add(placed[i] ? std::move(placed[i]) : NewAction(i));
    for (auto& action : others)
      FLevelActionList.Add(std::move(action));
  }
  // the kind of a placed action is its class's, whatever a document said
  for (std::size_t i = 0; i < CEscalationActionCount; ++i)
    FLevelActionList[i]->FActionType = static_cast<TEscalationLevelConditionAction>(i);
  // Done for intact lists too, because actions that came from a document have not passed through
  // AddDefaultActions, where the others get their back pointer.
  for (auto* action : FLevelActionList)
    action->SetLevelObj(this);
}

void THDEscalationLevelData::EndUpdate() {
  inherited::EndUpdate();
  if (IsUpdatePending())
    return;
  // Has to come before RestoreActions, which would otherwise fill the empty list itself. The flag
  // is cleared first, so later updates add no second set.
  if (FDefaultActionsPending) {
    FDefaultActionsPending = false;
    // as the constructor makes them: with the level number of a new level
    AddDefaultActions(0);
  }
  RestoreActions();
}

void THDEscalationLevelData::ResetAction() {
  inherited::ResetAction();
  for (auto* action : FLevelActionList)
    action->ResetAction();
}

void THDEscalationLevelData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FConditionType = source->FConditionType;
  FEnabled = source->FEnabled;
  FEscLevel = source->FEscLevel;
  FTimeLimit = source->FTimeLimit;
  FTimeUnit = source->FTimeUnit;
  FUsedLevelActions = source->FUsedLevelActions;
  // The five fixed places remain even when the source has fewer actions; clones are given this
  // level as their owner, not the source's.
  AssignByPosition(source->FLevelActionList, FLevelActionList, CEscalationActionCount,
                   [this](THDBaseEscLevelActionData& AAction) { AAction.SetLevelObj(this); });
}

bool THDEscalationLevelData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDEscalationLevelData*>(&AObj);
  // The whole action list is compared, so a difference in an action that FUsedLevelActions leaves
  // out still counts.
  return other && FEnabled == other->FEnabled && FConditionType == other->FConditionType &&
         FEscLevel == other->FEscLevel && FTimeLimit == other->FTimeLimit && FTimeUnit == other->FTimeUnit &&
         FUsedLevelActions == other->FUsedLevelActions && ListsStateEqual(FLevelActionList, other->FLevelActionList);
}

THDBaseEscLevelActionData& THDEscalationLevelData::GetLevelActions(TEscalationLevelConditionAction AActionType) const {
  // Relies on the order kept by RestoreActions: lcaMailTo, for example, reads index 1. Calling it
  // on a level made for a read is only valid after the update has ended, as the list may be empty
  // until then.
  return *FLevelActionList[static_cast<std::size_t>(AActionType)];
}

std::unique_ptr<THDEscLevelActionList> THDEscalationLevelData::GetSortedActions() const {
  // Created with false, so the result does not own the actions and must not outlive this level.
  // The actions keep the order of FLevelActionList; if none is in use the list is empty, not null.
  auto result = std::make_unique<THDEscLevelActionList>(false);
  for (auto* action : FLevelActionList)
    if (FUsedLevelActions.Contains(action->GetActionType()))
      result->Add(action);
  return result;
}

void THDEscalationLevelData::FreeActionFrames() {
  for (auto* action : FLevelActionList)
    action->FreeActionFrame();
}

// ---- escalations ----

THDEscalationData::THDEscalationData() {
  FDescription.SetOnChange([this](TStringList&) { DescriptionChanged(); });
  // Subscribed before anything can add a filter, so that each added filter passes through
  // FilterChanged.
  FFilterListSubscription = FFilterList.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { FilterChanged(AItem, AAction); });
  // an escalation made by a read gets its levels from the document; only when the document
  // has no level list are the constructor's made, at the end of the read
  if (MadeForRead(StaticClassInfo()))
    FDefaultLevelsPending = true;
  else
    AddDefaultLevels();
}

void THDEscalationData::AddDefaultLevels() {
  // Level numbers start at 1 while indexes start at 0: the level at index 0 gets number 1.
  for (std::size_t i = 0; i < CEscalationLevelCount; ++i) {
    auto level = std::make_unique<THDEscalationLevelData>();
    level->SetEscLevel(static_cast<std::int32_t>(i + 1));
    level->SetEscalationObj(this);
    FLevel.Add(std::move(level));
  }
}

// Works as in the levels: a level list in the document, even an empty one, calls off the defaults,
// and RestoreLevels fills the gaps.
void THDEscalationData::ListReadStarts(const TObjectListBase& AList) {
  if (&AList == &FLevel)
    FDefaultLevelsPending = false;
}

THDEscalationData::~THDEscalationData() {
  // The handlers capture this, so they are detached before the members are destroyed; otherwise a
  // list or filter being torn down could call into a half-destroyed escalation.
  FFilterListSubscription.Unsubscribe();
  FFilterSubscriptions.clear();
}

void THDEscalationData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void THDEscalationData::DescriptionChanged() {
  if (IsUpdatePending())
    return;
  std::string text = FDescription.GetText();
  if (text == FDescriptionText)
    return;
  SetAction(TElementAction::eaEdit);
  FDescriptionText = std::move(text);
}

// Keeps one subscription per filter, so an edit inside a filter marks the escalation edited as
// well. Every notice from the list ends in that mark, also one of a kind the switch does not
// handle.
void THDEscalationData::FilterChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto* filter = static_cast<TQueryFilterData*>(AItem);
    // Ties the filter to this escalation by ID; the ID is read at the moment of adding.
    filter->SetQueryID(GetID());
    FFilterSubscriptions.emplace_back(
        filter, filter->GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); }));
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    // The pointer serves only as a key and is not dereferenced, so the item's own state does not
    // matter here.
    std::erase_if(FFilterSubscriptions, [&](const auto& s) { return s.first == AItem; });
    break;
  default:
    break;
  }
  SetAction(TElementAction::eaEdit);
}

// Adds levels until the fixed count is reached, numbering each by its position: with 2 present,
// the next gets number 3. Levels already there keep their numbers, and surplus ones stay.
void THDEscalationData::RestoreLevels() {
  while (FLevel.Count() < CEscalationLevelCount) {
    auto level = std::make_unique<THDEscalationLevelData>();
    // Written straight to the field, so filling a gap does not go through the setter.
    level->FEscLevel = static_cast<std::int32_t>(FLevel.Count() + 1);
    FLevel.Add(std::move(level));
  }
  // Levels from a document have no back pointer from AddDefaultLevels, so all of them are set
  // here.
  for (auto* level : FLevel)
    level->SetEscalationObj(this);
}

void THDEscalationData::EndUpdate() {
  inherited::EndUpdate();
  if (IsUpdatePending())
    return;
  if (FDefaultLevelsPending) {
    FDefaultLevelsPending = false;
    AddDefaultLevels();
  }
  RestoreLevels();
  // Makes the description at the end of the update the one DescriptionChanged compares with.
  FDescriptionText = FDescription.GetText();
}

void THDEscalationData::ResetAction() {
  {
    // a removal would mark the escalation edited again
    TUpdateScope update(*this);
    ResetListActions(FFilterList);
  }
  // Follows the filters, so that an edit mark left by removing one of them is cleared too.
  inherited::ResetAction();
  for (auto* level : FLevel)
    level->ResetAction();
}

void THDEscalationData::Assign(const TObject& ASource) {
  // Copying an escalation to itself would empty FCondition before it is read, so this check has to
  // come first.
  if (&ASource == this)
    return;
  // Spans the whole copy: notices are held back until the end, when EndUpdate restores the levels
  // and remembers the new description.
  TUpdateScope update(*this);
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FEnabled = source->FEnabled;
  FDescription.Assign(source->FDescription);
  FSQLCondition = source->FSQLCondition;
  FCondition.Clear();
  FCondition.WriteBuffer(source->FCondition.Bytes());
  // Writing leaves the position behind the last byte; rewinding lets the next reader start at the
  // beginning.
  FCondition.SetPosition(0);
  TCollectionUpdater<TQueryFilterData>::UpdateSingleList(source->FFilterList, FFilterList, AllUpdateActions);
  // Missing source levels do not shrink the target below the fixed count, and cloned levels are
  // pointed at this escalation.
  AssignByPosition(source->FLevel, FLevel, CEscalationLevelCount,
                   [this](THDEscalationLevelData& ALevel) { ALevel.SetEscalationObj(this); });
}

bool THDEscalationData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDEscalationData*>(&AObj);
  // The edit state takes part, so two escalations with equal content but different actions are not
  // equal.
  if (!other || FEnabled != other->FEnabled || GetAction() != other->GetAction() || GetName() != other->GetName() ||
      FDescription.GetText() != other->FDescription.GetText() || !ListsStateEqual(FLevel, other->FLevel))
    return false;
  // Filters are not compared pairwise: a single modified filter in the other escalation is enough
  // for a difference. The filters of this one are not looked at, so the result can depend on which
  // side is asked.
  for (const TQueryFilterData* filter : other->FFilterList)
    if (filter->IsModified())
      return false;
  return true;
}

QUIL_DEFINE_CLASSES(THDBaseEscLevelActionData, THDEscLevelNotifyAssigneeActionData, THDEscLevelMailToActionData,
                    THDEscLevelSetPriorityToActionData, THDEscLevelNotifyUserActionData,
                    THDEscLevelNotifyGroupActionData, THDEscalationLevelData, THDEscalationData);

} // namespace quil
