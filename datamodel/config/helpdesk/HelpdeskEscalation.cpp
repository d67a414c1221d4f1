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

const TClassInfo& ActionClassOf(std::size_t AKind) {
  static const std::array<const TClassInfo*, CEscalationActionCount> LClasses{
      &THDEscLevelNotifyAssigneeActionData::StaticClassInfo(), &THDEscLevelMailToActionData::StaticClassInfo(),
      &THDEscLevelSetPriorityToActionData::StaticClassInfo(), &THDEscLevelNotifyUserActionData::StaticClassInfo(),
      &THDEscLevelNotifyGroupActionData::StaticClassInfo()};
  return *LClasses[AKind];
}

std::unique_ptr<THDBaseEscLevelActionData> NewAction(std::size_t AKind) {
  switch (AKind) {
  case 0: return std::make_unique<THDEscLevelNotifyAssigneeActionData>();
  case 1: return std::make_unique<THDEscLevelMailToActionData>();
  case 2: return std::make_unique<THDEscLevelSetPriorityToActionData>();
  case 3: return std::make_unique<THDEscLevelNotifyUserActionData>();
  default: return std::make_unique<THDEscLevelNotifyGroupActionData>();
  }
}

// Pairs the items by position; items beyond the fixed ones come and go with the source's.
template <class T, class F>
void AssignByPosition(const TObjectList<T>& ASource, TObjectList<T>& ATarget, std::size_t AFixed, F&& AAdopt) {
  while (ATarget.Count() > std::max(AFixed, ASource.Count())) ATarget.Delete(ATarget.Count() - 1);
  for (std::size_t i = 0; i < ASource.Count(); ++i) {
    if (i < ATarget.Count() && &ATarget[i]->ClassInfo() == &ASource[i]->ClassInfo()) {
      ATarget[i]->Assign(*ASource[i]);
      continue;
    }
    std::unique_ptr<T> LItem(static_cast<T*>(ASource[i]->Clone().release()));
    AAdopt(*LItem);
    if (i < ATarget.Count()) {
      ATarget.Delete(i);
      ATarget.Insert(i, std::move(LItem));
    } else {
      ATarget.Add(std::move(LItem));
    }
  }
}

} // namespace

// ---- level actions ----

void THDBaseEscLevelActionData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void THDBaseEscLevelActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass<THDBaseEscLevelActionData>(*this, ASource)) {
    FActionType = LSource->FActionType;
    FEscLevel = LSource->FEscLevel;
    FPosition = LSource->FPosition;
  }
}

bool THDBaseEscLevelActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDBaseEscLevelActionData*>(&AObj);
  return LOther && FActionType == LOther->FActionType && FPosition == LOther->FPosition &&
         FEscLevel == LOther->FEscLevel;
}

THDEscLevelNotifyAssigneeActionData::THDEscLevelNotifyAssigneeActionData() { FActionType = lcaNotifyAssignee; }

THDEscLevelMailToActionData::THDEscLevelMailToActionData() {
  FActionType = lcaMailTo;
  FContent.SetOnChange([this](TStringList&) { ContentChanged(); });
}

void THDEscLevelMailToActionData::ContentChanged() {
  if (IsUpdatePending()) return;
  std::string LText = FContent.GetText();
  if (LText == FContentText) return;
  SetAction(TElementAction::eaEdit);
  FContentText = std::move(LText);
}

void THDEscLevelMailToActionData::EndUpdate() {
  inherited::EndUpdate();
  if (!IsUpdatePending()) FContentText = FContent.GetText();
}

void THDEscLevelMailToActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FMailTo = LSource->FMailTo;
  FSubject = LSource->FSubject;
  FUseTemplate = LSource->FUseTemplate;
  FContent.Assign(LSource->FContent);
}

bool THDEscLevelMailToActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDEscLevelMailToActionData*>(&AObj);
  return LOther && FUseTemplate == LOther->FUseTemplate && FSubject == LOther->FSubject &&
         FMailTo == LOther->FMailTo && FContent.GetText() == LOther->FContent.GetText();
}

