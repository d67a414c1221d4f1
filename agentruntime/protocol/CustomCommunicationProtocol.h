#pragma once
// Progress reports to registered listeners, cancel and termination.

#include "agentruntime/protocol/CommunicationProtocol.h"
#include "model/wire/Communication.h"

#include <vector>

namespace quil {

// True stops the transfer.
using TIsTerminatedCallback = std::function<bool()>;

class TCustomCommunicationProtocol : public TCommunicationProtocol {
public:
  TCustomCommunicationProtocol() = default;

  void RegisterActivityListener(const IServerRequestProgressPtr& AListener);
  void UnRegisterActivityListener(const IServerRequestProgressPtr& AListener);
  void SetIsTerminatedCallback(TIsTerminatedCallback AValue) { FIsTerminatedCallback = std::move(AValue); }

  // Makes the field a stream field on a new temporary file.
  virtual void PrepareForBlobValue(TData& AData);
  // Frees the field's stream; a temporary file goes with it.
  virtual void FreeBlob(TData& AData);
  // Raises ECommunicationAbort "Transmission has been terminated" when told to stop.
  virtual void CheckForTermination();

  // Tells the listeners, at most every NotificationSize bytes unless forced; raises
  // ECommunicationAbort "Command call has been canceled" when one cancels.
  void SendProgressInfo(std::int64_t& AMaximum, std::int64_t ACurrent, TSendRoute ARoute, bool AForce, bool AReset);

  std::int64_t GetNotificationSize() const noexcept { return FNotificationSize; }

protected:
  std::int64_t FLastProgress = 0;
  std::int64_t FNotificationSize = 100;
  TIsTerminatedCallback FIsTerminatedCallback;
  std::vector<IServerRequestProgressPtr> FActivityListeners;
};

} // namespace quil
