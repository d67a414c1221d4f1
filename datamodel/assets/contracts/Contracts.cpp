/*
 * Implements copying, comparison and edit tracking for contracts, their links and the finance
 * record. A TContract listens to its tags, four link collections and custom field values, and a
 * change they report ends in QuilMarkEdited. SetID and ResetAction go on to those collections and
 * custom field values, while Assign writes plain fields directly and mutes the tag callback. The
 * type and partner setters update an object reference together with its stored id.
 */
#include "datamodel/assets/contracts/Contracts.h"

#include "core/lists/CollectionUpdater.h"

namespace quil {

void TContractRelationLink::Assign(const TObject& ASource) {
  // Runs for a source of any class; if the cast below then yields null, the link's own fields keep
  // their values.
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TContractRelationLink*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TContractRelationLink::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TContractRelationLink*>(&AObj);
  // The null test comes first, so *other is not reached for an object of another class.
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

void TContractReferencesLinkItem::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TContractReferencesLinkItem*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TContractReferencesLinkItem::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TContractReferencesLinkItem*>(&AObj);
  return other && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*other);
}

// ---- TContract

TContract::TContract() {
  FAclObject.AddDefaultEntries();
  FAclObject.SetCurrentUserPrivileges(TAccessPrivileges{TAccessPrivilege::apNone, TAccessPrivilege::apEdit,
                                                        TAccessPrivilege::apExecute, TAccessPrivilege::apVisible});
  // Sorting is switched on before the callback is attached, so this step cannot mark a new
  // contract as edited through the tags.
  FTags.SetSorted(true);
  WatchTags();
  for (TLinkCollection* links : {&FBeneficiaries, &FContactPersons, &FRelations, &FContractReferences}) {
    links->SetOwner(this);
    // Two subscriptions for each of the four collections, plus one for the custom field values
    // below, make nine handles in FSubscriptions.
    FSubscriptions.push_back(links->GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
    FSubscriptions.push_back(links->GetOnLinkChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
  }
  FSubscriptions.push_back(FCustomFieldValues.GetOnChanged().Subscribe([this](TObject*) { QuilMarkEdited(); }));
}

TContract::~TContract() {
  // The callbacks capture this. They are detached before the members are torn down, since a late
  // change would otherwise call QuilMarkEdited on a half-destroyed contract.
  FTags.SetOnChange(nullptr);
  FSubscriptions.clear();
}

void TContract::WatchTags() {
  FTags.SetOnChange([this](TStringList&) { QuilMarkEdited(); });
}

void TContract::SetTags(const TStringList& AValue) {
  if (&AValue != &FTags) {
    // With the callback off, replacing three tags by five does not mark an edit for each line; the
    // single call at the end does it. Passing the contract's own list skips the copy but still
    // reaches that call.
    FTags.SetOnChange(nullptr);
    FTags.Assign(AValue);
    WatchTags();
  }
  QuilMarkEdited();
}

void TContract::SetContractType(TContractType* AValue) {
  if (FContractType.Get() == AValue)
    return;
  FContractType = AValue;
  QuilMarkEdited();
  FContractTypeId = AValue ? AValue->GetID() : std::string();
}

void TContract::SetContractTypeId(const std::string& AValue) {
  if (AValue == FContractTypeId)
    return;
  FContractTypeId = AValue;
  QuilMarkEdited();
  // SetContractType writes FContractTypeId directly, so this call does not come back here. It
  // drops the type object left from the old id, or returns at once if there is none.
  if (AValue.empty())
    SetContractType(nullptr);
}

// One routine for both partners, working on the reference and id passed in. The id is filled just
// for a non-null company, and the edit is marked last, so listeners find both already set.
void TContract::SetPartner(TRecordRef<TCompany>& ARef, std::string& AId, TCompany* AValue) {
  if (ARef.Get() == AValue)
    return;
  AId.clear();
  ARef = AValue;
  if (AValue)
    AId = AValue->GetID();
  QuilMarkEdited();
}

void TContract::SetExternalContractPartner(TCompany* AValue) {
  SetPartner(FExternalContractPartner, FExternalContractPartnerId, AValue);
}

void TContract::SetInternalContractPartner(TCompany* AValue) {
  SetPartner(FInternalContractPartner, FInternalContractPartnerId, AValue);
}

void TContract::SetID(const std::string& AValue) {
  // The children must carry the same id as the contract. A new link collection has to be added
  // here, in ResetAction, Assign, IsStateEqualTo and the constructor's loop.
  inherited::SetID(AValue);
  FBeneficiaries.SetID(AValue);
  FContactPersons.SetID(AValue);
  FRelations.SetID(AValue);
  FCustomFieldValues.SetID(AValue);
  FContractReferences.SetID(AValue);
}

void TContract::ResetAction() {
  inherited::ResetAction();
  FBeneficiaries.ResetAction();
  FContactPersons.ResetAction();
  FRelations.ResetAction();
  FCustomFieldValues.ResetAction();
  FContractReferences.ResetAction();
}

void TContract::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TContract*>(&ASource);
  if (!source)
    return;
  // Fields are copied by hand and past the setters, so ids and object references arrive as the
  // pairs the source held. A new property needs its own line here.
  FStartDate = source->FStartDate;
  FExpirationDate = source->FExpirationDate;
  FDescription = source->FDescription;
  FExternalContractPartnerId = source->FExternalContractPartnerId;
  FInternalContractPartnerId = source->FInternalContractPartnerId;
  FExternalContractPartner = source->FExternalContractPartner;
  FInternalContractPartner = source->FInternalContractPartner;
  FBeneficiaries.Assign(source->FBeneficiaries);
  FContractNumber = source->FContractNumber;
  FState = source->FState;
  FDuration = source->FDuration;
  FDurationTimeUnit = source->FDurationTimeUnit;
  FIsTerminable = source->FIsTerminable;
  FIsAutoExtended = source->FIsAutoExtended;
  FExtensionPeriod = source->FExtensionPeriod;
  FExtensionPeriodTimeUnit = source->FExtensionPeriodTimeUnit;
  FTermOfNotice = source->FTermOfNotice;
  FTermOfNoticeTimeUnit = source->FTermOfNoticeTimeUnit;
  FTerminationDeadLine = source->FTerminationDeadLine;
  FIsTerminated = source->FIsTerminated;
  FTerminationDate = source->FTerminationDate;
  FReasonForTermination = source->FReasonForTermination;
  FContractTypeId = source->FContractTypeId;
  FContractType = source->FContractType;
  FContactPersons.Assign(source->FContactPersons);
  FRelations.Assign(source->FRelations);
  FContractReferences.Assign(source->FContractReferences);
  FTags.SetOnChange(nullptr);
  FTags.Assign(source->FTags);
  WatchTags();
  TCollectionUpdater<TDocumentLink>::UpdateSingleList(source->FDocumentLinks, FDocumentLinks, AllUpdateActions);
  FAclObject.Assign(source->FAclObject);
  FCustomFieldValues.Assign(source->FCustomFieldValues);
}

bool TContract::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TContract*>(&AObj);
  // A deleted contract equals nothing, not even itself. Tags are compared as one text.
  if (!other || IsDeleted() || GetID() != other->GetID() || GetName() != other->GetName() ||
      GetParentId() != other->GetParentId() || !DeclaredFieldsEqual(*other) ||
      GetUserPrivileges() != other->GetUserPrivileges() || FTags.GetText() != other->FTags.GetText() ||
      FDocumentLinks.Count() != other->FDocumentLinks.Count())
    return false;
  // Documents are compared by position: A, B against B, A already fails at index 0. The counts
  // were matched above, so the index stays inside both lists.
  for (std::size_t i = 0; i < FDocumentLinks.Count(); ++i)
    if (!FDocumentLinks[i]->IsStateEqualTo(*other->FDocumentLinks[i]))
      return false;
  return FBeneficiaries.IsStateEqualTo(other->FBeneficiaries) &&
         FContactPersons.IsStateEqualTo(other->FContactPersons) && FRelations.IsStateEqualTo(other->FRelations) &&
         FContractReferences.IsStateEqualTo(other->FContractReferences) &&
         FCustomFieldValues.IsStateEqualTo(other->FCustomFieldValues);
}

