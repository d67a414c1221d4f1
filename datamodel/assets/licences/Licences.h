/*
 * Declares the licence record with everything that hangs on it, the links between licences, and
 * the coefficient record with its formula. A licence holds its links, custom values, documents and
 * finance record as parts, but merely refers to its contracts and product. Its properties are of
 * three sorts: stored values, names read from a view, and values computed on request from the
 * counts and the date. Changes should go through the setters and collections, since these mark the
 * record edited and keep IDs, names, flags and product links in step. A coefficient holds its
 * formula as text and evaluates it for the values a caller supplies.
 */
#pragma once
// Licences bought by the customer, with their computed counts and their product links; the
// links between licences; licence coefficients and their formulas.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "datamodel/assets/contracts/Contracts.h"
#include "datamodel/assets/customvalues/CustomFieldValue.h"
#include "datamodel/assets/detection/DetectionPatterns.h"
#include "datamodel/assets/documents/Documents.h"
#include "datamodel/assets/licencemetrics/LicenceMetrics.h"
#include "datamodel/assets/licenceproducts/ProductOverview.h"
#include "datamodel/assets/licences/CoefficientFormula.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"

namespace quil {

QUIL_ENUM(TAcquistionChannel, std::uint8_t, acVolume, acOEM, acFPP, acEducation, acSystemBuilder, acLeasing, acGift,
          acUsedSoftware, acMiscellaneous);
QUIL_ENUM(TLicenseType, std::uint8_t, ltFull, ltUpgrade);
QUIL_ENUM(TLicenseCalculationMethod, std::uint8_t, cmPerInstallation, cmPerPhysicalDevice,
          cmAdditionalVirtualInstallations, cmPerReference);
QUIL_ENUM(TMetricCoefficientKind, std::uint8_t, ckNoCoefficient, ckPerCPU, ckPerCore, ckCustomCoefficient);
QUIL_ENUM(TLinkDirection, std::uint8_t, ldDown, ldUp);

// A link between two licences.
class TLicenseLicenseLink : public TQuilLinkItem {
  // The key is the ordered pair of licences, from ParentId to ID. Direction is an ordinary column,
  // so one pair cannot have a row for each direction.
  QUIL_RECORD(TLicenseLicenseLink, TQuilLinkItem, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Licenses_LicenseLinksWithNames"},
              MappedWriteTableName{"SYS_LicMan_Licenses_LicenseLinks"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ToId"}, DatabaseMapping{"ToId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FromId"}, DatabaseMapping{"FromId", {dmoKeyField}});
  QUIL_PROPERTY(TLinkDirection, Direction, TLinkDirection::ldDown, Mapping{});
  // Read from the view that joins the names, and not stored with the link.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Hands the class of its links to the general collection, which is not a template and could not
// know it otherwise.
class TLicenseLinkCollection : public TLinkCollection {
  QUIL_RECORD(TLicenseLinkCollection, TLinkCollection, ObjectMapping{});

public:
  TLicenseLinkCollection() : TLinkCollection(TLicenseLicenseLink::StaticClassInfo()) {}
};

using TLicenseProductLinkCollection = TLinkCollectionOf<TLicenseProductOverview, TLicenseLicenseProductLink>;
using TNewVersionRightProductCollection =
    TLinkCollectionOf<TLicenseProductOverview, TLicenseNewVersionRightProductLink>;
using TNewVersionRightDetectionPatternCollection =
    TLinkCollectionOf<TDetectionPattern, TLicenseNewVersionRightDetectionPatternLink>;
using TDocumentLinkList = TObjectList<TDocumentLink>;

// Shortens the display field attribute inside TLicense; undefined again after the class so that it
// does not reach files that include this one.
#define QUIL_DF(GUID) DisplayFieldMappingAttribute(GUID)

// The aggregate around one licence row. The constructor subscribes to the parts, so an edit of a
// link, a custom value, a document or the finance record also marks the licence edited.
class TLicense : public TQuilData, public INotifyPropertyChanged, public ICustomFieldValueContainer {
  QUIL_RECORD(TLicense, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_Licenses"},
              MappedWriteTableName{"SYS_LicMan_Licenses"}, Implements<INotifyPropertyChanged>{},
              Implements<ICustomFieldValueContainer>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ID"}, DatabaseMapping{"ID", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, QUIL_DF("{AAB56C96-4C5C-4844-B272-5F065CE6E5BB}"));
  QUIL_PROPERTY(std::string, CustomId, {}, Mapping{}, QUIL_DF("{E7CFCD1B-EBDA-474F-8545-49431F3CEE6D}"));
  QUIL_PROPERTY(TAcquistionChannel, AcquisitionChannel, TAcquistionChannel::acVolume, Mapping{},
                QUIL_DF("{CBD1DC37-78DD-4D48-B682-FC4BA19CCCDD}"));
  // The ID is what is stored; the name beside it comes from the view for display. SetContract
  // fills both from the contract object. The maintenance contract and the product follow the same
  // pattern.
  QUIL_PROPERTY(std::string, ContractId, {}, Mapping{}, DatabaseMapping{"ContractId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, ContractName, {}, Mapping{}, DatabaseMapping{"ContractName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{}, QUIL_DF("{3E2803B2-1E50-4F1A-A142-CA40ABA63D66}"));
  QUIL_OBJECT(TDocumentLinkList, DocumentLinks, (true), Mapping{});
  // Has a setter of its own, because the flag below must follow the date: a date of zero or less
  // clears both.
  QUIL_PROPERTY_SETTER(TDateTime, ExpirationDate, NoDateTime, AsDateTime, Mapping{},
                       QUIL_DF("{E707ECA5-F016-435C-AE7F-FB4DD5D536B7}"));
  // GetIsExpired asks this flag first, so the date has no effect while the flag is false.
  QUIL_PROPERTY(bool, HasExpirationDate, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, WarnDaysBeforeExpiration, 30, Mapping{},
                QUIL_DF("{83B6263B-376A-4E89-B598-7C0FDF7B360F}"));
  // True by default, with a count of 1 below: a new licence is capped at one until told otherwise.
  // When false, LicenseCount plays no part in the available count or the overhang.
  QUIL_PROPERTY(bool, HasLimitedLicenseCount, true, Mapping{});
  QUIL_PROPERTY(double, LicenseCount, 1.0, Mapping{}, QUIL_DF("{2BBC55E4-8E46-40DB-B5A6-5AA03596F5EC}"));
  QUIL_PROPERTY(TLicenseType, LicenseType, TLicenseType::ltFull, Mapping{},
                QUIL_DF("{0106E935-FDB4-488A-8438-9EEA2C274080}"));
  // Mapped for serialization but not to a column of the licence: the links have a table of their
  // own.
  QUIL_OBJECT(TLicenseProductLinkCollection, LinkedProductsCollection, (), SerializationMapping{});
  QUIL_PROPERTY(TMetricKind, MetricKind, TMetricKind::mkInstallBased, Mapping{}, DatabaseMapping{},
                QUIL_DF("{81E33800-7E1D-41C9-AA78-C8BABB56B25A}"));
  QUIL_PROPERTY(std::string, MaintenanceContractId, {}, Mapping{},
                DatabaseMapping{"MaintenanceContractId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, MaintenanceContractName, {}, Mapping{},
                DatabaseMapping{"MaintenanceContractName", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, ProductId, {}, Mapping{}, DatabaseMapping{"ProductId", {dmoSetNullIfEmpty}});
  // Goes through GetProductName and SetProductName, since the value may come from the product
  // object instead of the stored text.
  QUIL_PROPERTY_ACCESSORS(std::string, ProductName, Mapping{}, DatabaseMapping{"ProductName", {dmoReadOnly}});
  QUIL_PROPERTY(bool, HasReassignmentRestriction, false, Mapping{});
  QUIL_PROPERTY(std::int32_t, DaysOfRestrictionPeriod, 90, Mapping{},
                QUIL_DF("{8D3C43A9-8006-4038-B39D-470BB375E6DA}"));
  // Offers no setter because it follows from the links: true while a link that is not deleted was
  // granted by downgrade. To change it, change the links.
  QUIL_PROPERTY_READONLY(bool, HasDowngradeRight, false, Mapping{});
  QUIL_PROPERTY(bool, HasNewVersionRight, false, Mapping{});
  // The setter turns a date of zero or less into no date. Unlike the expiration date it does not
  // touch a flag, so HasNewVersionRight is to be set separately.
  QUIL_PROPERTY_SETTER(TDateTime, NewVersionRightDate, NoDateTime, AsDateTime, Mapping{},
                       QUIL_DF("{D6C39C4D-19EC-4D10-A05F-2DCEF3BB30DF}"));
  QUIL_PROPERTY(TDateTime, NewVersionRightIgnoreDate, 0, AsDateTime, Mapping{});
  QUIL_PROPERTY(bool, CanUseNewVersionRight, false, Mapping{});
  // Changes in this collection and the next mark the licence edited but do not recompute the
  // downgrade right, which depends on the linked products alone.
  QUIL_OBJECT(TNewVersionRightProductCollection, NewVersionRightProducts, (), SerializationMapping{});
  QUIL_OBJECT(TNewVersionRightDetectionPatternCollection, NewVersionRightDetectionPatterns, (), SerializationMapping{});
  QUIL_PROPERTY(bool, HasSecondaryUsage, false, Mapping{});
  QUIL_PROPERTY(double, SecondaryUsageCount, 1.0, Mapping{}, QUIL_DF("{B2FBE2E2-E9DE-476D-8B33-E04FCB138033}"));
  QUIL_PROPERTY(TLicenseCalculationMethod, CalculationMethod, TLicenseCalculationMethod::cmPerInstallation, Mapping{},
                QUIL_DF("{BBBFDEEF-127E-4375-B004-B4F968DB87B9}"));
  QUIL_PROPERTY(std::int32_t, AllowedAdditionalVirtualInstallations, 2, Mapping{},
                QUIL_DF("{A8872D44-157F-4C09-BCAD-0F972B72802C}"));
  QUIL_PROPERTY(std::string, LicenseKey, {}, Mapping{}, QUIL_DF("{3742B270-B2FC-41C1-AB0F-33F3B74D8611}"));
  QUIL_PROPERTY(std::string, SerialNumber, {}, Mapping{}, QUIL_DF("{BAD0A912-429D-46B3-978D-BFE6EB8C4345}"));
  QUIL_PROPERTY(bool, HasCoefficient, false, Mapping{});
  // Just the ID is kept; unlike contract and product, the coefficient has no object reference in
  // this class.
  QUIL_PROPERTY(std::string, CoefficientId, {}, Mapping{}, DatabaseMapping{"CoefficientId", {dmoSetNullIfEmpty}});
  // Reached through the getter that ICustomFieldValueContainer asks for, so the property and the
  // interface give out the same container.
  QUIL_OBJECT_VIA(TCustomFieldValueContainer, CustomFieldValues, GetCustomFieldValueContainer, SerializationMapping{});
  QUIL_OBJECT(TLicenseLinkCollection, Licenses, (), SerializationMapping{});
  // Computed on each read and mapped for serialization alone, as are the balance, the expiry and
  // the overhang below; they have no setter and no field to go stale.
  QUIL_PROPERTY_GETTER(double, AvailableLicenseCount, SerializationMapping{});
  // This count and the used one are results of a calculation, not input. Assign keeps the target's
  // values and IsStateEqualTo ignores them, so a new result does not look like an edit by the
  // user.
  QUIL_PROPERTY(double, ValidLicenseCount, 0, Mapping{});
  QUIL_PROPERTY(double, UsedLicenseCount, 0, Mapping{});
  // Can fall below zero: 5 available and 7 used give -2.
  QUIL_PROPERTY_GETTER(double, Balance, SerializationMapping{});
  QUIL_PROPERTY_GETTER(bool, IsExpired, SerializationMapping{});
  QUIL_PROPERTY_GETTER(double, LicenseOverhang, SerializationMapping{});
  QUIL_PROPERTY(double, PotentialReservedByUpgrades, 0, Mapping{});
  QUIL_OBJECT(TFinance, Finance, (), SerializationMapping{}, AggregatedDisplayFieldMappingAttribute{});
  QUIL_PROPERTY(bool, AllowProductSelection, true, Mapping{});

public:
  TLicense();
  ~TLicense() override;

  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiLicense; }
  TPropertyChangedEvent& OnPropertyChanged() override { return FOnPropertyChanged; }
  TCustomFieldValueContainer& GetCustomFieldValueContainer() override { return FCustomFieldValues; }
  // For callers with a const licence; the interface's getter above is not const.
  const TCustomFieldValueContainer& GetCustomFieldValueContainer() const noexcept { return FCustomFieldValues; }

  double GetAvailableLicenseCount() const noexcept;
  // Uses the capped count and not the valid one: with 10 valid, 5 bought and 4 used the balance is
  // 1.
  double GetBalance() const noexcept { return GetAvailableLicenseCount() - FUsedLicenseCount; }
  // At or after the expiration date, by the process's clock.
  bool GetIsExpired() const;
  double GetLicenseOverhang() const noexcept;
  // The product's name while a product is set.
  std::string GetProductName() const;
  // Sets the stored name only, without changing ProductId or the links; use SetProduct to change
  // the product itself.
  void SetProductName(const std::string& AValue);
  // Whether a link of the linked products targets the product (exact ID).
  bool HasDowngrade(const std::string& AProductId) const;

  // Not owned; none once they are gone.
  TContract* GetContract() const noexcept { return FContract.Get(); }
  // Null detaches the contract and clears its stored ID and name. The caller keeps ownership of
  // the object.
  void SetContract(TContract* AValue);
  TContract* GetMaintenanceContract() const noexcept { return FMaintenanceContract.Get(); }
  void SetMaintenanceContract(TContract* AValue);
  TLicenseProductOverview* GetProduct() const noexcept { return FProduct.Get(); }
  // Moves the explicit product link to the new product; a full product links this licence
  // back.
  void SetProduct(TLicenseProductOverview* AValue);

  // A new, moved or deleted licence writes its finance record too.
  void SetAction(TElementAction AValue) override;
  // Passes the new ID on to the links, custom values and finance record, which belong to the
  // licence by it.
  void SetID(const std::string& AValue) override;
  // Opens the bracket on the licence and its parts together. Calls must be paired with EndUpdate;
  // until then HasDowngradeRight keeps its former value.
  void BeginUpdate() override;
  void EndUpdate() override;
  // Resets the parts as well, so that after a save neither the licence nor its links stay marked
  // for writing.
  void ResetAction() override;
  // The calculation's counts (valid and used) stay the target's own.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Expects FProduct to be set, as it uses the object without a check.
  void AddExplicitProductToLinks();
  void RemoveExplicitProductFromLinks();
  // Does nothing while an update is pending, so it has to be called again after the bracket
  // closes.
  void UpdateDowngradeRight();
  // Handler for the parts that count towards the aggregate: marks the licence edited, then
  // refreshes the downgrade right.
  void AggregateChanged();
  void WatchCollection(TLinkCollectionBase& ALinks);

  TPropertyChangedEvent FOnPropertyChanged;
  TCustomFieldValueContainer FCustomFieldValues{"Id"};
  TRecordRef<TContract> FContract;
  TRecordRef<TContract> FMaintenanceContract;
  TRecordRef<TLicenseProductOverview> FProduct;
  // Declared by hand because the property has accessors of its own; Assign and IsStateEqualTo
  // therefore treat the name separately from the declared fields.
  std::string FProductName;
  // Their handlers point to this licence, so they belong to this one object and are not to be
  // copied to another; Assign leaves them alone.
  std::vector<TSubscription> FSubscriptions;
};

#undef QUIL_DF

// A coefficient by which a licence counts per consumer, computed from the consumer's values.
class TLicenseCoefficient : public TQuilData {
  // Reads and writes one and the same table; with no joined names to show, it needs no view.
  QUIL_RECORD(TLicenseCoefficient, TQuilData, ObjectMapping{}, MappedTableName{"SYS_LicMan_License_Coefficients"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"Id", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  // Plain text that is not checked when it is set. A faulty formula shows up on evaluation, so an
  // editor that wants to warn early has to parse it itself.
  QUIL_PROPERTY(std::string, CoefficientFunction, {}, Mapping{});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiLicenseCoefficient; }
  // The formula's value for one consumer; ECoefficientFormulaError says why there is none.
  double Evaluate(const TCoefficientVariables& AValues) const {
    // Parses the text anew on each call. "cores / 2" with cores at 8 gives 4; an empty text is
    // refused as a syntax error and does not count as 0 or 1.
    return EvaluateCoefficientFormula(FCoefficientFunction, AValues);
  }

  void Assign(const TObject& ASource) override;
  // Compares ID, name, folder and the declared fields, and is false for a coefficient marked
  // deleted.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
