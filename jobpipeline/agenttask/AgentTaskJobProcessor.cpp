#include "jobpipeline/agenttask/AgentTaskJobProcessor.h"

namespace quil {

TAgentTaskJobProcessor::TAgentTaskJobProcessor(IAgentTaskDispatcherPtr ADispatcher)
    : FDispatcher(std::move(ADispatcher)) {}

TAgentTaskJobProcessor::~TAgentTaskJobProcessor() { WaitForExecution(); }

TJobResult TAgentTaskJobProcessor::InternalProcessJob() {
  TJob* LJob = GetJob();
  if (!LJob || !FDispatcher)
    return TJobResult::jrFailed;
  return FDispatcher->StartScanner(*LJob, [this] { return CanContinue(); }) ? TJobResult::jrSuccessful
                                                                            : TJobResult::jrFailed;
}

} // namespace quil
