#include "datamodel/deployment/queries/QueryData.h"

#include <algorithm>

#include "core/data/QuilExceptions.h"
#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/deployment/queries/QueryFilterData.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// ---- TQueryBaseData

const std::string& TQueryBaseData::GetID() const {
  FIdText = QuilEnumInfo(FQueryBase).Identifiers()[static_cast<std::size_t>(FQueryBase)];
  return FIdText;
}

bool TQueryBaseData::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TQueryBaseData*>(&AObj);
  return LOther && LOther->FQueryBase == FQueryBase;
}

bool TQueryBaseData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQueryBaseData*>(&AObj);
  return LOther && &LOther->ClassInfo() == &ClassInfo() && LOther->FQueryBase == FQueryBase &&
         SameText(FTableId, LOther->FTableId) && SameText(FKeyFieldID, LOther->FKeyFieldID) &&
         SameText(FKeyFieldName, LOther->FKeyFieldName) && SameText(FBaseTableName, LOther->FBaseTableName);
}

void TQueryBaseData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TQueryBaseData*>(&ASource)) {
    FQueryBase = LSource->FQueryBase;
    FTableId = LSource->FTableId;
    FKeyFieldID = LSource->FKeyFieldID;
    FKeyFieldName = LSource->FKeyFieldName;
    FBaseTableName = LSource->FBaseTableName;
  }
}

// ---- TDisplayFieldData

std::string TDisplayFieldData::ConvertFieldIdForConsole(std::string_view AFieldId) {
  std::string LResult = "F";
  for (char c : AFieldId)
    if (c != '-' && c != '{' && c != '}') LResult += c;
  return LResult;
}

const TStringList& TDisplayFieldData::GetLocalizedValueCaptions(TQuilLanguage ALanguage) const {
  return ALanguage == TQuilLanguage::alGerman ? FValueCaptions_DE : FValueCaptions_EN;
}

std::string TDisplayFieldData::ResolveAvailableFieldValue(const std::string& AValue, TQuilLanguage ALanguage) const {
  const auto& LHash = ALanguage == TQuilLanguage::alGerman ? FAvailableValueHash_DE : FAvailableValueHash;
  auto it = LHash.find(AValue);
  return it != LHash.end() ? it->second : AValue;
}

std::string TDisplayFieldData::ResolveAvailableFieldValue(std::int64_t AValue, TQuilLanguage ALanguage) const {
  return ResolveAvailableFieldValue(std::to_string(AValue), ALanguage);
}

void TDisplayFieldData::UpdateAvailableValueHash() {
  auto LFill = [this](TStringHash& AHash, const TStringList& ACaptions) {
    AHash.clear();
    const int LCount = std::min(ACaptions.Count(), FValueIDs.Count());
    for (int i = 0; i < LCount; ++i) {
      try {
        if (!AHash.emplace(FValueIDs[i], ACaptions[i]).second)
          throw EListError("Duplicate value ID " + FValueIDs[i]);
      } catch (const std::exception& E) {
        UlvexLogger()->LogException(E, "Values could not be updated");
      }
    }
  };
  LFill(FAvailableValueHash, FValueCaptions_EN);
  LFill(FAvailableValueHash_DE, FValueCaptions_DE);
}

void TDisplayFieldData::ClearValues() {
  FValueIDs.Clear();
  FValueCaptions_EN.Clear();
  FValueTags.clear();
}

