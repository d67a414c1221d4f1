/*
 * Copies the run information from one object to another and guards its two texts with one lock,
 * held just long enough to copy or replace a string.
 */
#include "model/jobs/SystemRunInfo.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

void TSystemRunInfo::Assign(const TObject& ASource) {
  const auto* source = dynamic_cast<const TSystemRunInfo*>(&ASource);
  if (!source)
    throw EConvertError::CreateFmt("Cannot assign a {} to a {}", ASource.ClassName(), ClassName());
  if (source == this)
    return;
  // Each value goes through its own getter and setter, so the source's lock is released before
  // this object's is taken and two opposite copies cannot block each other. The copy as a whole is
  // not one step: readers can see some values before others.
  SetIsFirstIteration(source->GetIsFirstIteration());
  SetLoggedOnUserName(source->GetLoggedOnUserName());
  SetLoggedOnUserSID(source->GetLoggedOnUserSID());
  SetLoggedOnUserSessionId(source->GetLoggedOnUserSessionId());
  SetIsShuttingDown(source->GetIsShuttingDown());
  SetIsStopping(source->GetIsStopping());
  SetIsLoginReceivedBeforeClientStartUp(source->GetIsLoginReceivedBeforeClientStartUp());
}

std::string TSystemRunInfo::GetLoggedOnUserName() const {
  std::lock_guard guard(FTextLock);
  return FLoggedOnUserName;
}

void TSystemRunInfo::SetLoggedOnUserName(const std::string& AValue) {
  std::lock_guard guard(FTextLock);
  FLoggedOnUserName = AValue;
}

std::string TSystemRunInfo::GetLoggedOnUserSID() const {
  std::lock_guard guard(FTextLock);
  return FLoggedOnUserSID;
}

void TSystemRunInfo::SetLoggedOnUserSID(const std::string& AValue) {
  std::lock_guard guard(FTextLock);
  FLoggedOnUserSID = AValue;
}

QUIL_DEFINE_CLASSES(TSystemRunInfo);

} // namespace quil
