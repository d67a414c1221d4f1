/*
 * Declares the job servant and the three content IDs it treats specially. Other code sets the
 * reboot and shutdown flags through the setters, while the restart flag has no setter and follows
 * from the jobs let through by IsJobStartAllowed.
 */
#pragma once
// Decides for the job pipeline whether a job may start now.

#include "agentruntime/interfaces/AgentServiceIntf.h"
#include "platform/typeinfo/TypeInfo.h"

#include <atomic>

namespace quil {

// These three IDs name the jobs that may start while a restart or reboot is pending; they are
// compared with a job's content ID.
inline constexpr const char* kRestartAgentTaskId = "{D1831D0F-0620-4A5C-A0BE-0EBE5F41D040}";
inline constexpr const char* kRebootMachineActionId = "{8625E4DE-1DC9-4CA9-B1CE-4B6A3F419DB6}";
inline constexpr const char* kShutdownMachineActionId = "{ECF04294-6DB5-4E45-8BCC-83CC03297116}";

class TClientJobServant final : public TObject, public IJobServant {
public:
  explicit TClientJobServant(IRegisterClientServantPtr ARegisterClientServant);

  TNotifyEvent& GetOnJobStartAllowed() override { return FOnJobStartAllowed; }
  TNotifyEvent& GetOnJobStartDenied() override { return FOnJobStartDenied; }
  bool GetIsSystemShutdownInProgress() override { return FIsSystemShutdownInProgress; }
  void SetIsSystemShutdownInProgress(bool AValue) override { FIsSystemShutdownInProgress = AValue; }
  bool IsJobStartAllowed(const TJob& AJob) override;
  bool IsRestartRequested() override { return FIsAgentRestartRequested; }
  bool IsRebootRequested() override { return FIsRebootRequested; }
  bool IsJobStartDuringRebootAllowed(const std::string& AContentId) override;
  void SetRebootRequested(bool AValue) override { FIsRebootRequested = AValue; }

private:
  // May be null; jobs that require a registration are then allowed without one.
  IRegisterClientServantPtr FRegisterClientServant;
  // Raised on the thread that calls IsJobStartAllowed, with the servant as sender.
  TNotifyEvent FOnJobStartAllowed, FOnJobStartDenied;
  // Read and written from the pipeline's threads.
  std::atomic<bool> FIsAgentRestartRequested{false};
  // Each flag is atomic by itself, but reading several is not one step, so a decision may see one
  // flag before and another after a change.
  std::atomic<bool> FIsRebootRequested{false};
  std::atomic<bool> FIsSystemShutdownInProgress{false};
};

} // namespace quil
