#include "datamodel/config/furthersections/FurtherSections.h"

#include "core/common/UpdateScope.h"
#include "core/lists/CollectionUpdater.h"
#include "datamodel/startup/QuilDataStartup.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TDocumentManagementConfig::TDocumentManagementConfig() { RegisterConfigList(FDocumentTypes); }

void TDocumentManagementConfig::SetMaxDocumentSize(std::int32_t AValue) {
  SetCheckedCount(*this, FMaxDocumentSize, AValue, "MaxDocumentSize", 0);
}

void TDocumentManagementConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FMaxDocumentSize = LSource->FMaxDocumentSize;
  TUpdateScope LUpdate(*this);
  TCollectionUpdater<TDocumentDocumentType>::UpdateSingleList(LSource->FDocumentTypes, FDocumentTypes,
                                                               AllUpdateActions);
}

bool TDocumentManagementConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TDocumentManagementConfig*>(&AObj);
  return LOther && FMaxDocumentSize == LOther->FMaxDocumentSize &&
         ListsStateEqual(FDocumentTypes, LOther->FDocumentTypes);
}

void TFinancialConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TFinancialConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TFinancialConfig*>(&AObj);
  return LOther && SameText(FCurrencyCode, LOther->FCurrencyCode);
}

void TQuilFirstSteps::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TQuilFirstSteps::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQuilFirstSteps*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

void TvSphereServer::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TvSphereServer::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TvSphereServer*>(&AObj);
  return LOther && GetAction() == LOther->GetAction() && DeclaredFieldsEqual(*LOther);
}

TInventoryConfig::TInventoryConfig() { RegisterConfigList(FvSphereServers); }

void TInventoryConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FHyperVIdentification = LSource->FHyperVIdentification;
  SharedCollectionUpdater<TInventoryConfig, TvSphereServer>().UpdateList(LSource->FvSphereServers, FvSphereServers);
}

bool TInventoryConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TInventoryConfig*>(&AObj);
  return LOther && FHyperVIdentification == LOther->FHyperVIdentification &&
         ListsStateEqual(FvSphereServers, LOther->FvSphereServers);
}

bool TKnowledgeBaseConfig::IsStateEqualTo(const TQuilData& AObj) const {
  return dynamic_cast<const TKnowledgeBaseConfig*>(&AObj) != nullptr;
}

void TLicenseComparexConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TLicenseComparexConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseComparexConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

void TOffice365PortalConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TOffice365PortalConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TOffice365PortalConfig*>(&AObj);
  return LOther && SameText(FPortalLink, LOther->FPortalLink);
}

TLicenseManagementConfig::TLicenseManagementConfig() {
  RegisterChildConfig(FLicenseComparex);
  RegisterChildConfig(FOffice365Portal);
}

void TLicenseManagementConfig::SetTarnDetectionPatternResultCountLimit(std::int32_t AValue) {
  SetCheckedCount(*this, FTarnDetectionPatternResultCountLimit, AValue, "TarnDetectionPatternResultCountLimit", 0);
}

void TLicenseManagementConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FTarnDetectionPatternResultCountLimit = LSource->FTarnDetectionPatternResultCountLimit;
  FLicenseComparex.Assign(LSource->FLicenseComparex);
  FOffice365Portal.Assign(LSource->FOffice365Portal);
}

bool TLicenseManagementConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TLicenseManagementConfig*>(&AObj);
  return LOther && FTarnDetectionPatternResultCountLimit == LOther->FTarnDetectionPatternResultCountLimit &&
         FLicenseComparex.IsStateEqualTo(LOther->FLicenseComparex) &&
         FOffice365Portal.IsStateEqualTo(LOther->FOffice365Portal);
}

const std::string& TContactConfig::GetContactSpecificValue(TQuilLanguage ALanguage) const {
  return FContactSpecificValues[static_cast<std::size_t>(ALanguage)];
}

void TContactConfig::SetContactSpecificValue(TQuilLanguage ALanguage, const std::string& AValue) {
  auto& LValue = FContactSpecificValues[static_cast<std::size_t>(ALanguage)];
  if (LValue == AValue) return;
  LValue = AValue;
  SetAction(TElementAction::eaEdit);
}

void TContactConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FIsClientAssignmentForLogonClientsEnabled = LSource->FIsClientAssignmentForLogonClientsEnabled;
  FImportCriteria = LSource->FImportCriteria;
  FContactSpecificValues = LSource->FContactSpecificValues;
  FContactCustomFieldIdsOrdered.Assign(LSource->FContactCustomFieldIdsOrdered);
}

bool TContactConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TContactConfig*>(&AObj);
  return LOther && FIsClientAssignmentForLogonClientsEnabled == LOther->FIsClientAssignmentForLogonClientsEnabled &&
         FImportCriteria == LOther->FImportCriteria && FContactSpecificValues == LOther->FContactSpecificValues &&
         FContactCustomFieldIdsOrdered.Equals(LOther->FContactCustomFieldIdsOrdered);
}

