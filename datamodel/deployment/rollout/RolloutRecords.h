/*
 * Declares persistent records whose fields are named through QUIL_ macros, with mapping options
 * that give column names, key fields and read-only columns. Fields that carry just a
 * SerializationMapping travel with a serialized object but have no database mapping. Templates,
 * packages, client details and log details own their child lists, while a client's config merely
 * refers to its product key and template. Where an ID and an object describe the same thing side
 * by side, set the object through its setter, which updates the ID as well. Assign copies a record
 * and IsStateEqualTo compares its content, so a new hand-written field has to be added to both.
 */
#pragma once
// Rollout templates that tie an OS deployment together, the drivers and driver packages
// injected into it, the per-client rollout records, the rollout job action and its log.

#include <cstdint>
#include <string>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "datamodel/deployment/answerfiles/AnswerFileRecords.h"
#include "datamodel/deployment/osimages/OsImageRecords.h"
#include "model/jobs/ClientType.h"
#include "model/jobs/JobAction.h"
#include "model/jobs/JobManagement.h"
#include "model/jobs/Template.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// A new TRolloutStatus starts at rsNone. The aborted state comes after the completed one, so a
// test for steps from rsRolloutCompleted upwards takes in aborted rollouts too. Inserting a value
// shifts the numbers of those behind it.
QUIL_ENUM(TRolloutStep, std::uint8_t, rsNone, rsMarkedForRollout, rsBootImageReceived, rsRolloutStarted,
          rsConfigureWindows, rsPostDeployment, rsRolloutCompleted, rsRolloutAborted);
// The order here is not the order of execution: roBootImageReceive and roConfigureWindows stand
// after roFinishRollout, although the matching steps in TRolloutStep come before completion.
QUIL_ENUM(TRolloutOperation, std::uint8_t, roNone, roStartWindowsSetup, roDownloadAnswerFile, roConnectToFileRepo,
          roCheckFileRepoSyncState, roEnableAutoLogin, roStartQueueMonitor, roCleanup, roCleanupAutoStart,
          roFinishRollout, roBootImageReceive, roConfigureWindows, roChangeStateToPostDeployment);
// Shares the wa prefix with TWriterAction below, so new names must stay distinct if both are
// brought into one scope. TWimActions combines several, for example mounting, inserting drivers,
// committing and unmounting.
QUIL_ENUM(TWimAction, std::uint8_t, waLocalStorageCopy, waWimFileMount, waSetupInsertion, waDriverInsertion,
          waWimFileCommit, waWimFileUnmount, waCompressFiles, waUploadToServer, waProcessOnServer, waDeleteLocalStorage,
          waRelease);
using TWimActions = EnumSet<TWimAction>;
// A marquee runs without a position, for work whose extent is not known.
QUIL_ENUM(TProgressKind, std::uint8_t, pkPosition, pkMarquee);
QUIL_ENUM(TWriterAction, std::uint8_t, waPrepareWinPE, waCopyBootImage, waWriteBootMedium);

// The lock password new rollout templates start with. The deployment configuration sets it;
// until then it is empty, so no password is built into the program.
std::string DefaultLockInputPassword();
// A template takes the default when it is built, so a new value reaches templates created
// afterwards and leaves existing ones as they are. Set it before the first template is created.
void SetDefaultLockInputPassword(const std::string& AValue);

