#pragma once
// Catalogue entries with an English and a German caption, asset states, the attributes that
// tie a property to a displayable field, the asset-management settings records and the
// vocabularies of custom fields and assets.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/QuilLanguage.h"
#include "core/validation/ValidationAttributes.h"
#include "platform/typeinfo/EnumSet.h"

namespace quil {

// Names the displayable field that shows the property.
class DisplayFieldMappingAttribute : public TCustomAttribute {
public:
  explicit DisplayFieldMappingAttribute(std::string AFieldId) : FFieldId(std::move(AFieldId)) {}
  const std::string& FieldId() const noexcept { return FFieldId; }

private:
  std::string FFieldId;
};

class AggregatedDisplayFieldMappingAttribute : public TCustomAttribute {};

// A catalogue entry; its name is its English caption.
class TMultiLanguageItem : public TQuilHierarchyData {
  QUIL_RECORD(TMultiLanguageItem, TQuilHierarchyData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY_SETTER(std::string, Caption_en, {}, Mapping{}, MandatoryAttribute{});
  QUIL_PROPERTY_SETTER(std::string, Caption_de, {}, Mapping{}, MandatoryAttribute{});

public:
  const std::string& GetCaption(TQuilLanguage ALanguage) const;
  virtual void SetCaption(TQuilLanguage ALanguage, const std::string& AValue);
  const std::string& GetName() const override { return FCaption_en; }
  void SetName(const std::string& AValue) override { SetCaption_en(AValue); }
  void Assign(const TObject& ASource) override;
  // Never for a deleted item, not even with itself.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  virtual void DoSetCaption_en(const std::string& AValue);
  virtual void DoSetCaption_de(const std::string& AValue);
};

class TAssetState : public TMultiLanguageItem {
  QUIL_RECORD(TAssetState, TMultiLanguageItem, ObjectMapping{}, MappedWriteTableName{"SYS_Assets_States"});
  QUIL_PROPERTY_ACCESSORS(std::string, Caption_en, Mapping{}, MandatoryAttribute{},
                          DisplayFieldMappingAttribute{"{E4D2035C-B72D-4D35-B67C-79386D036D15}"});

protected:
  // A German caption still empty takes the English one.
  void DoSetCaption_en(const std::string& AValue) override;
};

QUIL_ENUM(TCustomFieldInputMethod, std::uint8_t, imCheckBox, imComboBoxFixed, imComboBoxEditable, imDate, imTime,
          imDateTime, imHyperLink, imIpV4, imIpV6, imMemo, imText, imMemory, imFloat, imInteger, imCurrency);
QUIL_ENUM(TCustomFieldInputGroup, std::uint8_t, igCheckBox, igComboBox, igDate, igHyperLink, igIpAddress, igMemo,
          igText, igNumber);
QUIL_ENUM(TFieldVisibility, std::uint8_t, fvVisible, fvVisibleForEscalationConditions, fvVisibleGeneralDataField,
          fvVisibleForQWIDefaultQuery, fvVisibleInContactManager);
using TFieldVisibilities = EnumSet<TFieldVisibility>;
QUIL_ENUM(TCustomizeFlag, std::uint8_t, cfIsOptional, cfIsActive, cfIsMandatory, cfIsCustomRequesterField,
          cfIsCustomTicketField, cfIsOptionalForWeb, cfIsActiveForWeb, cfIsMandatoryForWeb,
          cfIsCustomRequesterFieldForWeb, cfIsCustomTicketFieldForWeb);
using TCustomizeFlags = EnumSet<TCustomizeFlag>;
QUIL_ENUM(TCustomFieldHistoryAction, std::uint8_t, haAdded, haModified);
QUIL_ENUM(TCustomFieldBase, std::uint8_t, fbAssets, fbClients, fbTickets, fbContacts, fbLicenseProducts, fbLicenses,
          fbContracts);

QUIL_ENUM(THistoryAction, std::uint8_t, haAdded, haModified, haRental, haRemoved);
QUIL_ENUM(TAssetLinkKind, std::uint8_t, lkInstalledIn, lkHasInstalled, lkBelongsTo);
QUIL_ENUM(TAssetClientCreationAutoFillOption, std::uint8_t, afContact, afContract, afCostCenter, afDepartment,
          afLocation, afManufacturer, afModel, afSerialNumber, afServicePartner, afVendor);
using TAssetClientCreationAutoFillOptions = EnumSet<TAssetClientCreationAutoFillOption>;
QUIL_ENUM(TAssetRentalChangeMode, std::uint8_t, rmLent, rmEdit, rmAccept);
QUIL_ENUM(TAssetImportDuplicateHandling, std::uint8_t, idhSkipExistingAssets, idhUpdateExistingAssets);

// How a CSV import treats assets that exist already.
class TAssetManagementCSVImportConfig : public TQuilData {
  QUIL_RECORD(TAssetManagementCSVImportConfig, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(bool, IsAssetDuplicateHandlingActive, true, Mapping{});
  // the field by which an imported row is matched to an existing asset
  QUIL_PROPERTY(std::string, AssetIdentificationFieldId, "{E406027C-DD43-410A-84C4-89BDEE966A55}", Mapping{});
  QUIL_PROPERTY(TAssetImportDuplicateHandling, AssetImportDuplicateHandling,
                TAssetImportDuplicateHandling::idhSkipExistingAssets, Mapping{});

public:
  void SetAction(TElementAction AValue) override;
  void Assign(const TObject& ASource) override;
  // The field ID ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TAssetManagementInventoryNumberConfig : public TQuilData {
  QUIL_RECORD(TAssetManagementInventoryNumberConfig, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(bool, IsAutoGenerated, true, Mapping{});

public:
  void SetAction(TElementAction AValue) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
