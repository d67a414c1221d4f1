#pragma once
// The start conditions, one class per kind of TCondition (none for coConnect). Each answers
// CalcNextExecution with the moment it is asked about when it is met, with CNotMet otherwise.

#include <cstdint>
#include <mutex>
#include <string>

#include "core/data/WeekDays.h"
#include "core/validation/ValidationAttributes.h"
#include "model/jobs/IntegerList.h"
#include "model/jobs/StartCondition.h"
#include "model/jobs/WakeUpConfig.h"

namespace quil {

// Once per start of the agent, in the pipeline's first pass (once ever with RunOnce).
class TStartConditionOnStartUp : public TStartCondition {
  QUIL_RECORD(TStartConditionOnStartUp, TStartCondition, ObjectMapping{});

public:
  TStartConditionOnStartUp();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  // True without run information.
  bool IsFirstIteration() const;
};

// Within a daily frame of time; a frame whose end lies before its start crosses midnight. Its
// ends are instants, named as the specific time's are.
// The generated GetWakeUpConfig() of the conditions below is IWakeUpConfig's.
class TStartConditionOnTimeFrame : public TStartCondition, public IWakeUpConfig {
  QUIL_RECORD(TStartConditionOnTimeFrame, TStartCondition, ObjectMapping{});
  QUIL_PROPERTY_SETTER(TDateTime, StartTime, 0.0, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, EndTime, 0.0, AsTime, Mapping{});
  QUIL_OBJECT(TStartConditionWakeUpConfig, WakeUpConfig, (), Mapping{});

public:
  TStartConditionOnTimeFrame();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  // The wake-up configuration is reset with the condition.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

  // The condition was last met in the frame that began on the date of AValue.
  bool IsAlreadyRunToday(TDateTime AValue) const noexcept;
  // The frame differs from the one in which the condition was last met.
  bool IsConfigurationChanged() const noexcept;
  void ApplyWakeUpOffset() override;

  TDateTime GetLastRunDate() const noexcept { return FLastRunDate; }

private:
  TDateTime FLastStartTime = 0.0;
  TDateTime FLastEndTime = 0.0;
  TDateTime FLastRunDate = 0.0;
  TSubscription FWakeUpSubscription;

  // The frame as instants (UTC milliseconds), for the frame that begins on a day; the last
  // two days are kept, so that a frame across midnight converts nothing most of the time.
  struct TBounds {
    std::int64_t Day = -1;
    std::int64_t From = -1, To = -1;
    std::int64_t Start = 0, End = 0;
  };
  const TBounds& BoundsOn(TDateTime AFrameDay);
  TBounds FBounds[2];
};

// Once for each user who logs on (again after that user logged off).
class TStartConditionOnLogin : public TStartCondition {
  QUIL_RECORD(TStartConditionOnLogin, TStartCondition, ObjectMapping{});

public:
  TStartConditionOnLogin();
  ~TStartConditionOnLogin() override;
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  void SetSystemRunInfo(TSystemRunInfo* AValue) override;
  // True without run information, or when the logged-on user is not the one last seen.
  bool IsNewUser() const;

