/*
 * Copies and compares the configuration sections and their records, and guards the few setters
 * that need more than a plain write. The Assign methods run a base Assign first and then take over
 * their own values only if the source is of a fitting class. The IsStateEqualTo methods answer
 * false for an object of another class and otherwise compare values, going down into lists and
 * nested sections. Constructors register those lists and nested sections with the base class.
 * Copies write the fields directly, so the setters' checks and edit marks are not part of that
 * path.
 */
#include "datamodel/config/furthersections/FurtherSections.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/startup/QuilDataStartup.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TDocumentManagementConfig::TDocumentManagementConfig() {
  RegisterConfigList(FDocumentTypes);
}

// The count check sits only on this path: Assign writes FMaxDocumentSize directly and takes the
// source's number as it is.
void TDocumentManagementConfig::SetMaxDocumentSize(std::int32_t AValue) {
  SetCheckedCount(*this, FMaxDocumentSize, AValue, "MaxDocumentSize", 0);
}

void TDocumentManagementConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  // A source of an unsuitable class ends the copy here; the base part has already run, while the
  // size and the document types stay as they were.
  if (!source)
    return;
  FMaxDocumentSize = source->FMaxDocumentSize;
  // The scope object lives until the method returns, so the whole list update below runs inside
  // it. It has to be a named variable, because a temporary would end at the semicolon.
  TUpdateScope update(*this);
  // The source list comes first and the list to be changed second; swapping them would turn the
  // copy round.
  TCollectionUpdater<TDocumentDocumentType>::UpdateSingleList(source->FDocumentTypes, FDocumentTypes, AllUpdateActions);
}

bool TDocumentManagementConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TDocumentManagementConfig*>(&AObj);
  // The null test must come first, since the other operands read through the pointer. The list
  // comparison comes last and is skipped when the sizes already differ.
  return other && FMaxDocumentSize == other->FMaxDocumentSize && ListsStateEqual(FDocumentTypes, other->FDocumentTypes);
}

void TFinancialConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TFinancialConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TFinancialConfig*>(&AObj);
  return other && SameText(FCurrencyCode, other->FCurrencyCode);
}

void TQuilFirstSteps::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TQuilFirstSteps::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQuilFirstSteps*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

void TvSphereServer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TvSphereServer::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TvSphereServer*>(&AObj);
  // The action is compared besides the declared fields, so two servers with identical texts still
  // differ when one is marked eaEdit and the other is not.
  return other && GetAction() == other->GetAction() && DeclaredFieldsEqual(*other);
}

TInventoryConfig::TInventoryConfig() {
  RegisterConfigList(FvSphereServers);
}

void TInventoryConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FHyperVIdentification = source->FHyperVIdentification;
  // The updater is chosen by the pair of section and item class, so another section with servers
  // of this class would name its own pair.
  SharedCollectionUpdater<TInventoryConfig, TvSphereServer>().UpdateList(source->FvSphereServers, FvSphereServers);
}

bool TInventoryConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TInventoryConfig*>(&AObj);
  return other && FHyperVIdentification == other->FHyperVIdentification &&
         ListsStateEqual(FvSphereServers, other->FvSphereServers);
}

bool TKnowledgeBaseConfig::IsStateEqualTo(const TQuilData& AObj) const {
  // The class alone decides: the cast gives null for a section of another kind, and the answer is
  // then false.
  return dynamic_cast<const TKnowledgeBaseConfig*>(&AObj) != nullptr;
}

void TLicenseComparexConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TLicenseComparexConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseComparexConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

void TOffice365PortalConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TOffice365PortalConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TOffice365PortalConfig*>(&AObj);
  // Agrees with the IgnoreCase mark on the property: links that differ only in upper and lower
  // case count as the same state.
  return other && SameText(FPortalLink, other->FPortalLink);
}

// Members are constructed before this body runs, so both references handed to the base name
// finished objects.
TLicenseManagementConfig::TLicenseManagementConfig() {
  RegisterChildConfig(FLicenseComparex);
  RegisterChildConfig(FOffice365Portal);
}

void TLicenseManagementConfig::SetTarnDetectionPatternResultCountLimit(std::int32_t AValue) {
  SetCheckedCount(*this, FTarnDetectionPatternResultCountLimit, AValue, "TarnDetectionPatternResultCountLimit", 0);
}

void TLicenseManagementConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Written past the setter, so copying a limit does not go through SetCheckedCount.
  FTarnDetectionPatternResultCountLimit = source->FTarnDetectionPatternResultCountLimit;
  // The nested sections stay the same objects and only take over values through their own Assign,
  // so what was registered in the constructor remains valid.
  FLicenseComparex.Assign(source->FLicenseComparex);
  FOffice365Portal.Assign(source->FOffice365Portal);
}

bool TLicenseManagementConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TLicenseManagementConfig*>(&AObj);
  // The limit is compared first; the nested comparisons run only while everything before them
  // matched.
  return other && FTarnDetectionPatternResultCountLimit == other->FTarnDetectionPatternResultCountLimit &&
         FLicenseComparex.IsStateEqualTo(other->FLicenseComparex) &&
         FOffice365Portal.IsStateEqualTo(other->FOffice365Portal);
}

// The language value is used as the array index without a range check, so it must be 0 or 1. The
// result refers to the stored text itself: a later set or Assign changes what the caller sees
// through it.
const std::string& TContactConfig::GetContactSpecificValue(TQuilLanguage ALanguage) const {
  return FContactSpecificValues[static_cast<std::size_t>(ALanguage)];
}

void TContactConfig::SetContactSpecificValue(TQuilLanguage ALanguage, const std::string& AValue) {
  auto& value = FContactSpecificValues[static_cast<std::size_t>(ALanguage)];
  // The comparison is exact, so "Custom ID" to "custom id" is a change. Writing the text that is
  // already there returns early and leaves the edit state alone.
  if (value == AValue)
    return;
  value = AValue;
  SetAction(TElementAction::eaEdit);
}

void TContactConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FIsClientAssignmentForLogonClientsEnabled = source->FIsClientAssignmentForLogonClientsEnabled;
  FImportCriteria = source->FImportCriteria;
  // Takes over the texts of both languages at once and bypasses SetContactSpecificValue, so this
  // step does not set eaEdit.
  FContactSpecificValues = source->FContactSpecificValues;
  FContactCustomFieldIdsOrdered.Assign(source->FContactCustomFieldIdsOrdered);
}

bool TContactConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TContactConfig*>(&AObj);
  return other && FIsClientAssignmentForLogonClientsEnabled == other->FIsClientAssignmentForLogonClientsEnabled &&
         FImportCriteria == other->FImportCriteria && FContactSpecificValues == other->FContactSpecificValues &&
         FContactCustomFieldIdsOrdered.Equals(other->FContactCustomFieldIdsOrdered);
}

TContractConfig::TContractConfig() {
  RegisterConfigList(FContractTypes);
}

void TContractConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Holds the update open for the list copy below and closes it on return, also when the copy
  // throws.
  TUpdateScope update(*this);
  SharedCollectionUpdater<TContractConfig, TContractType>().UpdateList(source->FContractTypes, FContractTypes);
}

bool TContractConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TContractConfig*>(&AObj);
  return other && ListsStateEqual(FContractTypes, other->FContractTypes);
}

TMasterDataConfig::TMasterDataConfig() {
  RegisterChildConfig(FContactConfig);
  RegisterChildConfig(FContractConfig);
}

void TMasterDataConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Each part copies itself, so a field added to the contact or contract section needs care only
  // in that section's own Assign.
  FContactConfig.Assign(source->FContactConfig);
  FContractConfig.Assign(source->FContractConfig);
}

bool TMasterDataConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMasterDataConfig*>(&AObj);
  return other && FContactConfig.IsStateEqualTo(other->FContactConfig) &&
         FContractConfig.IsStateEqualTo(other->FContractConfig);
}

// Reads the modified state of the other section's parts but fires the events of this object's
// parts. If only the other's contact part is modified, only our contact listeners are called. The
// other section must still carry its modified state when this runs, otherwise neither event fires.
void TMasterDataConfig::TriggerChangedEvent(TCustomQuilConfig& AConfig) {
  // Runs before the class test, so the base handling also happens for a section of another kind.
  inherited::TriggerChangedEvent(AConfig);
  auto other = dynamic_cast<TMasterDataConfig*>(&AConfig);
  if (!other)
    return;
  if (other->FContactConfig.IsModified())
    FContactConfig.OnChanged().Invoke(nullptr);
  if (other->FContractConfig.IsModified())
    FContractConfig.OnChanged().Invoke(nullptr);
}

