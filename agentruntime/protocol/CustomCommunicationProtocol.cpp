/*
 * Reports the progress of a transfer to registered listeners and lets them, or a termination
 * callback, stop it. Both ways of stopping raise ECommunicationAbort from inside the transfer, so
 * a caller must release what it holds when an exception passes through. FLastProgress, kept
 * between calls, decides which reports are due.
 */
#include "agentruntime/protocol/CustomCommunicationProtocol.h"

#include "core/logging/UlvexLogger.h"
#include "model/wire/TempfileStream.h"

#include <algorithm>

namespace quil {

void TCustomCommunicationProtocol::RegisterActivityListener(const IServerRequestProgressPtr& AListener) {
  if (!AListener) {
    UlvexLogger()->LogError("Parameter [AListener] is not assigned");
    return;
  }
  if (std::find(FActivityListeners.begin(), FActivityListeners.end(), AListener) != FActivityListeners.end())
    return;
  FActivityListeners.push_back(AListener);
  UlvexLogger()->LogDebug("RegisterActivityListener");
}

void TCustomCommunicationProtocol::UnRegisterActivityListener(const IServerRequestProgressPtr& AListener) {
  if (!AListener) {
    UlvexLogger()->LogError("Parameter [AListener] is not assigned");
    return;
  }
  const auto found = std::find(FActivityListeners.begin(), FActivityListeners.end(), AListener);
  if (found == FActivityListeners.end())
    return;
  FActivityListeners.erase(found);
  UlvexLogger()->LogDebug("UnRegisterActivityListener");
}

void TCustomCommunicationProtocol::PrepareForBlobValue(TData& AData) {
  AData.DataType = TDataType::dtBlob;
  AData.AsBlob = GetTempFileStream("");
}

void TCustomCommunicationProtocol::FreeBlob(TData& AData) {
  AData.AsBlob.reset();
}

void TCustomCommunicationProtocol::CheckForTermination() {
  if (FIsTerminatedCallback && FIsTerminatedCallback())
    throw ECommunicationAbort("Transmission has been terminated");
}

// The reset comes before the test, so that the count of an earlier transfer cannot hold back a new
// one. With FLastProgress 200 and FNotificationSize 100, an unforced call at 299 returns and one
// at 300 reports.
void TCustomCommunicationProtocol::SendProgressInfo(std::int64_t& AMaximum, std::int64_t ACurrent, TSendRoute ARoute,
                                                    bool AForce, bool AReset) {
  if (AReset)
    FLastProgress = 0;
  if (!AForce && ACurrent < FLastProgress + FNotificationSize)
    return;
  FLastProgress = ACurrent;
  // This raises the caller's own variable, so a total that was unknown (0) or too low grows with
  // the transfer.
  if (AMaximum < ACurrent)
    AMaximum = ACurrent;
  // A listener may unregister itself while it is told.
  const std::vector<IServerRequestProgressPtr> listeners = FActivityListeners;
  for (const IServerRequestProgressPtr& listener : listeners) {
    bool cancel = false;
    if (ARoute == TSendRoute::cbSending)
      listener->SendData(this, ACurrent, AMaximum, cancel);
    else
      listener->ReceiveData(this, ACurrent, AMaximum, cancel);
    // Listeners later in the list are not told of this step.
    if (cancel)
      throw ECommunicationAbort("Command call has been canceled");
  }
}

} // namespace quil