  // Emptied by the logoff event, which may come from another thread.
  std::string GetCurrentUserName() const;
  void SetCurrentUserName(const std::string& AValue);

private:
  mutable std::mutex FUserLock;
  std::string FCurrentUserName;
  TSubscription FLogoutSubscription;
};

// Each time the interval has passed since the condition was last met, in elapsed time.
class TStartConditionOnStartInterval : public TStartCondition {
  QUIL_RECORD(TStartConditionOnStartInterval, TStartCondition, ObjectMapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, Interval, 1, Mapping{}, InRange(1, 2147483647));
  QUIL_PROPERTY(TStartIntervalStep, IntervalUnit, TStartIntervalStep::ivHour, Mapping{});

public:
  TStartConditionOnStartInterval();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  std::int64_t ConvertIntervalToMinutes() const noexcept;
  TStartConditionOnStartIntervalStorage& IntervalStorage() const noexcept {
    return static_cast<TStartConditionOnStartIntervalStorage&>(*FStorage);
  }
};

// Once a day in the minute of a time of day: in the repeated hour its first occurrence, in
// the skipped hour the gap later.
class TStartConditionOnSpecificTime : public TStartCondition, public IWakeUpConfig {
  QUIL_RECORD(TStartConditionOnSpecificTime, TStartCondition, ObjectMapping{});
  QUIL_PROPERTY_SETTER(TDateTime, TimeValue, 0.0, AsTime, Mapping{});
  QUIL_OBJECT(TStartConditionWakeUpConfig, WakeUpConfig, (), Mapping{});

public:
  TStartConditionOnSpecificTime();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  // The wake-up configuration is reset with the condition.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void ApplyWakeUpOffset() override;

private:
  TDateTime FLastUsedTime = 0.0;
  TDateTime FLastRun = 0.0;
  TSubscription FWakeUpSubscription;
};

// Throughout one calendar day.
class TStartConditionOnSpecificDate : public TStartCondition {
  QUIL_RECORD(TStartConditionOnSpecificDate, TStartCondition, ObjectMapping{});
  QUIL_PROPERTY_SETTER(TDateTime, DateValue, 0.0, AsDate, Mapping{});

public:
  TStartConditionOnSpecificDate();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Throughout the chosen days of the week.
class TStartConditionOnDayOfWeek : public TStartCondition {
  QUIL_RECORD(TStartConditionOnDayOfWeek, TStartCondition, ObjectMapping{});
  QUIL_PROPERTY(TWeekDays, WeekDays, {}, Mapping{});

public:
  TStartConditionOnDayOfWeek();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Throughout the chosen days of the month.
class TStartConditionOnDayOfMonth : public TStartCondition {
  QUIL_RECORD(TStartConditionOnDayOfMonth, TStartCondition, ObjectMapping{});
  QUIL_OBJECT(TIntegerList, Days, (), Mapping{});

public:
  TStartConditionOnDayOfMonth();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  // Copies the days; each condition keeps its own list.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TSubscription FDaysSubscription;
};

// Once while the system shuts down; always checked again just before the job runs.
class TStartConditionOnShutDown : public TStartCondition {
  QUIL_RECORD(TStartConditionOnShutDown, TStartCondition, ObjectMapping{});

public:
  TStartConditionOnShutDown();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  // The flag stays set.
  void SetReEvaluateConditionBeforeRun(bool AValue) override;
};

// Once, as soon as the pipeline looks at the job.
class TStartConditionOnNow : public TStartCondition, public IWakeUpConfig {
  QUIL_RECORD(TStartConditionOnNow, TStartCondition, ObjectMapping{});
  QUIL_OBJECT(TStartConditionWakeUpConfig, WakeUpConfig, (), Mapping{});

public:
  TStartConditionOnNow();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  // The wake-up configuration is reset with the condition.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  void ApplyWakeUpOffset() override {}

private:
  TSubscription FWakeUpSubscription;
};

// The date that stands for "not set".
inline constexpr TDateTime CUnsetDate = -700000.0;

// From a start date on, up to an end date when there is one (both days included).
class TStartConditionOnStartDate : public TStartCondition {
  QUIL_RECORD(TStartConditionOnStartDate, TStartCondition, ObjectMapping{});
  QUIL_PROPERTY_SETTER(TDateTime, StartDate, CUnsetDate, AsDate, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, EndDate, CUnsetDate, AsDate, Mapping{});
  QUIL_PROPERTY(bool, HasEndDate, false, Mapping{});

public:
  TStartConditionOnStartDate();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Once, when the delay after Init has passed.
class TStartConditionOnDelay : public TStartCondition {
  QUIL_RECORD(TStartConditionOnDelay, TStartCondition, ObjectMapping{});
  QUIL_PROPERTY(std::int32_t, DelayValue, 0, Mapping{});
  QUIL_PROPERTY(TDelayUnit, ValueUnit, TDelayUnit::duMinute, Mapping{});

public:
  TStartConditionOnDelay();
  TDateTime Evaluate(const TConditionMoment& ANow) override;
  // The delay starts at the clock's now; the already-run flag stays as it is.
  void Init() override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  std::int64_t DelayInMinutes() const noexcept;
  // The local time the delay ends, for reading; the instant decides.
  TDateTime GetWaitTill() const noexcept { return FWaitTill; }

private:
  TDateTime FWaitTill = 0.0;
  std::int64_t FWaitTillUtc = 0;
  bool FIsAlreadyRun = false;
};

} // namespace quil