void TDisplayFieldData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TDisplayFieldData*>(&ASource);
  if (!LSource) return;
  FMultiFieldForQueryBase = LSource->FMultiFieldForQueryBase;
  FSupportedQueryBases = LSource->FSupportedQueryBases;
  FFieldType = LSource->FFieldType;
  FIsAutoFill = LSource->FIsAutoFill;
  FIsIndividualField = LSource->FIsIndividualField;
  FValueIDs.Assign(LSource->FValueIDs);
  FValueCaptions_EN.Assign(LSource->FValueCaptions_EN);
  FValueCaptions_DE.Assign(LSource->FValueCaptions_DE);
  FValueTags = LSource->FValueTags;
  FTableName = LSource->FTableName;
  FFieldName = LSource->FFieldName;
  FForeignTable = LSource->FForeignTable;
  FForeignField = LSource->FForeignField;
  FVisibility = LSource->FVisibility;
  FIsForeignField = LSource->GetIsForeignField();
  FDisplayParentId = LSource->FDisplayParentId;
  UpdateAvailableValueHash();
  FFilterTableName = LSource->FFilterTableName;
  FFilterFieldName = LSource->FFilterFieldName;
  FFilterJoinFieldName = LSource->FFilterJoinFieldName;
  FVariableName = LSource->FVariableName;
  FFloatingPrecision = LSource->FFloatingPrecision;
  FDisplayMaxIntAsInfinity = LSource->FDisplayMaxIntAsInfinity;
}

bool TDisplayFieldData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TDisplayFieldData*>(&AObj);
  return o && &o->ClassInfo() == &ClassInfo() && inherited::IsStateEqualTo(AObj) &&
         SameText(GetParentId(), o->GetParentId()) && FMultiFieldForQueryBase == o->FMultiFieldForQueryBase &&
         FSupportedQueryBases == o->FSupportedQueryBases && FFieldType == o->FFieldType &&
         FIsAutoFill == o->FIsAutoFill && FIsIndividualField == o->FIsIndividualField && FTableName == o->FTableName &&
         FFieldName == o->FFieldName && FForeignTable == o->FForeignTable && FForeignField == o->FForeignField &&
         FVisibility == o->FVisibility && FIsForeignField == o->FIsForeignField &&
         FDisplayParentId == o->FDisplayParentId && FFilterFieldName == o->FFilterFieldName &&
         FVariableName == o->FVariableName && FFloatingPrecision == o->FFloatingPrecision &&
         FDisplayMaxIntAsInfinity == o->FDisplayMaxIntAsInfinity && FValueTags == o->FValueTags &&
         FValueIDs.GetText() == o->FValueIDs.GetText() && FValueIDs.Count() == o->FValueIDs.Count() &&
         FValueCaptions_EN.GetText() == o->FValueCaptions_EN.GetText() &&
         FValueCaptions_EN.Count() == o->FValueCaptions_EN.Count() &&
         FValueCaptions_DE.GetText() == o->FValueCaptions_DE.GetText() &&
         FValueCaptions_DE.Count() == o->FValueCaptions_DE.Count();
}

// ---- TCustomQueryItem

void TCustomQueryItem::DeserializeItem(TSerializer& ASerializer) {
  BeginUpdate();
  try {
    TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCustomQueryItem::SerializeItem(TSerializer& ASerializer) {
  TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
}

void TCustomQueryItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TCustomQueryItem*>(&ASource)) {
    FQueryID = LSource->FQueryID;
    FFieldId = LSource->FFieldId;
    FDisplayField = LSource->FDisplayField;
  }
}

// ---- TQueryFieldData

const std::string& TQueryFieldData::GetName() const {
  FNameText = GetDisplayField() ? GetDisplayField()->GetName() : std::string();
  return FNameText;
}

void TQueryFieldData::MarkEdited() {
  if (!IsUpdatePending()) SetAction(TElementAction::eaEdit);
}

void TQueryFieldData::SetSortDirection(TSortDirection AValue) {
  if (FSortDirection == AValue) return;
  FSortDirection = AValue;
  MarkEdited();
}

void TQueryFieldData::SetIsRawField(bool AValue) {
  if (FIsRawField == AValue) return;
  FIsRawField = AValue;
  MarkEdited();
}

void TQueryFieldData::SetFieldPosition(std::int32_t AValue) {
  if (FFieldPosition == AValue) return;
  FFieldPosition = AValue;
  MarkEdited();
  if (!IsUpdatePending()) TriggerChanged();
}

