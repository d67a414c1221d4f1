/*
 * Pairs each stored ID of a client's master data with a link to the record it names. The ID
 * strings are what the database mapping reads and writes; the links exist only in memory and do
 * not own their records. Setting a record through its setter also renews the ID, and the name
 * looked up by TClientMasterDataPropertyHelper tells listeners which property changed. A further
 * property therefore needs an enumerator, a name, an ID, a link and a setter.
 */
#pragma once
// The master data assigned to one managed client: its contact, contract, cost center,
// department, location, manufacturer, service partner and vendor.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "datamodel/assets/contacts/Contacts.h"
#include "datamodel/assets/contracts/Contracts.h"
#include "datamodel/assets/licencemetrics/LicenceMetrics.h"
#include "datamodel/assets/masterdata/MasterData.h"
#include "datamodel/assets/masterdata/MasterDataTree.h"

namespace quil {

// The order matters, because each value serves as an index into CNames.
QUIL_ENUM(TClientMasterDataProperty, std::uint8_t, Contact, Contract, CostCenter, Department, Location, Manufacturer,
          ServicePartner, Vendor);
using TClientMasterDataProperties = EnumSet<TClientMasterDataProperty>;

// The property names the change notifier reports, by TClientMasterDataProperty.
struct TClientMasterDataPropertyHelper {
  // Must keep the order and count of the enumerators. CostCenter, for example, is the third of
  // them, so its value 2 picks the third name.
  static constexpr std::array<std::string_view, 8> CNames{"Contact",  "Contract",     "CostCenter",     "Department",
                                                          "Location", "Manufacturer", "ServicePartner", "Vendor"};
  // Expects one of the declared enumerators, as the index is not checked. The view points to a
  // string literal and stays valid for the whole run.
  static std::string_view ToString(TClientMasterDataProperty AValue) noexcept {
    return CNames[static_cast<std::size_t>(AValue)];
  }
};

// Rows are read from one database object and written to another, so a column that is only read has
// to be marked as such in its mapping.
class TClientMasterData : public TQuilData, public INotifyPropertyChanged {
  QUIL_RECORD(TClientMasterData, TQuilData, ObjectMapping{}, MappedTableName{"VW_CLT_CLIENTS_TABLE_MasterData"},
              MappedWriteTableName{"CLT_CLIENTS_TABLE_MasterData"}, Implements<INotifyPropertyChanged>{});
  using enum TDatabaseMappingOption;
  // The key is the client's own ID, so the record has no separate identity.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"}, DatabaseMapping{"ClientId", {dmoKeyField}});
  // Comes with the row when it is read and is left out when it is written.
  QUIL_PROPERTY(bool, AssignedByAsset, false, Mapping{}, DatabaseMapping{"AssignedByAsset", {dmoReadOnly}});
  // An empty ID is stored as NULL, here and in the IDs below. Setting a record to none empties its
  // ID and so clears the column.
  QUIL_PROPERTY(std::string, ContactId, {}, Mapping{}, DatabaseMapping{"ContactId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ContractId, {}, Mapping{}, DatabaseMapping{"ContractId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, CostCenterId, {}, Mapping{}, DatabaseMapping{"CostCenterId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, DepartmentId, {}, Mapping{}, DatabaseMapping{"DepartmentId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, LocationId, {}, Mapping{}, DatabaseMapping{"LocationId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ManufacturerId, {}, Mapping{}, DatabaseMapping{"ManufacturerId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ServicePartnerId, {}, Mapping{}, DatabaseMapping{"ServicePartnerId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, VendorId, {}, Mapping{}, DatabaseMapping{"VendorId", {dmoSetNullIfEmpty}});

public:
  TPropertyChangedEvent& OnPropertyChanged() override { return FOnPropertyChanged; }

  // Not owned; each reads as none once its record is gone.
  TContact* GetContact() const noexcept { return FContact.Get(); }
  TContract* GetContract() const noexcept { return FContract.Get(); }
  TCostCenter* GetCostCenter() const noexcept { return FCostCenter.Get(); }
  TDepartment* GetDepartment() const noexcept { return FDepartment.Get(); }
  TLocation* GetLocation() const noexcept { return FLocation.Get(); }
  TCompany* GetManufacturer() const noexcept { return FManufacturer.Get(); }
  TCompany* GetServicePartner() const noexcept { return FServicePartner.Get(); }
  TCompany* GetVendor() const noexcept { return FVendor.Get(); }
  // Another record than the one held: takes it and its ID (none empties the ID), marks the
  // assignment edited and, outside updates, reports the property's name.
  void SetContact(TContact* AValue);
  void SetContract(TContract* AValue);
  void SetCostCenter(TCostCenter* AValue);
  void SetDepartment(TDepartment* AValue);
  void SetLocation(TLocation* AValue);
  void SetManufacturer(TCompany* AValue);
  void SetServicePartner(TCompany* AValue);
  void SetVendor(TCompany* AValue);

  void Assign(const TObject& ASource) override;
  // Judges by the declared fields, and thus by the IDs, not by the records held.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Shared body of the setters above. It is defined in the source file, which works because only
  // the setters there use it.
  template <class T>
  void SetReference(TRecordRef<T>& ARef, T* AValue, std::string& AId, TClientMasterDataProperty AProperty);

  // Each link belongs to the ID of the same name above. The ID may be filled while the link is
  // none, for instance after a row was read.
  TRecordRef<TContact> FContact;
  TRecordRef<TContract> FContract;
  TRecordRef<TCostCenter> FCostCenter;
  TRecordRef<TDepartment> FDepartment;
  TRecordRef<TLocation> FLocation;
  // Three links share the type TCompany, so the type alone does not catch a mix-up of them; the
  // arguments of each setter must match.
  TRecordRef<TCompany> FManufacturer;
  TRecordRef<TCompany> FServicePartner;
  TRecordRef<TCompany> FVendor;
  TPropertyChangedEvent FOnPropertyChanged;
};

} // namespace quil
