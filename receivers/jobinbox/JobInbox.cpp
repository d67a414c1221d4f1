/*
 * Reads which item kinds a pushed pull request names and raises the pull-request event of the
 * providers that serve them. ReceiveJobs runs both steps; the request itself is not handed on, as
 * the event is invoked with a null argument.
 */
#include "receivers/jobinbox/JobInbox.h"

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/antivirus/AviraJobActions.h"
#include "jobpipeline/common/PipelineIntf.h"
#include "receivers/jobinbox/PullRequest.h"

namespace quil {

TQUILItemKinds ReadPullRequest(TStream& AStream) {
  TXmlSerializer serializer;
  TPullRequest request;
  // Rewinds, so that the payload is read from its start wherever the caller left the position.
  AStream.SetPosition(0);
  serializer.LoadFromStream(&AStream);
  if (!TSerializerObjectMapper::ReadFromSerializer(request, serializer))
    throw EReadError("The payload holds no pull request");
  return request.GetTargets();
}

void RaisePullRequestReceived(const std::shared_ptr<IJobListProvider>& AProvider) {
  if (!AProvider)
    throw Exception("JobListProvider not available");
  AProvider->GetOnPullRequestReceived().Invoke(nullptr);
}

void NotifyJobListProviders(TQUILItemKinds ATargets) {
  using enum TQuilItemKind;
  auto& container = GlobalContainer();
  // Kinds are taken out as they are served, so what remains at the end is unsupported. That check
  // comes last, after the supported kinds of the same request have been raised.
  TQUILItemKinds rest = ATargets;
  if (rest.Contains(aiAgentTask)) {
    RaisePullRequestReceived(container.Resolve<IJobListProviderOf<TScannerJobAction>>());
    rest.Exclude(aiAgentTask);
  }
  if (rest.Contains(aiWUM)) {
    RaisePullRequestReceived(GWumJobListProvider.Get());
    rest.Exclude(aiWUM);
  }
  // One provider serves these three kinds, so a request naming several of them raises its event
  // once.
  const TQUILItemKinds jobKinds{aiCCScript, aiClient, aiJobTemplate};
  if (!(rest * jobKinds).Empty()) {
    RaisePullRequestReceived(container.Resolve<IJobListProviderOf<TJobAction>>());
    rest = rest - jobKinds;
  }
  if (rest.Contains(aiAvira)) {
    RaisePullRequestReceived(container.Resolve<IJobListProviderOf<TAviraJobAction>>());
    rest.Exclude(aiAvira);
  }
  if (!rest.Empty())
    throw Exception("Unsupported target");
}

void ReceiveJobs(TStream& AStream) {
  auto log = UlvexLogger();
  log->LogMessage("Receive jobs");
  NotifyJobListProviders(ReadPullRequest(AStream));
}

} // namespace quil
