/*
 * Implements queries with their fields and filters and keeps the derived state in step. TQueryData
 * listens to its two lists and to each entry in them; such changes run into DoChanged, while
 * QueryChanged answers the query's own change event, re-checks the arrangement and marks the query
 * edited. BeginUpdate and EndUpdate mute this chain, which loading, copying and resetting rely on.
 * Changing the query base discards fields and filters, since they belong to the base left behind.
 * Display fields supply names and captions and decide whether a query can be arranged.
 */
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
  // The enum value serves as index into its list of identifiers. The text is kept in a member
  // because the method returns a reference; the next call writes to it again.
  FIdText = QuilEnumInfo(FQueryBase).Identifiers()[static_cast<std::size_t>(FQueryBase)];
  return FIdText;
}

bool TQueryBaseData::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TQueryBaseData*>(&AObj);
  // Identity is the query base alone; IsStateEqualTo compares the table and key names too.
  return other && other->FQueryBase == FQueryBase;
}

bool TQueryBaseData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQueryBaseData*>(&AObj);
  // The class must match exactly, so a descendant never has the same state as its base class.
  // Names are compared without regard to case.
  return other && &other->ClassInfo() == &ClassInfo() && other->FQueryBase == FQueryBase &&
         SameText(FTableId, other->FTableId) && SameText(FKeyFieldID, other->FKeyFieldID) &&
         SameText(FKeyFieldName, other->FKeyFieldName) && SameText(FBaseTableName, other->FBaseTableName);
}

void TQueryBaseData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TQueryBaseData*>(&ASource)) {
    FQueryBase = source->FQueryBase;
    FTableId = source->FTableId;
    FKeyFieldID = source->FKeyFieldID;
    FKeyFieldName = source->FKeyFieldName;
    FBaseTableName = source->FBaseTableName;
  }
}

// ---- TDisplayFieldData

std::string TDisplayFieldData::ConvertFieldIdForConsole(std::string_view AFieldId) {
  // Drops braces and hyphens and puts an F in front, so the result never starts with a digit:
  // {3F2A-01} becomes F3F2A01.
  std::string result = "F";
  for (char c : AFieldId)
    if (c != '-' && c != '{' && c != '}')
      result += c;
  return result;
}

const TStringList& TDisplayFieldData::GetLocalizedValueCaptions(TQuilLanguage ALanguage) const {
  return ALanguage == TQuilLanguage::alGerman ? FValueCaptions_DE : FValueCaptions_EN;
}

std::string TDisplayFieldData::ResolveAvailableFieldValue(const std::string& AValue, TQuilLanguage ALanguage) const {
  const auto& hash = ALanguage == TQuilLanguage::alGerman ? FAvailableValueHash_DE : FAvailableValueHash;
  auto it = hash.find(AValue);
  // A value without a caption comes back unchanged, so callers always have something to show.
  return it != hash.end() ? it->second : AValue;
}

std::string TDisplayFieldData::ResolveAvailableFieldValue(std::int64_t AValue, TQuilLanguage ALanguage) const {
  // Value IDs are held as text, so the number 5 is looked up as "5".
  return ResolveAvailableFieldValue(std::to_string(AValue), ALanguage);
}

void TDisplayFieldData::UpdateAvailableValueHash() {
  auto fill = [this](TStringHash& AHash, const TStringList& ACaptions) {
    AHash.clear();
    // The shorter list sets the limit. With three IDs and two captions two entries are made, and
    // the third ID later resolves to itself.
    const int count = std::min(ACaptions.Count(), FValueIDs.Count());
    for (int i = 0; i < count; ++i) {
      // The try block sits inside the loop, so a duplicate ID is logged and the remaining values
      // are still entered. emplace does not overwrite, so the first caption for an ID wins.
      try {
        if (!AHash.emplace(FValueIDs[i], ACaptions[i]).second)
          throw EListError("Duplicate value ID " + FValueIDs[i]);
      } catch (const std::exception& e) {
        UlvexLogger()->LogException(e, "Values could not be updated");
      }
    }
  };
  fill(FAvailableValueHash, FValueCaptions_EN);
  fill(FAvailableValueHash_DE, FValueCaptions_DE);
}

