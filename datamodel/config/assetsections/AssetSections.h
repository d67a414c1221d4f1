#pragma once
// Sections of asset management (asset states and the fixed asset queries), the antivirus
// product's installation defaults, communication security, containers and the global
// synchronisation settings of the distributed file repositories.

#include <cstdint>
#include <string>

#include "core/data/RecordRef.h"
#include "datamodel/config/UlvexConfig.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "datamodel/deployment/queries/QueryData.h"

namespace quil {

using TAssetStateList = TObjectList<TAssetState>;
using TQueryDataList = TObjectList<TQueryData>;

inline constexpr const char* CAssetTypeQueryId = "{CC978B80-CECB-417B-B657-9C7B39545C57}";
inline constexpr const char* CLocationQueryId = "{89107117-F31D-4878-BDB0-0D2EDE1BC64E}";
inline constexpr const char* CDepartmentQueryId = "{A2A86413-68F6-4D7C-8E9F-7FD25017026B}";
inline constexpr const char* CCostCenterQueryId = "{A74F0B86-4715-4C59-8471-E22BF1B2A4C5}";
inline constexpr const char* CAssetCollectionQueryId = "{01DED368-3AFA-43A9-90BD-0566C5FE73A7}";

// The five named queries are references into AssetQueries, which holds them; a copy made for
// the database clears the references and keeps the list.
class TAssetManagementConfig : public TCustomQuilConfig {
  QUIL_RECORD(TAssetManagementConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_OBJECT(TAssetStateList, AssetStates, (true), Mapping{});
  QUIL_OWNED_VIA(TQueryData, AssetTypeQuery, GetAssetTypeQuery, AdoptAssetTypeQuery, SerializationMapping{});
  QUIL_OWNED_VIA(TQueryData, LocationQuery, GetLocationQuery, AdoptLocationQuery, SerializationMapping{});
  QUIL_OWNED_VIA(TQueryData, DepartmentQuery, GetDepartmentQuery, AdoptDepartmentQuery, SerializationMapping{});
  QUIL_OWNED_VIA(TQueryData, CostCenterQuery, GetCostCenterQuery, AdoptCostCenterQuery, SerializationMapping{});
  QUIL_OWNED_VIA(TQueryData, AssetCollectionQuery, GetAssetCollectionQuery, AdoptAssetCollectionQuery,
                 SerializationMapping{});
  QUIL_OBJECT(TQueryDataList, AssetQueries, (true));
  QUIL_OBJECT(TAssetManagementCSVImportConfig, CSVImport, (), Mapping{});
  QUIL_OBJECT(TAssetManagementInventoryNumberConfig, InventoryNumber, (), Mapping{});

public:
  TAssetManagementConfig();

  TQueryData* GetAssetTypeQuery() const { return FNamedQueries[0].Get(); }
  TQueryData* GetLocationQuery() const { return FNamedQueries[1].Get(); }
  TQueryData* GetDepartmentQuery() const { return FNamedQueries[2].Get(); }
  TQueryData* GetCostCenterQuery() const { return FNamedQueries[3].Get(); }
  TQueryData* GetAssetCollectionQuery() const { return FNamedQueries[4].Get(); }

  void Assign(const TObject& ASource) override;
  // The two settings records, then asset states and queries position by position.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void PrepareForDatabaseStorage() override;
  // Removes deleted query fields and resets the queries, then the section and its states.
  void ResetAction() override;

protected:
  TQueryData& CreateQuery(const char* AId);

private:
  static const char* FixedQueryId(int AIndex);
  // The list's query with the slot's fixed ID; none when the list lacks it.
  TQueryData* FixedQuery(int AIndex) const;
  // A query read for a reference that is none: it joins the list (or updates the query of
  // its ID there) and the reference points at it.
  void AdoptNamedQuery(int AIndex, std::unique_ptr<TQueryData> AQuery);
  void AdoptAssetTypeQuery(std::unique_ptr<TQueryData> AQuery) { AdoptNamedQuery(0, std::move(AQuery)); }
  void AdoptLocationQuery(std::unique_ptr<TQueryData> AQuery) { AdoptNamedQuery(1, std::move(AQuery)); }
  void AdoptDepartmentQuery(std::unique_ptr<TQueryData> AQuery) { AdoptNamedQuery(2, std::move(AQuery)); }
  void AdoptCostCenterQuery(std::unique_ptr<TQueryData> AQuery) { AdoptNamedQuery(3, std::move(AQuery)); }
  void AdoptAssetCollectionQuery(std::unique_ptr<TQueryData> AQuery) { AdoptNamedQuery(4, std::move(AQuery)); }

  // Reads as none once its query left the list.
  TRecordRef<TQueryData> FNamedQueries[5];
  // Every query of the list is a child configuration while it is there.
  TSubscription FQueriesChanged;
};

inline constexpr TAviraInstallationModules CDefaultAviraInstallationModules{
    TAviraInstallationModule::aimMailScanner, TAviraInstallationModule::aimShellExtensions,
    TAviraInstallationModule::aimWebguard, TAviraInstallationModule::aimRootkits};

// Installation defaults of the managed antivirus product.
class TAviraConfig : public TCustomQuilConfig {
  QUIL_RECORD(TAviraConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(TAviraInstallationModules, ModuleInstallation, CDefaultAviraInstallationModules, Mapping{});
  QUIL_PROPERTY(TAviraInstallationLanguage, InstallationLanguage, TAviraInstallationLanguage::ailEnglish, Mapping{});
  QUIL_PROPERTY(std::string, InstallationPath, "%PROGRAMFILES%\\Avira", Mapping{});
  QUIL_PROPERTY(bool, ShowFirstStepsWizard, true, Mapping{});
  QUIL_PROPERTY(std::string, LicenseEMail, {}, Mapping{});

public:
  void SetModulInstallation(TAviraInstallationModules AValue) { SetModuleInstallation(AValue); }
  void Assign(const TObject& ASource) override;
  // Path and licence address ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TCommunicationConfig : public TCustomQuilConfig {
  QUIL_RECORD(TCommunicationConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, UseSecureCiphers, false, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Containers have no settings of their own: any two are state-equal.
class TContainerConfig : public TCustomQuilConfig {
  QUIL_RECORD(TContainerConfig, TCustomQuilConfig, ObjectMapping{});

public:
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Global settings of repository synchronisation.
class TDistribFileRepositoryConfig : public TCustomQuilConfig {
  QUIL_RECORD(TDistribFileRepositoryConfig, TCustomQuilConfig, ObjectMapping{});
  // Counts read from a file below their minimum are refused and the held value kept.
  QUIL_PROPERTY_SETTER(std::int32_t, NumberOfConnectionErrorsBeforePause, 3, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, NumberOfSyncProcessors, 2, Mapping{});
  // minutes; stored without an edit mark
  QUIL_PROPERTY_SETTER(std::int32_t, TimeMinutesToWaitAfterConnectionFailure, 5, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, ConnectionTimeOut, 30, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, AllowedFileSizeDelta, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
