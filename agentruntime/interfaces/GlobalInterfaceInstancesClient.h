#pragma once
// Interface instances that live once per agent process.

#include "agentruntime/interfaces/GlobalValue.h"
#include "agentruntime/interfaces/RepoLinkIntf.h"
#include "model/pipeline/JobListProviderIntf.h"

namespace quil {

// The repository connector; the repository library creates it on the first request and keeps it
// here.
extern TGlobalValue<IRepoLinkPtr> GRepoLink;
// The job-list provider of the update jobs; empty until a job service sets it.
extern TGlobalValue<IJobListProviderPtr> GWumJobListProvider;

} // namespace quil