void TDisplayFieldData::ClearValues() {
  FValueIDs.Clear();
  FValueCaptions_EN.Clear();
  FValueTags.clear();
}

void TDisplayFieldData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TDisplayFieldData*>(&ASource);
  if (!source)
    return;
  FMultiFieldForQueryBase = source->FMultiFieldForQueryBase;
  FSupportedQueryBases = source->FSupportedQueryBases;
  FFieldType = source->FFieldType;
  FIsAutoFill = source->FIsAutoFill;
  FIsIndividualField = source->FIsIndividualField;
  FValueIDs.Assign(source->FValueIDs);
  FValueCaptions_EN.Assign(source->FValueCaptions_EN);
  FValueCaptions_DE.Assign(source->FValueCaptions_DE);
  FValueTags = source->FValueTags;
  FTableName = source->FTableName;
  FFieldName = source->FFieldName;
  FForeignTable = source->FForeignTable;
  FForeignField = source->FForeignField;
  FVisibility = source->FVisibility;
  // Read through the getter, unlike its neighbours, so the copy takes over what the source
  // reports.
  FIsForeignField = source->GetIsForeignField();
  FDisplayParentId = source->FDisplayParentId;
  // The lookup tables are not copied but rebuilt, which has to wait until the IDs and both caption
  // lists are in place.
  UpdateAvailableValueHash();
  FFilterTableName = source->FFilterTableName;
  FFilterFieldName = source->FFilterFieldName;
  FFilterJoinFieldName = source->FFilterJoinFieldName;
  FVariableName = source->FVariableName;
  FFloatingPrecision = source->FFloatingPrecision;
  FDisplayMaxIntAsInfinity = source->FDisplayMaxIntAsInfinity;
}

bool TDisplayFieldData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TDisplayFieldData*>(&AObj);
  // The lists are compared by text and by count, because one entry containing a line break can
  // give the same text as two separate entries.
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
  // While the update is open, values set by the mapper do not pass for edits by the user.
  BeginUpdate();
  try {
    // The mapper logs its own failure.
    (void)TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
  } catch (...) {
    // The update has to be closed on failure as well; otherwise the item would stay muted and no
    // later change would be reported.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCustomQueryItem::SerializeItem(TSerializer& ASerializer) {
  // The mapper logs its own failure.
  (void)TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
}

void TCustomQueryItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TCustomQueryItem*>(&ASource)) {
    FQueryID = source->FQueryID;
    FFieldId = source->FFieldId;
    FDisplayField = source->FDisplayField;
  }
}

// ---- TQueryFieldData

const std::string& TQueryFieldData::GetName() const {
  // The name belongs to the display field, and without one it is empty. It is kept in a member so
  // that a reference can be returned, which holds until the next call.
  FNameText = GetDisplayField() ? GetDisplayField()->GetName() : std::string();
  return FNameText;
}

void TQueryFieldData::MarkEdited() {
  // Inside an update the new value is stored but the action stays as it is, so loading does not
  // mark the field as edited.
  if (!IsUpdatePending())
    SetAction(TElementAction::eaEdit);
}

void TQueryFieldData::SetSortDirection(TSortDirection AValue) {
  if (FSortDirection == AValue)
    return;
  FSortDirection = AValue;
  MarkEdited();
}

void TQueryFieldData::SetIsRawField(bool AValue) {
  if (FIsRawField == AValue)
    return;
  FIsRawField = AValue;
  MarkEdited();
}

