#pragma once
// The processor thread of one agent-task job.

#include "jobpipeline/common/PipelineIntf.h"
#include "model/pipeline/CustomJobProcessor.h"

namespace quil {

class TAgentTaskJobProcessor final : public TCustomJobProcessorOf<TScannerJobAction>, public IAgentTaskJobProcessor {
public:
  explicit TAgentTaskJobProcessor(IAgentTaskDispatcherPtr ADispatcher);
  ~TAgentTaskJobProcessor() override;

protected:
  TJobResult InternalProcessJob() override;
  // Automatic agent tasks report no execution state.
  std::string NewJobExecId() override { return std::string(); }

private:
  IAgentTaskDispatcherPtr FDispatcher;
};

} // namespace quil