THDEscLevelSetPriorityToActionData::THDEscLevelSetPriorityToActionData() { FActionType = lcaSetPriority; }

void THDEscLevelSetPriorityToActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) FNewPriority = LSource->FNewPriority;
}

bool THDEscLevelSetPriorityToActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDEscLevelSetPriorityToActionData*>(&AObj);
  return LOther && FNewPriority == LOther->FNewPriority;
}

THDEscLevelNotifyUserActionData::THDEscLevelNotifyUserActionData() { FActionType = lcaNotifyUser; }

void THDEscLevelNotifyUserActionData::AddUserID(std::string AId) {
  FUserIDs.push_back(std::move(AId));
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyUserActionData::DeleteUserID(std::size_t AIndex) {
  if (AIndex >= FUserIDs.size()) throw EArgumentOutOfRangeException("User ID index out of range");
  FUserIDs.erase(FUserIDs.begin() + static_cast<std::ptrdiff_t>(AIndex));
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyUserActionData::ClearUserIDs() {
  if (FUserIDs.empty()) return;
  FUserIDs.clear();
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyUserActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  ClearUserIDs();
  for (const std::string& LId : LSource->FUserIDs) AddUserID(LId);
}

bool THDEscLevelNotifyUserActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDEscLevelNotifyUserActionData*>(&AObj);
  return LOther && SameIds(FUserIDs, LOther->FUserIDs);
}

THDEscLevelNotifyGroupActionData::THDEscLevelNotifyGroupActionData() { FActionType = lcaNotifyGroup; }

void THDEscLevelNotifyGroupActionData::AddGroupID(std::string AId) {
  FGroupIDs.push_back(std::move(AId));
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyGroupActionData::DeleteGroupID(std::size_t AIndex) {
  if (AIndex >= FGroupIDs.size()) throw EArgumentOutOfRangeException("Group ID index out of range");
  FGroupIDs.erase(FGroupIDs.begin() + static_cast<std::ptrdiff_t>(AIndex));
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyGroupActionData::ClearGroupIDs() {
  if (FGroupIDs.empty()) return;
  FGroupIDs.clear();
  SetAction(TElementAction::eaEdit);
}

void THDEscLevelNotifyGroupActionData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  ClearGroupIDs();
  for (const std::string& LId : LSource->FGroupIDs) AddGroupID(LId);
}

bool THDEscLevelNotifyGroupActionData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDEscLevelNotifyGroupActionData*>(&AObj);
  return LOther && SameIds(FGroupIDs, LOther->FGroupIDs);
}

// ---- levels ----

// A level made by a read gets its actions from the document; only when the document has no
// action list are the constructor's made, at the end of the read.
THDEscalationLevelData::THDEscalationLevelData() {
  if (MadeForRead(StaticClassInfo())) FDefaultActionsPending = true;
  else AddDefaultActions(FEscLevel);
}

void THDEscalationLevelData::AddDefaultActions(std::int32_t AEscLevel) {
  for (std::size_t i = 0; i < CEscalationActionCount; ++i) {
    auto& LAction = FLevelActionList.Add(NewAction(i));
    LAction.SetLevelObj(this);
    LAction.SetEscLevel(AEscLevel);
    LAction.SetPosition(0);
  }
}

void THDEscalationLevelData::ListReadStarts(const TObjectListBase& AList) {
  if (&AList == &FLevelActionList) FDefaultActionsPending = false;
}

void THDEscalationLevelData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void THDEscalationLevelData::RestoreActions() {
  bool LIntact = FLevelActionList.Count() >= CEscalationActionCount;
  for (std::size_t i = 0; LIntact && i < CEscalationActionCount; ++i)
    LIntact = &FLevelActionList[i]->ClassInfo() == &ActionClassOf(i);
  if (!LIntact) {
    // the first action of each kind takes its kind's place, the others follow in their order
    std::array<std::unique_ptr<THDBaseEscLevelActionData>, CEscalationActionCount> LPlaced;
    std::vector<std::unique_ptr<THDBaseEscLevelActionData>> LOthers;
    while (!FLevelActionList.Empty()) {
      auto LAction = FLevelActionList.Extract(FLevelActionList.First());
      std::size_t k = 0;
      while (k < CEscalationActionCount && &LAction->ClassInfo() != &ActionClassOf(k)) ++k;
      if (k < CEscalationActionCount && !LPlaced[k]) LPlaced[k] = std::move(LAction);
      else LOthers.push_back(std::move(LAction));
    }
    for (std::size_t i = 0; i < CEscalationActionCount; ++i)
      FLevelActionList.Add(LPlaced[i] ? std::move(LPlaced[i]) : NewAction(i));
    for (auto& LAction : LOthers) FLevelActionList.Add(std::move(LAction));
  }
  // the kind of a placed action is its class's, whatever a document said
  for (std::size_t i = 0; i < CEscalationActionCount; ++i)
    FLevelActionList[i]->FActionType = static_cast<TEscalationLevelConditionAction>(i);
  for (auto* LAction : FLevelActionList) LAction->SetLevelObj(this);
}

void THDEscalationLevelData::EndUpdate() {
  inherited::EndUpdate();
  if (IsUpdatePending()) return;
  if (FDefaultActionsPending) {
    FDefaultActionsPending = false;
    // as the constructor makes them: with the level number of a new level
    AddDefaultActions(0);
  }
  RestoreActions();
}

void THDEscalationLevelData::ResetAction() {
  inherited::ResetAction();
  for (auto* LAction : FLevelActionList) LAction->ResetAction();
}

void THDEscalationLevelData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FConditionType = LSource->FConditionType;
  FEnabled = LSource->FEnabled;
  FEscLevel = LSource->FEscLevel;
  FTimeLimit = LSource->FTimeLimit;
  FTimeUnit = LSource->FTimeUnit;
  FUsedLevelActions = LSource->FUsedLevelActions;
  AssignByPosition(LSource->FLevelActionList, FLevelActionList, CEscalationActionCount,
                   [this](THDBaseEscLevelActionData& AAction) { AAction.SetLevelObj(this); });
}