// One job collection run after the rollout, in priority order.
class TJobCollectionLink : public TQuilData {
  QUIL_RECORD(TJobCollectionLink, TQuilData, ObjectMapping{},
              MappedTableName{"SYS_OSD_RolloutTemplates_JobCollections"});
  using enum TDatabaseMappingOption;
  // Link ID, template ID and collection ID form the key together, so changing one of them
  // addresses a different row.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY(std::string, TemplateId, {}, DatabaseMapping{"TemplateId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, CollectionId, {}, DatabaseMapping{"CollectionId", {dmoKeyField}}, Mapping{});
  // Counted from 0 among the live links of the template, which renumbers it when links are moved.
  QUIL_PROPERTY(std::int32_t, Priority, 0, Mapping{});
  // Travels with a serialized link; in the database the link knows its collection by CollectionId
  // alone.
  QUIL_OBJECT(TTemplate, JobCollection, (), SerializationMapping{});

public:
  // Copies the given template into the owned one without marking the link.
  void SetJobCollection(const TTemplate* AValue);
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TJobCollectionLinkList = TObjectList<TJobCollectionLink>;

// The central record of a deployment. Operating system, answer file, boot image and product key
// are each held twice, as the ID that is stored and as an owned copy of the item. The list of job
// collections and the list of driver package IDs report changes back to the template, which marks
// itself edited.
class TRolloutTemplate : public TQuilData {
  QUIL_RECORD(TRolloutTemplate, TQuilData, ObjectMapping{}, MappedTableName{"SYS_OSD_RolloutTemplates"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"TemplateId", {dmoKeyField}}, Mapping{"TemplateId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(bool, IsInteractive, false, Mapping{});
  // The parent of a template is its folder, hence the different column name.
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderId"});
  // An empty ID is written as NULL and not as an empty string, so a template without an operating
  // system refers to no row. The other optional IDs work the same way.
  QUIL_PROPERTY(std::string, OsId, {}, DatabaseMapping{"OsId", {dmoSetNullIfEmpty}}, Mapping{});
  // The aggregation names OsId as the field that ties the object to its row, so the two must
  // agree; SetOperatingSystem sees to that.
  QUIL_OBJECT(TOperatingSystem, OperatingSystem, (), MappingAggregation{"OperatingSystem", "OsId", false});
  QUIL_PROPERTY(std::string, AnswerFileId, {}, DatabaseMapping{"AnswerFileId", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_OBJECT(TAnswerFile, AnswerFile, (), MappingAggregation{"AnswerFile", "AnswerFileId", false});
  QUIL_PROPERTY(std::string, ImageId, {}, DatabaseMapping{"ImageId", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_OBJECT(TBootImage, BootImage, (), MappingAggregation{"BootImage", "ImageId", false});
  QUIL_PROPERTY(std::string, ProductKeyId, {}, DatabaseMapping{"ProductKeyId", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_OBJECT(TProductKey, ProductKey, (), MappingAggregation{"ProductKey", "ProductKeyId", false}, Mapping{});
  // Created with true, the list owns its links. Deleted links may remain in it, so its count can
  // exceed the number of live links.
  QUIL_OBJECT(TJobCollectionLinkList, JobCollectionLinks, (true), SerializationMapping{});
  QUIL_OBJECT(TStringList, DriverPackageIds, (), SerializationMapping{});
  QUIL_PROPERTY(std::string, Language, {}, DatabaseMapping{"Language", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(std::string, OsEdition, {}, DatabaseMapping{"OsEdition", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(std::string, WimEntryEdition, {}, DatabaseMapping{"WimEntryEdition", {dmoSetNullIfEmpty}}, Mapping{});
  // Image indexes in a WIM file start at 1, which leaves 0 free for no entry; it is written as
  // NULL.
  QUIL_PROPERTY(std::int32_t, WimEntryIndex, 0, Mapping{}, DatabaseMapping{"WimEntryIndex", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(bool, LockInput, true, Mapping{});
  // Encryption is requested separately for the database and for serialization; dropping it from
  // one mapping would write the password there in clear text. The initial value is read from the
  // shared default for each new template.
  QUIL_PROPERTY(std::string, LockInputPassword, DefaultLockInputPassword(),
                DatabaseMapping{"LockInputPassword", {TMappingOption::moCrypted}, {dmoSetNullIfEmpty}},
                SerializationMapping{"LockInputPassword", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(bool, LockInputHidden, false, Mapping{});
  // Computed when read and without a setter, so it cannot be assigned.
  QUIL_PROPERTY_GETTER(bool, IsSynced, Mapping{});

public:
  TRolloutTemplate();
  ~TRolloutTemplate() override;

  // An item equal to the owned one changes nothing.
  void SetOperatingSystem(const TOperatingSystem& AValue);
  void SetAnswerFile(const TAnswerFile& AValue);
  void SetBootImage(const TBootImage& AValue);
  void SetProductKey(const TProductKey& AValue);
  bool GetIsSynced() const;

  // Brings priorities in line with the list order after links have been rearranged. It has no
  // effect while an update is pending, so call it once the update has ended.
  void UpdateJobCollectionLinkPriorities();
  // The number of live links before it; 0 for a link not in the list.
  std::int32_t PositionOf(const TJobCollectionLink& ALink) const;

  // Resets the links along with the template.
  void ResetAction() override;
  // Compares class and ID, whereas IsStateEqualTo below compares content.
  bool Equals(const TObject& AObj) const override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiRolloutTemplate; }
  // Deleting a folder and deleting a single template are governed by separate permissions, so the
  // two IDs must stay different.
  std::string GetDeleteFolderPermissionId() const override { return "{A9798624-AC53-4B70-A577-9F669436E5BA}"; }
  std::string GetDeleteItemPermissionId() const override { return "{7762AEBF-3F30-4301-A585-34257F6A3FC4}"; }

private:
  void JobCollectionChanged(TObject* AItem, TCollectionChangedAction AAction);
  // Kept so that the destructor can end the subscription, whose callback points at this object.
  TSubscription FLinksSubscription;
};

// One driver, described by its INF file.
class TDriver : public TQuilData {
  QUIL_RECORD(TDriver, TQuilData, ObjectMapping{}, MappedTableName{"SYS_OSD_Drivers"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ID", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, DatabaseMapping{"Description", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(std::string, InfContent, {}, Mapping{});
  // Stands for the whole INF text when two drivers are compared, so it has to be renewed whenever
  // InfContent changes.
  QUIL_PROPERTY(std::string, InfContentHash, {}, Mapping{});
  // Sorted and free of duplicates, like OSArchitectures and OSArchitectureNames; the constructor
  // sets that up.
  QUIL_OBJECT(TStringList, OSVersions, (), Mapping{});
  QUIL_OBJECT(TStringList, OSArchitectures, (), Mapping{});
  QUIL_PROPERTY(std::string, Version, {}, Mapping{});
  QUIL_PROPERTY(std::string, Provider, {}, Mapping{});
  QUIL_PROPERTY(std::string, DriverClass, {}, Mapping{});
  QUIL_PROPERTY(std::string, DriverClassGUID, {}, Mapping{});
  // From here to the end of the fields nothing is a database column. A driver loaded from its
  // table has these at their defaults until other code fills them, which matters as
  // SupportedArchitectures takes part in IsStateEqualTo.
  QUIL_OBJECT(TStringList, Files, (), SerializationMapping{});
  QUIL_PROPERTY(std::string, RootPath, {}, SerializationMapping{});
  QUIL_OBJECT(TStringList, OSNames, (), SerializationMapping{});
  QUIL_OBJECT(TStringList, OSArchitectureNames, (), SerializationMapping{});
  QUIL_PROPERTY(TOSArchitectures, SupportedArchitectures, {}, SerializationMapping{});

public:
  TDriver();
  // The INF hash ignoring case and the supported architectures; nothing else.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Assign(const TObject& ASource) override;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiDriver; }

private:
  // True just while Assign copies the lists, so their change callbacks do not mark the driver
  // edited.
  bool FAssigning = false;
};

// The driver's data as a package shows it.
class TDriverPackageLinkDetail : public TQuilData {
  // Maps the same table as TDriver but carries fewer fields: the INF text, its hash and the file
  // list are left out.
  QUIL_RECORD(TDriverPackageLinkDetail, TQuilData, ObjectMapping{}, MappedTableName{"SYS_OSD_Drivers"});
  using enum TDatabaseMappingOption;
  // The driver's ID, which TDriverPackageLink::SetDriverID keeps equal to the link's DriverID.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ID", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, DatabaseMapping{"Name", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, DatabaseMapping{"Description", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(std::string, Version, {}, Mapping{});
  QUIL_PROPERTY(std::string, Provider, {}, Mapping{});
  QUIL_OBJECT(TStringList, OSVersions, (), DatabaseMapping{"OSVersions", {dmoReadOnly}}, Mapping{});
  QUIL_OBJECT(TStringList, OSArchitectures, (), DatabaseMapping{"OSArchitectures", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(std::string, DriverClassGUID, {}, DatabaseMapping{"DriverClassGUID", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(std::string, DriverClass, {}, DatabaseMapping{"DriverClass", {dmoReadOnly}}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A driver in a package; the package is the link's parent.
class TDriverPackageLink : public TQuilData {
  QUIL_RECORD(TDriverPackageLink, TQuilData, ObjectMapping{}, MappedTableName{"SYS_OSD_DRIVERPACKAGE_LINKS"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ID", {dmoKeyField}}, Mapping{});
  // Not a separate field: it is the inherited parent ID under another name, so setting either
  // changes both.
  QUIL_PROPERTY_ACCESSORS(std::string, PackageID, DatabaseMapping{"PackageID", {dmoSetNullIfEmpty}}, Mapping{});
  // Has a setter of its own because the ID has to reach the details as well.
  QUIL_PROPERTY_SETTER(std::string, DriverID, {}, Mapping{});
  QUIL_OBJECT(TDriverPackageLinkDetail, Details, (), MappingAggregation{"Details", "DriverID", false});
  // Has no mapping, so it is neither stored nor serialized but derived from the details.
  QUIL_PROPERTY_GETTER(TOSArchitectures, OSArchitectures);

public:
  const std::string& GetPackageID() const { return GetParentId(); }
  void SetPackageID(const std::string& AValue) { SetParentId(AValue); }
  // The name belongs to the driver, so it comes from the details and the link maps none.
  const std::string& GetName() const override { return FDetails.GetName(); }
  void SetName(const std::string& AValue) override;
  // Read from the details' architecture names the first time it is asked for.
  TOSArchitectures GetOSArchitectures() const;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Mutable because the const getter fills it on first use. Empty means not read yet, and Assign
  // empties it when the details are replaced.
  mutable TOSArchitectures FArchitectures;
};

using TDriverPackageLinkList = TObjectList<TDriverPackageLink>;

// Packages form a tree through ParentID, and each holds links to drivers, not the drivers
// themselves. The same driver can therefore be in several packages.
class TDriverPackage : public TQuilHierarchyData {
  QUIL_RECORD(TDriverPackage, TQuilHierarchyData, ObjectMapping{}, MappedTableName{"SYS_OSD_DRIVERPACKAGES"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ID", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentID, DatabaseMapping{"ParentID", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // Mapped through GetDrivers, since the list is declared by hand below and not by the macro.
  QUIL_OBJECT_VIA(TDriverPackageLinkList, Drivers, GetDrivers, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, DatabaseMapping{"Description", {dmoSetNullIfEmpty}}, Mapping{});

public:
  const std::string& GetParentID() const { return GetParentId(); }
  void SetParentID(const std::string& AValue) { SetParentId(AValue); }
  TDriverPackageLinkList& GetDrivers() noexcept { return FDrivers; }
  const TDriverPackageLinkList& GetDrivers() const noexcept { return FDrivers; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiDriverPackage; }

private:
  // Owns the links; removing the package's link object leaves the driver record alone.
  TDriverPackageLinkList FDrivers{true};
};

// How far the rollout of one client has come.
class TRolloutStatus : public TQuilData {
  QUIL_RECORD(TRolloutStatus, TQuilData, ObjectMapping{}, MappedTableName{"CLT_OSD_RolloutStatus"});
  using enum TDatabaseMappingOption;
  // The client's ID serves as the key, so a client has one status row and a new rollout overwrites
  // the previous status.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ClientId", {dmoKeyField}}, Mapping{"ClientId"});
  QUIL_PROPERTY(TRolloutStep, Step, TRolloutStep::rsNone, Mapping{});
  QUIL_PROPERTY(std::string, RolloutTemplateJobId, {}, DatabaseMapping{"RolloutTemplateJobId", {dmoSetNullIfEmpty}},
                Mapping{});
  // 0 until a start time has been set.
  QUIL_PROPERTY(TDateTime, RolloutStartDateTime, 0, AsDateTime, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TOsIdentifierList = TObjectList<TOsIdentifier>;

// Deployment details of one client.
class TClientDetailsData : public TQuilData {
  // Names no table, unlike the records it is put together from.
  QUIL_RECORD(TClientDetailsData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"});
  QUIL_OBJECT(TProductKey, ProductKey, (), Mapping{});
  QUIL_OBJECT(TRolloutStatus, RolloutStatus, (), Mapping{});
  QUIL_OBJECT(TRolloutTemplate, RolloutTemplate, (), Mapping{});
  QUIL_OBJECT(TOsIdentifierList, OsIdentifiers, (true), Mapping{});
  // The mapping gives no name of its own, so the spelling of this property is part of the mapped
  // format; correcting it would break the match with existing data.
  QUIL_OBJECT(TStringList, MacAdress, (), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// The rollout settings of one client; a plain persistent object, not a data item.
class TClientRolloutConfig : public TObject {
  // Read from a view but written to a table. Columns that belong to the view alone must carry
  // dmoReadOnly, or a save would try to write them to CLT_OSD_Config.
  QUIL_RECORD(TClientRolloutConfig, TObject, ObjectMapping{}, MappedTableName{"VW_OSD_ClientRolloutConfig"},
              MappedWriteTableName{"CLT_OSD_Config"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, ClientId, {}, DatabaseMapping{"ClientId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, CurrentName, {}, DatabaseMapping{"CurrentName", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(std::string, NewClientName, {}, Mapping{});
  QUIL_PROPERTY(std::string, MacAddress, {}, DatabaseMapping{"MacAddress", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(TClientType, ClientType, TClientType::ctApplication, DatabaseMapping{"ClientType", {dmoReadOnly}},
                Mapping{});
  QUIL_PROPERTY(std::string, ProductKeyId, {}, DatabaseMapping{"ProductKeyId", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(std::string, RolloutTemplateId, {}, DatabaseMapping{"RolloutTemplateId", {dmoSetNullIfEmpty}},
                Mapping{});
  // The job and its execution travel with a serialized config but are not saved with it.
  QUIL_PROPERTY(std::string, JobId, {}, SerializationMapping{});
  QUIL_PROPERTY(std::string, JobExecId, {}, SerializationMapping{});
  QUIL_PROPERTY(std::string, CurrentDescription, {}, DatabaseMapping{"CurrentDescription", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(std::string, NewDescription, {}, DatabaseMapping{"NewDescription", {dmoSetNullIfEmpty}}, Mapping{});

public:
  // Not owned; the matching ID follows the item set (empty for none).
  TProductKey* GetProductKey() const noexcept { return FProductKey.Get(); }
  void SetProductKey(TProductKey* AValue);
  TRolloutTemplate* GetRolloutTemplate() const noexcept { return FRolloutTemplate.Get(); }
  void SetRolloutTemplate(TRolloutTemplate* AValue);

  bool Equals(const TObject& AObj) const override;
  // Must stay in step with Equals: both use the client ID and nothing else. Changing ClientId
  // while the object sits in a hash container would make it impossible to find.
  std::int32_t GetHashCode() const override;
  // Takes its own class and not a TObject, so it is an overload and no override; a call through a
  // TObject reference does not reach it.
  void Assign(const TClientRolloutConfig& ASource);

private:
  // These point at objects owned elsewhere and carry no mapping. What is stored is ProductKeyId
  // and RolloutTemplateId, which the setters above keep up to date.
  TRecordRef<TProductKey> FProductKey;
  TRecordRef<TRolloutTemplate> FRolloutTemplate;
};

// Drives one rollout step on the client.
class TRolloutJobAction : public TJobAction {
  QUIL_RECORD(TRolloutJobAction, TJobAction, ObjectMapping{});
  QUIL_PROPERTY(TRolloutOperation, Operation, TRolloutOperation::roNone, Mapping{});
  QUIL_PROPERTY(std::string, DefaultDomainName, {}, Mapping{});
  QUIL_PROPERTY(std::string, OsdLicenseId, {}, Mapping{});
  // Encrypted when serialized; the action has no database mapping for it.
  QUIL_PROPERTY(std::string, AdminPassword, {}, SerializationMapping{"AdminPassword", {TMappingOption::moCrypted}});

public:
  TQuilItemKind GetJobKind() const override { return TQuilItemKind::aiRolloutTemplate; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Adds no fields to TJobAction; what sets it apart is its class, so it needs its own type to be
// told from other actions.
class TRolloutTemplateJobAction : public TJobAction {
  QUIL_RECORD(TRolloutTemplateJobAction, TJobAction, ObjectMapping{});
};

class TRolloutJobLogItem : public TQuilData {
  // Read through a view and written to the table beneath it. EndDate, Result and ItemPosition are
  // read-only and so come from the view; setting them on an item has no effect on what is saved.
  QUIL_RECORD(TRolloutJobLogItem, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_OSD_RolloutJobs_Logs_Items"},
              MappedWriteTableName{"SYS_OSD_RolloutJobs_Logs_Items"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY(std::string, RolloutExecId, {}, Mapping{});
  QUIL_PROPERTY(std::string, JobId, {}, Mapping{});
  QUIL_PROPERTY(std::string, MessageText, {}, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, MessageKind, TQuilItemKind::aiNone, Mapping{});
  QUIL_PROPERTY(TDateTime, StartDate, 0, AsDateTime, Mapping{});
  QUIL_PROPERTY(TDateTime, EndDate, 0, AsDateTime, DatabaseMapping{"EndDate", {dmoReadOnly}}, Mapping{});
  // The column and the serialized name are both Result, not the property's name.
  QUIL_PROPERTY(TJobResult, JobResult, TJobResult::jrNone, DatabaseMapping{"Result", {dmoReadOnly}}, Mapping{"Result"});
  QUIL_PROPERTY(std::int32_t, ItemPosition, 0, DatabaseMapping{"ItemPosition", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY(std::string, LogId, {}, DatabaseMapping{"LogId", {dmoSetNullIfEmpty}}, Mapping{});

public:
  bool Equals(const TObject& AObj) const override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TRolloutJobLogItemList = TObjectList<TRolloutJobLogItem>;

// The log of one rollout execution together with its entries, which it owns. It is mapped to a
// view and names no table for writing.
class TRolloutJobLogDetails : public TQuilData {
  QUIL_RECORD(TRolloutJobLogDetails, TQuilData, ObjectMapping{}, MappedTableName{"VW_OSD_RolloutJobLogDetails"});
  using enum TDatabaseMappingOption;
  // The execution's ID, so two rollouts of the same client have separate details.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ExecId", {dmoKeyField}}, Mapping{"ExecId"});
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{});
  QUIL_PROPERTY(std::string, ComputerName, {}, Mapping{});
  QUIL_PROPERTY(std::string, JobName, {}, Mapping{});
  QUIL_OBJECT(TRolloutJobLogItemList, LogEntries, (true), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
