#pragma once
// Windows updates of a client: the update as the update agent describes it with its
// categories, the container a client sends them in, and the result and log of one
// installation or removal.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/serialization/UlvexPersistenceSerializersAbstract.h"
#include "datamodel/deployment/inventory/ScanDataCommon.h"
#include "model/inventory/Inventory.h"
#include "platform/collections/ObjectList.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Guid.h"

namespace quil {

QUIL_ENUM(TDeploymentAction, std::uint8_t, daNone, daInstallation, daUninstallation, daDetection);
QUIL_ENUM(TDownloadPriority, std::uint8_t, dpNone, dpLow, dpNormal, dpHigh);

// The key of one update on one client.
class TUpdateBaseInfo : public TCustomScanData {
  QUIL_RECORD(TUpdateBaseInfo, TCustomScanData, ObjectMapping{}, MappedTableName{"VW_WindowsUpdates"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, WUMId, Mapping{}, DatabaseMapping{"WumId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, UpdateID, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::int32_t, UpdateRevisionNumber, Mapping{});

public:
  std::string GetDataFileName() const override { return "WindowsUpdates.xml"; }
  const std::string& GetWUMId() const noexcept { return FWUMId; }
  virtual void SetWUMId(const std::string& AValue) { FWUMId = AValue; }
  const std::string& GetUpdateID() const noexcept { return FUpdateID; }
  virtual void SetUpdateID(const std::string& AValue) { FUpdateID = AValue; }
  std::int32_t GetUpdateRevisionNumber() const noexcept { return FUpdateRevisionNumber; }
  virtual void SetUpdateRevisionNumber(std::int32_t AValue) { FUpdateRevisionNumber = AValue; }
  // The three key fields empty and 0.
  virtual void Clear();
  void Assign(const TObject& ASource) override;

protected:
  std::string FWUMId;
  std::string FUpdateID;
  std::int32_t FUpdateRevisionNumber = 0;
};

class TUpdateCategory : public TObject {
  QUIL_CLASS(TUpdateCategory, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, Name, {}, Mapping{});
  QUIL_PROPERTY(std::string, CategoryID, {}, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::string, CategoryType, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Order, 0, Mapping{});

public:
  virtual void Assign(const TObject& ASource);
  // Another category with the same category ID, ignoring case.
  bool Equals(const TObject& AObj) const override;
};

using TUpdateCategoryList = TObjectList<TUpdateCategory>;

// The names, upper-cased, of the update's values that the scanner did not deliver, compared
// exactly. One bit per property of the update rather than a set of texts in every record.
class TUnavailableValueNames {
public:
  bool Contains(std::string_view AName) const noexcept;
  std::size_t Count() const noexcept;
  // In the order of the update's properties.
  std::vector<std::string> Names() const;

private:
  friend class TUpdate;
  std::uint64_t FBits = 0;
};

// One update as the Windows update agent describes it. What the scanner did not deliver is
// known by name: every setter marks its value as delivered.
class TUpdate : public TUpdateBaseInfo {
  QUIL_RECORD(TUpdate, TUpdateBaseInfo, ObjectMapping{}, MappedTableName{"VW_WindowsUpdates"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_SETTER(std::string, Title, {}, Mapping{}, DatabaseMapping{"Title", {dmoReadOnly}});
  QUIL_PROPERTY_SETTER(std::string, Description, {}, Mapping{}, DatabaseMapping{"Description", {dmoReadOnly}});
  QUIL_PROPERTY_SETTER(std::string, AffectedProduct, {}, Mapping{});
  QUIL_PROPERTY_SETTER(bool, AutoSelectOnWebSite, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, CanRequireSource, false, Mapping{});
  QUIL_PROPERTY_SETTER(TWindowsUpdateType, UpdateType, TWindowsUpdateType::utUnknown, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, Severity, {}, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsMandatory, false, Mapping{});
  QUIL_PROPERTY_SETTER(TWindowsUpdateRebootBehavior, RebootBehavior, TWindowsUpdateRebootBehavior::rbCanRequestReboot,
                       Mapping{});
  QUIL_PROPERTY_SETTER(TDownloadPriority, DownloadPriority, TDownloadPriority::dpNone, Mapping{});
  QUIL_PROPERTY_SETTER(bool, AlreadyDownloaded, false, Mapping{});
  QUIL_PROPERTY_SETTER(std::int64_t, MinDownloadSize, 0, Mapping{});
  QUIL_PROPERTY_SETTER(std::int64_t, MaxDownloadSize, 0, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsInstalled, false, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, InstalledBy, {}, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsHidden, false, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, ReleaseNotes, {}, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, LastDeploymentChangeTime, 0.0, AsDateTime, Mapping{"LastDeployChangeTime"});
  QUIL_PROPERTY_SETTER(std::string, DeadLine, {}, Mapping{});
  QUIL_PROPERTY_SETTER(bool, CanRequestUserInput, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, RequiresNetworkConnectivity, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsBeta, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsPresent, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, BrowseOnly, false, Mapping{});
  QUIL_OBJECT(TStringList, DownloadURLs, (), SerializationMapping{});
  QUIL_OBJECT(TStringList, KBIDs, (), SerializationMapping{});
  QUIL_OBJECT(TStringList, Languages, (), SerializationMapping{});
  QUIL_OBJECT(TStringList, MoreInfoUrls, (), SerializationMapping{});
  QUIL_OBJECT(TUpdateCategoryList, Categories, (true), Mapping{});
  QUIL_PROPERTY_SETTER(bool, EulaAccepted, false, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, Eula, {}, Mapping{});
  QUIL_PROPERTY_SETTER(bool, DeltaCompressedContentAvailable, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, DeltaCompressedContentPreferred, false, Mapping{});
  QUIL_PROPERTY_SETTER(TDeploymentAction, DeploymentAction, TDeploymentAction::daNone, Mapping{});
  QUIL_OBJECT(TStringList, SupersededUpdateIDs, (), Mapping{});
  QUIL_OBJECT(TStringList, BundledUpdates, (), Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, InstallDate, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsUninstallable, false, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, UninstallationNotes, {}, Mapping{});
  QUIL_OBJECT(TStringList, UninstallationSteps, (), Mapping{});
  QUIL_PROPERTY_SETTER(bool, UninstallCanRequestUserInput, false, Mapping{});
  QUIL_PROPERTY_SETTER(bool, UninstallRequiresNetworkConnectivity, false, Mapping{});
  QUIL_PROPERTY_SETTER(TWindowsUpdateRebootBehavior, UninstallRebootBehavior,
                       TWindowsUpdateRebootBehavior::rbCanRequestReboot, Mapping{});

public:
  TUpdate();
  void SetWUMId(const std::string& AValue) override;
  void SetUpdateID(const std::string& AValue) override;
  void SetUpdateRevisionNumber(std::int32_t AValue) override;
  void SetClientId(const std::string& AValue) override;
  const TUnavailableValueNames& GetUnavailableValueNames() const noexcept { return FUnavailableValueNames; }
  // Every value empty, false or 0 but the defaults of a new update (installed, reboot on
  // request), and every value unavailable again.
  void Clear() override;
  // The values are written directly: what was unavailable stays so.
  void Assign(const TObject& ASource) override;

private:
  void Delivered(int AIndex) noexcept;
  TUnavailableValueNames FUnavailableValueNames;
};

using TUpdateList = TObjectList<TUpdate>;

// The log of one installation or removal.
class TUpdateResultLog : public TObject, public ISerializable {
  QUIL_CLASS(TUpdateResultLog, TObject, Implements<ISerializable>{});
  QUIL_PROPERTY(bool, DownloadNeeded, false);
  QUIL_PROPERTY(TDateTime, DownloadStartTime, 0.0, AsDateTime);
  QUIL_PROPERTY(TDateTime, DownloadEndTime, 0.0, AsDateTime);
  QUIL_PROPERTY(TDateTime, InstallStartTime, 0.0, AsDateTime);
  QUIL_PROPERTY(TDateTime, InstallEndTime, 0.0, AsDateTime);
  QUIL_PROPERTY(std::string, Title, {});
  QUIL_PROPERTY(std::string, Action, {});
  QUIL_PROPERTY(std::string, Result, {});
  QUIL_PROPERTY(std::string, Severity, {});
  QUIL_PROPERTY(std::string, UpdateType, {});
  QUIL_PROPERTY(std::string, AffectedProduct, {});
  QUIL_PROPERTY(std::string, Error, {});

public:
  // The four times are now.
  TUpdateResultLog();
  void Assign(const TUpdateResultLog& ASource) { AssignDeclaredFields(ASource); }
  void Serialize(TSerializer& ASerializer) override;
  // Leaves everything as it is when the serializer holds no log.
  void Deserialize(TSerializer& ASerializer) override;
};

// Logs in order; the list may own them or only refer to them.
class TUpdateResultLogList : public ISerializable {
public:
  explicit TUpdateResultLogList(bool AOwnsObjects = true) : FItems(AOwnsObjects) {}
  bool OwnsObjects() const noexcept { return FItems.OwnsObjects(); }
  std::size_t Count() const noexcept { return FItems.Count(); }
  TUpdateResultLog* operator[](std::size_t AIndex) const { return FItems[AIndex]; }
  // Takes the log over in an owning list.
  TUpdateResultLog& Add(std::unique_ptr<TUpdateResultLog> ALog) { return FItems.Add(std::move(ALog)); }
  // For a list that only refers to its logs.
  TUpdateResultLog& Add(TUpdateResultLog* ALog) { return FItems.Add(ALog); }
  void Insert(std::size_t AIndex, std::unique_ptr<TUpdateResultLog> ALog) { FItems.Insert(AIndex, std::move(ALog)); }
  std::ptrdiff_t Remove(const TUpdateResultLog* ALog) { return FItems.Remove(ALog); }
  std::ptrdiff_t IndexOf(const TUpdateResultLog* ALog) const noexcept { return FItems.IndexOf(ALog); }
  void Clear() { FItems.Clear(); }

  void Serialize(TSerializer& ASerializer) override;
  // Replaces the logs by those of the serializer's list; a log that cannot be read is logged
  // and skipped. Without a list nothing changes.
  void Deserialize(TSerializer& ASerializer) override;
  // The source's logs instead of this list's: copies in a list that owns its logs, the same
  // logs in one that only refers to them.
  void Assign(const TUpdateResultLogList& ASource);

private:
  TObjectList<TUpdateResultLog> FItems;
};

// The result of one update action on one client.
class TUpdateResult : public TObject, public ISerializable {
  QUIL_CLASS(TUpdateResult, TObject, ObjectMapping{}, MappedTableName{"CLT_WINDOWSUPDATES_LOGS"},
             Implements<ISerializable>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, LogId, NewGuidString(), Mapping{}, DatabaseMapping{"LogId", {dmoKeyField}});
  QUIL_PROPERTY(std::string, ClientID, {}, Mapping{});
  QUIL_PROPERTY(std::string, WUMID, {}, Mapping{});
  QUIL_PROPERTY(TWindowsUpdateOperationType, Action, TWindowsUpdateOperationType::uotInstall, Mapping{});
  QUIL_PROPERTY(TWindowsUpdateResultType, ActionResult, TWindowsUpdateResultType::urtSucceeded, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ResultLogAsXML, Mapping{"LogFile"});
  QUIL_PROPERTY(TDateTime, RunDate, 0.0, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, AffectedProduct, {}, Mapping{});
  QUIL_PROPERTY(std::string, JobExecId, {}, Mapping{}, DatabaseMapping{"JobExecId", {dmoSetNullIfEmpty}});

public:
  TUpdateResult();
  TUpdateResultLog& GetResultLog() const noexcept { return *FResultLog; }
  // The log as an XML document without the encoding in its declaration.
  std::string GetResultLogAsXML() const;
  // Reads the log from such a document.
  void SetResultLogAsXML(const std::string& AValue);
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;

private:
  std::unique_ptr<TUpdateResultLog> FResultLog;
};

// What a client sends of its updates.
class TWindowsUpdateDataContainer : public TObject, public ISerializable {
  QUIL_CLASS(TWindowsUpdateDataContainer, TObject, ObjectMapping{}, Implements<ISerializable>{});
  QUIL_OBJECT(TUpdateList, Updates, (true), Mapping{});
  QUIL_PROPERTY(std::int32_t, LanguageId, 0, Mapping{});

public:
  void Serialize(TSerializer& ASerializer) override;
  void Deserialize(TSerializer& ASerializer) override;
};

} // namespace quil