TPrintoutAssetManagement::TPrintoutAssetManagement() {
  FReportIds.SetCaseSensitive(false);
  FReportIds.SetDuplicates(TDuplicates::dupIgnore);
  FReportIds.SetSorted(true);
  // Attached last, so that setting up the list above cannot mark a new section as edited.
  AttachReportIdsHandler();
}

void TPrintoutAssetManagement::AttachReportIdsHandler() {
  // The lambda keeps the address of this object. It must therefore not outlive the object, and a
  // list that carried it into another object would go on marking this one.
  FReportIds.SetOnChange([this](TStringList&) { SetAction(TElementAction::eaEdit); });
}

void TPrintoutAssetManagement::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FDefaultReportId = source->FDefaultReportId;
  // Filling the list would otherwise call the handler and mark the section as edited merely
  // because it was copied.
  FReportIds.SetOnChange(nullptr);
  try {
    FReportIds.Assign(source->FReportIds);
  } catch (...) {
    // Without this the list would stay without a handler after a failed copy, and later edits of
    // the report IDs would no longer mark the section. The exception then goes on to the caller.
    AttachReportIdsHandler();
    throw;
  }
  AttachReportIdsHandler();
}

bool TPrintoutAssetManagement::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TPrintoutAssetManagement*>(&AObj);
  return other && FDefaultReportId == other->FDefaultReportId && FReportIds.Equals(other->FReportIds);
}

TPrintoutConfig::TPrintoutConfig() {
  RegisterChildConfig(FAssetManagement);
}

void TPrintoutConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    FAssetManagement.Assign(source->FAssetManagement);
}

bool TPrintoutConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TPrintoutConfig*>(&AObj);
  // Asked from the other side, with the same result: both parts have the same class and the
  // comparison is symmetric.
  return other && other->FAssetManagement.IsStateEqualTo(FAssetManagement);
}

// Guards direct writes to the page size; Assign goes through AssignDeclaredFields instead of this
// setter.
void TQueryManagementConfig::SetRecordCountOfPage(std::int32_t AValue) {
  SetCheckedCount(*this, FRecordCountOfPage, AValue, "RecordCountOfPage", 0);
}

void TQueryManagementConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = OtherOfClass(*this, ASource))
    AssignDeclaredFields(*source);
}

bool TQueryManagementConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TQueryManagementConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

void TTableData::Assign(const TObject& ASource) {
  TQuilData::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  FQueryBases = source->FQueryBases;
  FDisplayInList = source->FDisplayInList;
  FForeignTable = source->FForeignTable;
  FForeignKey = source->FForeignKey;
  FIsMultiTable = source->FIsMultiTable;
  FTableName = source->FTableName;
  FDescription = source->FDescription;
}

bool TTableData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TTableData*>(&AObj);
  // Description and display name are not compared, so two tables that differ only in these count
  // as equal.
  return other && FImageIndex == other->FImageIndex && FQueryBases == other->FQueryBases &&
         FDisplayInList == other->FDisplayInList && FIsMultiTable == other->FIsMultiTable &&
         SameText(FForeignTable, other->FForeignTable) && SameText(FForeignKey, other->FForeignKey) &&
         SameText(FTableName, other->FTableName);
}

// Names the classes that the header declares with QUIL_RECORD, the same set as in the registration
// list; a new record class belongs in both.
QUIL_DEFINE_CLASSES(TDocumentDocumentType, TContractType, TDocumentManagementConfig, TFinancialConfig, TQuilFirstSteps,
                    TvSphereServer, TInventoryConfig, TKnowledgeBaseConfig, TLicenseComparexConfig,
                    TOffice365PortalConfig, TLicenseManagementConfig, TContactConfig, TContractConfig,
                    TMasterDataConfig, TPrintoutAssetManagement, TPrintoutConfig, TQueryManagementConfig, TTableData);

} // namespace quil