bool THDEscalationLevelData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDEscalationLevelData*>(&AObj);
  return LOther && FEnabled == LOther->FEnabled && FConditionType == LOther->FConditionType &&
         FEscLevel == LOther->FEscLevel && FTimeLimit == LOther->FTimeLimit && FTimeUnit == LOther->FTimeUnit &&
         FUsedLevelActions == LOther->FUsedLevelActions &&
         ListsStateEqual(FLevelActionList, LOther->FLevelActionList);
}

THDBaseEscLevelActionData& THDEscalationLevelData::GetLevelActions(TEscalationLevelConditionAction AActionType) const {
  return *FLevelActionList[static_cast<std::size_t>(AActionType)];
}

std::unique_ptr<THDEscLevelActionList> THDEscalationLevelData::GetSortedActions() const {
  auto LResult = std::make_unique<THDEscLevelActionList>(false);
  for (auto* LAction : FLevelActionList)
    if (FUsedLevelActions.Contains(LAction->GetActionType())) LResult->Add(LAction);
  return LResult;
}

void THDEscalationLevelData::FreeActionFrames() {
  for (auto* LAction : FLevelActionList) LAction->FreeActionFrame();
}

// ---- escalations ----

THDEscalationData::THDEscalationData() {
  FDescription.SetOnChange([this](TStringList&) { DescriptionChanged(); });
  FFilterListSubscription = FFilterList.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) { FilterChanged(AItem, AAction); });
  // an escalation made by a read gets its levels from the document; only when the document
  // has no level list are the constructor's made, at the end of the read
  if (MadeForRead(StaticClassInfo())) FDefaultLevelsPending = true;
  else AddDefaultLevels();
}

void THDEscalationData::AddDefaultLevels() {
  for (std::size_t i = 0; i < CEscalationLevelCount; ++i) {
    auto LLevel = std::make_unique<THDEscalationLevelData>();
    LLevel->SetEscLevel(static_cast<std::int32_t>(i + 1));
    LLevel->SetEscalationObj(this);
    FLevel.Add(std::move(LLevel));
  }
}