void TQueryFieldData::SetIsUpperCase(bool AValue) {
  if (FIsUpperCase == AValue) return;
  FIsUpperCase = AValue;
  MarkEdited();
}

bool TQueryFieldData::Equals(const TObject& AObj) const {
  auto LOther = dynamic_cast<const TQueryFieldData*>(&AObj);
  return LOther && SameText(FFieldId, LOther->FFieldId);
}

std::int32_t TQueryFieldData::GetHashCode() const { return static_cast<std::int32_t>(TextHash(FFieldId)); }

bool TQueryFieldData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TQueryFieldData*>(&AObj);
  return o && &o->ClassInfo() == &ClassInfo() && FId == o->FId && FSortDirection == o->FSortDirection &&
         FIsRawField == o->FIsRawField && FFieldPosition == o->FFieldPosition && FIsUpperCase == o->FIsUpperCase;
}

void TQueryFieldData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TQueryFieldData*>(&ASource)) {
    FId = LSource->FId;
    FIsRawField = LSource->FIsRawField;
    FFieldPosition = LSource->FFieldPosition;
    FSortDirection = LSource->FSortDirection;
    FIsUpperCase = LSource->FIsUpperCase;
  }
}

void CalculateFieldPosition(TQueryFieldList* AFields) {
  if (!AFields) return;
  std::int32_t LPosition = 0;
  for (auto* LField : *AFields) {
    if (LField->GetAction() == TElementAction::eaDelete)
      LField->SetFieldPosition(-1);
    else
      LField->SetFieldPosition(LPosition++);
  }
}

// ---- TQueryData

TQueryData::TQueryData() {
  FACLObject.SetObjectType(TObjectType::otQuery);
  FSubscriptions.push_back(FFieldList.OnChanged().Subscribe(
      [this](TObjectListBase& s, TObject* i, TCollectionChangedAction a) { FieldsChanged(s, i, a); }));
  FSubscriptions.push_back(FFilterList.OnChanged().Subscribe(
      [this](TObjectListBase& s, TObject* i, TCollectionChangedAction a) { FiltersChanged(s, i, a); }));
  FDescription.SetOnChange([this](TStringList&) { DoChanged(this); });
  FGrouping.SetOnChange([this](TStringList&) { DoChanged(this); });
  FSubscriptions.push_back(OnChanged().Subscribe([this](TObject* ASender) { QueryChanged(ASender); }));
}

TQueryData::~TQueryData() {
  try {
    FItemSubscriptions.clear();
    FSubscriptions.clear();
    FDescription.SetOnChange(nullptr);
    FGrouping.SetOnChange(nullptr);
  } catch (...) {
  }
}

