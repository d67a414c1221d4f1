/*
 * Copies a pull request's declared fields from another object, provided that one is a pull request
 * too.
 */
#include "receivers/jobinbox/PullRequest.h"

namespace quil {

void TPullRequest::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TPullRequest*>(&ASource))
    AssignDeclaredFields(*source);
}

QUIL_DEFINE_CLASSES(TPullRequest);

} // namespace quil