void TQueryFieldData::SetFieldPosition(std::int32_t AValue) {
  if (FFieldPosition == AValue)
    return;
  FFieldPosition = AValue;
  MarkEdited();
  // Unlike the other setters this one also raises the change event itself, so a pure change of
  // position is reported to the query.
  if (!IsUpdatePending())
    TriggerChanged();
}

void TQueryFieldData::SetIsUpperCase(bool AValue) {
  if (FIsUpperCase == AValue)
    return;
  FIsUpperCase = AValue;
  MarkEdited();
}

bool TQueryFieldData::Equals(const TObject& AObj) const {
  auto other = dynamic_cast<const TQueryFieldData*>(&AObj);
  return other && SameText(FFieldId, other->FFieldId);
}

std::int32_t TQueryFieldData::GetHashCode() const {
  // Must agree with Equals, where IDs differing just in case are equal; hence TextHash instead of
  // an ordinary string hash.
  return static_cast<std::int32_t>(TextHash(FFieldId));
}

bool TQueryFieldData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TQueryFieldData*>(&AObj);
  return o && &o->ClassInfo() == &ClassInfo() && FId == o->FId && FSortDirection == o->FSortDirection &&
         FIsRawField == o->FIsRawField && FFieldPosition == o->FFieldPosition && FIsUpperCase == o->FIsUpperCase;
}

void TQueryFieldData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TQueryFieldData*>(&ASource)) {
    FId = source->FId;
    FIsRawField = source->FIsRawField;
    FFieldPosition = source->FFieldPosition;
    FSortDirection = source->FSortDirection;
    FIsUpperCase = source->FIsUpperCase;
  }
}

void CalculateFieldPosition(TQueryFieldList* AFields) {
  if (!AFields)
    return;
  // Numbers the fields that remain without gaps and gives deleted ones -1. A list of kept,
  // deleted, kept gets the positions 0, -1 and 1. Unchanged positions cause no event, because the
  // setter returns early.
  std::int32_t position = 0;
  for (auto* field : *AFields) {
    if (field->GetAction() == TElementAction::eaDelete)
      field->SetFieldPosition(-1);
    else
      field->SetFieldPosition(position++);
  }
}

// ---- TQueryData

TQueryData::TQueryData() {
  FACLObject.SetObjectType(TObjectType::otQuery);
  // The handlers capture this, so the query must stay at its address and has to drop the
  // subscriptions before it goes.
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
    // Released before the members are destroyed, so that emptying the lists cannot call back into
    // a half-destroyed query. Exceptions are swallowed because one leaving a destructor would end
    // the program.
    FItemSubscriptions.clear();
    FSubscriptions.clear();
    FDescription.SetOnChange(nullptr);
    FGrouping.SetOnChange(nullptr);
  } catch (...) {
  }
}

