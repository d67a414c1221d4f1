/*
 * Declares the records that tie licences to products: a light product record for lists, links from
 * a licence to its products, and links for what its new-version right covers. The concrete records
 * read from a database view and write to a table, which is why values such as the product name of
 * a link are mapped read-only. A link is identified by a pair of IDs, the target in ID and the
 * licence in ParentId, and carries a kind that tells how the target is bound. Kind and release
 * date live in protected fields of shared bases, so that the concrete classes can fill or publish
 * them in their own way.
 */
#pragma once
// The light form of a licence product as lists and licences see it, and the links a licence
// holds to products: its products, and the products and releases its new-version right covers.

#include <array>
#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "datamodel/assets/licencemetrics/LicenceMetrics.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// The order of the values matters: CProductStateSortOrder below holds one rank per state, by
// ordinal. psNotEnoughLicenses, third here, takes the third entry, rank 1; psUndefined, the first,
// takes rank 7. A state added or moved here needs the same change in that array.
QUIL_ENUM(TProductState, std::uint8_t, psUndefined, psEmpty, psNotEnoughLicenses, psFullLicensed,
          psNewVersionRightUseable, psCalculationError, psConcurrentUse);
QUIL_ENUM(TLicenseProductRelationMode, std::uint8_t, rmRetrievedFromCatalog, rmManualAssignment);
QUIL_ENUM(TLicenseProductRelationKind, std::uint8_t, rkProductPredecessor, rkProductSuccessor);
QUIL_ENUM(TLicenseProductRelationLinkCreatorKind, std::uint8_t, lcUser, lcRecalc);
QUIL_ENUM(TLicenseLinkKind, std::uint8_t, lkLinkedExplicitly, lkGrantedByDowngrade);
QUIL_ENUM(TNewVersionRightLinkKind, std::uint8_t, nvProduct, nvSoftwareRelease);
QUIL_ENUM(TLicenseProductLinkFilter, std::uint8_t, lfOnlyLicensesWithoutProducts, lfAllLicenses, lfLicensesOfProducts,
          lfLicensesOfProductsWithDowngrades);

// The order in which product states are listed: not enough licences first, undefined last.
inline constexpr std::array<std::int32_t, 7> CProductStateSortOrder{7, 4, 1, 6, 3, 2, 5};

