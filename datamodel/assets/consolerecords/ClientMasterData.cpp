/*
 * Changes, copies and compares the eight record links of one client's master data. Each public
 * setter passes its link, its ID string and its property value to SetReference, which updates them
 * together, marks the object edited and reports the change. Assign copies the links beside the
 * declared fields, while the comparison looks at the declared fields alone.
 */
#include "datamodel/assets/consolerecords/ClientMasterData.h"

namespace quil {

template <class T>
void TClientMasterData::SetReference(TRecordRef<T>& ARef, T* AValue, std::string& AId,
                                     TClientMasterDataProperty AProperty) {
  // Compares records, not IDs: when no record is held, a call with none returns here and leaves an
  // ID that was set without its record.
  if (ARef.Get() == AValue)
    return;
  ARef = AValue;
  AId = AValue ? AValue->GetID() : std::string();
  SetAction(TElementAction::eaEdit);
  // During an update the edit is still requested through SetAction, but the name of the property
  // is not reported.
  if (!IsUpdatePending())
    FOnPropertyChanged.Invoke(this, std::string(TClientMasterDataPropertyHelper::ToString(AProperty)));
}

void TClientMasterData::SetContact(TContact* AValue) {
  SetReference(FContact, AValue, FContactId, TClientMasterDataProperty::Contact);
}
void TClientMasterData::SetContract(TContract* AValue) {
  SetReference(FContract, AValue, FContractId, TClientMasterDataProperty::Contract);
}
void TClientMasterData::SetCostCenter(TCostCenter* AValue) {
  SetReference(FCostCenter, AValue, FCostCenterId, TClientMasterDataProperty::CostCenter);
}
void TClientMasterData::SetDepartment(TDepartment* AValue) {
  SetReference(FDepartment, AValue, FDepartmentId, TClientMasterDataProperty::Department);
}
void TClientMasterData::SetLocation(TLocation* AValue) {
  SetReference(FLocation, AValue, FLocationId, TClientMasterDataProperty::Location);
}
void TClientMasterData::SetManufacturer(TCompany* AValue) {
  SetReference(FManufacturer, AValue, FManufacturerId, TClientMasterDataProperty::Manufacturer);
}
void TClientMasterData::SetServicePartner(TCompany* AValue) {
  SetReference(FServicePartner, AValue, FServicePartnerId, TClientMasterDataProperty::ServicePartner);
}
void TClientMasterData::SetVendor(TCompany* AValue) {
  SetReference(FVendor, AValue, FVendorId, TClientMasterDataProperty::Vendor);
}

void TClientMasterData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TClientMasterData*>(&ASource);
  if (!source)
    return;
  // The links are not declared fields, so each is copied by hand below; a new link needs its own
  // line here.
  AssignDeclaredFields(*source);
  FContact = source->FContact;
  FContract = source->FContract;
  FCostCenter = source->FCostCenter;
  FDepartment = source->FDepartment;
  FLocation = source->FLocation;
  FManufacturer = source->FManufacturer;
  FServicePartner = source->FServicePartner;
  FVendor = source->FVendor;
}

bool TClientMasterData::IsStateEqualTo(const TQuilData& AObj) const {
  const auto* other = dynamic_cast<const TClientMasterData*>(&AObj);
  // The links are left out: two objects with the same IDs are equal even if only one of them holds
  // the records.
  return other && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TClientMasterData);

} // namespace quil