void TQueryData::SetAdvancedSQLString(const std::string& AValue) {
  if (FAdvancedSQLString == AValue)
    return;
  FAdvancedSQLString = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetAdvQueryLayout(const std::string& AValue) {
  // Removes each CR LF pair, while a single CR or LF stays: "a", CR, LF, "b" becomes "ab". The
  // comparison comes afterwards, so a layout that differs just in such pairs is not an edit.
  std::string value;
  value.reserve(AValue.size());
  for (std::size_t i = 0; i < AValue.size(); ++i) {
    if (AValue[i] == '\r' && i + 1 < AValue.size() && AValue[i + 1] == '\n') {
      ++i;
      continue;
    }
    value += AValue[i];
  }
  if (FAdvQueryLayout == value)
    return;
  FAdvQueryLayout = std::move(value);
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetFilterText(const std::string& AValue) {
  if (FFilterText == AValue)
    return;
  FFilterText = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetIconID(const std::string& AValue) {
  if (FIconID == AValue)
    return;
  FIconID = AValue;
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetDescriptionText(const std::string& AValue) {
  // Trailing white space is ignored, since the list's text may end in a line break that the
  // caller's text does not have.
  if (TrimRight(FDescription.GetText()) == TrimRight(AValue))
    return;
  FDescription.SetText(AValue);
  SetAction(TElementAction::eaEdit);
}

void TQueryData::SetArrangedByTablename(const std::string& AValue) {
  if (SameText(FArrangedByTablename, AValue))
    return;
  FArrangedByTablename = AValue;
  // SetAction returns without an event once the action is eaEdit or higher, so a query that is
  // already modified has to announce the change here. The field is set before that, because
  // handlers read the new table name.
  if (IsModified())
    TriggerChanged();
  SetAction(TElementAction::eaEdit);
}

// The flag is stored after the grouping: a false flag read from a store (always inside an
// update) must not empty the grouping just read.
void TQueryData::SetLoadedCompletly(bool AValue) {
  FLoadedCompletly = AValue;
  if (!AValue && !IsUpdatePending() && !FIsInSerialization) {
    // Clearing the grouping would call DoChanged through its change handler; the open update keeps
    // that quiet.
    BeginUpdate();
    FGrouping.Clear();
    FTableIds.clear();
    EndUpdate();
  }
}

void TQueryData::SetQueryBase(TQueryBase AValue) {
  if (FQueryBase == AValue)
    return;
  FQueryBase = AValue;
  // While the query is being loaded only the value is stored; otherwise QueryBaseChanged would
  // discard the fields and filters just read.
  if (!IsUpdatePending())
    QueryBaseChanged();
}

void TQueryData::SetQueryBaseClass(TQueryBaseData* AValue) {
  if (FQueryBaseClass.Get() == AValue)
    return;
  // Remembered before the assignment, because the first base class given to a query merely
  // completes it. Replacing or removing an existing one counts as a change and discards the fields
  // and filters.
  const bool hadBase = FQueryBaseClass.Get() != nullptr;
  FQueryBaseClass = AValue;
  // A blank arrangement falls back to the base table. It is written straight to the field, so
  // filling it in does not mark the query as edited.
  if (AValue && Trim(FArrangedByTablename).empty())
    FArrangedByTablename = AValue->GetBaseTableName();
  if (hadBase)
    QueryBaseChanged();
}

std::string TQueryData::GetKeyFieldID() const {
  return GetQueryBaseClass() ? GetQueryBaseClass()->GetKeyFieldID() : std::string();
}

bool TQueryData::GetIsArranged() const {
  // A query counts as arranged when its table differs from the base table; without a base class
  // there is nothing to compare and the answer is false.
  return GetQueryBaseClass() && !SameText(FArrangedByTablename, GetQueryBaseClass()->GetBaseTableName());
}

bool TQueryData::GetCanArrange() const {
  // One field that is not deleted and can have several values for the current base is enough.
  for (auto* f : FFieldList)
    if (!f->IsDeleted() && f->GetDisplayField() && f->GetDisplayField()->IsMultiFieldForQueryBase(FQueryBase))
      return true;
  return false;
}

void TQueryData::UpdateHasOnlySingleFields() {
  bool onlySingle = true;
  for (auto* f : FFieldList) {
    if (f->IsDeleted())
      continue;
    // A field without a display field cannot be judged and is treated as if it had several values.
    // An empty list, or one with deleted fields alone, leaves the flag true.
    if (!f->GetDisplayField() || f->GetDisplayField()->IsMultiFieldForQueryBase(FQueryBase)) {
      onlySingle = false;
      break;
    }
  }
  FHasOnlySingleFields = onlySingle;
}

void TQueryData::UpdatePropertyState() {
  // Both flags start from false because the loop can just set them; otherwise a flag would survive
  // the deletion of the last filter.
  FHasFilter = false;
  FHasDynamicFilters = false;
  for (auto* f : FFilterList) {
    if (f->IsDeleted())
      continue;
    FHasFilter = true;
    if (f->GetIsDynamic())
      FHasDynamicFilters = true;
  }
}

std::size_t TQueryData::CountActiveFields() const {
  std::size_t count = 0;
  for (auto* f : FFieldList)
    count += f->IsDeleted() ? 0 : 1;
  return count;
}

void TQueryData::SetAction(TElementAction AValue) {
  // The action can only move upwards in the order of the enum, so a later edit does not lower a
  // stronger state. Going back is the task of ResetAction.
  if (AValue == FAction || FAction >= AValue || IsUpdatePending())
    return;
  // A user without the edit privilege cannot raise the action, unless a serialisation is running.
  if (!FUserActions.Contains(TAccessPrivilege::apEdit) && !FIsInSerialization)
    return;
  FAction = AValue;
  TriggerChanged();
}

void TQueryData::DoChanged(TObject* ASender) {
  if (IsUpdatePending())
    return;
  inherited::DoChanged(ASender);
  // A change inside a field, such as its deletion, can alter this flag without the list itself
  // changing.
  UpdateHasOnlySingleFields();
}

void TQueryData::QueryChanged(TObject* ASender) {
  if (IsUpdatePending())
    return;
  CheckAndUpdateArrangement();
  // Changes coming from a field or filter mark the query as edited. For changes sent by the query
  // itself this is left to its setters.
  if (ASender != this)
    SetAction(TElementAction::eaEdit);
}

void TQueryData::FieldsChanged(TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction == TCollectionChangedAction::caAdded && AItem) {
    // The subscription is stored under the item's address, so it can be found again when the item
    // leaves the list.
    if (auto field = dynamic_cast<TQueryFieldData*>(AItem))
      FItemSubscriptions[AItem] = field->OnChanged().Subscribe([this](TObject* s) { DoChanged(s); });
  } else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted) {
    FItemSubscriptions.erase(AItem);
  }
  // The subscriptions above are kept up even during an update; otherwise fields added while
  // loading would never be listened to. The rest waits, because the list may still be incomplete.
  if (IsUpdatePending())
    return;
  if ((AAction == TCollectionChangedAction::caAdded || AAction == TCollectionChangedAction::caRemoved) &&
      TableInitializer)
    TableInitializer->InitializeTableList();
  CalculateFieldPosition(&FFieldList);
  UpdateHasOnlySingleFields();
  DoChanged(AItem);
}

void TQueryData::FiltersChanged(TObjectListBase&, TObject* AItem, TCollectionChangedAction AAction) {
  if (AAction == TCollectionChangedAction::caAdded && AItem) {
    if (auto filter = dynamic_cast<TQueryFilterData*>(AItem)) {
      // The filter is tied to this query before its change event is subscribed, so setting the ID
      // does not come back as a change.
      filter->SetQueryID(GetID());
      FItemSubscriptions[AItem] = filter->OnChanged().Subscribe([this](TObject* s) { DoChanged(s); });
    }
  } else if (AAction == TCollectionChangedAction::caRemoved || AAction == TCollectionChangedAction::caExtracted) {
    FItemSubscriptions.erase(AItem);
  }
  if (!IsUpdatePending())
    DoChanged(AItem);
}

void TQueryData::QueryBaseChanged() {
  if (GetQueryBaseClass())
    SetArrangedByTablename(GetQueryBaseClass()->GetBaseTableName());
  auto walk = [](TObjectListBase& AList) {
    // Runs backwards because Delete shifts the entries behind it. Entries still marked eaAdd are
    // dropped at once; the others stay in the list as eaDelete, so that their removal can still be
    // stored.
    for (std::size_t i = AList.Count(); i-- > 0;) {
      auto item = static_cast<TQuilData*>(AList.ObjectAt(i));
      if (item->GetAction() == TElementAction::eaAdd)
        AList.Delete(i);
      else
        item->SetAction(TElementAction::eaDelete);
    }
  };
  walk(FFieldList);
  walk(FFilterList);
  // The filter text described the filters just discarded, so it goes with them.
  SetFilterText({});
}

void TQueryData::CheckAndUpdateArrangement() {
  auto base = GetQueryBaseClass();
  if (!base || SameText(FArrangedByTablename, base->GetBaseTableName()))
    return;
  // The arrangement holds as long as one field that is not deleted comes from that table and can
  // have several values. When the last such field goes, the query returns to the base table.
  for (auto* f : FFieldList)
    if (f->GetAction() != TElementAction::eaDelete && f->GetDisplayField() &&
        f->GetDisplayField()->IsMultiFieldForQueryBase(FQueryBase) &&
        SameText(f->GetDisplayField()->GetTableName(), FArrangedByTablename))
      return;
  // If this raises another change event, the comparison at the top ends the round, because the two
  // names are then equal.
  SetArrangedByTablename(base->GetBaseTableName());
}

void TQueryData::ResetAction() {
  BeginUpdate();
  for (auto* f : FFieldList) {
    // Each entry is reset inside an update of its own, so it does not report the reset to its
    // listeners.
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
  // Raised after EndUpdate, since DoChanged and QueryChanged return at once while an update is
  // open. Listeners thus get one event for the whole reset.
  TriggerChanged();
}

void TQueryData::Serialize(TSerializer& ASerializer) {
  FIsInSerialization = true;
  BeginUpdate();
  bool ok = false;
  try {
    ok = TSerializerObjectMapper::WriteToSerializer(*this, ASerializer);
  } catch (...) {
    // Both the update and the flag must be undone before the exception goes on, or the query would
    // stay muted.
    EndUpdate();
    FIsInSerialization = false;
    throw;
  }
  EndUpdate();
  FIsInSerialization = false;
  // A plain false from the mapper is turned into an exception, once the query is back in its
  // normal state.
  if (!ok)
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), GetID());
}

void TQueryData::Deserialize(TSerializer& ASerializer) {
  FIsInSerialization = true;
  BeginUpdate();
  bool ok = false;
  try {
    ok = TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer);
  } catch (...) {
    EndUpdate();
    FIsInSerialization = false;
    throw;
  }
  // The update is closed before the flag is cleared, so whatever EndUpdate sets off still counts
  // as part of the serialisation.
  EndUpdate();
  FIsInSerialization = false;
  if (!ok)
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), GetID());
}

