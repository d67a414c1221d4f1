#pragma once
// The service's job processor: it runs any action it has an execution for.

#include "model/pipeline/CustomJobProcessor.h"
#include "service/jobs/JobActionExecutions.h"

#include <memory>

namespace quil {

class TActionExecutionJobProcessor : public TCustomJobProcessor, public IActionExecutionJobProcessor {
public:
  explicit TActionExecutionJobProcessor(TJobActionExecutionCompositeSource AActionExecutions);
  ~TActionExecutionJobProcessor() override;
  // Callers of this processor do not ask it; it runs any action it has an execution for.
  bool CanProcessJobAction(TJobActionClass) override { return true; }

protected:
  TJobResult InternalProcessJob() override;

private:
  TJobActionExecutionCompositeSource FSource;
  std::shared_ptr<IJobActionExecutionComposite> FActionExecutions;
};

// The processor, anew for each resolution, over the container's composite.
void RegisterActionExecutionJobProcessor(TContainer& AContainer);

} // namespace quil