void TQueryData::SetAdvancedSQLString(const std::string& AValue) {
  if (FAdvancedSQLString == AValue) return;
  FAdvancedSQLString = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetAdvQueryLayout(const std::string& AValue) {
  std::string LValue;
  LValue.reserve(AValue.size());
  for (std::size_t i = 0; i < AValue.size(); ++i) {
    if (AValue[i] == '\r' && i + 1 < AValue.size() && AValue[i + 1] == '\n') {
      ++i;
      continue;
    }
    LValue += AValue[i];
  }
  if (FAdvQueryLayout == LValue) return;
  FAdvQueryLayout = std::move(LValue);
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetFilterText(const std::string& AValue) {
  if (FFilterText == AValue) return;
  FFilterText = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetIconID(const std::string& AValue) {
  if (FIconID == AValue) return;
  FIconID = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetDescriptionText(const std::string& AValue) {
  if (TrimRight(FDescription.GetText()) == TrimRight(AValue)) return;
  FDescription.SetText(AValue);
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetArrangedByTablename(const std::string& AValue) {
  if (SameText(FArrangedByTablename, AValue)) return;
  FArrangedByTablename = AValue;
  if (IsModified()) TriggerChanged();
  SetAction(TElementAction::eaEdit);
}

// The flag is stored after the grouping: a false flag read from a store (always inside an
// update) must not empty the grouping just read.
void TQueryData::SetLoadedCompletly(bool AValue) {
  FLoadedCompletly = AValue;
  if (!AValue && !IsUpdatePending() && !FIsInSerialization) {
    BeginUpdate();
    FGrouping.Clear();
    FTableIds.clear();
    EndUpdate();
  }
}

void TQueryData::SetQueryBase(TQueryBase AValue) {
  if (FQueryBase == AValue) return;
  FQueryBase = AValue;
  if (!IsUpdatePending()) QueryBaseChanged();
}

void TQueryData::SetQueryBaseClass(TQueryBaseData* AValue) {
  if (FQueryBaseClass.Get() == AValue) return;
  const bool LHadBase = FQueryBaseClass.Get() != nullptr;
  FQueryBaseClass = AValue;
  if (AValue && Trim(FArrangedByTablename).empty()) FArrangedByTablename = AValue->GetBaseTableName();
  if (LHadBase) QueryBaseChanged();
}

std::string TQueryData::GetKeyFieldID() const {
  return GetQueryBaseClass() ? GetQueryBaseClass()->GetKeyFieldID() : std::string();
}

bool TQueryData::GetIsArranged() const {
  return GetQueryBaseClass() && !SameText(FArrangedByTablename, GetQueryBaseClass()->GetBaseTableName());
}

bool TQueryData::GetCanArrange() const {
  for (auto* f : FFieldList)
    if (!f->IsDeleted() && f->GetDisplayField() && f->GetDisplayField()->IsMultiFieldForQueryBase(FQueryBase))
      return true;
  return false;
}

void TQueryData::UpdateHasOnlySingleFields() {
  bool LOnlySingle = true;
  for (auto* f : FFieldList) {
    if (f->IsDeleted()) continue;
    if (!f->GetDisplayField() || f->GetDisplayField()->IsMultiFieldForQueryBase(FQueryBase)) {
      LOnlySingle = false;
      break;
    }
  }
  FHasOnlySingleFields = LOnlySingle;
}

void TQueryData::UpdatePropertyState() {
  FHasFilter = false;
  FHasDynamicFilters = false;
  for (auto* f : FFilterList) {
    if (f->IsDeleted()) continue;
    FHasFilter = true;
    if (f->GetIsDynamic()) FHasDynamicFilters = true;
  }
}

std::size_t TQueryData::CountActiveFields() const {
  std::size_t LCount = 0;
  for (auto* f : FFieldList) LCount += f->IsDeleted() ? 0 : 1;
  return LCount;
}

void TQueryData::SetAction(TElementAction AValue) {
  if (AValue == FAction || FAction >= AValue || IsUpdatePending()) return;
  if (!FUserActions.Contains(TAccessPrivilege::apEdit) && !FIsInSerialization) return;
  FAction = AValue;
  TriggerChanged();
}

void TQueryData::DoChanged(TObject* ASender) {
  if (IsUpdatePending()) return;
  inherited::DoChanged(ASender);
  UpdateHasOnlySingleFields();
}

void TQueryData::QueryChanged(TObject* ASender) {
  if (IsUpdatePending()) return;
  CheckAndUpdateArrangement();
  if (ASender != this) SetAction(TElementAction::eaEdit);
}

void TQueryData::FieldsChanged(TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction == TCollectionChangedAction::caAdded && AItem) {
    if (auto LField = dynamic_cast<TQueryFieldData*>(AItem))
      FItemSubscriptions[AItem] = LField->OnChanged().Subscribe([this](TObject* s) { DoChanged(s); });
  } else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted) {
    FItemSubscriptions.erase(AItem);
  }
  if (IsUpdatePending()) return;
  if ((AAction == TCollectionChangedAction::caAdded || AAction == TCollectionChangedAction::caRemoved) && TableInitializer)
    TableInitializer->InitializeTableList();
  CalculateFieldPosition(&FFieldList);
  UpdateHasOnlySingleFields();
  DoChanged(AItem);
}

void TQueryData::FiltersChanged(TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction == TCollectionChangedAction::caAdded && AItem) {
    if (auto LFilter = dynamic_cast<TQueryFilterData*>(AItem)) {
      LFilter->SetQueryID(GetID());
      FItemSubscriptions[AItem] = LFilter->OnChanged().Subscribe([this](TObject* s) { DoChanged(s); });
    }
  } else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted) {
    FItemSubscriptions.erase(AItem);
  }
  if (!IsUpdatePending()) DoChanged(AItem);
}

void TQueryData::QueryBaseChanged() {
  if (GetQueryBaseClass()) SetArrangedByTablename(GetQueryBaseClass()->GetBaseTableName());
  auto LWalk = [](TObjectListBase& AList) {
    for (std::size_t i = AList.Count(); i-- > 0;) {
      auto LItem = static_cast<TQuilData*>(AList.ObjectAt(i));
      if (LItem->GetAction() == TElementAction::eaAdd)
        AList.Delete(i);
      else
        LItem->SetAction(TElementAction::eaDelete);
    }
  };
  LWalk(FFieldList);
  LWalk(FFilterList);
  SetFilterText({});
}

void TQueryData::CheckAndUpdateArrangement() {
  auto LBase = GetQueryBaseClass();
  if (!LBase || SameText(FArrangedByTablename, LBase->GetBaseTableName())) return;
  for (auto* f : FFieldList)
    if (f->GetAction() != TElementAction::eaDelete && f->GetDisplayField() &&
        f->GetDisplayField()->IsMultiFieldForQueryBase(FQueryBase) &&
        SameText(f->GetDisplayField()->GetTableName(), FArrangedByTablename))
      return;
  SetArrangedByTablename(LBase->GetBaseTableName());
}

void TQueryData::ResetAction() {
  BeginUpdate();
  for (auto* f : FFieldList) {
    f->BeginUpdate();
    f->ResetAction();
    f->EndUpdate();
  }
  for (auto* f : FFilterList) {
    f->BeginUpdate();
    f->ResetAction();
    f->EndUpdate();
  }
  inherited::ResetAction();
  EndUpdate();
  TriggerChanged();
}

void TQueryData::Serialize(TSerializer& ASerializer) {
  FIsInSerialization = true;
  BeginUpdate();
  bool LOk = false;
  try {
    LOk = TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
  } catch (...) {
    EndUpdate();
    FIsInSerialization = false;
    throw;
  }
  EndUpdate();
  FIsInSerialization = false;
  if (!LOk) throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetID());
}