TContractConfig::TContractConfig() { RegisterConfigList(FContractTypes); }

void TContractConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  TUpdateScope LUpdate(*this);
  SharedCollectionUpdater<TContractConfig, TContractType>().UpdateList(LSource->FContractTypes, FContractTypes);
}

bool TContractConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TContractConfig*>(&AObj);
  return LOther && ListsStateEqual(FContractTypes, LOther->FContractTypes);
}

TMasterDataConfig::TMasterDataConfig() {
  RegisterChildConfig(FContactConfig);
  RegisterChildConfig(FContractConfig);
}

void TMasterDataConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FContactConfig.Assign(LSource->FContactConfig);
  FContractConfig.Assign(LSource->FContractConfig);
}

bool TMasterDataConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TMasterDataConfig*>(&AObj);
  return LOther && FContactConfig.IsStateEqualTo(LOther->FContactConfig) &&
         FContractConfig.IsStateEqualTo(LOther->FContractConfig);
}

void TMasterDataConfig::TriggerChangedEvent(TCustomQuilConfig& AConfig) {
  inherited::TriggerChangedEvent(AConfig);
  auto LOther = dynamic_cast<TMasterDataConfig*>(&AConfig);
  if (!LOther) return;
  if (LOther->FContactConfig.IsModified()) FContactConfig.OnChanged().Invoke(nullptr);
  if (LOther->FContractConfig.IsModified()) FContractConfig.OnChanged().Invoke(nullptr);
}

TPrintoutAssetManagement::TPrintoutAssetManagement() {
  FReportIds.SetCaseSensitive(false);
  FReportIds.SetDuplicates(TDuplicates::dupIgnore);
  FReportIds.SetSorted(true);
  AttachReportIdsHandler();
}

void TPrintoutAssetManagement::AttachReportIdsHandler() {
  FReportIds.SetOnChange([this](TStringList&) { SetAction(TElementAction::eaEdit); });
}

void TPrintoutAssetManagement::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FDefaultReportId = LSource->FDefaultReportId;
  FReportIds.SetOnChange(nullptr);
  try {
    FReportIds.Assign(LSource->FReportIds);
  } catch (...) {
    AttachReportIdsHandler();
    throw;
  }
  AttachReportIdsHandler();
}

bool TPrintoutAssetManagement::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TPrintoutAssetManagement*>(&AObj);
  return LOther && FDefaultReportId == LOther->FDefaultReportId && FReportIds.Equals(LOther->FReportIds);
}

TPrintoutConfig::TPrintoutConfig() { RegisterChildConfig(FAssetManagement); }

void TPrintoutConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) FAssetManagement.Assign(LSource->FAssetManagement);
}

bool TPrintoutConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TPrintoutConfig*>(&AObj);
  return LOther && LOther->FAssetManagement.IsStateEqualTo(FAssetManagement);
}

void TQueryManagementConfig::SetRecordCountOfPage(std::int32_t AValue) {
  SetCheckedCount(*this, FRecordCountOfPage, AValue, "RecordCountOfPage", 0);
}

void TQueryManagementConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = OtherOfClass(*this, ASource)) AssignDeclaredFields(*LSource);
}

bool TQueryManagementConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TQueryManagementConfig*>(&AObj);
  return LOther && DeclaredFieldsEqual(*LOther);
}

void TTableData::Assign(const TObject& ASource) {
  TQuilData::Assign(ASource);
  auto LSource = OtherOfClass(*this, ASource);
  if (!LSource) return;
  FQueryBases = LSource->FQueryBases;
  FDisplayInList = LSource->FDisplayInList;
  FForeignTable = LSource->FForeignTable;
  FForeignKey = LSource->FForeignKey;
  FIsMultiTable = LSource->FIsMultiTable;
  FTableName = LSource->FTableName;
  FDescription = LSource->FDescription;
}

bool TTableData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TTableData*>(&AObj);
  return LOther && FImageIndex == LOther->FImageIndex && FQueryBases == LOther->FQueryBases &&
         FDisplayInList == LOther->FDisplayInList && FIsMultiTable == LOther->FIsMultiTable &&
         SameText(FForeignTable, LOther->FForeignTable) && SameText(FForeignKey, LOther->FForeignKey) &&
         SameText(FTableName, LOther->FTableName);
}

QUIL_DEFINE_CLASSES(
    TDocumentDocumentType, TContractType, TDocumentManagementConfig, TFinancialConfig, TQuilFirstSteps,
    TvSphereServer, TInventoryConfig, TKnowledgeBaseConfig, TLicenseComparexConfig,
    TOffice365PortalConfig, TLicenseManagementConfig, TContactConfig, TContractConfig,
    TMasterDataConfig, TPrintoutAssetManagement, TPrintoutConfig, TQueryManagementConfig, TTableData);

} // namespace quil
