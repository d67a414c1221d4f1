#include "model/jobs/SystemRunInfo.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

void TSystemRunInfo::Assign(const TObject& ASource) {
  const auto* LSource = dynamic_cast<const TSystemRunInfo*>(&ASource);
  if (!LSource)
    throw EConvertError::CreateFmt("Cannot assign a {} to a {}", ASource.ClassName(), ClassName());
  if (LSource == this) return;
  SetIsFirstIteration(LSource->GetIsFirstIteration());
  SetLoggedOnUserName(LSource->GetLoggedOnUserName());
  SetLoggedOnUserSID(LSource->GetLoggedOnUserSID());
  SetLoggedOnUserSessionId(LSource->GetLoggedOnUserSessionId());
  SetIsShuttingDown(LSource->GetIsShuttingDown());
  SetIsStopping(LSource->GetIsStopping());
  SetIsLoginReceivedBeforeClientStartUp(LSource->GetIsLoginReceivedBeforeClientStartUp());
}

std::string TSystemRunInfo::GetLoggedOnUserName() const {
  std::lock_guard LGuard(FTextLock);
  return FLoggedOnUserName;
}

void TSystemRunInfo::SetLoggedOnUserName(const std::string& AValue) {
  std::lock_guard LGuard(FTextLock);
  FLoggedOnUserName = AValue;
}

std::string TSystemRunInfo::GetLoggedOnUserSID() const {
  std::lock_guard LGuard(FTextLock);
  return FLoggedOnUserSID;
}

void TSystemRunInfo::SetLoggedOnUserSID(const std::string& AValue) {
  std::lock_guard LGuard(FTextLock);
  FLoggedOnUserSID = AValue;
}

QUIL_DEFINE_CLASSES(TSystemRunInfo);

} // namespace quil
