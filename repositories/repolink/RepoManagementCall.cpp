/*
 * Makes the repository-management call know its six actions by registering one request/answer
 * buffer class for each.
 */
#include "repositories/repolink/RepoManagementCall.h"

namespace quil {

// Classes are registered here, not objects; a new action needs its TRepoBuffers alias in
// RepoReports.h and a line here.
void TRepoManagementCall::RegisterAllActions() {
  RegisterActionBufferCollection(BufferCollectionClass<TReportClientConnectionErrorBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TReportClientConnectionSuccessBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TLoadConnectionStatisticBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TActivateDistribFileRepoForContainerBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TDeactivateDistribFileRepoForContainerBuffer>());
  RegisterActionBufferCollection(BufferCollectionClass<TLoadRepoFoldersBuffers>());
}

QUIL_DEFINE_CLASSES(TRepoManagementCall);

} // namespace quil
