#pragma once
// Creates the processor that runs jobs of a job-action class; the job pipeline registers one
// factory per kind of processor.

#include <memory>
#include <string_view>

#include "model/pipeline/JobProcessorIntf.h"

namespace quil {

class IJobProcessorFactory {
public:
  static constexpr std::string_view IID = "{1276BE30-2C2E-4379-8FB1-5A80EB8770F6}";
  static constexpr std::string_view InterfaceName = "IJobProcessorFactory";
  virtual ~IJobProcessorFactory() = default;
  virtual bool CanCreateProcessor(TJobActionClass AJobActionClass) = 0;
  virtual IJobProcessorPtr CreateProcessor(TJobActionClass AJobActionClass) = 0;
};
using IJobProcessorFactoryPtr = std::shared_ptr<IJobProcessorFactory>;

} // namespace quil
