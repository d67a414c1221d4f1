#pragma once
// Creates a start condition of a given kind.

#include <memory>
#include <string_view>

#include "model/jobs/JobManagement.h"
#include "model/jobs/StartCondition.h"

namespace quil {

class IStartConditionFactory {
public:
  static constexpr std::string_view IID = "{E22FC2B7-8E86-49F9-9FA7-84C3018ED0FF}";
  virtual ~IStartConditionFactory() = default;
  // A new condition with a new ID, marked eaAdd; none for coConnect, which has no class.
  virtual std::unique_ptr<TStartCondition> CreateCondition(TCondition AConditionType) = 0;
};

class TStartConditionFactory final : public IStartConditionFactory {
public:
  // The run information is handed to every condition created; not owned.
  explicit TStartConditionFactory(TSystemRunInfo* ARunInfo) : FSystemRunInfo(ARunInfo) {}
  std::unique_ptr<TStartCondition> CreateCondition(TCondition AConditionType) override;

  // The class of a kind; none for coConnect.
  static const TClassInfo* ConditionClass(TCondition AConditionType) noexcept;

private:
  TSystemRunInfo* FSystemRunInfo;
};

} // namespace quil