void TQueryData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TQueryData*>(&ASource);
  if (!source)
    return;
  BeginUpdate();
  FLoadedCompletly = source->FLoadedCompletly;
  FHasFilter = source->FHasFilter;
  FIsAdvancedQuery = source->FIsAdvancedQuery;
  FAdvQueryLayout = source->FAdvQueryLayout;
  FAdvQueryMode = source->FAdvQueryMode;
  FGrouping.Assign(source->FGrouping);
  FFilterText = source->FFilterText;
  FOwner = source->FOwner;
  FArrangedByTablename = source->FArrangedByTablename;
  // Copied directly, because SetAction could neither lower the action nor act during an update.
  FAction = source->FAction;
  FQueryBase = source->FQueryBase;
  FQueryBaseClass = source->FQueryBaseClass;
  FHasDynamicFilters = source->FHasDynamicFilters;
  FAdvancedSQLString = source->FAdvancedSQLString;
  // the source is only read: readers sharing a lock may copy one query at the same time
  auto copyStream = [](TMemoryStream& ATarget, const TMemoryStream& ASourceStream) {
    if (&ATarget == &ASourceStream)
      return;
    // Clearing comes before writing, hence the check above: a stream copied onto itself would lose
    // its content. The position goes back to zero so that the next reader starts at the beginning.
    ATarget.Clear();
    ATarget.WriteBuffer(ASourceStream.Bytes());
    ATarget.SetPosition(0);
  };
  copyStream(FColumnFilter, source->FColumnFilter);
  FUserActions = source->FUserActions;
  FIconID = source->FIconID;
  FTableIds = source->FTableIds;
  copyStream(FFilter, source->FFilter);
  TCollectionUpdater<TQueryFilterData>::UpdateSingleList(source->FFilterList, FFilterList, AllUpdateActions);
  TCollectionUpdater<TQueryFieldData>::UpdateSingleList(source->FFieldList, FFieldList, AllUpdateActions);
  // The updater matches entries but the order may still differ, so each wanted field is moved to
  // its place. For source A, B, C and target B, C, A, the search finds A at 2 and moves it to 0,
  // which puts all three right. Positions before i are settled, so the search starts at i.
  if (FFieldList.Count() == source->FFieldList.Count()) {
    for (std::size_t i = 0; i < source->FFieldList.Count(); ++i) {
      auto* wanted = source->FFieldList[i];
      for (std::size_t j = i; j < FFieldList.Count(); ++j)
        if (FFieldList[j]->Equals(*wanted)) {
          if (j != i)
            FFieldList.Move(j, i);
          break;
        }
    }
  }
  // Follows the sorting, because positions are derived from the order in the list.
  CalculateFieldPosition(&FFieldList);
  FDescription.Assign(source->FDescription);
  // Taken from the source, because DoChanged, which normally recalculates it, does nothing during
  // an update.
  FHasOnlySingleFields = source->FHasOnlySingleFields;
  FAdditionalJoinStatements.Assign(source->FAdditionalJoinStatements);
  FACLObject.Assign(source->FACLObject);
  EndUpdate();
}

