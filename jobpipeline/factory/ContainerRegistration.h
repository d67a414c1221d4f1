#pragma once
// The registrations of the agent-task pipeline in the process's container.

#include "platform/container/Container.h"

namespace quil {

inline constexpr const char* CAgentTasksJobServiceName = "AgentTasks";

// Registers the pipeline's parts and builds the container. The manual-job savers and the
// queue's loader that the container holds already stay.
void RegisterAgentTaskJobPipeline(TContainer& AContainer);

} // namespace quil
