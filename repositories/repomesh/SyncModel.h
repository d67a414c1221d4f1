/*
 * Declares the data that synchronising file repositories works with: what to copy or delete, how
 * far a transfer has come, and what a repository holds. A TSyncTask names one repository and
 * carries the file operations for it; the tasks derived from it add their own copy-or-delete
 * choice and fix the content type in their constructors. TSyncTaskList owns tasks and caches the
 * disk space they need together. Progress goes through one shared monitor, which is set and
 * fetched by free functions. The load request and its response exchange the repository list along
 * with a data version.
 */
#pragma once
// The model with which the management server fills its repositories: sync tasks made of file
// operations, transfer progress, repository items per content kind, the repository-to-container
// assignment, manual sync jobs, content-type conversions and the repository-list transfer objects.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/QuilItemKind.h"
#include "datamodel/repos/DistribFileRepo.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "model/servercalls/DataTransfer.h"
#include "platform/rtl/Classes.h"

namespace quil {

QUIL_ENUM(TSyncOperationType, std::uint8_t, otCopyFile, otCopyDirectory, otDeleteFile, otDeleteDirectory,
          otCreateTextFile);
// A type of its own beside TFileRepoItemOperation, although both choose between copy and delete:
// the OSD classes take this one, the vulnerability and Avira classes the other.
QUIL_ENUM(TOSDFileOperation, std::uint8_t, foCopyOSDItem, foDeleteOSDItem);
QUIL_ENUM(TFileRepoItemOperation, std::uint8_t, ioCopyFileRepoItem, ioDeleteFileRepoItem);

// A new operation starts as otCopyFile with empty paths, so code that builds any other kind has to
// set OperationType itself.
class TSyncOperation : public TObject {
  QUIL_CLASS(TSyncOperation, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, SourcePath, {}, Mapping{});
  QUIL_PROPERTY(std::string, TargetPath, {}, Mapping{});
  QUIL_PROPERTY(TSyncOperationType, OperationType, TSyncOperationType::otCopyFile, Mapping{});
  QUIL_OBJECT(TStringList, TextFileContent, (), Mapping{});
};
using TSyncOperationList = TObjectList<TSyncOperation>;

// Base of the tasks for one repository. FileRepoId is the property marked as database key here;
// TaskId gets a fresh GUID for each new object, so two tasks for the same repository can still be
// told apart.
class TSyncTask : public TObject {
  QUIL_CLASS(TSyncTask, TObject, ObjectMapping{});
  QUIL_PROPERTY(std::string, ItemId, {}, Mapping{});
  QUIL_PROPERTY(std::string, TaskId, NewGuidString(), Mapping{});
  QUIL_PROPERTY(std::string, FileRepoId, {}, DatabaseMapping{"FileRepoId", {TDatabaseMappingOption::dmoKeyField}},
                Mapping{});
  // Client commands are only the starting value. The derived tasks replace it in their
  // constructors; a plain TSyncTask keeps it until somebody sets another type.
  QUIL_PROPERTY(TDfrContentType, ContentType, TDfrContentType::ctClientCommands, Mapping{});
  QUIL_OBJECT(TSyncOperationList, Operations, (true), Mapping{});
  QUIL_PROPERTY(std::int64_t, RequiredDiskSpace, 0, Mapping{});

public:
  TSyncTask() = default;
  // Fills the backing field directly and takes the string by value, so a caller can move its id
  // in. All other properties keep their defaults, the new TaskId included.
  explicit TSyncTask(std::string AFileRepoId) { FFileRepoId = std::move(AFileRepoId); }
};

// Owns its tasks; RequiredDiskSpace is their sum after every add, insert and remove.
class TSyncTaskList {
public:
  std::size_t Count() const noexcept { return FItems.size(); }
  // The pointer is only lent: the list keeps the task in a unique_ptr, so the pointer is dead once
  // that task has been removed or replaced.
  TSyncTask* Get(std::size_t AIndex) const;
  // Takes ownership and hands back a reference for further filling. The task itself lives on the
  // heap, so the reference survives a later growth of the vector. Disk space that is set through
  // it after the call is not yet in the sum.
  TSyncTask& Add(std::unique_ptr<TSyncTask> ATask);
  void Insert(std::size_t AIndex, std::unique_ptr<TSyncTask> ATask);
  std::ptrdiff_t IndexOf(const TSyncTask* ATask) const noexcept;
  // Answers the former position, or -1.
  std::ptrdiff_t Remove(const TSyncTask* ATask);
  // Replaces the task at AIndex; the sum stays as it was.
  void Set(std::size_t AIndex, std::unique_ptr<TSyncTask> ATask);
  // Answers the cached sum without looking at the tasks. With tasks of 100 and 50 bytes it gives
  // 150; raising the second to 80 afterwards still gives 150 until the next add, insert or remove.
  std::int64_t RequiredDiskSpace() const noexcept { return FRequiredDiskSpace; }

private:
  // The one helper for the cached sum; a new method that changes the set of tasks has to call it,
  // or the sum goes stale.
  void Recompute() noexcept;
  // Sole owner of the tasks, which also makes the list movable but not copyable.
  std::vector<std::unique_ptr<TSyncTask>> FItems;
  std::int64_t FRequiredDiskSpace = 0;
};

// The mapped name belongs to this class and not to TSyncTask, so each derived task type is tied to
// its own database object.
class TOSDSyncTask : public TSyncTask {
  QUIL_CLASS(TOSDSyncTask, TSyncTask, ObjectMapping{}, MappedTableName{"SYS_OSD_RepoMesh"});
  QUIL_PROPERTY(TOSDFileOperation, FileOperation, TOSDFileOperation::foCopyOSDItem, Mapping{});

public:
  // The default argument makes this the default constructor too, so a task created without a
  // repository id also gets the right content type.
  explicit TOSDSyncTask(std::string AFileRepoId = {}) : TSyncTask(std::move(AFileRepoId)) {
    // Runs after the base constructor and replaces its ctClientCommands default. Without it the
    // task would pass for a client command task.
    SetContentType(TDfrContentType::ctOSDeployment);
  }
};

class TVulnerabilitySyncTask : public TSyncTask {
  QUIL_CLASS(TVulnerabilitySyncTask, TSyncTask, ObjectMapping{}, MappedTableName{"SYS_Sec_OvalDefinitions_RepoMesh"});
  QUIL_PROPERTY(TFileRepoItemOperation, FileOperation, TFileRepoItemOperation::ioCopyFileRepoItem, Mapping{});

public:
  explicit TVulnerabilitySyncTask(std::string AFileRepoId = {}) : TSyncTask(std::move(AFileRepoId)) {
    // Overrides the ctClientCommands default of the base, as the OSD task does with its own type.
    SetContentType(TDfrContentType::ctVulnerability);
  }
};

class TAviraSyncTask : public TSyncTask {
  QUIL_CLASS(TAviraSyncTask, TSyncTask, ObjectMapping{}, MappedTableName{"SYS_Sec_Avira_RepoMesh"});
  QUIL_PROPERTY(TFileRepoItemOperation, FileOperation, TFileRepoItemOperation::ioCopyFileRepoItem, Mapping{});

public:
  explicit TAviraSyncTask(std::string AFileRepoId = {}) : TSyncTask(std::move(AFileRepoId)) {
    // The content type must match the class, because the base would otherwise leave
    // ctClientCommands in place.
    SetContentType(TDfrContentType::ctAvira);
  }
};

// Only the item and what to do with it, without repository, paths or operations; those belong to
// TOSDSyncTask, which shares the TOSDFileOperation type.
class TOSDSyncTaskItem : public TObject {
  QUIL_CLASS(TOSDSyncTaskItem, TObject, ObjectMapping{}, MappedTableName{"ap_OSD_GetItemsForFileRepoSync"});
  QUIL_PROPERTY(std::string, ItemId, {}, Mapping{});
  QUIL_PROPERTY(TOSDFileOperation, FileOperation, TOSDFileOperation::foCopyOSDItem, Mapping{});
};

// The counterpart of TVulnerabilitySyncTask for a single item; it uses the same
// TFileRepoItemOperation, so the value can be handed on without conversion.
class TVulnerabilitySyncTaskItem : public TObject {
  QUIL_CLASS(TVulnerabilitySyncTaskItem, TObject, ObjectMapping{},
             MappedTableName{"ap_Sec_GetOvalDefinitionItemsForFileRepoSync"});
  QUIL_PROPERTY(std::string, ItemId, {}, Mapping{});
  QUIL_PROPERTY(TFileRepoItemOperation, FileOperation, TFileRepoItemOperation::ioCopyFileRepoItem, Mapping{});
};

class TAviraSyncTaskItem : public TObject {
  QUIL_CLASS(TAviraSyncTaskItem, TObject, ObjectMapping{}, MappedTableName{"ap_Sec_GetAviraItemsForFileRepoSync"});
  QUIL_PROPERTY(std::string, ItemId, {}, Mapping{});
  QUIL_PROPERTY(TFileRepoItemOperation, FileOperation, TFileRepoItemOperation::ioCopyFileRepoItem, Mapping{});
};

// Progress of one item's transfer to one repository.
class TTransferProgressItem : public TObject {
  QUIL_CLASS(TTransferProgressItem, TObject, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // Forms the key together with ItemId, since one item may be on its way to several repositories
  // at the same time.
  QUIL_PROPERTY(std::string, FileRepoId, {}, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, ItemId, {}, DatabaseMapping{"ItemId", {dmoKeyField}}, Mapping{});
  // Bytes, held in 64 bits as files may exceed 2 GB. BytesTotal starts at 0, so a percentage must
  // not be computed before checking it.
  QUIL_PROPERTY(std::int64_t, BytesSent, 0, Mapping{});
  QUIL_PROPERTY(std::int64_t, BytesTotal, 0, Mapping{});

public:
  // Copies the four values from another transfer item; other sources are ignored.
  void Assign(const TObject& ASource);
};
using TTransferProgressItems = std::vector<std::unique_ptr<TTransferProgressItem>>;

// Watches the server's sync service.
class TAbstractSyncMonitor {
public:
  // Virtual because implementations are handled through this base; deleting one through a base
  // pointer would otherwise be undefined.
  virtual ~TAbstractSyncMonitor() = default;
  virtual void BeginWork(TSyncTask& ATask) = 0;
  virtual void ReportProgress(TSyncTask& ATask, std::int64_t ABytesSent) = 0;
  virtual void EndWork(TSyncTask& ATask) = 0;
  // The result is a vector of unique_ptr, so the caller owns the items and may keep them without
  // regard to the monitor's own state.
  virtual TTransferProgressItems CloneActiveTransfers() = 0;
};
// None until the server sets one; the monitor stays the server's.
TAbstractSyncMonitor* GetSyncServiceMonitor() noexcept;
// Stores no ownership: whoever sets a monitor has to keep it alive for as long as
// GetSyncServiceMonitor may hand it out.
void SetSyncServiceMonitor(TAbstractSyncMonitor* AMonitor) noexcept;

// Adds no fields to TDistribFileRepoItem; the separate type exists to carry its own mapped name.
// The OSD, vulnerability and Avira items below follow the same pattern.
class TVantriFileRepoItem : public TDistribFileRepoItem {
  QUIL_RECORD(TVantriFileRepoItem, TDistribFileRepoItem, ObjectMapping{}, MappedTableName{"ap_CC_GetRepoMeshStatus"});
};

class TUpdateLocationRepoItem : public TDistribFileRepoItem {
  QUIL_RECORD(TUpdateLocationRepoItem, TDistribFileRepoItem, ObjectMapping{},
              MappedTableName{"ap_DFR_GetUpdatesOfRepo"});
  QUIL_PROPERTY_SETTER(std::int32_t, MajorVersion, 0, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, MinorVersion, 0, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, PatchLevel, 0, Mapping{});
  QUIL_PROPERTY_SETTER(bool, IsPublished, false, Mapping{});
  QUIL_PROPERTY(bool, IsAffectingClient, false, Mapping{});

public:
  void Assign(const TObject& ASource) override;

private:
  void UpdateId();
};

class TOSDRepoItem : public TDistribFileRepoItem {
  QUIL_RECORD(TOSDRepoItem, TDistribFileRepoItem, ObjectMapping{}, MappedTableName{"ap_OSD_GetRepoMeshStatus"});
};

class TVulnerabilityRepoItem : public TDistribFileRepoItem {
  QUIL_RECORD(TVulnerabilityRepoItem, TDistribFileRepoItem, ObjectMapping{},
              MappedTableName{"ap_Sec_GetOvalDefinitionsOfRepo"});
};

class TAviraRepoItem : public TDistribFileRepoItem {
  QUIL_RECORD(TAviraRepoItem, TDistribFileRepoItem, ObjectMapping{}, MappedTableName{"ap_Sec_GetAviraItemsOfRepo"});
};

// The key is the pair of repository and item, so there is one LastError for an item in each
// repository and not a history of errors.
class TDistribFileRepoItemError : public TQuilData {
  QUIL_RECORD(TDistribFileRepoItemError, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RepoMesh_Item_Error"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, FileRepoId, {}, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, ItemId, {}, DatabaseMapping{"ItemId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, LastError, {}, Mapping{});
};

// A repository assigned to a container.
class TDistribFileRepoContainerItem : public TDistribFileRepo {
  QUIL_RECORD(TDistribFileRepoContainerItem, TDistribFileRepo, ObjectMapping{},
              MappedTableName{"SYS_RepoMesh_Containers"});
  using enum TDatabaseMappingOption;
  // Called LinkId in code but Id in the database and in the mapping. It identifies the assignment
  // and not the repository, and each new object gets a fresh GUID for it.
  QUIL_PROPERTY(std::string, LinkId, NewGuidString(), DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY(std::string, ContainerId, {}, Mapping{});
  QUIL_PROPERTY(bool, IsOfDifferentContainer, false, Mapping{});

public:
  TDistribFileRepoContainerItem();
  void Assign(const TObject& ASource) override;
};

// Repository and content type make up the key, so a repository can have one manual job per content
// type, each with its own bandwidth limit and clearing choice.
class TManualSyncJob : public TQuilData {
  QUIL_RECORD(TManualSyncJob, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RepoMesh_ManualJobs"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, FileRepoId, {}, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(TDfrContentType, ContentType, TDfrContentType::ctClientCommands,
                DatabaseMapping{"ContentType", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::int32_t, BandwidthLimit, 0, Mapping{});
  QUIL_PROPERTY(bool, ClearBeforeSync, false, Mapping{});
};

// Carries the data version the caller names and a set of content types as filter; the response has
// a DataVersionId as well, next to IsDataNew.
class TLoadFileReposRequest : public TRequest {
  QUIL_CLASS(TLoadFileReposRequest, TRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, DataVersionId, {}, Mapping{});
  QUIL_PROPERTY(TDfrContentTypes, FilteredContentTypes, {}, Mapping{});
};

class TLoadFileReposResponse : public TResponse {
  QUIL_CLASS(TLoadFileReposResponse, TResponse, ObjectMapping{});
  QUIL_OBJECT(TDistribFileRepoList, FileRepoList, (true), Mapping{});
  QUIL_PROPERTY(std::string, DataVersionId, {}, Mapping{});
  QUIL_PROPERTY(bool, IsDataNew, false, Mapping{});
  QUIL_OWNED(TDistribFileRepoStatus, ServerDiskSpaceStatus, Mapping{});
  QUIL_OBJECT(TStringList, SynchronizingRepoIds, (), Mapping{});

public:
  // Creates the status at once, so a fresh response already holds an object there and its fields
  // can be filled without a null check.
  TLoadFileReposResponse() { SetServerDiskSpaceStatus(std::make_unique<TDistribFileRepoStatus>()); }
};

// The server's repository plug-ins; nothing in this system implements or calls them.
inline constexpr std::string_view IID_IDistribFileRepoPlugin = "{D999E535-C8F8-4464-8236-5BA281E73AB9}";
inline constexpr std::string_view IID_IDistribFileRepoPluginManager = "{2D726024-5C54-4B58-A1E1-525B42E7F01C}";

// Adds the item kinds of the content type; false for a type without any.
bool ContentTypeToItemKinds(TDfrContentType AType, std::vector<TQuilItemKind>& AKinds);
// Goes from one kind to at most one content type, while ContentTypeToItemKinds may add several
// kinds for one type. The result has to be checked before AType is used.
bool ItemKindToContentType(TQuilItemKind AKind, TDfrContentType& AType);
// Bit n for each member of ordinal n.
std::int32_t ContentTypesToInteger(TDfrContentTypes ATypes) noexcept;

} // namespace quil