void TQueryData::Deserialize(TSerializer& ASerializer) {
  FIsInSerialization = true;
  BeginUpdate();
  bool LOk = false;
  try {
    LOk = TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
  } catch (...) {
    EndUpdate();
    FIsInSerialization = false;
    throw;
  }
  EndUpdate();
  FIsInSerialization = false;
  if (!LOk) throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetID());
}

void TQueryData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TQueryData*>(&ASource);
  if (!LSource) return;
  BeginUpdate();
  FLoadedCompletly = LSource->FLoadedCompletly;
  FHasFilter = LSource->FHasFilter;
  FIsAdvancedQuery = LSource->FIsAdvancedQuery;
  FAdvQueryLayout = LSource->FAdvQueryLayout;
  FAdvQueryMode = LSource->FAdvQueryMode;
  FGrouping.Assign(LSource->FGrouping);
  FFilterText = LSource->FFilterText;
  FOwner = LSource->FOwner;
  FArrangedByTablename = LSource->FArrangedByTablename;
  FAction = LSource->FAction;
  FQueryBase = LSource->FQueryBase;
  FQueryBaseClass = LSource->FQueryBaseClass;
  FHasDynamicFilters = LSource->FHasDynamicFilters;
  FAdvancedSQLString = LSource->FAdvancedSQLString;
  // the source is only read: readers sharing a lock may copy one query at the same time
  auto LCopyStream = [](TMemoryStream& ATarget, const TMemoryStream& ASourceStream) {
    if (&ATarget == &ASourceStream) return;
    ATarget.Clear();
    ATarget.WriteBuffer(ASourceStream.Bytes());
    ATarget.SetPosition(0);
  };
  LCopyStream(FColumnFilter, LSource->FColumnFilter);
  FUserActions = LSource->FUserActions;
  FIconID = LSource->FIconID;
  FTableIds = LSource->FTableIds;
  LCopyStream(FFilter, LSource->FFilter);
  TCollectionUpdater<TQueryFilterData>::UpdateSingleList(LSource->FFilterList, FFilterList, AllUpdateActions);
  TCollectionUpdater<TQueryFieldData>::UpdateSingleList(LSource->FFieldList, FFieldList, AllUpdateActions);
  if (FFieldList.Count() == LSource->FFieldList.Count()) {
    for (std::size_t i = 0; i < LSource->FFieldList.Count(); ++i) {
      auto* LWanted = LSource->FFieldList[i];
      for (std::size_t j = i; j < FFieldList.Count(); ++j)
        if (FFieldList[j]->Equals(*LWanted)) {
          if (j != i) FFieldList.Move(j, i);
          break;
        }
    }
  }
  CalculateFieldPosition(&FFieldList);
  FDescription.Assign(LSource->FDescription);
  FHasOnlySingleFields = LSource->FHasOnlySingleFields;
  FAdditionalJoinStatements.Assign(LSource->FAdditionalJoinStatements);
  FACLObject.Assign(LSource->FACLObject);
  EndUpdate();
}

