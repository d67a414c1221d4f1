#pragma once
// The start conditions of one job and the one question the job pipeline asks of it: is the
// job due now?

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/data/QuilData.h"
#include "model/jobs/JobManagement.h"
#include "model/jobs/StartCondition.h"
#include "platform/collections/ObjectList.h"

namespace quil {

// Supplied by a program that shows conditions to people.
class IStartConditionTextGenerator {
public:
  static constexpr std::string_view IID = "{8542F5BC-7B7E-40DB-B862-0441B719A97F}";
  virtual ~IStartConditionTextGenerator() = default;
  virtual std::string GetConditionText(const TObjectList<TStartCondition>& AConditions) = 0;
};
using IStartConditionTextGeneratorPtr = std::shared_ptr<IStartConditionTextGenerator>;

class TStartConditionFacade : public TQuilData {
  QUIL_RECORD(TStartConditionFacade, TQuilData, ObjectMapping{});
  QUIL_OBJECT(TObjectList<TStartCondition>, Conditions, (true), Mapping{});
  QUIL_PROPERTY(std::string, ConditionText, {}, Direct, Mapping{});

public:
  TStartConditionFacade();
  // The job that owns the facade; its edit state follows an Assign.
  explicit TStartConditionFacade(TQuilData* AOwnerJob);
  ~TStartConditionFacade() override;

  // ANow when at least one condition is enabled and every enabled condition is met at this
  // evaluation; CNotMet otherwise. Every enabled condition is asked, since conditions note
  // what they did when they are met.
  TDateTime CalcNextExecution(TDateTime ANow);
  void Init();
  void Clear();
  void SetEnabled(bool AValue);
  // The first condition's flag; false without conditions.
  bool GetEnabled() const;
  // Sets the run-once flag of every condition that keeps one; the pipeline calls it with true
  // after the job ran.
  void SetAlreadyRunFlag(bool AValue);
  void UpdateConditionText();

  bool GetIsReEvaluationRun() const;
  void SetIsReEvaluationRun(bool AValue);
  bool GetHasStorages() const noexcept { return !FConditionStorages.Empty(); }
  bool GetReEvaluateBeforeRun() const;
  const TObjectList<TStartConditionStorage>& GetConditionStorages() const noexcept { return FConditionStorages; }
  TConditions GetConditionKinds() const noexcept { return FConditionKinds; }
  const std::string& GetConditionCheckSum() const noexcept { return FConditionCheckSum; }
  void SetConditionCheckSum(const std::string& AValue) { FConditionCheckSum = AValue; }
  const IStartConditionTextGeneratorPtr& GetConditionTextGenerator() const noexcept { return FConditionTextGenerator; }
  void SetConditionTextGenerator(IStartConditionTextGeneratorPtr AValue) {
    FConditionTextGenerator = std::move(AValue);
  }

  // Removes the conditions marked deleted (last to first) and resets the others.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  void ConditionsChanged(TObject* AItem, TCollectionChangedAction AAction);

  IStartConditionTextGeneratorPtr FConditionTextGenerator;
  TObjectList<TStartConditionStorage> FConditionStorages{false};
  std::string FConditionCheckSum;
  TConditions FConditionKinds;
  TQuilData* FOwnerJob = nullptr;
  TSubscription FConditionsSubscription;
  std::unordered_map<const TStartCondition*, TSubscription> FConditionSubscriptions;
};

} // namespace quil
