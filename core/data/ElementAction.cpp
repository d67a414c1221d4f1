/*
 * Folds each requested edit state into the current one, so that a run of edits ends in a single
 * state.
 */
#include "core/data/ElementAction.h"

namespace quil {

bool ChangeAction(TElementAction& ACurrent, TElementAction ARequested) noexcept {
  using enum TElementAction;
  if (ARequested == ACurrent)
    return false;
  // Comes before the rank test, which would leave eaAdd (6) standing against eaDelete (4).
  if ((ACurrent == eaCopy || ACurrent == eaAdd) && ARequested == eaDelete) {
    ACurrent = eaAddedButDeleted;
    return true;
  }
  if (ACurrent == eaDelete && (ARequested == eaCopy || ARequested == eaAdd)) {
    ACurrent = eaNone;
    return true;
  }
  // Rank is declaration order: eaEdit (2) replaces eaMove (1), but not the reverse.
  if (static_cast<int>(ARequested) > static_cast<int>(ACurrent)) {
    ACurrent = ARequested;
    return true;
  }
  return false;
}

} // namespace quil
