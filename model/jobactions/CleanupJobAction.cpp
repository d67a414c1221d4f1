#include "model/jobactions/CleanupJobAction.h"

namespace quil {

const TServerJobInfo& TCleanupJobAction::JobInfo() {
  static constexpr TServerJobInfo Info{};
  return Info;
}

} // namespace quil
