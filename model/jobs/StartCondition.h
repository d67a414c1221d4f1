#pragma once
// The base of every start condition: whether a job may start at a given moment.

#include <cstdint>
#include <memory>
#include <string>

#include "core/data/QuilData.h"
#include "model/jobs/JobManagement.h"
#include "model/jobs/StartConditionStorage.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

class TSystemRunInfo;

// The answer of CalcNextExecution when a condition is not met.
inline constexpr TDateTime CNotMet = -1.0;

// The moment of an evaluation: the local time the rules read dates and times of day from, and
// the instant it stands for, on which elapsed time is measured.
struct TConditionMoment {
  TDateTime Local = 0.0;
  // UTC milliseconds since 1899-12-30.
  std::int64_t Utc = 0;

  // A local time that occurs twice is the occurrence nearest to the clock's UTC: for the time
  // the clock has just given, its own instant.
  static TConditionMoment Of(TDateTime ALocal);
};

class TStartCondition : public TQuilData {
  QUIL_RECORD(TStartCondition, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"});
  QUIL_PROPERTY(bool, Enabled, true, Mapping{});
  QUIL_PROPERTY(TCondition, ConditionType, TCondition::coStartUp, Direct, Mapping{});
  QUIL_PROPERTY_ACCESSORS(bool, ReEvaluateConditionBeforeRun, Mapping{});
  QUIL_PROPERTY(bool, RunOnce, false, Mapping{});

public:
  ~TStartCondition() override;

  // Met: ANow itself; not met: CNotMet. A condition never answers a later moment. Several
  // kinds remember what they did at an evaluation.
  virtual TDateTime CalcNextExecution(TDateTime ANow);
  // The same for a moment whose instant is known; the facade asks all its conditions at one.
  virtual TDateTime Evaluate(const TConditionMoment& ANow) = 0;
  // Prepares a new series of evaluations.
  virtual void Init() {}

  virtual void SetSystemRunInfo(TSystemRunInfo* AValue) { FSystemRunInfo = AValue; }
  TSystemRunInfo* GetSystemRunInfo() const noexcept { return FSystemRunInfo; }
  bool GetReEvaluateConditionBeforeRun() const noexcept { return FReEvaluateConditionBeforeRun; }
  // Stores the flag without marking the condition edited.
  virtual void SetReEvaluateConditionBeforeRun(bool AValue) { FReEvaluateConditionBeforeRun = AValue; }
  bool GetIsReEvaluationRun() const noexcept { return FIsReEvaluationRun; }
  void SetIsReEvaluationRun(bool AValue) noexcept { FIsReEvaluationRun = AValue; }
  // The persisted state; none for kinds that keep nothing.
  TStartConditionStorage* GetStorage() const noexcept { return FStorage.get(); }

  // Also keys the storage.
  void SetID(const std::string& AValue) override;
  void Assign(const TObject& ASource) override;
  bool Equals(const TObject& AObj) const override;
  // Persisted fields and the storage's state; kinds add their own.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  explicit TStartCondition(TCondition AType) { FConditionType = AType; }
  // Kinds with a storage create it in their constructor.
  template <class S>
  S& CreateStorage() {
    auto storage = std::make_unique<S>(this);
    auto& ref = *storage;
    FStorage = std::move(storage);
    return ref;
  }
  // The run-once flag of the storage; false without one.
  bool IsAlreadyRun() const noexcept;

  TSystemRunInfo* FSystemRunInfo = nullptr;
  bool FIsReEvaluationRun = false;
  bool FReEvaluateConditionBeforeRun = false;
  std::unique_ptr<TStartConditionStorage> FStorage;
};

} // namespace quil
