/*
 * Implements the asset with its parts and references, and three smaller records around it. A
 * reference is held twice, as an object and as its ID, and the setters keep the two in step, mark
 * the asset edited and notify listeners unless an update is pending. Links, custom fields, finance
 * data and documents report their changes to the asset and carry its ID, which SetID hands down.
 * Assign bypasses the setters and copies IDs, objects and parts directly inside an update. A
 * rental has no free ID: it is computed from the asset's and the rental's IDs.
 */
#include "datamodel/assets/assets/Asset.h"

#include "core/common/HashGuid.h"
#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// ---- TAsset

TAsset::TAsset() {
  FAssetLinkCollection.SetOwner(this);
  FAssetLinkCollection.SetOwnerAsset(this);
  FClientLinkCollection.SetOwner(this);
  // Captures this, so no subscription may outlive the asset; they are kept in FSubscriptions for
  // the destructor to drop.
  auto markEdited = [this](TObject*) { QuilMarkEdited(); };
  FSubscriptions.push_back(FAssetLinkCollection.GetOnChanged().Subscribe(markEdited));
  FSubscriptions.push_back(FClientLinkCollection.GetOnChanged().Subscribe(markEdited));
  FSubscriptions.push_back(FCustomFieldValues.GetOnChanged().Subscribe(markEdited));
  FSubscriptions.push_back(FFinance.GetOnChanged().Subscribe(markEdited));
  // The list's event has its own signature and needs a handler of its own. The action is ignored:
  // adding and removing documents both count as an edit.
  FSubscriptions.push_back(FDocumentLinks.OnChanged().Subscribe(
      [this](TObjectListBase&, TObject*, TCollectionChangedAction) { QuilMarkEdited(); }));
}

// Handlers go first, before the members are destroyed. A part that announced a change while being
// torn down would otherwise call into an asset that is already half gone.
TAsset::~TAsset() {
  FSubscriptions.clear();
  FDocumentLinks.OnChanged().Clear();
}

// A name reported during an update is dropped, not queued, so listeners must refresh by themselves
// once a batch of changes is over.
void TAsset::NotifyPropertyChanged(std::string_view AProperty) {
  if (!IsUpdatePending() && FOnPropertyChanged.CanInvoke())
    FOnPropertyChanged.Invoke(this, std::string(AProperty));
}

// Compares objects, not IDs: a different object with the same ID still counts as a change. The ID
// is written before the notification, so listeners already see the new pair. Setting a contact
// with ID "K7" over another gives FContactId "K7", an edited asset and a "Contact" notification;
// replacing it with null empties the ID.
template <class T>
void TAsset::SetReference(TRecordRef<T>& ARef, std::string& AId, T* AValue, std::string_view AProperty) {
  if (ARef.Get() == AValue)
    return;
  ARef = AValue;
  QuilMarkEdited();
  AId = AValue ? AValue->GetID() : std::string();
  if (!AProperty.empty())
    NotifyPropertyChanged(AProperty);
}

void TAsset::SetContact(TContact* AValue) {
  SetReference(FContact, FContactId, AValue, "Contact");
}
void TAsset::SetCostCenter(TCostCenter* AValue) {
  SetReference(FCostCenter, FCostCenterId, AValue, "CostCenter");
}
void TAsset::SetDepartment(TDepartment* AValue) {
  SetReference(FDepartment, FDepartmentId, AValue, "Department");
}
void TAsset::SetLocation(TLocation* AValue) {
  SetReference(FLocation, FLocationId, AValue, "Location");
}
void TAsset::SetContract(TContract* AValue) {
  SetReference(FContract, FContractId, AValue, "Contract");
}
void TAsset::SetAssetState(TMultiLanguageItem* AValue) {
  SetReference(FAssetState, FAssetStateId, AValue, "AssetState");
}
// Passes no property name, as do the vendor and the service partner: the asset is marked edited,
// but no property change is announced.
void TAsset::SetManufacturer(TCompany* AValue) {
  SetReference(FManufacturer, FManufacturerId, AValue, {});
}
void TAsset::SetVendor(TCompany* AValue) {
  SetReference(FVendor, FVendorId, AValue, {});
}
void TAsset::SetServicePartner(TCompany* AValue) {
  SetReference(FServicePartner, FServicePartnerId, AValue, {});
}

// Does not use SetReference because the type also decides the number profile and raises a second
// event.
void TAsset::SetAssetType(TAssetType* AValue) {
  if (FAssetType.Get() == AValue)
    return;
  FAssetType = AValue;
  QuilMarkEdited();
  if (AValue) {
    FAssetTypeId = AValue->GetID();
    // A type that names no profile gets the default one, so an asset with a type has a number
    // profile, while an asset whose type is removed has none.
    FNumberProfileId = AValue->GetNumberProfileId().empty() ? std::string(DefaultInventoryNumberProfileId)
                                                            : AValue->GetNumberProfileId();
  } else {
    FAssetTypeId.clear();
    FNumberProfileId.clear();
  }
  // Holds back both events below; the edit mark and the IDs are already set by then, also during
  // an update.
  if (IsUpdatePending())
    return;
  NotifyPropertyChanged("AssetType");
  if (FOnAssetTypeChanged.CanInvoke())
    FOnAssetTypeChanged.Invoke(this);
}

