#pragma once
// The records of a distributed file repository: its connection settings as the server and as
// the agents see them, its synchronisation status, its items with their transfer state and the
// time frames in which it may synchronise.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/data/QuilData.h"
#include "core/data/WeekDays.h"
#include "core/folders/FolderData.h"
#include "core/folders/HierarchyPath.h"
#include "datamodel/repos/DistribFileRepoTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Guid.h"

namespace quil {

// Put in front of crypted passwords before encryption. Not a secret: it keeps the texts of
// these records apart from other crypted texts. Global user accounts use the same one.
inline constexpr const char* CAccountEncryptionSalt = "qlacc";

// Connection settings of one side of a repository.
class TDistribFileRepoConfig : public TQuilData {
  QUIL_RECORD(TDistribFileRepoConfig, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RepoMesh_Config"},
              EncryptionSalt{CAccountEncryptionSalt});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ConfigId", {dmoKeyField}}, Mapping{"ConfigId"});
  QUIL_PROPERTY(bool, UseGlobalAccount, true, Direct, Mapping{});
  QUIL_PROPERTY(std::string, CredentialId, {}, Direct, DatabaseMapping{"CredentialId", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY(TConnectionType, ConnectionType, TConnectionType::ctUNC, Direct, Mapping{});
  QUIL_PROPERTY(std::string, UncPath, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, FtpServer, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, FtpPort, 0, Direct, Mapping{});
  QUIL_PROPERTY(bool, FtpIsPassive, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, FtpIsAnonymous, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, UserName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Password, {}, Direct, Mapping{"Password", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(std::int32_t, BandWidthLimit, 1024, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsWithBandWidthLimit, false, Direct, Mapping{});
  QUIL_PROPERTY(TSSLVersion, SSLVersion, TSSLVersion::sslTLS12, Direct, Mapping{});
  QUIL_PROPERTY(TTlsMode, TLSMode, TTlsMode::tmImplicit, Direct, Mapping{});
  QUIL_PROPERTY(TChannelEncryption, ChannelEncryption, TChannelEncryption::ceCommandAndData, Direct, Mapping{});
  QUIL_PROPERTY(bool, AcceptUntrustedCertificates, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, AcceptSelfSignedCertificates, false, Direct, Mapping{});

public:
  // A new GUID as ID, then the defaults.
  TDistribFileRepoConfig();
  void AssignDefaultValues();
  // Raises Exception for a source of another class (after the data-root fields were copied).
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  bool CredentialsEqual(const TDistribFileRepoConfig& AOther) const;
};

// One file or package of a repository.
class TDistribFileRepoItem : public TQuilData {
  QUIL_RECORD(TDistribFileRepoItem, TQuilData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, FileRepoId, {}, Direct, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ItemId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, FolderId, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  QUIL_PROPERTY(TDfrContentType, ContentType, TDfrContentType::ctClientCommands, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, FileRepoVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Hint, {}, Direct, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, LastError, {}, Mapping{});
  QUIL_PROPERTY(std::string, VersionString, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, IconId, {}, Direct, Mapping{});
  QUIL_PROPERTY_SETTER(std::int64_t, BytesSent, 0, Mapping{});
  QUIL_PROPERTY(std::int64_t, BytesTotal, 0, Direct, Mapping{});
  // Last, so that a stored state comes back as it was whatever the byte counts did on reading.
  QUIL_PROPERTY(TItemTransferState, TransferState, TItemTransferState::itWaitingForSync, Direct, Mapping{});

public:
  // The folder that holds the item: the parent ID under another name.
  const std::string& GetFolderId() const { return GetParentId(); }
  void SetFolderId(const std::string& AValue) { SetParentId(AValue); }

  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
};

// The synchronisation state of a repository; it shares the repository's ID.
class TDistribFileRepoStatus : public TQuilData {
  QUIL_RECORD(TDistribFileRepoStatus, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RepoMesh_Status"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{"FileRepoId"});
  QUIL_PROPERTY_SETTER(std::string, LastError, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, LastErrorCode, 0, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsSyncRunning, false, Direct, SerializationMapping{});
  QUIL_PROPERTY_READONLY(bool, IsWithError, false);
  QUIL_PROPERTY(bool, IsExistingConnectionUsed, false, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, LastUpdate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(TDfrContentTypes, CompletedContent, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, LastSyncFinished, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(bool, Updateable, true, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::int64_t, SpaceFree, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, SpaceTotal, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TotalConnectionTries, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, SuccessfulConnectionTries, 0, Direct, Mapping{});

public:
  // A source of another class copies only the data-root fields.
  void Assign(const TObject& ASource) override;
};

// A window in which the repository may synchronise; by default 22:00 to 05:00, over midnight.
class TDistribFileRepoSyncTimeFrame : public TQuilData {
  QUIL_RECORD(TDistribFileRepoSyncTimeFrame, TQuilData, ObjectMapping{},
              MappedTableName{"SYS_RepoMesh_SyncTimeFrames"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, FileRepoId, {}, Direct, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, TaskId, NewGuidString(), Direct, DatabaseMapping{"TaskId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, StartTime, EncodeTime(22, 0, 0, 0), AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, EndTime, EncodeTime(5, 0, 0, 0), AsTime, Mapping{});
  QUIL_PROPERTY(TWeekDay, StartWeekday, TWeekDay::wdUndefined, Direct, Mapping{});
  QUIL_PROPERTY(TWeekDay, EndWeekday, TWeekDay::wdUndefined, Direct, Mapping{});
  QUIL_PROPERTY(bool, Restricted, false, Direct, Mapping{});

public:
  void AssignDefaultValues();
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TDistribFileRepoItems = TObjectList<TDistribFileRepoItem>;
using TDistribFileRepoSyncTimeFrames = TObjectList<TDistribFileRepoSyncTimeFrame>;
using TFolderDataList = TObjectList<TFolderData>;
using TFolderDictionary = std::unordered_map<std::string, TFolderData*>;

// One repository.
class TDistribFileRepo : public TQuilData {
  QUIL_RECORD(TDistribFileRepo, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RepoMesh"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{"FileRepoId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_OBJECT(TStringList, Description, (), Mapping{});
  QUIL_PROPERTY(bool, IsAutoSyncEnabled, true, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsMediaBased, false, Direct, Mapping{});
  QUIL_OWNED(TDistribFileRepoConfig, ServerConfiguration,
             MappingAggregation{"ServerConfiguration", "ServerConfigId", true});
  QUIL_OWNED(TDistribFileRepoConfig, ClientConfiguration,
             MappingAggregation{"ClientConfiguration", "ClientConfigId", true});
  QUIL_PROPERTY(TDfrContentTypes, SynchronizedContent, AllDfrContentTypes, Direct, Mapping{});
  QUIL_OBJECT(TDistribFileRepoItems, Items, (true), Mapping{});
  QUIL_OWNED(TDistribFileRepoStatus, Status, MappingAggregation{"Status", "FileRepoId", false});
  QUIL_OBJECT(TDistribFileRepoSyncTimeFrames, SyncTimeFrames, (true), Mapping{});
  QUIL_PROPERTY(std::int32_t, Priority, 0, Mapping{});
  QUIL_PROPERTY_READONLY(bool, IsQuilServer, false);
  QUIL_PROPERTY_ACCESSORS(std::string, ServerConfigId, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ClientConfigId, Mapping{});
  QUIL_OBJECT(TFolderDataList, ItemFolders, (true));
  QUIL_PROPERTY(bool, AreDetailsLoaded, false, Direct);

public:
  TDistribFileRepo();
  ~TDistribFileRepo() override;

  // Also the status's ID and every time frame's FileRepoId; no change when AValue equals the
  // ID ignoring case.
  void SetID(const std::string& AValue) override;
  // Empty while the configuration is missing.
  const std::string& GetServerConfigId() const;
  void SetServerConfigId(const std::string& AValue);
  const std::string& GetClientConfigId() const;
  void SetClientConfigId(const std::string& AValue);

  // The content folders are referenced, not owned.
  TFolderData* GetContentFolder(TDfrContentType AType) const {
    return FContentFolders[static_cast<std::size_t>(AType)];
  }
  void SetContentFolder(TDfrContentType AType, TFolderData* AFolder);
  TFolderDictionary& GetFolderDict() { return FFolderDict; }
  const TFolderDictionary& GetFolderDict() const { return FFolderDict; }
  // The hierarchy view over items and folders; set by the user of the record, not owned.
  IHierarchyWatch* GetItemsHierarchy() const noexcept { return FItemsHierarchy; }
  void SetItemsHierarchy(IHierarchyWatch* AValue) noexcept { FItemsHierarchy = AValue; }

  void AssignDefaultValues();
  // Raises Exception for a source of another class (after the data-root fields were copied).
  // Items, folders and the folder dictionary are not copied.
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Also removes the time frames marked deleted and resets the others.
  void ResetAction() override;

  // Factories of the parts; a derived repository overrides them and calls CreateParts in its
  // own constructor, since a constructor reaches only its own class's overrides.
  virtual std::unique_ptr<TDistribFileRepoConfig> CreateClientConfig() const;
  virtual std::unique_ptr<TDistribFileRepoConfig> CreateServerConfig() const;
  virtual std::unique_ptr<TDistribFileRepoStatus> CreateStatus() const;

protected:
  void CreateParts();
  void TimeFramesChanged(TObjectListBase& ASender, TObject* AItem, TCollectionChangedAction AAction);

private:
  std::array<TFolderData*, 5> FContentFolders{};
  TFolderDictionary FFolderDict;
  IHierarchyWatch* FItemsHierarchy = nullptr;
  TSubscription FTimeFramesSubscription;
};

} // namespace quil