void THDEscalationData::ListReadStarts(const TObjectListBase& AList) {
  if (&AList == &FLevel) FDefaultLevelsPending = false;
}

THDEscalationData::~THDEscalationData() {
  FFilterListSubscription.Unsubscribe();
  FFilterSubscriptions.clear();
}

void THDEscalationData::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending()) DoChanged(this);
}

void THDEscalationData::DescriptionChanged() {
  if (IsUpdatePending()) return;
  std::string LText = FDescription.GetText();
  if (LText == FDescriptionText) return;
  SetAction(TElementAction::eaEdit);
  FDescriptionText = std::move(LText);
}

void THDEscalationData::FilterChanged(TObject* AItem, TCollectionChangedAction AAction) {
  switch (AAction) {
  case TCollectionChangedAction::caAdded: {
    auto* LFilter = static_cast<TQueryFilterData*>(AItem);
    LFilter->SetQueryID(GetID());
    FFilterSubscriptions.emplace_back(
        LFilter, LFilter->GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); }));
    break;
  }
  case TCollectionChangedAction::caRemoved:
  case TCollectionChangedAction::caExtracted:
    std::erase_if(FFilterSubscriptions, [&](const auto& s) { return s.first == AItem; });
    break;
  default: break;
  }
  SetAction(TElementAction::eaEdit);
}

void THDEscalationData::RestoreLevels() {
  while (FLevel.Count() < CEscalationLevelCount) {
    auto LLevel = std::make_unique<THDEscalationLevelData>();
    LLevel->FEscLevel = static_cast<std::int32_t>(FLevel.Count() + 1);
    FLevel.Add(std::move(LLevel));
  }
  for (auto* LLevel : FLevel) LLevel->SetEscalationObj(this);
}

void THDEscalationData::EndUpdate() {
  inherited::EndUpdate();
  if (IsUpdatePending()) return;
  if (FDefaultLevelsPending) {
    FDefaultLevelsPending = false;
    AddDefaultLevels();
  }
  RestoreLevels();
  FDescriptionText = FDescription.GetText();
}

void THDEscalationData::ResetAction() {
  {
    // a removal would mark the escalation edited again
    TUpdateScope LUpdate(*this);
    ResetListActions(FFilterList);
  }
  inherited::ResetAction();
  for (auto* LLevel : FLevel) LLevel->ResetAction();
}

void THDEscalationData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  TUpdateScope LUpdate(*this);
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FEnabled = LSource->FEnabled;
  FDescription.Assign(LSource->FDescription);
  FSQLCondition = LSource->FSQLCondition;
  FCondition.Clear();
  FCondition.WriteBuffer(LSource->FCondition.Bytes());
  FCondition.SetPosition(0);
  TCollectionUpdater<TQueryFilterData>::UpdateSingleList(LSource->FFilterList, FFilterList, AllUpdateActions);
  AssignByPosition(LSource->FLevel, FLevel, CEscalationLevelCount,
                   [this](THDEscalationLevelData& ALevel) { ALevel.SetEscalationObj(this); });
}

bool THDEscalationData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDEscalationData*>(&AObj);
  if (!LOther || FEnabled != LOther->FEnabled || GetAction() != LOther->GetAction() ||
      GetName() != LOther->GetName() || FDescription.GetText() != LOther->FDescription.GetText() ||
      !ListsStateEqual(FLevel, LOther->FLevel))
    return false;
  for (const TQueryFilterData* LFilter : LOther->FFilterList)
    if (LFilter->IsModified()) return false;
  return true;
}

QUIL_DEFINE_CLASSES(
    THDBaseEscLevelActionData, THDEscLevelNotifyAssigneeActionData, THDEscLevelMailToActionData,
    THDEscLevelSetPriorityToActionData, THDEscLevelNotifyUserActionData,
    THDEscLevelNotifyGroupActionData, THDEscalationLevelData, THDEscalationData);

} // namespace quil