bool TQueryData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const TQueryData*>(&AObj);
  // The list lengths are compared here, before the loops below use one index for both lists.
  if (!o || GetID() != o->GetID() || GetName() != o->GetName() || FAdvancedSQLString != o->FAdvancedSQLString ||
      FAdvQueryLayout != o->FAdvQueryLayout || FArrangedByTablename != o->FArrangedByTablename ||
      FFilterText != o->FFilterText || GetParentId() != o->GetParentId() ||
      FHasDynamicFilters != o->FHasDynamicFilters || FHasFilter != o->FHasFilter ||
      FIsAdvancedQuery != o->FIsAdvancedQuery || FAdvQueryMode != o->FAdvQueryMode || FOwner != o->FOwner ||
      FQueryBase != o->FQueryBase || FDescription.GetText() != o->FDescription.GetText() || FIconID != o->FIconID ||
      FGrouping.GetText() != o->FGrouping.GetText() || QueryKind() != o->QueryKind() ||
      FHasOnlySingleFields != o->FHasOnlySingleFields || FFieldList.Count() != o->FFieldList.Count() ||
      FFilterList.Count() != o->FFilterList.Count())
    return false;
  // Entries are compared by place, so the same fields in another order make a different state.
  for (std::size_t i = 0; i < FFieldList.Count(); ++i)
    if (!FFieldList[i]->IsStateEqualTo(*o->FFieldList[i]))
      return false;
  for (std::size_t i = 0; i < FFilterList.Count(); ++i)
    if (!FFilterList[i]->IsStateEqualTo(*o->FFilterList[i]))
      return false;
  return true;
}

void THDDashboardQueryData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  // When a plain query is the source, the flag keeps its present value.
  if (auto source = dynamic_cast<const THDDashboardQueryData*>(&ASource))
    FRefreshOnEnter = source->FRefreshOnEnter;
}

bool THDDashboardQueryData::IsStateEqualTo(const TQuilData& AObj) const {
  auto o = dynamic_cast<const THDDashboardQueryData*>(&AObj);
  // The other object must be a dashboard query too, even if all the inherited values match.
  return o && inherited::IsStateEqualTo(AObj) && FRefreshOnEnter == o->FRefreshOnEnter;
}

QUIL_DEFINE_CLASSES(TQueryData, THDQueryData, THDDashboardQueryData, TQueryData_Import);

} // namespace quil
