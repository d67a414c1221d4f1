/*
 * Describes a lock in two forms, TLockInfo for the calls and TLockInfoData as a data item, and
 * sets the contracts around them. Lockers hand out and release locks and report them through
 * TLockInfo references; the storage and the change notifier take the same record. A lock is
 * requested for an object id and kind, but looked up and released by the id alone.
 */
#pragma once
// Locks that keep two users from editing the same object: the lock record, its data-item form
// and the contracts of the lockers, their storage and their change notifier. The lockers
// themselves live outside this library.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/QuilItemKind.h"
#include "core/services/DataModificationNotifier.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

struct TLockInfo {
  std::string ObjectId;
  // A fresh record already carries this kind, so the kind alone does not show whether the record
  // was filled in. TLockInfoData starts with the same value.
  TQuilItemKind ObjectKind = TQuilItemKind::aiHDQuery;
  std::string ObjectName;
  std::string LockedByUserId;
  std::string LockedByUserName;
  TDateTime LockedAt = 0.0;
  std::string LockedOnMachine;
  // Depends on who is asking, and has no counterpart in TLockInfoData, so it must be set
  // separately after a conversion from there.
  bool IsLockedByCurrentUser = false;

  // Compares every member, IsLockedByCurrentUser included: the same lock as seen by its owner and
  // by another user is not equal.
  bool operator==(const TLockInfo&) const = default;
};
using TLockInfos = std::vector<TLockInfo>;

// The object's id and name go into the item's own ID and name, so only the remaining lock details
// are declared here.
class TLockInfoData : public TQuilData {
  QUIL_RECORD(TLockInfoData, TQuilData);
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY(TQuilItemKind, ObjectKind, TQuilItemKind::aiHDQuery, Direct);
  QUIL_PROPERTY(std::string, LockedByUserId, {}, Direct);
  QUIL_PROPERTY(std::string, LockedByUserName, {}, Direct);
  QUIL_PROPERTY(TDateTime, LockedAt, 0.0, Direct, AsDateTime);
  QUIL_PROPERTY(std::string, LockedOnMachine, {}, Direct);

public:
  using TQuilData::Assign;
  void Assign(const TObject& ASource) override;
  // Takes the lock record's values straight into the fields; nobody is notified.
  void Assign(const TLockInfo& ALockInfo);
  // IsLockedByCurrentUser keeps its value.
  void AssignToLockInfo(TLockInfo& ALockInfo) const;
};

class IObjectLocker {
public:
  static constexpr std::string_view IID = "{38A99C73-2A2E-447E-ABA2-F30A38BF27AF}";
  virtual ~IObjectLocker() = default;
  // The kind is passed separately even though the item itself is at hand. ALockInfo is a plain
  // reference that the locker can write to, so callers should not expect its old content to
  // survive.
  virtual bool TryRequestLock(const TQuilData& AObject, TQuilItemKind AObjectKind, TLockInfo& ALockInfo) = 0;
  virtual bool TryRequestLock(const std::string& AObjectId, TQuilItemKind AObjectKind, TLockInfo& ALockInfo) = 0;
  virtual bool TryRequestLocks(TQuilDataItems AObjects, TQuilItemKind AObjectKind, TLockInfos& ALockInfos) = 0;
  virtual bool TryRequestLocks(std::span<const std::string> AObjectIds, TQuilItemKind AObjectKind,
                               TLockInfos& ALockInfos) = 0;
  // Neither a kind nor a user is passed, so a caller cannot narrow the release beyond the id.
  virtual bool ReleaseLock(const std::string& AObjectId) = 0;
  virtual bool ReleaseLocks(std::span<const std::string> AObjectIds) = 0;
  virtual bool TryGetLockInfo(const std::string& AObjectId, TLockInfo& ALockInfo) = 0;
};

// The server's locker also locks on behalf of a named user.
class IObjectLocker_Server : public IObjectLocker {
public:
  static constexpr std::string_view IID = "{AA404136-EA0F-47E9-8C4F-46402918E70D}";
  using IObjectLocker::TryRequestLock;
  using IObjectLocker::TryRequestLocks;
  // Overloads declared here would hide the inherited ones of the same name; the using declarations
  // above keep those callable through this interface.
  virtual bool TryRequestLock(const std::string& AObjectId, TQuilItemKind AObjectKind,
                              const std::string& ALockingUserId, TLockInfo& ALockInfo) = 0;
  virtual bool TryRequestLocks(std::span<const std::string> AObjectIds, TQuilItemKind AObjectKind,
                               const std::string& ALockingUserId, TLockInfos& ALockInfos) = 0;
};

// Loading returns the whole list, while adding and removing take one full record at a time, not
// just an id.
class IObjectLockerStorage {
public:
  static constexpr std::string_view IID = "{76CD6A24-EC46-4EB4-8FC4-6FB67DE993BA}";
  virtual ~IObjectLockerStorage() = default;
  virtual TLockInfos LoadLocksFromStore() = 0;
  virtual void AddLockToStore(const TLockInfo& ALock) = 0;
  virtual void RemoveLockFromStore(const TLockInfo& ALock) = 0;
  // Nothing in the interface closes an update by itself, so each BeginUpdate needs its EndUpdate,
  // also when an exception comes between.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
};

class IObjectLockerChangeNotifier {
public:
  static constexpr std::string_view IID = "{9BE92965-6309-43C7-BD12-B2CCC1EA3176}";
  virtual ~IObjectLockerChangeNotifier() = default;
  virtual void LockCreated(const TLockInfo& ALockInfo) = 0;
  virtual void LockReleased(const TLockInfo& ALockInfo) = 0;
};

} // namespace quil
