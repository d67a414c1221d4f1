#include "model/jobactions/ServerJobAction.h"

namespace quil {

TServerJobAction::TServerJobAction(const TServerJobInfo& AInfo) {
  FContentId = AInfo.ContentId;
  FCanRunParallel = AInfo.CanJobRunParallel;
}

} // namespace quil
