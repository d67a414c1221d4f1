#pragma once
// Saving and loading the manual jobs of the job pipeline.

#include "core/validation/Providers.h"
#include "model/jobs/Job.h"

namespace quil {

using IManualJobSaver = IItemSaver<TJob>;
using IManualJobListProvider = IListProvider<TJob>;

} // namespace quil
