#pragma once
// The executions of job actions: the composite that picks the execution registered for an
// action's class, and the execution of composite actions that runs each step through it.

#include "model/jobactions/CompositeJobAction.h"
#include "model/jobactions/JobActionExecution.h"
#include "model/pipeline/JobExecStateReporterIntf.h"
#include "platform/container/Container.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quil {

using TJobActionExecutionsSource = std::function<std::vector<IJobActionExecutionPtr>()>;
using TJobActionExecutionCompositeSource = std::function<std::shared_ptr<IJobActionExecutionComposite>()>;

class TJobActionExecutionComposite : public IJobActionExecutionComposite {
public:
  // The executions are fetched at the first Execute, in registration order.
  explicit TJobActionExecutionComposite(TJobActionExecutionsSource AExecutions);
  TJobResult Execute(TJobAction& AAction, const TCanContinueFunc& ACanContinueFunc) override;
  // Lets go of the executions, which may hold the composite.
  void Dispose();

private:
  TJobActionExecutionsSource FSource;
  std::mutex FLock;
  std::optional<std::vector<IJobActionExecutionPtr>> FExecutions;
};

class TParentJobActionExecution : public TJobActionExecutionOf<TParentJobAction> {
  QUIL_CLASS(TParentJobActionExecution, TJobActionExecution);

public:
  TParentJobActionExecution(TJobActionExecutionCompositeSource AActionExecution,
                            ISubJobExecStateReporterPtr AStateReporter);

protected:
  TJobResult ExecuteAction(TJobAction& AAction, const TCanContinueFunc& ACanContinueFunc) override;

private:
  TJobActionExecutionCompositeSource FSource;
  std::weak_ptr<IJobActionExecutionComposite> FActionExecution;
  ISubJobExecStateReporterPtr FStateReporter;
};

// The composite (singleton IJobActionExecutionComposite over every IJobActionExecution of the
// container) and the parent execution, named "TParentJobActionExecution".
void RegisterJobActionExecutions(TContainer& AContainer);

} // namespace quil