bool TQueryData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TQueryData*>(&AObj);
  if (!o || GetID() != o->GetID() || GetName() != o->GetName() || FAdvancedSQLString != o->FAdvancedSQLString ||
      FAdvQueryLayout != o->FAdvQueryLayout || FArrangedByTablename != o->FArrangedByTablename ||
      FFilterText != o->FFilterText || GetParentId() != o->GetParentId() ||
      FHasDynamicFilters != o->FHasDynamicFilters || FHasFilter != o->FHasFilter ||
      FIsAdvancedQuery != o->FIsAdvancedQuery || FAdvQueryMode != o->FAdvQueryMode || FOwner != o->FOwner ||
      FQueryBase != o->FQueryBase || FDescription.GetText() != o->FDescription.GetText() ||
      FIconID != o->FIconID || FGrouping.GetText() != o->FGrouping.GetText() || QueryKind() != o->QueryKind() ||
      FHasOnlySingleFields != o->FHasOnlySingleFields || FFieldList.Count() != o->FFieldList.Count() ||
      FFilterList.Count() != o->FFilterList.Count())
    return false;
  for (std::size_t i = 0; i < FFieldList.Count(); ++i)
    if (!FFieldList[i]->IsStateEqualTo(*o->FFieldList[i])) return false;
  for (std::size_t i = 0; i < FFilterList.Count(); ++i)
    if (!FFilterList[i]->IsStateEqualTo(*o->FFilterList[i])) return false;
  return true;
}

void THDDashboardQueryData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDDashboardQueryData*>(&ASource)) FRefreshOnEnter = LSource->FRefreshOnEnter;
}

bool THDDashboardQueryData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const THDDashboardQueryData*>(&AObj);
  return o && inherited::IsStateEqualTo(AObj) && FRefreshOnEnter == o->FRefreshOnEnter;
}

QUIL_DEFINE_CLASSES(TQueryData, THDQueryData, THDDashboardQueryData, TQueryData_Import);

} // namespace quil
