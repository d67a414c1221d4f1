/*
 * Copies lock details between the plain TLockInfo record and its data-item form, field by field in
 * both directions.
 */
#include "core/services/ObjectLocker.h"

namespace quil {

void TLockInfoData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // The inherited part has been copied by now; the lock fields follow only from another
  // TLockInfoData, so a source of a different class leaves them unchanged.
  const auto* source = dynamic_cast<const TLockInfoData*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
}

void TLockInfoData::Assign(const TLockInfo& ALockInfo) {
  FID = ALockInfo.ObjectId;
  FObjectKind = ALockInfo.ObjectKind;
  FName = ALockInfo.ObjectName;
  FLockedByUserId = ALockInfo.LockedByUserId;
  FLockedByUserName = ALockInfo.LockedByUserName;
  FLockedAt = ALockInfo.LockedAt;
  FLockedOnMachine = ALockInfo.LockedOnMachine;
}

void TLockInfoData::AssignToLockInfo(TLockInfo& ALockInfo) const {
  // A field added to the record must be added here and in Assign, or it is lost on the way.
  ALockInfo.ObjectId = GetID();
  ALockInfo.ObjectKind = FObjectKind;
  ALockInfo.ObjectName = GetName();
  ALockInfo.LockedByUserId = FLockedByUserId;
  ALockInfo.LockedByUserName = FLockedByUserName;
  ALockInfo.LockedAt = FLockedAt;
  ALockInfo.LockedOnMachine = FLockedOnMachine;
}

QUIL_DEFINE_CLASSES(TLockInfoData);

} // namespace quil
