#include "datamodel/assets/contracts/Contracts.h"

#include "core/lists/CollectionUpdater.h"

namespace quil {

void TContractRelationLink::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TContractRelationLink *>(&ASource);
      LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TContractRelationLink::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TContractRelationLink *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

void TContractReferencesLinkItem::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TContractReferencesLinkItem *>(&ASource);
      LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TContractReferencesLinkItem::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TContractReferencesLinkItem *>(&AObj);
  return LOther && inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(*LOther);
}

// ---- TContract

TContract::TContract() {
  FAclObject.AddDefaultEntries();
  FAclObject.SetCurrentUserPrivileges(
      TAccessPrivileges{TAccessPrivilege::apNone, TAccessPrivilege::apEdit,
                        TAccessPrivilege::apExecute, TAccessPrivilege::apVisible});
  FTags.SetSorted(true);
  WatchTags();
  for (TLinkCollection *LLinks :
       {&FBeneficiaries, &FContactPersons, &FRelations, &FContractReferences}) {
    LLinks->SetOwner(this);
    FSubscriptions.push_back(
        LLinks->GetOnChanged().Subscribe([this](TObject *) { QuilMarkEdited(); }));
    FSubscriptions.push_back(
        LLinks->GetOnLinkChanged().Subscribe([this](TObject *) { QuilMarkEdited(); }));
  }
  FSubscriptions.push_back(
      FCustomFieldValues.GetOnChanged().Subscribe([this](TObject *) { QuilMarkEdited(); }));
}

TContract::~TContract() {
  FTags.SetOnChange(nullptr);
  FSubscriptions.clear();
}

void TContract::WatchTags() {
  FTags.SetOnChange([this](TStringList &) { QuilMarkEdited(); });
}

void TContract::SetTags(const TStringList &AValue) {
  if (&AValue != &FTags) {
    FTags.SetOnChange(nullptr);
    FTags.Assign(AValue);
    WatchTags();
  }
  QuilMarkEdited();
}

void TContract::SetContractType(TContractType *AValue) {
  if (FContractType.Get() == AValue)
    return;
  FContractType = AValue;
  QuilMarkEdited();
  FContractTypeId = AValue ? AValue->GetID() : std::string();
}

void TContract::SetContractTypeId(const std::string &AValue) {
  if (AValue == FContractTypeId)
    return;
  FContractTypeId = AValue;
  QuilMarkEdited();
  if (AValue.empty())
    SetContractType(nullptr);
}

void TContract::SetPartner(TRecordRef<TCompany> &ARef, std::string &AId, TCompany *AValue) {
  if (ARef.Get() == AValue)
    return;
  AId.clear();
  ARef = AValue;
  if (AValue)
    AId = AValue->GetID();
  QuilMarkEdited();
}

void TContract::SetExternalContractPartner(TCompany *AValue) {
  SetPartner(FExternalContractPartner, FExternalContractPartnerId, AValue);
}

void TContract::SetInternalContractPartner(TCompany *AValue) {
  SetPartner(FInternalContractPartner, FInternalContractPartnerId, AValue);
}

void TContract::SetID(const std::string &AValue) {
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

void TContract::Assign(const TObject &ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const TContract *>(&ASource);
  if (!LSource)
    return;
  FStartDate = LSource->FStartDate;
  FExpirationDate = LSource->FExpirationDate;
  FDescription = LSource->FDescription;
  FExternalContractPartnerId = LSource->FExternalContractPartnerId;
  FInternalContractPartnerId = LSource->FInternalContractPartnerId;
  FExternalContractPartner = LSource->FExternalContractPartner;
  FInternalContractPartner = LSource->FInternalContractPartner;
  FBeneficiaries.Assign(LSource->FBeneficiaries);
  FContractNumber = LSource->FContractNumber;
  FState = LSource->FState;
  FDuration = LSource->FDuration;
  FDurationTimeUnit = LSource->FDurationTimeUnit;
  FIsTerminable = LSource->FIsTerminable;
  FIsAutoExtended = LSource->FIsAutoExtended;
  FExtensionPeriod = LSource->FExtensionPeriod;
  FExtensionPeriodTimeUnit = LSource->FExtensionPeriodTimeUnit;
  FTermOfNotice = LSource->FTermOfNotice;
  FTermOfNoticeTimeUnit = LSource->FTermOfNoticeTimeUnit;
  FTerminationDeadLine = LSource->FTerminationDeadLine;
  FIsTerminated = LSource->FIsTerminated;
  FTerminationDate = LSource->FTerminationDate;
  FReasonForTermination = LSource->FReasonForTermination;
  FContractTypeId = LSource->FContractTypeId;
  FContractType = LSource->FContractType;
  FContactPersons.Assign(LSource->FContactPersons);
  FRelations.Assign(LSource->FRelations);
  FContractReferences.Assign(LSource->FContractReferences);
  FTags.SetOnChange(nullptr);
  FTags.Assign(LSource->FTags);
  WatchTags();
  TCollectionUpdater<TDocumentLink>::UpdateSingleList(LSource->FDocumentLinks, FDocumentLinks,
                                                      AllUpdateActions);
  FAclObject.Assign(LSource->FAclObject);
  FCustomFieldValues.Assign(LSource->FCustomFieldValues);
}

bool TContract::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TContract *>(&AObj);
  if (!LOther || IsDeleted() || GetID() != LOther->GetID() || GetName() != LOther->GetName() ||
      GetParentId() != LOther->GetParentId() || !DeclaredFieldsEqual(*LOther) ||
      GetUserPrivileges() != LOther->GetUserPrivileges() ||
      FTags.GetText() != LOther->FTags.GetText() ||
      FDocumentLinks.Count() != LOther->FDocumentLinks.Count())
    return false;
  for (std::size_t i = 0; i < FDocumentLinks.Count(); ++i)
    if (!FDocumentLinks[i]->IsStateEqualTo(*LOther->FDocumentLinks[i]))
      return false;
  return FBeneficiaries.IsStateEqualTo(LOther->FBeneficiaries) &&
         FContactPersons.IsStateEqualTo(LOther->FContactPersons) &&
         FRelations.IsStateEqualTo(LOther->FRelations) &&
         FContractReferences.IsStateEqualTo(LOther->FContractReferences) &&
         FCustomFieldValues.IsStateEqualTo(LOther->FCustomFieldValues);
}

// ---- TFinance

void TFinance::Clear() {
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

void TFinance::Assign(const TObject &ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TFinance *>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TFinance::IsStateEqualTo(const TQuilData &AObj) const {
  auto LOther = dynamic_cast<const TFinance *>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(
    TContractMasterDataLink, TContractContactLink, TContractRelationLink, TContractReferencesLinkItem,
    TContractFolder, TContract, TFinance);

} // namespace quil
