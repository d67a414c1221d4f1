/*
 * Declares the records that tie deployment images to file repositories. TOperatingSystem and
 * TBootImage share one shape: IOsdItem gives callers the lock, size, data version and resync state
 * without the concrete class, and IFileRepoRelationOwner hands out the TFileRepoRelation that each
 * image holds by value. The lock is no state of its own but follows from LockedBy being non-empty.
 * A modified image file raises the resync flag, which then stays set until a caller clears it
 * through SetIsResyncRequired. The status records at the end carry the synchronisation state per
 * repository and per item.
 */
#pragma once
// Operating-system and boot images with the relation that says to which file repositories
// they go, the per-repository synchronisation state, and the factories that create new items
// locked by their creator.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"
#include "core/data/QuilItemKind.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/validation/Providers.h"
#include "datamodel/repos/DistribFileRepoTypes.h"
#include "platform/collections/ObjectList.h"
#include "platform/typeinfo/EnumSet.h"

namespace quil {

// oaUnknown is the starting value of Architecture in both image records, so an image whose
// architecture was never set does not pass for an x86 one.
QUIL_ENUM(TOSArchitecture, std::uint8_t, oaUnknown, oaX86, oaX64, oaIA64);
using TOSArchitectures = EnumSet<TOSArchitecture>;
QUIL_ENUM(TOsKind, std::uint8_t, okClient, okServer);
QUIL_ENUM(TOsInstallType, std::uint8_t, otSetup, otImage);
// Both status records start with fsSyncDisabled, so a record that was never filled reads as not
// synchronised rather than as waiting or done.
QUIL_ENUM(TOsdItemFileRepoStateKind, std::uint8_t, fsSyncDisabled, fsWaitingForSync, fsSynchronized);
QUIL_ENUM(TOSDItemPropertyKind, std::uint8_t, pkNone, pkSynchronized, pkNotSynchronized, pkLocked, pkUnlocked,
          pkLocalCopyMissing, pkLocalCopyExists, pkLocalCopyModified, pkSelectiveSync, pkSyncToAllRepos);

// The architecture a file or folder name ends with, ignoring case.
TOSArchitecture StringToOsArchitecture(std::string_view AText);

// Declared ahead because IFileRepoRelationOwner returns a reference to it before the class is
// defined.
class TFileRepoRelation;

// The view of an image shared by TOperatingSystem and TBootImage, for code that handles locking,
// size, data version and resync without caring which of the two it has.
class IOsdItem {
public:
  static constexpr std::string_view IID = "{6EA76654-4F1B-414B-8FD4-B600D5D8A3B3}";
  virtual ~IOsdItem() = default;
  virtual std::string GetDataVersion() const = 0;
  virtual bool GetIsLocked() const = 0;
  virtual bool GetIsWimFileModified() const = 0;
  virtual std::int64_t GetSize() const = 0;
  virtual bool GetIsResyncRequired() const = 0;
  virtual void SetDataVersion(const std::string& AValue) = 0;
  virtual void SetSize(std::int64_t AValue) = 0;
  // Both implementers pass the ID on to SetLockedBy, and Unlock is the same call with an empty
  // string. Lock with an empty ID therefore amounts to Unlock, so pass a real user ID.
  virtual void Lock(const std::string& AUserId) = 0;
  virtual void Unlock() = 0;
};

// Implemented by the records that embed a relation, so that code working on relations needs no
// knowledge of the image classes.
class IFileRepoRelationOwner {
public:
  static constexpr std::string_view IID = "{076F0E8D-E86B-4B2D-8CC7-88CFD2132483}";
  virtual ~IFileRepoRelationOwner() = default;
  // In both implementers this is the owner's own member, not a copy: changes made through the
  // reference change the owner, and the reference must not outlive it.
  virtual TFileRepoRelation& GetFileRepoRelation() = 0;
};

// One repository an item is copied to.
class TFileRepoRelationItem : public TQuilData {
  QUIL_RECORD(TFileRepoRelationItem, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RepoMesh_Relations_Items"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  // ItemId and FileRepoId together form the database key, while ID is mapped without the key
  // option. One item sent to two repositories thus gives two rows, and the same pair cannot stand
  // for two different rows.
  QUIL_PROPERTY(std::string, ItemId, {}, DatabaseMapping{"ItemId", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::string, FileRepoId, {}, DatabaseMapping{"FileRepoId", {dmoKeyField}}, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TFileRepoRelationItemList = TObjectList<TFileRepoRelationItem>;

// To which repositories an item goes: to all, or to the chosen ones.
class TFileRepoRelation : public TQuilData {
  QUIL_RECORD(TFileRepoRelation, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RepoMesh_Relations"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  // A new relation starts as synced to all repositories. The entries in Items matter for the other
  // case, where the repositories are chosen one by one.
  QUIL_PROPERTY(TItemFileRepoRelationKind, FileRepoRelationKind, TItemFileRepoRelationKind::frSyncedToAllFileRepos,
                Mapping{});
  QUIL_OBJECT(TFileRepoRelationItemList, Items, (true), SerializationMapping{});
  // Tells which kind of record the relation belongs to. It stays aiNone unless the owner passes
  // its kind to the constructor, as both image records do.
  QUIL_PROPERTY(TQuilItemKind, OwnerKind, TQuilItemKind::aiNone, Mapping{});

public:
  TFileRepoRelation();
  // Runs the default constructor first, so the set-up there is shared. The kind is then written
  // straight to the field, without going through a setter.
  explicit TFileRepoRelation(TQuilItemKind AOwnerKind) : TFileRepoRelation() { FOwnerKind = AOwnerKind; }

  // A delete or an add reaches the items; added items get new IDs.
  void SetAction(TElementAction AValue) override;
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // Handler for changes of the item list; the subscription below is what ties it to the list for
  // the lifetime of the relation.
  void ItemsChanged(TObject* AItem, TCollectionChangedAction AAction);
  // Declared after the item list, so it is destroyed first and no list event can reach a relation
  // that is already being torn down.
  TSubscription FItemsSubscription;
};

// One edition inside an image file.
class TWimFileEntry : public TQuilData {
  QUIL_RECORD(TWimFileEntry, TQuilData, ObjectMapping{}, MappedTableName{"SYS_OSD_OperatingSystems_WimFileEntries"});
  using enum TDatabaseMappingOption;
  // The key column is called EntryId in the database, while the general mapping uses Id. Both
  // names are needed, and a change to one does not carry over to the other.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"EntryId", {dmoKeyField}}, Mapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Name"});
  // Ties the edition to the operating system whose image file contains it; it is a plain column
  // and no part of the key.
  QUIL_PROPERTY(std::string, OsId, {}, Mapping{});
  QUIL_PROPERTY(std::string, Edition, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, Index, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TWimFileEntryList = TObjectList<TWimFileEntry>;

// Read from the view VW_OSD_OperatingSystems but written to the table SYS_OSD_OperatingSystems. A
// property that exists in the view alone has to be marked read-only, as IsSynced is, or a write
// would name a column the table lacks.
class TOperatingSystem : public TQuilData, public IOsdItem, public IFileRepoRelationOwner {
  QUIL_RECORD(TOperatingSystem, TQuilData, ObjectMapping{}, MappedTableName{"VW_OSD_OperatingSystems"},
              MappedWriteTableName{"SYS_OSD_OperatingSystems"}, Implements<IOsdItem>{},
              Implements<IFileRepoRelationOwner>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"OsId", {dmoKeyField}}, Mapping{"OsId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::int32_t, Properties, 0, SerializationMapping{});
  QUIL_PROPERTY_ACCESSORS(std::int64_t, Size, Mapping{});
  // With dmoSetNullIfEmpty an unlocked record is stored with NULL instead of an empty string.
  // Queries on the column should test for NULL to find unlocked items.
  QUIL_PROPERTY_SETTER(std::string, LockedBy, {}, DatabaseMapping{"LockedBy", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderId"});
  // Has a getter and no setter because the value is derived from LockedBy; use Lock and Unlock to
  // change it.
  QUIL_PROPERTY_GETTER(bool, IsLocked, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, DataVersion, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::uint16_t, Major, 0, Mapping{});
  QUIL_PROPERTY(std::uint16_t, Minor, 0, Mapping{});
  QUIL_PROPERTY(TOSArchitecture, Architecture, TOSArchitecture::oaUnknown, Mapping{});
  QUIL_PROPERTY(std::string, Language, {}, Mapping{});
  QUIL_PROPERTY(TOsKind, OsKind, TOsKind::okClient, Mapping{});
  QUIL_PROPERTY(TOsInstallType, InstallType, TOsInstallType::otSetup, Mapping{});
  QUIL_PROPERTY(std::string, AvailableLanguages, {}, Mapping{});
  // Serialised under the name ContainedEditions, which differs from the property name. Renaming
  // the property must leave that string alone, or data written earlier no longer matches.
  QUIL_OBJECT(TWimFileEntryList, WimFileEntries, (true), SerializationMapping{"ContainedEditions"});
  QUIL_PROPERTY(bool, HasEsdFile, false, Mapping{});
  QUIL_PROPERTY(bool, IsSynced, false, DatabaseMapping{"IsSynced", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, IsWimFileModified, SerializationMapping{});
  // Like IsWimFileModified it carries just a serialisation mapping, unlike the neighbouring
  // columns that use the general Mapping.
  QUIL_PROPERTY_ACCESSORS(bool, IsResyncRequired, SerializationMapping{});
  // Reached through GetFileRepoRelation, the same method that serves the interface, so mapping
  // code and interface callers work on one and the same relation. OsId names the owner's key in
  // the aggregation.
  QUIL_OBJECT_VIA(TFileRepoRelation, FileRepoRelation, GetFileRepoRelation,
                  MappingAggregation{"FileRepoRelation", "OsId", false});

public:
  TOperatingSystem();

  std::string GetDataVersion() const override { return FDataVersion; }
  bool GetIsLocked() const override { return !FLockedBy.empty(); }
  bool GetIsWimFileModified() const override { return FIsWimFileModified; }
  std::int64_t GetSize() const override { return FSize; }
  bool GetIsResyncRequired() const override { return FIsResyncRequired; }
  void SetDataVersion(const std::string& AValue) override;
  void SetSize(std::int64_t AValue) override;
  void Lock(const std::string& AUserId) override { SetLockedBy(AUserId); }
  void Unlock() override { SetLockedBy({}); }
  // Sets the resync flag when true; never clears it.
  void SetIsWimFileModified(bool AValue);
  // The way to clear the flag once the image has been dealt with, because
  // SetIsWimFileModified(false) leaves it set. It is a plain assignment and does not touch the
  // record's action.
  void SetIsResyncRequired(bool AValue) { FIsResyncRequired = AValue; }
  TFileRepoRelation& GetFileRepoRelation() override { return FFileRepoRelation; }
  // Lets const code such as comparisons read the relation without gaining the right to change it.
  const TFileRepoRelation& GetFileRepoRelation() const { return FFileRepoRelation; }

  void SetID(const std::string& AValue) override;
  void SetAction(TElementAction AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ResetAction() override;
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Assign(const TObject& ASource) override;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiOperatingSystem; }
  std::string GetDeleteFolderPermissionId() const override { return "{3B4D6169-5C33-4184-A807-2EC5FFA53397}"; }
  std::string GetDeleteItemPermissionId() const override { return "{CB47BC69-6665-4BFF-B637-4676737D3B33}"; }

private:
  std::int64_t FSize = 0;
  std::string FDataVersion;
  bool FIsWimFileModified = false;
  bool FIsResyncRequired = false;
  // Built with the owner kind from the start, so the relation can be told apart from one that
  // belongs to a boot image.
  TFileRepoRelation FFileRepoRelation{TQuilItemKind::aiOperatingSystem};
  // Declared after FFileRepoRelation and therefore destroyed before it, so the subscription is
  // gone while the relation it watches still exists.
  TSubscription FRelationSubscription;
};

// Follows the same pattern as TOperatingSystem, with a view for reading and a table for writing,
// but has no editions, language, OS kind or install type. A change to locking or resync in one
// class usually has to be made in the other as well.
class TBootImage : public TQuilData, public IOsdItem, public IFileRepoRelationOwner {
  QUIL_RECORD(TBootImage, TQuilData, ObjectMapping{}, MappedTableName{"VW_OSD_BootImages"},
              MappedWriteTableName{"SYS_OSD_BootImages"}, Implements<IOsdItem>{}, Implements<IFileRepoRelationOwner>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"ImageId", {dmoKeyField}}, Mapping{"ImageId"});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"FolderId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::int64_t, Size, Mapping{});
  // Stored as NULL when empty, so unlocking clears the column.
  QUIL_PROPERTY_SETTER(std::string, LockedBy, {}, DatabaseMapping{"LockedBy", {dmoSetNullIfEmpty}}, Mapping{});
  QUIL_PROPERTY_GETTER(bool, IsLocked, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, DataVersion, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::uint16_t, Major, 0, Mapping{});
  QUIL_PROPERTY(std::uint16_t, Minor, 0, Mapping{});
  QUIL_PROPERTY(TOSArchitecture, Architecture, TOSArchitecture::oaUnknown, Mapping{});
  // Read-only for the database: the value comes in with the view and is left out when the record
  // is written.
  QUIL_PROPERTY(bool, IsSynced, false, DatabaseMapping{"IsSynced", {dmoReadOnly}}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, IsWimFileModified, SerializationMapping{});
  QUIL_PROPERTY_ACCESSORS(bool, IsResyncRequired, SerializationMapping{});
  QUIL_OBJECT_VIA(TFileRepoRelation, FileRepoRelation, GetFileRepoRelation,
                  MappingAggregation{"FileRepoRelation", "ImageId", false});

public:
  TBootImage();

  std::string GetDataVersion() const override { return FDataVersion; }
  bool GetIsLocked() const override { return !FLockedBy.empty(); }
  bool GetIsWimFileModified() const override { return FIsWimFileModified; }
  std::int64_t GetSize() const override { return FSize; }
  bool GetIsResyncRequired() const override { return FIsResyncRequired; }
  void SetDataVersion(const std::string& AValue) override;
  void SetSize(std::int64_t AValue) override;
  void Lock(const std::string& AUserId) override { SetLockedBy(AUserId); }
  void Unlock() override { SetLockedBy({}); }
  // Sets the resync flag when true; never clears it.
  void SetIsWimFileModified(bool AValue);
  // Also the way to clear the flag; like its counterpart in TOperatingSystem it leaves the action
  // alone.
  void SetIsResyncRequired(bool AValue) { FIsResyncRequired = AValue; }
  TFileRepoRelation& GetFileRepoRelation() override { return FFileRepoRelation; }
  const TFileRepoRelation& GetFileRepoRelation() const { return FFileRepoRelation; }

  void SetID(const std::string& AValue) override;
  void SetAction(TElementAction AValue) override;
  void BeginUpdate() override;
  void EndUpdate() override;
  // The relation keeps its own state.
  void ResetAction() override;
  bool Equals(const TObject& AObj) const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Assign(const TObject& ASource) override;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiBootImage; }
  std::string GetDeleteFolderPermissionId() const override { return "{3EB111C4-ABA8-4E79-B117-B558D2A6CAB8}"; }
  std::string GetDeleteItemPermissionId() const override { return "{7AD8B3A3-B474-4D0D-930F-7544625879B4}"; }

private:
  std::int64_t FSize = 0;
  std::string FDataVersion;
  bool FIsWimFileModified = false;
  bool FIsResyncRequired = false;
  TFileRepoRelation FFileRepoRelation{TQuilItemKind::aiBootImage};
  // Must stay below FFileRepoRelation, so that it is released before the relation is destroyed.
  TSubscription FRelationSubscription;
};

// For a boot-image version, the range of OS versions it can install.
class TBootImageCompatibility : public TQuilData {
  QUIL_RECORD(TBootImageCompatibility, TQuilData, ObjectMapping{}, MappedTableName{"SYS_OSD_BootImagesCompatibility"});
  using enum TDatabaseMappingOption;
  // The boot-image version alone is the database key, so there is one row per version. For
  // example, a row 10/0 with minimum 6/1 and maximum 10/0 lets boot image 10.0 install versions
  // 6.1 up to 10.0.
  QUIL_PROPERTY(std::uint16_t, MajorVersion, 0, DatabaseMapping{"MajorVersion", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::uint16_t, MinorVersion, 0, DatabaseMapping{"MinorVersion", {dmoKeyField}}, Mapping{});
  QUIL_PROPERTY(std::uint16_t, MinMajorVersion, 0, Mapping{});
  QUIL_PROPERTY(std::uint16_t, MinMinorVersion, 0, Mapping{});
  QUIL_PROPERTY(std::uint16_t, MaxMajorVersion, 0, Mapping{});
  QUIL_PROPERTY(std::uint16_t, MaxMinorVersion, 0, Mapping{});
  QUIL_PROPERTY(TOsInstallType, InstallType, TOsInstallType::otSetup, Mapping{});

public:
  // The six version numbers; the install type does not take part.
  bool Equals(const TObject& AObj) const override;
  // Has to agree with Equals: two records that differ in nothing but InstallType are equal, so the
  // install type must not enter the hash either.
  std::int32_t GetHashCode() const override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void Assign(const TObject& ASource) override;
};

// The state of a single deployment item, as held in the Items list of
// TOsdItemFileRepoRelationStatus; ItemKind tells what sort of item it is.
class TOsdItemFileRepoRelationStatusItem : public TQuilData {
  QUIL_RECORD(TOsdItemFileRepoRelationStatusItem, TQuilData, ObjectMapping{},
              MappedTableName{"ap_OSD_GetFileRepoStatusForRolloutTemplate", true});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(TOsdItemFileRepoStateKind, FileRepoRelationState, TOsdItemFileRepoStateKind::fsSyncDisabled, Mapping{});
  QUIL_PROPERTY(TQuilItemKind, ItemKind, TQuilItemKind::aiNone, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

using TOsdItemFileRepoRelationStatusItemList = TObjectList<TOsdItemFileRepoRelationStatusItem>;

// The synchronisation state of the deployment items on one repository.
class TOsdItemFileRepoRelationStatus : public TQuilData {
  QUIL_RECORD(TOsdItemFileRepoRelationStatus, TQuilData, ObjectMapping{}, MappedTableName{"SYS_RepoMesh"});
  // Mapped to FileRepoId, so the record is identified by its repository and not by an ID of its
  // own.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"FileRepoId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // The state for the repository as a whole has just a serialisation mapping, whereas each entry
  // in Items has its state in the general mapping.
  QUIL_PROPERTY(TOsdItemFileRepoStateKind, FileRepoRelationState, TOsdItemFileRepoStateKind::fsSyncDisabled,
                SerializationMapping{});
  QUIL_OBJECT(TOsdItemFileRepoRelationStatusItemList, Items, (true), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// New items start locked by the user who creates them and get a new GUID as ID.
class TOperatingSystemFactory : public IItemFactory<TOperatingSystem> {
public:
  explicit TOperatingSystemFactory(std::string AUserId) : FUserId(std::move(AUserId)) {}
  std::unique_ptr<TOperatingSystem> CreateItem() override;
  // Separate from CreateItem, so an item that already exists can be given the same starting state.
  void InitItem(TOperatingSystem& AItem) override;

private:
  std::string FUserId;
};

// Counterpart of TOperatingSystemFactory for boot images, with the same rule that the creator
// holds the lock from the start.
class TBootImageFactory : public IItemFactory<TBootImage> {
public:
  explicit TBootImageFactory(std::string AUserId) : FUserId(std::move(AUserId)) {}
  std::unique_ptr<TBootImage> CreateItem() override;
  void InitItem(TBootImage& AItem) override;

private:
  std::string FUserId;
};

} // namespace quil