class TLicenseProductOverview : public TQuilData {
  QUIL_RECORD(TLicenseProductOverview, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_LicMan_Products"},
              MappedWriteTableName{"SYS_LicMan_Products"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ID"}, DatabaseMapping{"ID", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{},
                          DisplayFieldMappingAttribute{"{A96A007A-AAFB-4803-9AEF-DEF3381B660F}"});
  // The parent is a folder, stored in the FolderId column; a product outside a folder has an empty
  // ID, which is flagged to be written as NULL rather than as an empty text.
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{}, DatabaseMapping{"FolderId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(TMetricKind, MetricKind, TMetricKind::mkInstallBased, Mapping{},
                DisplayFieldMappingAttribute{"{C3D60CA9-8468-4AAB-8C2C-0B3FC5019715}"});
  // Read-only in the database mapping: the state comes in with the view and is not written back
  // with the product. Until a row is loaded it is psUndefined.
  QUIL_PROPERTY(TProductState, ProductState, TProductState::psUndefined, Mapping{},
                DatabaseMapping{"ProductState", {dmoReadOnly}});
  QUIL_PROPERTY(TLicenseProductRelationMode, RelationMode, TLicenseProductRelationMode::rmRetrievedFromCatalog,
                Mapping{});

public:
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiLicenseProduct; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One row per product and detection pattern of its metric.
class TLicenseProductOverviewDetectionPattern : public TLicenseProductOverview {
  // Writes to the same table as its base but reads from another view, in which a product can
  // appear several times, so the product ID alone does not tell two of these records apart.
  QUIL_RECORD(TLicenseProductOverviewDetectionPattern, TLicenseProductOverview, ObjectMapping{},
              MappedTableName{"VW_LicMan_ProductsWithDetectionPatternId"}, MappedWriteTableName{"SYS_LicMan_Products"});
  using enum TDatabaseMappingOption;
  // Comes from the view's join and has no place in the product's own row, hence read-only.
  QUIL_PROPERTY(std::string, SoftwareReleaseId, {}, Mapping{}, DatabaseMapping{"SoftwareReleaseId", {dmoReadOnly}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A link between a licence and a product, explicit or granted by a downgrade. The concrete
// classes publish LinkKind.
template <class T>
class TLicenseManagementLinkOf : public TLinkItemOf<T> {
public:
  TLicenseLinkKind GetLinkKind() const noexcept { return FLinkKind; }
  // Setting the present kind again leaves the link unedited, so a repeated assignment causes no
  // needless write.
  void SetLinkKind(TLicenseLinkKind AValue) {
    if (AValue == FLinkKind)
      return;
    FLinkKind = AValue;
    // The base depends on T, so the inherited method is found only through this->.
    this->QuilMarkEdited();
  }
  // Copies the kind straight into the field and not through SetLinkKind, so this step does not
  // mark the link edited. A source that is not such a link still passes through the base's Assign,
  // and the kind then stays as it was.
  void Assign(const TObject& ASource) override {
    if (&ASource == this)
      return;
    TLinkItemOf<T>::Assign(ASource);
    if (auto source = dynamic_cast<const TLicenseManagementLinkOf*>(&ASource))
      FLinkKind = source->FLinkKind;
  }
  // The cast comes first, so an object of another link type is unequal before the base compares
  // anything. Two links to one product that differ in kind count as different.
  bool IsStateEqualTo(const TQuilData& AObj) const override {
    auto other = dynamic_cast<const TLicenseManagementLinkOf*>(&AObj);
    return other && TLinkItemOf<T>::IsStateEqualTo(AObj) && FLinkKind == other->FLinkKind;
  }

protected:
  TLicenseLinkKind FLinkKind = TLicenseLinkKind::lkLinkedExplicitly;
};

// The product-licence relation seen from the licence.
class TLicenseLicenseProductLink : public TLicenseManagementLinkOf<TLicenseProductOverview> {
  QUIL_RECORD(TLicenseLicenseProductLink, TLicenseManagementLinkOf<TLicenseProductOverview>, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_ProductsOfLicenses"},
              MappedWriteTableName{"SYS_LicMan_Products_LicenseLinks"});
  using enum TDatabaseMappingOption;
  // Product and licence together form the key, and LinkKind is no part of it. A product therefore
  // has one row per licence, either explicit or granted by downgrade; turning one into the other
  // is an edit of that row.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ProductId"}, DatabaseMapping{"ProductId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"LicenseId"}, DatabaseMapping{"LicenseId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(TLicenseLinkKind, LinkKind, Mapping{});
};

// Common base of the two new-version right links. It maps to no table itself; the concrete classes
// name theirs and map the ID columns.
class TNewVersionRightLinkItem : public TLinkItem {
  QUIL_RECORD(TNewVersionRightLinkItem, TLinkItem, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  QUIL_PROPERTY(std::string, ReleaseVersion, {}, Mapping{});

public:
  // There is no setter: the constructors of the concrete classes fix the kind, which follows from
  // the class.
  TNewVersionRightLinkKind GetLinkKind() const noexcept { return FLinkKind; }
  TDateTime GetReleaseDate() const noexcept { return FReleaseDate; }
  // Virtual because a derived link may hold the date in a second form that has to change along
  // with it.
  virtual void SetReleaseDate(TDateTime AValue) { FReleaseDate = AValue; }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  TNewVersionRightLinkKind FLinkKind = TNewVersionRightLinkKind::nvProduct;
  TDateTime FReleaseDate = NoDateTime;
};

class TLicenseNewVersionRightProductLink : public TNewVersionRightLinkItem {
  QUIL_RECORD(TLicenseNewVersionRightProductLink, TNewVersionRightLinkItem, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Licenses_NewVersionRightProductLinks"},
              MappedWriteTableName{"SYS_LicMan_Licenses_NewVersionRightProductLinks"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ProductId"}, DatabaseMapping{"ProductId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"LicenseId"}, DatabaseMapping{"LicenseId", {dmoKeyField}});
  // For a product link the date is shown from the view and not written back; the detection pattern
  // link below does write one.
  QUIL_PROPERTY_ACCESSORS(TDateTime, ReleaseDate, AsDate, Mapping{}, DatabaseMapping{"ReleaseDate", {dmoReadOnly}});

public:
  TLicenseNewVersionRightProductLink() { FLinkKind = TNewVersionRightLinkKind::nvProduct; }
};

class TLicenseNewVersionRightDetectionPatternLink : public TNewVersionRightLinkItem {
  QUIL_RECORD(TLicenseNewVersionRightDetectionPatternLink, TNewVersionRightLinkItem, ObjectMapping{},
              MappedTableName{"VW_SYS_LicMan_Licenses_NewVersionRightDetectionPatternLinks"},
              MappedWriteTableName{"SYS_LicMan_Licenses_NewVersionRightDetectionPatternLinks"});
  using enum TDatabaseMappingOption;
  // Mapped again without the base's read-only flag: this link's table keeps the name itself.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ReleaseId"}, DatabaseMapping{"ReleaseId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"LicenseId"}, DatabaseMapping{"LicenseId", {dmoKeyField}});
  // The text form is what goes to the ReleaseDate column. The date property below is mapped for
  // serialization alone, so a date that reached the field without the text would not be stored.
  QUIL_PROPERTY_SETTER(std::string, ReleaseDateStr, {}, Mapping{}, DatabaseMapping{"ReleaseDate", {}});
  QUIL_PROPERTY_ACCESSORS(TDateTime, ReleaseDate, AsDate, SerializationMapping{});

public:
  TLicenseNewVersionRightDetectionPatternLink() { FLinkKind = TNewVersionRightLinkKind::nvSoftwareRelease; }
  // Also writes the text form, "yyyy-MM-dd".
  void SetReleaseDate(TDateTime AValue) override;
  void Assign(const TObject& ASource) override;
};

} // namespace quil
