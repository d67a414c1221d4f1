/*
 * Defines the cleanup action classes and the job info they start from.
 */
#include "model/jobactions/CleanupJobAction.h"

namespace quil {

// The reference stays valid for the whole program run, since Info is static.
const TServerJobInfo& TCleanupJobAction::JobInfo() {
  static constexpr TServerJobInfo Info{};
  return Info;
}

QUIL_DEFINE_CLASSES(TCleanupJobAction, TJobLogCleanupJobAction, TClientCommandLogCleanupJobAction,
                    TOrphanedJobTemplatesCleanupJobAction, TWindowsUpdateLogCleanupJobAction,
                    TMailServerCleanupJobAction, TAviraEventsCleanupJobAction);

} // namespace quil