void TAsset::SetAssetCollection(TAssetCollection* AValue) {
  // The same object is skipped only while its ID still matches the stored one. If the collection
  // received another ID since, the code runs on and takes it over. The comparison ignores case, so
  // "A1" and "a1" match.
  if (FCollection.Get() == AValue && (!AValue || SameText(AValue->GetID(), FCollectionId)))
    return;
  FCollection = AValue;
  QuilMarkEdited();
  // A deleted collection counts like none for the ID, and its shared values are not taken over.
  if (!AValue || AValue->IsDeleted()) {
    FCollectionId.clear();
  } else {
    FSharedPropertiesCopier.AssignSharedProperties(*AValue, false);
    FCollectionId = AValue->GetID();
  }
  NotifyPropertyChanged("Collection");
}

// Sets the ID and the object separately instead of calling SetAssetCollection, which would copy
// the collection's shared values over those just taken from the source asset.
void TAsset::AssignAssetBundleValues(const TAsset& ASource) {
  FSharedPropertiesCopier.AssignSharedProperties(ASource, true);
  SetAssetCollectionId(ASource.GetCollectionId());
  FCollection = ASource.FCollection;
}

void TAsset::SetInventoryNumber(const std::string& AValue) {
  if (AValue == FInventoryNumber)
    return;
  FInventoryNumber = AValue;
  QuilMarkEdited();
  NotifyPropertyChanged("InventoryNumber");
}

void TAsset::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  // An edit of the asset says nothing about the finance data, which keep their own edit state.
  // Every other action is passed on, so both are treated alike.
  if (AValue != TElementAction::eaEdit)
    FFinance.SetAction(AValue);
}

// Hands down GetID() and not the argument, so the parts get exactly what the base class stored.
void TAsset::SetID(const std::string& AValue) {
  inherited::SetID(AValue);
  AssignIdToAggregatedObjects(GetID());
}

// The parts are tied to the asset by carrying its ID. Only documents in the list at the time of
// the call are reached.
void TAsset::AssignIdToAggregatedObjects(const std::string& AValue) {
  FAssetLinkCollection.SetID(AValue);
  FClientLinkCollection.SetID(AValue);
  FCustomFieldValues.SetID(AValue);
  FFinance.SetID(AValue);
  for (TDocumentLink* link : FDocumentLinks)
    link->SetItemId(AValue);
}

void TAsset::BeginUpdate() {
  inherited::BeginUpdate();
  FAssetLinkCollection.BeginUpdate();
  FClientLinkCollection.BeginUpdate();
}

// Mirror image of BeginUpdate: the link collections finish first, so whatever they announce on
// closing still falls within the asset's own update.
void TAsset::EndUpdate() {
  FAssetLinkCollection.EndUpdate();
  FClientLinkCollection.EndUpdate();
  inherited::EndUpdate();
}

void TAsset::ResetAction() {
  FAssetLinkCollection.ResetAction();
  FClientLinkCollection.ResetAction();
  FCustomFieldValues.ResetAction();
  FFinance.ResetAction();
  // Runs backwards because Delete moves the later entries down. With three links it visits 2, 1,
  // 0; with none the body is skipped, and the unsigned index is tested before it is decreased.
  for (std::size_t i = FDocumentLinks.Count(); i-- > 0;) {
    if (FDocumentLinks[i]->IsDeleted())
      FDocumentLinks.Delete(i);
    else
      FDocumentLinks[i]->ResetAction();
  }
  // last: dropping deleted links announces a change, which must not outlive the reset
  inherited::ResetAction();
}

// Writes the fields directly, so no property change is announced and the ID does not pass through
// SetID. That is why the empty ID is handed to the parts at the end.
void TAsset::Clear() {
  FID.clear();
  FName.clear();
  FHashCode = 0;
  // Lists the members by address so that the loop clears them and not copies. A new text or ID
  // field has to be added here, and a new reference to the Reset calls below.
  for (std::string* text : {&FAssetTypeId, &FCostCenterId, &FDepartmentId, &FDescription, &FInventoryNumber,
                            &FLocationId, &FManufacturerId, &FModel, &FVendorId, &FServicePartnerId, &FSerialNumber,
                            &FAssetStateId, &FContactId, &FContractId, &FCollectionId, &FNumberProfileId})
    text->clear();
  FAssetType.Reset();
  FCostCenter.Reset();
  FDepartment.Reset();
  FLocation.Reset();
  FManufacturer.Reset();
  FVendor.Reset();
  FServicePartner.Reset();
  FAssetState.Reset();
  FContact.Reset();
  FContract.Reset();
  FCollection.Reset();
  FFinance.Clear();
  FHistoryItems.Clear();
  FDocumentLinks.Clear();
  FAssetLinkCollection.Clear();
  FClientLinkCollection.Clear();
  FCustomFieldValues.Clear();
  AssignIdToAggregatedObjects(FID);
}

