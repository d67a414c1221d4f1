#pragma once
// The job inbox: a pushed pull request wakes the job-list providers of the kinds it names.

#include "core/data/QuilItemKind.h"
#include "platform/rtl/Classes.h"

#include <memory>
#include <string_view>

namespace quil {

class IJobListProvider;

inline constexpr std::string_view kJobInboxFunctionId = "{B700D6AD-059A-4047-B040-6472FD9158D0}";
inline constexpr std::string_view kJobInboxDescription = "Receives pushed jobs";

// Raises what the serializer, the mapper or the container raise, "JobListProvider not
// available" and "Unsupported target"; kinds served before the error stay served.
void ReceiveJobs(TStream& AStream);
TQUILItemKinds ReadPullRequest(TStream& AStream);
void NotifyJobListProviders(TQUILItemKinds ATargets);
void RaisePullRequestReceived(const std::shared_ptr<IJobListProvider>& AProvider);

} // namespace quil