// ---- TFinance

void TFinance::Clear() {
  // Writes the fields past their setters, so resetting does not mark the record as edited.
  FAdditionalCosts = {};
  FDuration = 0;
  FExtensionCost = {};
  FPrice = {};
  FRate = {};
  FRecoveryValue = {};
  FResponseTime = 0;
  FResponseTimeKind = TResponseTimeKind::rtkDays;
  FPurchaseDate = NoDateTime;
  FWarrantyUntil = NoDateTime;
}

// 0 is no date; clearing a date is an edit like any other change.
void TFinance::SetPurchaseDate(TDateTime AValue) {
  // Converted before the comparison: passing 0 to a record without a date gives NoDateTime,
  // matches the stored value and returns without an edit.
  if (AValue == 0)
    AValue = NoDateTime;
  if (AValue == FPurchaseDate)
    return;
  FPurchaseDate = AValue;
  QuilMarkEdited();
}

void TFinance::SetWarrantyUntil(TDateTime AValue) {
  if (AValue == 0)
    AValue = NoDateTime;
  if (AValue == FWarrantyUntil)
    return;
  FWarrantyUntil = AValue;
  QuilMarkEdited();
}

void TFinance::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TFinance*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TFinance::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TFinance*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// Names each record class of the header; a new one belongs here and in the matching
// QUIL_REGISTER_CLASSES list.
QUIL_DEFINE_CLASSES(TContractMasterDataLink, TContractContactLink, TContractRelationLink, TContractReferencesLinkItem,
                    TContractFolder, TContract, TFinance);

} // namespace quil