void TAsset::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // the parts below announce their changes; the copy takes the source's edit state instead
  TUpdateScope scope(*this);
  // The base part is copied even when the source is not an asset; only what follows needs one.
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TAsset*>(&ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  FAssetLinkCollection.Assign(source->FAssetLinkCollection);
  // Set again after the copy, so that the links refer to this asset and not to the source.
  FAssetLinkCollection.SetOwnerAsset(this);
  FClientLinkCollection.Assign(source->FClientLinkCollection);
  FCustomFieldValues.Assign(source->FCustomFieldValues);
  FFinance.Assign(source->FFinance);
  // Assigned without the setters, which would mark the asset edited, derive the number profile
  // again and pull in the collection's shared values.
  FAssetType = source->FAssetType;
  FCostCenter = source->FCostCenter;
  FDepartment = source->FDepartment;
  FLocation = source->FLocation;
  FManufacturer = source->FManufacturer;
  FVendor = source->FVendor;
  FServicePartner = source->FServicePartner;
  FAssetState = source->FAssetState;
  FContact = source->FContact;
  FContract = source->FContract;
  FCollection = source->FCollection;
  TCollectionUpdater<TDocumentLink>::UpdateSingleList(source->FDocumentLinks, FDocumentLinks, AllUpdateActions);
  TCollectionUpdater<TAssetHistory>::UpdateSingleList(source->FHistoryItems, FHistoryItems, AllUpdateActions);
  // Last, because the parts were just filled from the source and must carry this asset's ID.
  AssignIdToAggregatedObjects(GetID());
}

// A deleted asset equals nothing, not even itself. Documents are compared by position, so the same
// links in another order count as a difference; the count is checked first, which keeps the index
// valid for both lists. The history is not compared.
bool TAsset::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAsset*>(&AObj);
  if (!other || IsDeleted() || GetID() != other->GetID() || GetName() != other->GetName() ||
      !DeclaredFieldsEqual(*other) || FDocumentLinks.Count() != other->FDocumentLinks.Count())
    return false;
  for (std::size_t i = 0; i < FDocumentLinks.Count(); ++i)
    if (!FDocumentLinks[i]->IsStateEqualTo(*other->FDocumentLinks[i]))
      return false;
  return FFinance.IsStateEqualTo(other->FFinance) && FAssetLinkCollection.IsStateEqualTo(other->FAssetLinkCollection) &&
         FClientLinkCollection.IsStateEqualTo(other->FClientLinkCollection) &&
         FCustomFieldValues.IsStateEqualTo(other->FCustomFieldValues);
}

// ---- TAssetBasic

void TAssetBasic::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetBasic*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TAssetBasic::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetBasic*>(&AObj);
  // As with the asset, a deleted record is never equal. Only this side is asked, so swapping the
  // two can change the answer.
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// ---- TAssetClientCreationValue

void TAssetClientCreationValue::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TAssetClientCreationValue*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TAssetClientCreationValue::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetClientCreationValue*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// ---- TAssetRental

TAssetRental::TAssetRental() {
  // Gives a new rental an ID at once. Both parts are still empty, so rentals share this first ID
  // until an asset or rental ID is set.
  UpdateId();
}

// The bar keeps different pairs apart: "1" with "23" gives "1|23" and "12" with "3" gives "12|3",
// where plain joining would make both "123".
void TAssetRental::UpdateId() {
  SetID(GetHashGUID(FAssetId + "|" + FRentalId));
}

void TAssetRental::SetAssetId(const std::string& AValue) {
  if (AValue == FAssetId)
    return;
  FAssetId = AValue;
  UpdateId();
}

void TAssetRental::SetRentalId(const std::string& AValue) {
  if (AValue == FRentalId)
    return;
  FRentalId = AValue;
  UpdateId();
}

namespace {
// A date at or below 0 is no date. Clearing a date is a change like any other, as for the
// finance dates, else the cleared date is never saved.
void SetReturnDate(TAssetRental& ARental, TDateTime& AField, TDateTime AValue) {
  // Normalised before the comparison: -1 on a field that already holds no date changes nothing,
  // while 0 on a field with a date clears it and marks the rental edited.
  if (AValue <= 0)
    AValue = NoDateTime;
  if (AValue == AField)
    return;
  AField = AValue;
  ARental.QuilMarkEdited();
}
} // namespace

void TAssetRental::SetEstimatedReturnDate(TDateTime AValue) {
  SetReturnDate(*this, FEstimatedReturnDate, AValue);
}
void TAssetRental::SetLentReturnDate(TDateTime AValue) {
  SetReturnDate(*this, FLentReturnDate, AValue);
}

void TAssetRental::SetLentToContact(TContact* AValue) {
  if (FLentToContact.Get() == AValue)
    return;
  FLentToContact = AValue;
  FLentToContactId = AValue ? AValue->GetID() : std::string();
}

void TAssetRental::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = dynamic_cast<const TAssetRental*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
  FLentToContact = source->FLentToContact;
}

bool TAssetRental::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TAssetRental*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TAsset, TAssetBasic, TAssetClientCreationValue, TAssetRental);

} // namespace quil
