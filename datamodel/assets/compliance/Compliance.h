/*
 * Maps compliance and virtualization records onto database views, with a separate write table
 * where a record is saved under another name than it is read from. A TComplianceProduct takes over
 * a TLicenseProduct, turns its licence links into licences, and hands the calculation its work
 * lists of consumers and the list of TComplianceLicense results. TComplianceProductDetails puts
 * its own licence list behind the same virtual getter and adds the consumers by kind. Consumers
 * and licence results are identified by digests of their keys, so changing a key changes which
 * record it is. The virtualization records stand apart and tie client IDs to host IDs.
 */
#pragma once
// What the server's compliance calculation stores: consumers of a product with the licence
// they were given, the result per licence and per product, downgrade transfers, and which
// clients run as virtual machines on which hosts.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/data/QuilData.h"
#include "datamodel/assets/clientinfo/ClientInfo.h"
#include "datamodel/assets/licenceproducts/LicenceProducts.h"
#include "datamodel/assets/licences/Licences.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "platform/rtl/Classes.h"

namespace quil {

// A consumer starts with srNone. GetIsIgnored tests for srIgnored alone, so a consumer passed over
// for another reason does not count as ignored.
QUIL_ENUM(TLicenseConsumerSkipReason, std::uint8_t, srNone, srUsageBelongsToOtherProduct, srManualLicenseNotReachable,
          srManualLicenseNotLicensed, srCoefficientExceedsLicenseVolume, srCoefficientCalculationError,
          srCoefficientSyntaxError, srCoefficientEmptyVariables, srLicensedBySecondaryUsage, srOSEAlreadyLicensed,
          srUserAlreadyLicensed, srDeviceAlreadyLicensed, srPhysicalDeviceAlreadyLicensed, srIgnored);
QUIL_ENUM(TLicenseConsumerState, std::uint8_t, csNotLicensed, csValidLicensed, csCalculationError,
          csLicensedConcurrentUse);
// lsUnknown is the starting state of a TComplianceLicense, which keeps a licence not yet judged
// apart from one judged invalid.
QUIL_ENUM(TLicenseState, std::uint8_t, lsUnknown, lsInvalid, lsValid, lsCanUseNewVersionRight, lsExpired,
          lsNotEnoughBaseLicenses, lsConcurrentUse);
// The two origins match the two licence lists of TComplianceProduct: explicit links give direct
// licences, and links granted by downgrade give indirect ones.
QUIL_ENUM(TLicenseOrigin, std::uint8_t, loDirect, loGrantedByDowngrade);
QUIL_ENUM(TDowngradeDirection, std::uint8_t, ddGive, ddReceive);
// The enumerators follow the sequence of the calculation: manual licences stand before remembered
// ones, and those before new ones. This enum shares the cs prefix with TLicenseConsumerState, so
// qualify the names where both are in use.
QUIL_ENUM(TComplianceCalculatorStateKind, std::uint8_t, csNotAvailable, csEnqueued, csStarted, csLoadLicenseProducts,
          csUpdateProductRelations, csGenerateComplianceProducts, csUpdateNewVersionRightInfo, csAssignManualLicenses,
          csAssignRememberedLicenses, csAssignNewLicenses, csOptimizeAssignedLicenses, csSaveComplianceProducts,
          csFinished, csError);
// vtUnknown is the default of a client's configuration, so a client nobody has classified can be
// told from one known to be physical.
QUIL_ENUM(TVirtualizationType, std::uint8_t, vtUnknown, vtPhysical, vtVirtual);
QUIL_ENUM(TVirtualizationLinkType, std::uint8_t, ltActive, ltBackupFailover);

// The skip reason the calculation gives a consumer whose coefficient formula failed so.
TLicenseConsumerSkipReason SkipReasonOf(TCoefficientFormulaErrorKind AKind) noexcept;

// A consumer counted for a product. Its ID is the digest of its natural keys, made again on
// the next read whenever one of them changes.
class TLicenseConsumer : public TQuilData {
  // Reading goes through the view and writing to the table. The client, asset and contact records
  // below write to this same table but read from views of their own.
  QUIL_RECORD(TLicenseConsumer, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_Compliance_Consumers"},
              MappedWriteTableName{"SYS_LicMan_Compliance_Consumers"});
  using enum TDatabaseMappingOption;
  // This is the key column. Because the ID follows from the natural keys, a consumer whose keys
  // change after it was saved no longer carries the ID of the saved row.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  // An empty parent is stored as NULL. It is also what marks a consumer as original, see
  // GetIsOriginal.
  QUIL_PROPERTY_VIA(std::string, ParentID, GetParentId, SetParentId, Mapping{},
                    DatabaseMapping{"ParentID", {dmoSetNullIfEmpty}});
  // The licence given to this consumer, stored by ID, with NULL standing for none. The name, key
  // and serial number that follow are read-only columns and are not a way to change the licence.
  QUIL_PROPERTY(std::string, UsedLicenseId, {}, Mapping{}, DatabaseMapping{"LicenseId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ParentUsedLicenseID, {}, Mapping{},
                DatabaseMapping{"ParentLicenseID", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, LicenseName, {}, Mapping{}, DatabaseMapping{"LicenseName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, LicenseKey, {}, Mapping{}, DatabaseMapping{"LicenseKey", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, LicenseSerialNumber, {}, Mapping{}, DatabaseMapping{"LicenseSerialNumber", {dmoReadOnly}});
  // ProductId and DirectProductId both enter the ID, so one client may be counted for the same
  // product along different ways. For example, client C1 counted for product P1 with direct
  // product P1 and again with direct product P2 gives two records with two IDs.
  QUIL_PROPERTY_SETTER(std::string, ProductId, {}, Mapping{});
  // Only a serialization mapping is given here, because the database column depends on the kind of
  // consumer: the subclasses map it to ClientId, AssetId or ContactId.
  QUIL_PROPERTY_SETTER(std::string, ReferenceId, {}, SerializationMapping{});
  QUIL_PROPERTY(TDateTime, UpdateTimeStamp, NoDateTime, AsDateTime, Mapping{});
  QUIL_PROPERTY_SETTER(double, EffectiveUsage, 0, Mapping{});
  // Part of the ID as well, so instances 0 and 1 of otherwise equal consumers remain two records.
  QUIL_PROPERTY_SETTER(std::int32_t, InstanceNumber, 0, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, DirectProductId, {}, Mapping{});
  QUIL_PROPERTY(std::string, DirectProductName, {}, Mapping{}, DatabaseMapping{"DirectProductName", {dmoReadOnly}});
  QUIL_PROPERTY(bool, IsDowngrade, false, Mapping{});
  QUIL_PROPERTY(bool, IsUpgrade, false, Mapping{});
  QUIL_PROPERTY(TLicenseConsumerSkipReason, SkipReason, TLicenseConsumerSkipReason::srNone, Mapping{});
  QUIL_PROPERTY(TLicenseConsumerState, State, TLicenseConsumerState::csNotLicensed, Mapping{});
  QUIL_PROPERTY(TDateTime, IdentifiedDate, NoDateTime, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, Annotation, {}, Mapping{});
  // The licence chosen by hand, kept apart from UsedLicenseId. A consumer can therefore have a
  // manual licence and still not be using it, which skip reasons such as
  // srManualLicenseNotReachable express.
  QUIL_PROPERTY(std::string, ManualLicenseID, {}, Mapping{}, DatabaseMapping{"ManualLicenseID", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ManualLicenseName, {}, Mapping{}, DatabaseMapping{"ManualLicenseName", {dmoReadOnly}});
  // Has no mapping, so a new value here is not part of the mapped record.
  QUIL_PROPERTY(std::int32_t, ManualLicensePriority, 0);
  QUIL_PROPERTY(std::string, SourceName, {}, Mapping{});
  // Not mapped in this class. Of the three kinds of consumer only TClientLicenseConsumer gives it
  // a column, yet it enters the ID for all of them.
  QUIL_PROPERTY_SETTER(std::string, PhysicalReferenceId, {});
  // Unlike EffectiveUsage, this figure has no mapping and belongs to the object in memory.
  QUIL_PROPERTY(double, Usage, 0);
  // This flag and the four after it have getters only and a serialization mapping only. They are
  // worked out from other fields, so there is no stored copy to keep in step.
  QUIL_PROPERTY_GETTER(bool, IsLicensed, SerializationMapping{});
  QUIL_PROPERTY_GETTER(bool, HasManualLicense, SerializationMapping{});
  QUIL_PROPERTY_GETTER(bool, IsVirtual, SerializationMapping{});
  QUIL_PROPERTY_GETTER(bool, IsIgnored, SerializationMapping{});
  QUIL_PROPERTY_GETTER(bool, IsOriginal, SerializationMapping{});

public:
  // Made from ReferenceId, PhysicalReferenceId, ProductId, DirectProductId, ParentID and the
  // instance number while no ID is set.
  const std::string& GetID() const override;
  // Overridden because ParentID is one of the keys of the ID: a new parent has to lead to a new
  // ID, which the inherited setter knows nothing of.
  void SetParentId(const std::string& AValue) override;

  bool GetIsLicensed() const noexcept;
  // Tells only that a manual licence was chosen, not that it was granted; State and SkipReason
  // hold that outcome.
  bool GetHasManualLicense() const noexcept { return !FManualLicenseID.empty(); }
  // A consumer is virtual when it names a physical reference other than itself. With ReferenceId
  // V1, a physical reference H1 gives true, while V1 or an empty string gives false, so a machine
  // recorded as its own host counts as physical.
  bool GetIsVirtual() const noexcept { return !FPhysicalReferenceId.empty() && FPhysicalReferenceId != FReferenceId; }
  bool GetIsIgnored() const noexcept { return FSkipReason == TLicenseConsumerSkipReason::srIgnored; }
  // A consumer with a parent was derived from another consumer; one without stands for itself.
  bool GetIsOriginal() const noexcept { return GetParentId().empty(); }
  // Takes the licence away; the edit state stays.
  void RemoveLicense();

  // Assign and IsStateEqualTo go together. TClientLicenseConsumer overrides both again because it
  // adds fields; the asset and contact consumers add none and inherit this pair.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // Meant for the setters of the key fields, here and in subclasses: once the ID is dropped, the
  // next GetID makes it from the current keys.
  void ClearId() noexcept;

private:
  // Mutable because GetID is const but makes the digest on demand, and returns a reference, so the
  // string has to live in the object. Copy the result of GetID before changing a key if the old ID
  // is still needed.
  mutable std::string FComputedId;
};

class TClientLicenseConsumer : public TLicenseConsumer {
  // Reads from the client view, which supplies the names and users, but saves to the consumer
  // table shared with the other kinds.
  QUIL_RECORD(TClientLicenseConsumer, TLicenseConsumer, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Compliance_Clients"},
              MappedWriteTableName{"SYS_LicMan_Compliance_Consumers"});
  using enum TDatabaseMappingOption;
  // Gives the inherited ReferenceId its column for this kind of consumer; the field and its part
  // in the ID stay those of the base class.
  QUIL_PROPERTY_ACCESSORS(std::string, ReferenceId, Mapping{}, DatabaseMapping{"ClientId", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, PrimaryUser, {}, Direct, Mapping{}, DatabaseMapping{"PrimaryUser", {dmoReadOnly}});
  // Mapping this column is what lets IsVirtual hold for a client read from the database. No
  // physical machine is stored as NULL and read as not virtual.
  QUIL_PROPERTY_ACCESSORS(std::string, PhysicalReferenceId, Mapping{},
                          DatabaseMapping{"PhysicalClientId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, HostName, {}, Direct, Mapping{}, DatabaseMapping{"HostName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, LastLoggedOnUser, {}, Direct, Mapping{},
                DatabaseMapping{"LastLoggedOnUser", {dmoReadOnly}});
  QUIL_PROPERTY_GETTER(bool, HasPrimaryUser, SerializationMapping{});

public:
  bool GetHasPrimaryUser() const noexcept { return !FPrimaryUser.empty(); }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAssetLicenseConsumer : public TLicenseConsumer {
  // Differs from the client consumer in its view and in the column of ReferenceId, and adds no
  // fields of its own.
  QUIL_RECORD(TAssetLicenseConsumer, TLicenseConsumer, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Compliance_Assets"},
              MappedWriteTableName{"SYS_LicMan_Compliance_Consumers"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ReferenceId, Mapping{}, DatabaseMapping{"AssetId", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
};

class TContactLicenseConsumer : public TLicenseConsumer {
  // Follows the same pattern for contacts, with the reference in ContactId.
  QUIL_RECORD(TContactLicenseConsumer, TLicenseConsumer, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Compliance_Contacts"},
              MappedWriteTableName{"SYS_LicMan_Compliance_Consumers"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ReferenceId, Mapping{}, DatabaseMapping{"ContactId", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
};

// The result for one licence within one product; its ID is the digest of both IDs.
class TComplianceLicense : public TQuilData {
  // One licence may serve several products: licence L1 in products P1 and P2 gives two results
  // with different IDs, each with its own counts and balance.
  QUIL_RECORD(TComplianceLicense, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_Compliance_Licenses"},
              MappedWriteTableName{"SYS_LicMan_Compliance_Licenses"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  // LicenseId and ProductId are the two inputs of the ID, so they need setters that keep it in
  // step through UpdateId.
  QUIL_PROPERTY_SETTER(std::string, LicenseId, {}, Mapping{}, DatabaseMapping{"LicenseID", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_SETTER(std::string, ProductId, {}, Mapping{}, DatabaseMapping{"ProductId", {dmoSetNullIfEmpty}});
  // A derived figure that UpdateBalance brings up to date. Change the figures it rests on rather
  // than this one, or the next update replaces the value.
  QUIL_PROPERTY(double, Balance, 0, Mapping{});
  QUIL_PROPERTY_SETTER(double, LicenseCount, 0, Mapping{});
  // Separate from HasInfiniteValidLicenseCount, so that a licence can be unlimited in total while
  // its valid part is not.
  QUIL_PROPERTY_SETTER(bool, HasInfiniteLicenseCount, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, HasInfiniteValidLicenseCount, false, Mapping{});
  QUIL_PROPERTY_SETTER(double, ValidLicenseCount, 0, Mapping{});
  QUIL_PROPERTY(double, EffectiveAvailableLicenses, 0, Mapping{});
  QUIL_PROPERTY(double, PotentialReservedByUpgrades, 0, Mapping{});
  QUIL_PROPERTY_SETTER(double, Downgrades, 0, Mapping{});
  QUIL_PROPERTY_SETTER(double, EffectiveUsage, 0, Mapping{});
  QUIL_PROPERTY(TLicenseState, State, TLicenseState::lsUnknown, Mapping{});
  // Starts as loDirect, so a licence received by downgrade has to be marked as such explicitly.
  QUIL_PROPERTY(TLicenseOrigin, LicenseOrigin, TLicenseOrigin::loDirect, Mapping{});
  QUIL_PROPERTY(TLicenseType, LicenseType, TLicenseType::ltFull, Direct, Mapping{},
                DatabaseMapping{"LicenseType", {dmoReadOnly}});
  // Ask this before using ExpirationDate, which holds NoDateTime until a date is set.
  QUIL_PROPERTY(bool, HasExpirationDate, false, Direct, Mapping{}, DatabaseMapping{"HasExpirationDate", {dmoReadOnly}});
  QUIL_PROPERTY(TDateTime, ExpirationDate, NoDateTime, AsDate, Direct, Mapping{},
                DatabaseMapping{"ExpirationDate", {dmoReadOnly}});
  QUIL_PROPERTY(TAcquistionChannel, AcquisitionChannel, TAcquistionChannel::acVolume, Direct, Mapping{},
                DatabaseMapping{"AcquisitionChannel", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, LicenseKey, {}, Direct, Mapping{}, DatabaseMapping{"LicenseKey", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, SerialNumber, {}, Direct, Mapping{}, DatabaseMapping{"SerialNumber", {dmoReadOnly}});

public:
  // Name, IDs, counts and the upgrade reservation of the licence; an unlimited licence counts
  // infinitely many.
  void AssignLicense(const TLicense& ALicense);

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Has to run after a change of either LicenseId or ProductId, since the ID is made from both.
  void UpdateId();
  void UpdateBalance() noexcept;
};

// Licences given or received by downgrade.
class TDowngrades : public TQuilData {
  // Has a view and no write table, so it is there for display. ProductId is the only key field: it
  // names the product the rows belong to, and ProductDowngrades can hold several rows for it.
  QUIL_RECORD(TDowngrades, TQuilData, ObjectMapping{}, MappedTableName{"VW_LicMan_Compliance_Downgrades"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_SETTER(std::string, ProductId, {}, Mapping{}, DatabaseMapping{"ProductId", {dmoKeyField}});
  QUIL_PROPERTY(TDowngradeDirection, DowngradeDirection, TDowngradeDirection::ddGive, Direct, Mapping{},
                DatabaseMapping{"DowngradeDirection", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, LicenseName, {}, Direct, Mapping{}, DatabaseMapping{"LicenseName", {dmoReadOnly}});
  QUIL_PROPERTY(double, Downgrades, 0, Direct, Mapping{}, DatabaseMapping{"Downgrades", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, Product, {}, Direct, Mapping{}, DatabaseMapping{"Product", {dmoReadOnly}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TLicenseConsumerList = TObjectList<TLicenseConsumer>;
using TComplianceLicenseList = TObjectList<TComplianceLicense>;
using TLicenseList = TObjectList<TLicense>;

// The result for one product, with the working data of the calculation.
class TComplianceProduct : public TQuilData {
  // Uses one table for both reading and writing, unlike TComplianceProductDetails, which reads the
  // same results through a view.
  QUIL_RECORD(TComplianceProduct, TQuilData, ObjectMapping{}, MappedTableName{"SYS_LicMan_Compliance_Products"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_SETTER(double, ValidLicenseCount, 0, Mapping{});
  QUIL_PROPERTY_SETTER(bool, HasInfiniteValidLicenseCount, false, Mapping{});
  QUIL_PROPERTY_SETTER(double, Downgrades, 0, Mapping{});
  QUIL_PROPERTY_SETTER(double, EffectiveUsage, 0, Mapping{});
  QUIL_PROPERTY_SETTER(double, EffectiveAvailableLicenses, 0, Mapping{});
  QUIL_PROPERTY(double, Balance, 0, Mapping{});
  QUIL_PROPERTY(TProductState, State, TProductState::psUndefined, Mapping{});
  // Not mapped: the value comes from the licence product held at the moment and is not stored with
  // the result.
  QUIL_PROPERTY_GETTER(bool, ConcurrentUse);

public:
  TComplianceProduct();
  ~TComplianceProduct() override;

  // The object keeps ownership. The pointer is null until a product is assigned, and must not be
  // used after another product has been assigned or this object destroyed.
  TLicenseProduct* GetLicenseProduct() const noexcept { return FLicenseProduct.get(); }
  // The licence lists are handed out const because AssignLicenseProductAndTakeOwnership fills them
  // from the product's links. The consumer lists below are modifiable, since the calculation works
  // in them.
  const TLicenseList& GetDirectLicenses() const noexcept { return FDirectLicenses; }
  const TLicenseList& GetIndirectLicenses() const noexcept { return FIndirectLicenses; }
  TStringList& GetInactiveConsumerIds() noexcept { return FInactiveConsumerIds; }
  TLicenseConsumerList& GetNewConsumers() noexcept { return FNewConsumers; }
  TLicenseConsumerList& GetPrivilegedConsumers() noexcept { return FPrivilegedConsumers; }
  TLicenseConsumerList& GetPrivilegedLicensedConsumers() noexcept { return FPrivilegedLicensedConsumers; }
  // Virtual so that TComplianceProductDetails can supply another list. Code in this class should
  // use the getter and not FComplianceLicenses, which is the wrong list for a details object.
  // While the constructor or destructor of this class runs, the call still yields
  // FComplianceLicenses.
  virtual TComplianceLicenseList& GetComplianceLicenses() noexcept { return FComplianceLicenses; }
  // Forwards to the virtual overload so that const readers also get the list of the actual class,
  // and a subclass has only one method to override. The cast is sound as long as overrides merely
  // return a list and change nothing.
  const TComplianceLicenseList& GetComplianceLicenses() const noexcept {
    return const_cast<TComplianceProduct*>(this)->GetComplianceLicenses();
  }
  // False while no licence product is held, so it can be asked before one is assigned.
  bool GetConcurrentUse() const noexcept { return FLicenseProduct && FLicenseProduct->GetConcurrentUse(); }

  // Empties the working data, then holds the product and makes a licence of each of its
  // licence links: the explicit ones direct, the ones granted by downgrade indirect.
  void AssignLicenseProductAndTakeOwnership(std::unique_ptr<TLicenseProduct> AProduct);
  // Virtual because a subclass with further lists has to empty them too.
  virtual void Clear();

  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void UpdateBalance() noexcept;

  // Declared before the lists, so on destruction it outlives them.
  std::unique_ptr<TLicenseProduct> FLicenseProduct;
  TLicenseList FDirectLicenses{true};
  TLicenseList FIndirectLicenses{true};
  TStringList FInactiveConsumerIds;
  TLicenseConsumerList FNewConsumers{true};
  TLicenseConsumerList FPrivilegedConsumers{true};
  TLicenseConsumerList FPrivilegedLicensedConsumers{true};
  TComplianceLicenseList FComplianceLicenses{true};
  // Declared last and therefore destroyed first, while the lists above still exist. Keep new
  // members above it.
  std::vector<TSubscription> FSubscriptions;
};

using TDowngradesList = TObjectList<TDowngrades>;
using TClientLicenseConsumerList = TObjectList<TClientLicenseConsumer>;
using TAssetLicenseConsumerList = TObjectList<TAssetLicenseConsumer>;
using TContactLicenseConsumerList = TObjectList<TContactLicenseConsumer>;

// A product's result as the console shows it.
class TComplianceProductDetails : public TComplianceProduct {
  // Reads from a view for the display columns but writes to the table that TComplianceProduct
  // uses, so both classes work on the same stored results.
  QUIL_RECORD(TComplianceProductDetails, TComplianceProduct, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Compliance_Products"},
              MappedWriteTableName{"SYS_LicMan_Compliance_Products"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // Goes through the virtual getter, so the mapped list is FDetailsComplianceLicenses and not the
  // list of the base class.
  QUIL_OBJECT_VIA(TComplianceLicenseList, ComplianceLicenses, GetComplianceLicenses, Mapping{});
  QUIL_OBJECT(TDowngradesList, ProductDowngrades, (true), Mapping{});
  // Consumers are split by kind because each kind has its own view and columns.
  QUIL_OBJECT(TClientLicenseConsumerList, Clients, (true), Mapping{});
  QUIL_OBJECT(TContactLicenseConsumerList, Contacts, (true), Mapping{});
  QUIL_OBJECT(TAssetLicenseConsumerList, Assets, (true), Mapping{});

public:
  TComplianceLicenseList& GetComplianceLicenses() noexcept override { return FDetailsComplianceLicenses; }
  // Overridden because the base class does not know the downgrade and consumer lists added here.
  void Clear() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Stands in for FComplianceLicenses of the base class, which still exists in the object but is
  // not reached through GetComplianceLicenses.
  TComplianceLicenseList FDetailsComplianceLicenses{true};
};

// The consumer records of one kind with their licences.
template <class T>
class TCustomConsumerLicense : public TQuilData {
public:
  using TConsumers = TObjectList<T>;
  TConsumers& GetLicenses() noexcept { return FLicenses; }
  const TConsumers& GetLicenses() const noexcept { return FLicenses; }

  void Assign(const TObject& ASource) override {
    // Without this check, assigning an object to itself would clear the list before it is copied,
    // and the records would be lost.
    if (&ASource == this)
      return;
    TQuilData::Assign(ASource);
    // A source of another consumer kind is a different instantiation and fails the cast. Only the
    // base part is then taken over and the list here stays as it was.
    if (auto source = dynamic_cast<const TCustomConsumerLicense*>(&ASource)) {
      FLicenses.Clear();
      // Copies are deep, so both objects can change or free their consumers independently. Clone
      // hands back an owning pointer to a base type; release passes the object to a new unique_ptr
      // of the real type, which holds because the clone of a T is itself a T. Entries must not be
      // null.
      for (const T* consumer : source->FLicenses)
        FLicenses.Add(std::unique_ptr<T>(static_cast<T*>(consumer->Clone().release())));
    }
  }
  bool IsStateEqualTo(const TQuilData& AObj) const override {
    auto other = dynamic_cast<const TCustomConsumerLicense*>(&AObj);
    // Comparing the counts first also guards the loop, which uses one index for both lists.
    if (!other || FLicenses.Count() != other->FLicenses.Count())
      return false;
    // Compares by position, so the order matters: a list of A and B is not equal to a list of B
    // and A. Two empty lists are equal.
    for (std::size_t i = 0; i < FLicenses.Count(); ++i)
      if (!FLicenses[i]->IsStateEqualTo(*other->FLicenses[i]))
        return false;
    return true;
  }

protected:
  TConsumers FLicenses{true};
};

// Generates one concrete class per consumer kind, since the record macro needs a class name and
// the template has none registered. No table is named: these are containers, and the consumers
// inside them carry the database mapping. The closing semicolon comes from the place of use.
#define QUIL_CONSUMER_LICENSE(CLASS, CONSUMER)                                                                         \
  class CLASS : public TCustomConsumerLicense<CONSUMER> {                                                              \
    QUIL_RECORD(CLASS, TCustomConsumerLicense<CONSUMER>, ObjectMapping{});                                             \
    QUIL_OBJECT_VIA(TConsumers, Licenses, GetLicenses, Mapping{});                                                     \
  }

QUIL_CONSUMER_LICENSE(TClientLicense, TClientLicenseConsumer);
QUIL_CONSUMER_LICENSE(TAssetLicense, TAssetLicenseConsumer);
QUIL_CONSUMER_LICENSE(TContactLicense, TContactLicenseConsumer);
#undef QUIL_CONSUMER_LICENSE

// A link between a virtual machine (its ID) and its host (the parent ID).
class TVirtualizationClientLink : public TClientLinkItem {
  // Client and host together form the key. A virtual machine can be linked to several hosts, but
  // the same pair exists once, so active and failover are values of one link and not two links
  // side by side.
  QUIL_RECORD(TVirtualizationClientLink, TClientLinkItem, ObjectMapping{},
              MappedTableName{"VW_CLT_Virtualization_ClientLinks"},
              MappedWriteTableName{"CLT_Virtualization_ClientLinks"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"}, DatabaseMapping{"ClientId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"HostMachineId"},
                          DatabaseMapping{"HostMachineId", {dmoKeyField}});
  QUIL_PROPERTY(TVirtualizationLinkType, LinkType, TVirtualizationLinkType::ltActive, Mapping{});
  QUIL_PROPERTY(std::string, HostMachineName, {}, Direct, Mapping{}, DatabaseMapping{"HostMachineName", {dmoReadOnly}});
  QUIL_PROPERTY(bool, IsAutomaticallyCreated, false, Mapping{});
  // Read-only, as is IsHostRetired: retirement is shown with the link but not changed through it.
  QUIL_PROPERTY(bool, IsClientRetired, false, Direct, Mapping{}, DatabaseMapping{"IsClientRetired", {dmoReadOnly}});
  QUIL_PROPERTY(bool, IsHostRetired, false, Direct, Mapping{}, DatabaseMapping{"IsHostRetired", {dmoReadOnly}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TVirtualizationHostLink : public TVirtualizationClientLink {
  // Same view, table and fields as the virtual machine link below. The separate type lets
  // HostLinks and VirtualMachineLinks be set up with different item classes for the two
  // directions.
  QUIL_RECORD(TVirtualizationHostLink, TVirtualizationClientLink, ObjectMapping{},
              MappedTableName{"VW_CLT_Virtualization_ClientLinks"},
              MappedWriteTableName{"CLT_Virtualization_ClientLinks"});
};

class TVirtualizationVirtualMachineLink : public TVirtualizationClientLink {
  QUIL_RECORD(TVirtualizationVirtualMachineLink, TVirtualizationClientLink, ObjectMapping{},
              MappedTableName{"VW_CLT_Virtualization_ClientLinks"},
              MappedWriteTableName{"CLT_Virtualization_ClientLinks"});
};

// Whether a client is physical or virtual, its virtual machines when it is a host, and its
// hosts when it is a virtual machine.
class TClientVirtualizationConfig : public TQuilData {
  // ID is the client's own. In VirtualMachineLinks that client is the host, so setting the ID to
  // H1 gives a link for machine V1 the pair V1 and H1. In HostLinks the parent is some other
  // machine and is left alone.
  QUIL_RECORD(TClientVirtualizationConfig, TQuilData, ObjectMapping{}, MappedTableName{"VW_CLT_Virtualization"},
              MappedWriteTableName{"CLT_Virtualization"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"}, DatabaseMapping{"ClientId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"ComputerName"}, DatabaseMapping{"ComputerName", {dmoReadOnly}});
  QUIL_PROPERTY(TVirtualizationType, VirtualizationType, TVirtualizationType::vtUnknown, Mapping{});
  // Both collections have a serialization mapping only, so the links travel with the configuration
  // but are not columns of it; each link has its own table mapping.
  QUIL_OBJECT(TLinkCollection, VirtualMachineLinks, (TVirtualizationVirtualMachineLink::StaticClassInfo()),
              SerializationMapping{});
  QUIL_OBJECT(TLinkCollection, HostLinks, (TVirtualizationHostLink::StaticClassInfo()), SerializationMapping{});

public:
  TClientVirtualizationConfig();
  ~TClientVirtualizationConfig() override;

  // The virtual machines' parent is this host; the host links keep theirs.
  void SetID(const std::string& AValue) override;
  void ResetAction() override;
  // The host links become copies of the source's.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Declared after both link collections, so it is destroyed before them.
  std::vector<TSubscription> FSubscriptions;
};

} // namespace quil
