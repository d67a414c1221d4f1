/*
 * Runs one agent-task job by handing it to the dispatcher and turning the returned bool into a job
 * result.
 */
#include "jobpipeline/agenttask/AgentTaskJobProcessor.h"

namespace quil {

TAgentTaskJobProcessor::TAgentTaskJobProcessor(IAgentTaskDispatcherPtr ADispatcher)
    : FDispatcher(std::move(ADispatcher)) {}

TAgentTaskJobProcessor::~TAgentTaskJobProcessor() {
  // Must happen here, while FDispatcher still exists for a running InternalProcessJob.
  WaitForExecution();
}

TJobResult TAgentTaskJobProcessor::InternalProcessJob() {
  TJob* job = GetJob();
  if (!job || !FDispatcher)
    return TJobResult::jrFailed;
  return FDispatcher->StartScanner(*job, [this] { return CanContinue(); }) ? TJobResult::jrSuccessful
                                                                           : TJobResult::jrFailed;
}

} // namespace quil
