/*
 * Answers whether a job may start, from three flags and, for jobs that require it, a fresh
 * registration with the server. IsJobStartAllowed first refuses by flags, then records whether
 * this job is the agent restart, then asks the registration servant, and finally raises the
 * allowed or denied event.
 */
#include "service/core/ClientJobServant.h"

#include "core/logging/UlvexLogger.h"
#include "model/jobs/Job.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

TClientJobServant::TClientJobServant(IRegisterClientServantPtr ARegisterClientServant)
    : FRegisterClientServant(std::move(ARegisterClientServant)) {}

bool TClientJobServant::IsJobStartDuringRebootAllowed(const std::string& AContentId) {
  // Each atomic is read once, so the result and the values logged below agree even if another
  // thread changes a flag meanwhile.
  const bool restart = FIsAgentRestartRequested, reboot = FIsRebootRequested;
  const bool result = (!restart && !reboot) || SameText(AContentId, kRestartAgentTaskId) ||
                      SameText(AContentId, kRebootMachineActionId) || SameText(AContentId, kShutdownMachineActionId);
  if (auto log = UlvexLogger(); log->IsOn(TUlvexLevel::lvDebug)) {
    log->LogBoolean("TClientJobServant.IsJobStartDuringRebootAllowed: Result", result);
    log->LogText(TUlvexLevel::lvDebug, "TClientJobServant.IsJobStartDuringRebootAllowed: ContentId", AContentId);
    log->LogBoolean("TClientJobServant.IsJobStartDuringRebootAllowed: IsAgentRestartRequested", restart);
    log->LogBoolean("TClientJobServant.IsJobStartDuringRebootAllowed: IsRebootRequested", reboot);
  }
  return result;
}

bool TClientJobServant::IsJobStartAllowed(const TJob& AJob) {
  const std::string contentId = AJob.GetContentId();
  // A shutdown in progress refuses every job. With only a reboot requested, the restart, reboot
  // and shutdown IDs still pass and any other ID is refused.
  const bool refused = FIsSystemShutdownInProgress ||
                       ((FIsAgentRestartRequested || FIsRebootRequested) && !IsJobStartDuringRebootAllowed(contentId));
  if (refused) {
    auto log = UlvexLogger();
    log->LogMessage("Agent restart or reboot is requested or already in progress");
    if (log->IsOn(TUlvexLevel::lvDebug)) {
      log->LogBoolean("Agent restart requested", FIsAgentRestartRequested);
      log->LogBoolean("Reboot is requested", FIsRebootRequested);
      log->LogBoolean("System shutdown is already in progress", FIsSystemShutdownInProgress);
    }
    // This early refusal raises neither event; they follow only from the registration check below.
    return false;
  }
  FIsAgentRestartRequested = contentId == kRestartAgentTaskId;
  bool allowed = true;
  if (AJob.GetRequireRegisterClient() && FRegisterClientServant) {
    bool updateNeeded = false;
    // A registration that failed asks for no update.
    (void)FRegisterClientServant->RegisterRunning(updateNeeded, -1);
    // Both must hold: a client that needs no update but has been retired is still denied.
    allowed = !updateNeeded && !FRegisterClientServant->IsRetired();
  }
  if (allowed)
    FOnJobStartAllowed.Invoke(this);
  else
    FOnJobStartDenied.Invoke(this);
  UlvexLogger()->LogBoolean("Result", allowed);
  return allowed;
}

} // namespace quil
