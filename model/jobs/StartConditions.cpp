#include "model/jobs/StartConditions.h"

#include <cstdlib>

#include "core/common/UpdateScope.h"
#include "core/logging/UlvexLogger.h"
#include "model/jobs/SystemRunInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

constexpr std::int64_t CMSecsPerDay = 86400000;
constexpr double CMinutesPerDay = 1440.0;

// The time of day in whole milliseconds, so that frame ends compare exactly.
std::int64_t TimeMs(TDateTime AValue) noexcept { return DateTimeToMSecs(TimeOf(AValue)); }

// Moves a time of day earlier by AMinutes and brings it back into the day.
TDateTime TimeEarlier(TDateTime ATime, std::int64_t AMinutes) noexcept {
  const std::int64_t ms = ((TimeMs(ATime) - AMinutes * 60000) % CMSecsPerDay + CMSecsPerDay) % CMSecsPerDay;
  return static_cast<double>(ms) / static_cast<double>(CMSecsPerDay);
}

// Local wall-clock moments compared as elapsed time, so that a clock change for daylight
// saving time neither shortens nor stretches an interval or a delay.
TDateTime AddElapsedMinutes(TDateTime ALocal, std::int64_t AMinutes) noexcept {
  if (AMinutes == 0) return ALocal;
  return UtcToLocal(LocalToUtc(ALocal) + static_cast<double>(AMinutes) / CMinutesPerDay);
}

TDateTime Answer(bool AMet, TDateTime ANow) noexcept { return AMet ? ANow : CNotMet; }

void LogEvaluation(const TStartCondition& ACondition, TDateTime ANow, TDateTime AResult) {
  if (auto log = UlvexLogger(); log->IsOn(TUlvexLevel::lvDebug))
    log->LogDebug("%s.CalcNextExecution(%s) = %s", ACondition.ClassName(), DateTimeToStr(ANow),
                  AResult == CNotMet ? std::string("-1") : DateTimeToStr(AResult));
}

} // namespace

// ---- start-up ----

TStartConditionOnStartUp::TStartConditionOnStartUp() : TStartCondition(TCondition::coStartUp) {
  CreateStorage<TRunOnceConditionStorage>();
}

bool TStartConditionOnStartUp::IsFirstIteration() const {
  return !FSystemRunInfo || FSystemRunInfo->GetIsFirstIteration();
}

TDateTime TStartConditionOnStartUp::CalcNextExecution(TDateTime ANow) {
  return Answer(!IsAlreadyRun() && IsFirstIteration(), ANow);
}

// ---- time frame ----

TStartConditionOnTimeFrame::TStartConditionOnTimeFrame() : TStartCondition(TCondition::coTimeFrame) {
  CreateStorage<TRunOnceConditionStorage>();
  FWakeUpSubscription = FWakeUpConfig.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

void TStartConditionOnTimeFrame::SetStartTime(TDateTime AValue) {
  if (SameTime(FStartTime, AValue)) return;
  FStartTime = AValue;
  SetAction(TElementAction::eaEdit);
}

void TStartConditionOnTimeFrame::SetEndTime(TDateTime AValue) {
  if (SameTime(FEndTime, AValue)) return;
  FEndTime = AValue;
  SetAction(TElementAction::eaEdit);
}

bool TStartConditionOnTimeFrame::IsAlreadyRunToday(TDateTime AValue) const noexcept {
  return SameDate(FLastRunDate, AValue);
}

bool TStartConditionOnTimeFrame::IsConfigurationChanged() const noexcept {
  return !(SameTime(FLastStartTime, FStartTime) && SameTime(FLastEndTime, FEndTime));
}

TDateTime TStartConditionOnTimeFrame::CalcNextExecution(TDateTime ANow) {
  std::int64_t t = TimeMs(ANow);
  const std::int64_t s = TimeMs(FStartTime);
  std::int64_t e = TimeMs(FEndTime);
  // A frame that crosses midnight belongs to the day on which it began: the part after
  // midnight counts as the day before, so the frame is met once, not once on each side.
  TDateTime frameMoment = ANow;
  if (e < s) {
    if (t < s) {
      t += CMSecsPerDay;
      frameMoment = IncDay(ANow, -1);
    }
    e += CMSecsPerDay;
  }
  const bool runOnce = FRunOnce;
  const bool blocked = IsAlreadyRun() && (!FIsReEvaluationRun || runOnce) && (!IsConfigurationChanged() || runOnce) &&
                        (IsAlreadyRunToday(frameMoment) || runOnce);
  bool met = false;
  if (!blocked && s <= t && t <= e) {
    met = true;
    FLastStartTime = FStartTime;
    FLastEndTime = FEndTime;
    FLastRunDate = frameMoment;
  }
  const auto result = Answer(met, ANow);
  LogEvaluation(*this, ANow, result);
  return result;
}

void TStartConditionOnTimeFrame::ApplyWakeUpOffset() {
  FStartTime = TimeEarlier(FStartTime, FWakeUpConfig.OffsetMinutes());
}

void TStartConditionOnTimeFrame::ResetAction() {
  inherited::ResetAction();
  FWakeUpConfig.ResetAction();
}

void TStartConditionOnTimeFrame::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStartConditionOnTimeFrame*>(&ASource);
  if (!source || source == this) return;
  AssignDeclaredFields(*source);
  FWakeUpConfig.Assign(source->FWakeUpConfig);
}

bool TStartConditionOnTimeFrame::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj)) return false;
  // times compare to the millisecond, as their setters do
  const auto& other = static_cast<const TStartConditionOnTimeFrame&>(AObj);
  return SameTime(FStartTime, other.FStartTime) && SameTime(FEndTime, other.FEndTime) &&
         FWakeUpConfig.IsStateEqualTo(other.FWakeUpConfig);
}

// ---- login ----

TStartConditionOnLogin::TStartConditionOnLogin() : TStartCondition(TCondition::coLogIn) {
  CreateStorage<TRunOnceConditionStorage>();
}

TStartConditionOnLogin::~TStartConditionOnLogin() { FLogoutSubscription.Unsubscribe(); }

std::string TStartConditionOnLogin::GetCurrentUserName() const {
  std::lock_guard guard(FUserLock);
  return FCurrentUserName;
}

void TStartConditionOnLogin::SetCurrentUserName(const std::string& AValue) {
  std::lock_guard guard(FUserLock);
  FCurrentUserName = AValue;
}

void TStartConditionOnLogin::SetSystemRunInfo(TSystemRunInfo* AValue) {
  FLogoutSubscription.Unsubscribe();
  TSystemRunInfo* previous = FSystemRunInfo;
  inherited::SetSystemRunInfo(AValue);
  if (!AValue) return;
  // The user already logged on when the run information arrives is no new logon, unless that
  // logon came before the agent started and this is the first pass.
  if (AValue != previous && !(AValue->GetIsLoginReceivedBeforeClientStartUp() && AValue->GetIsFirstIteration()))
    SetCurrentUserName(AValue->GetLoggedOnUserName());
  FLogoutSubscription = AValue->GetOnUserLogout().Subscribe([this](TObject*) { SetCurrentUserName({}); });
}

bool TStartConditionOnLogin::IsNewUser() const {
  if (!FSystemRunInfo) return true;
  return !SameText(FSystemRunInfo->GetLoggedOnUserName(), GetCurrentUserName());
}

TDateTime TStartConditionOnLogin::CalcNextExecution(TDateTime ANow) {
  bool met = false;
  if (!(FRunOnce && IsAlreadyRun()) && IsNewUser()) {
    met = true;
    if (FSystemRunInfo) SetCurrentUserName(FSystemRunInfo->GetLoggedOnUserName());
  }
  const auto result = Answer(met, ANow);
  LogEvaluation(*this, ANow, result);
  return result;
}

// ---- start interval ----

TStartConditionOnStartInterval::TStartConditionOnStartInterval() : TStartCondition(TCondition::coStartInterval) {
  CreateStorage<TStartConditionOnStartIntervalStorage>();
}

void TStartConditionOnStartInterval::SetInterval(std::int32_t AValue) {
  if (FInterval == AValue) return;
  FInterval = AValue;
  // a changed interval is due at once
  IntervalStorage().SetLastRun(0.0);
  SetAction(TElementAction::eaEdit);
}

std::int64_t TStartConditionOnStartInterval::ConvertIntervalToMinutes() const noexcept {
  switch (FIntervalUnit) {
  case TStartIntervalStep::ivMinute:
    return FInterval;
  case TStartIntervalStep::ivHour:
    return std::int64_t{FInterval} * 60;
  case TStartIntervalStep::ivDay:
    return std::int64_t{FInterval} * 1440;
  }
  return FInterval;
}

TDateTime TStartConditionOnStartInterval::CalcNextExecution(TDateTime ANow) {
  auto& storage = IntervalStorage();
  const TDateTime lastRun = storage.GetLastRun();
  const std::int64_t minutes = ConvertIntervalToMinutes();
  // the moment the interval ends changes only with LastRun and the interval
  if (lastRun != FDueLastRun || minutes != FDueMinutes) {
    FDueLastRun = lastRun;
    FDueMinutes = minutes;
    FDueMs = DateTimeToMSecs(AddElapsedMinutes(lastRun, minutes));
  }
  const bool met = lastRun == 0.0 || DateTimeToMSecs(ANow) > FDueMs;
  if (met) {
    storage.SetLastRun(ANow);
    UlvexLogger()->LogDebug("Storage modified");
  }
  const auto result = Answer(met, ANow);
  LogEvaluation(*this, ANow, result);
  return result;
}

void TStartConditionOnStartInterval::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnStartInterval*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TStartConditionOnStartInterval::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TStartConditionOnStartInterval&>(AObj));
}

// ---- specific time ----

TStartConditionOnSpecificTime::TStartConditionOnSpecificTime() : TStartCondition(TCondition::coSpecificTime) {
  FWakeUpSubscription = FWakeUpConfig.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

void TStartConditionOnSpecificTime::SetTimeValue(TDateTime AValue) {
  if (SameTime(FTimeValue, AValue)) return;
  FTimeValue = AValue;
  SetAction(TElementAction::eaEdit);
}

TDateTime TStartConditionOnSpecificTime::CalcNextExecution(TDateTime ANow) {
  bool met = false;
  if (!(SameDate(FLastRun, ANow) && SameTime(FLastUsedTime, FTimeValue))) {
    const TDateTime minute = EncodeTime(HourOf(ANow), MinuteOf(ANow), 0, 0);
    if (std::llabs(TimeMs(minute) - TimeMs(FTimeValue)) < 60000) {
      met = true;
      FLastRun = ANow;
      FLastUsedTime = FTimeValue;
    }
  }
  const auto result = Answer(met, ANow);
  LogEvaluation(*this, ANow, result);
  return result;
}

void TStartConditionOnSpecificTime::ApplyWakeUpOffset() {
  FTimeValue = TimeEarlier(FTimeValue, FWakeUpConfig.OffsetMinutes());
}

void TStartConditionOnSpecificTime::ResetAction() {
  inherited::ResetAction();
  FWakeUpConfig.ResetAction();
}

void TStartConditionOnSpecificTime::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStartConditionOnSpecificTime*>(&ASource);
  if (!source || source == this) return;
  AssignDeclaredFields(*source);
  FWakeUpConfig.Assign(source->FWakeUpConfig);
}

bool TStartConditionOnSpecificTime::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj)) return false;
  const auto& other = static_cast<const TStartConditionOnSpecificTime&>(AObj);
  return SameTime(FTimeValue, other.FTimeValue) && FWakeUpConfig.IsStateEqualTo(other.FWakeUpConfig);
}

// ---- specific date ----

TStartConditionOnSpecificDate::TStartConditionOnSpecificDate() : TStartCondition(TCondition::coSpecificDate) {}

void TStartConditionOnSpecificDate::SetDateValue(TDateTime AValue) {
  if (SameDate(FDateValue, AValue)) return;
  FDateValue = AValue;
  SetAction(TElementAction::eaEdit);
}

TDateTime TStartConditionOnSpecificDate::CalcNextExecution(TDateTime ANow) {
  return Answer(SameDate(FDateValue, ANow), ANow);
}

void TStartConditionOnSpecificDate::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnSpecificDate*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TStartConditionOnSpecificDate::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TStartConditionOnSpecificDate&>(AObj));
}

// ---- day of week ----

TStartConditionOnDayOfWeek::TStartConditionOnDayOfWeek() : TStartCondition(TCondition::coDayOfWeek) {}

TDateTime TStartConditionOnDayOfWeek::CalcNextExecution(TDateTime ANow) {
  // DayOfTheWeek numbers Monday 1 to Sunday 7, as TWeekDay does
  return Answer(FWeekDays.Contains(static_cast<TWeekDay>(DayOfTheWeek(ANow))), ANow);
}

void TStartConditionOnDayOfWeek::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnDayOfWeek*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TStartConditionOnDayOfWeek::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TStartConditionOnDayOfWeek&>(AObj));
}

// ---- day of month ----

TStartConditionOnDayOfMonth::TStartConditionOnDayOfMonth() : TStartCondition(TCondition::coDayOfMonth) {
  FDaysSubscription = FDays.OnChanged().Subscribe([this] { SetAction(TElementAction::eaEdit); });
}

TDateTime TStartConditionOnDayOfMonth::CalcNextExecution(TDateTime ANow) {
  const bool met = FDays.Contains(DayOf(ANow));
  if (met) UlvexLogger()->LogDebug("Day is matching");
  const auto result = Answer(met, ANow);
  LogEvaluation(*this, ANow, result);
  return result;
}

void TStartConditionOnDayOfMonth::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStartConditionOnDayOfMonth*>(&ASource);
  if (!source || source == this) return;
  // a copy is no edit
  TUpdateScope update(*this);
  FDays.SetValues(source->FDays.Values());
}

bool TStartConditionOnDayOfMonth::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         FDays.Values() == static_cast<const TStartConditionOnDayOfMonth&>(AObj).FDays.Values();
}

// ---- shutdown ----

TStartConditionOnShutDown::TStartConditionOnShutDown() : TStartCondition(TCondition::coShutDown) {
  CreateStorage<TRunOnceConditionStorage>();
  FReEvaluateConditionBeforeRun = true;
}

void TStartConditionOnShutDown::SetReEvaluateConditionBeforeRun(bool) {}

TDateTime TStartConditionOnShutDown::CalcNextExecution(TDateTime ANow) {
  auto log = UlvexLogger();
  log->LogColored(clRed, "Evaluating OnShutdown");
  if (!FSystemRunInfo) {
    log->LogWarning("SystemRunInfo was not assigned, assuming NOT shutting down");
    return CNotMet;
  }
  return Answer(!IsAlreadyRun() && FSystemRunInfo->GetIsShuttingDown(), ANow);
}

// ---- now ----

TStartConditionOnNow::TStartConditionOnNow() : TStartCondition(TCondition::coNow) {
  CreateStorage<TRunOnceConditionStorage>();
  FRunOnce = true;
  {
    TUpdateScope update(FWakeUpConfig);
    FWakeUpConfig.SetWakeUpOffsetHours(0);
    FWakeUpConfig.SetWakeUpOffsetMinutes(0);
  }
  FWakeUpSubscription = FWakeUpConfig.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

TDateTime TStartConditionOnNow::CalcNextExecution(TDateTime ANow) {
  auto& storage = static_cast<TRunOnceConditionStorage&>(*FStorage);
  UlvexLogger()->LogDebug("Storage of start condition now: %s", storage.GetConditionId());
  if (storage.GetIsAlreadyRun()) return CNotMet;
  storage.SetIsAlreadyRun(true);
  return ANow;
}

void TStartConditionOnNow::ResetAction() {
  inherited::ResetAction();
  FWakeUpConfig.ResetAction();
}

void TStartConditionOnNow::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnNow*>(&ASource); source && source != this)
    FWakeUpConfig.Assign(source->FWakeUpConfig);
}

bool TStartConditionOnNow::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         FWakeUpConfig.IsStateEqualTo(static_cast<const TStartConditionOnNow&>(AObj).FWakeUpConfig);
}

// ---- start date ----

TStartConditionOnStartDate::TStartConditionOnStartDate() : TStartCondition(TCondition::coStartDate) {}

void TStartConditionOnStartDate::SetStartDate(TDateTime AValue) {
  if (SameDate(FStartDate, AValue)) return;
  FStartDate = AValue;
  SetAction(TElementAction::eaEdit);
}

void TStartConditionOnStartDate::SetEndDate(TDateTime AValue) {
  if (SameDate(FEndDate, AValue)) return;
  FEndDate = AValue;
  SetAction(TElementAction::eaEdit);
}

TDateTime TStartConditionOnStartDate::CalcNextExecution(TDateTime ANow) {
  const TDateTime today = DateOf(ANow);
  const bool before = DateOf(FStartDate) > today;
  const bool after = FHasEndDate && DateOf(FEndDate) < today;
  return Answer(!before && !after, ANow);
}

void TStartConditionOnStartDate::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnStartDate*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TStartConditionOnStartDate::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TStartConditionOnStartDate&>(AObj));
}

// ---- delay ----

TStartConditionOnDelay::TStartConditionOnDelay() : TStartCondition(TCondition::coDelay) {}

std::int64_t TStartConditionOnDelay::DelayInMinutes() const noexcept {
  switch (FValueUnit) {
  case TDelayUnit::duMinute:
    return FDelayValue;
  case TDelayUnit::duHour:
    return std::int64_t{FDelayValue} * 60;
  case TDelayUnit::duDay:
    return std::int64_t{FDelayValue} * 1440;
  }
  return FDelayValue;
}

void TStartConditionOnDelay::Init() { FWaitTill = AddElapsedMinutes(Now(), DelayInMinutes()); }

TDateTime TStartConditionOnDelay::CalcNextExecution(TDateTime ANow) {
  if (FIsAlreadyRun || DateTimeToMSecs(FWaitTill) > DateTimeToMSecs(ANow)) return CNotMet;
  FIsAlreadyRun = true;
  return ANow;
}

void TStartConditionOnDelay::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnDelay*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TStartConditionOnDelay::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TStartConditionOnDelay&>(AObj));
}

QUIL_DEFINE_CLASSES(
    TStartConditionOnStartUp, TStartConditionOnTimeFrame, TStartConditionOnLogin,
    TStartConditionOnStartInterval, TStartConditionOnSpecificTime, TStartConditionOnSpecificDate,
    TStartConditionOnDayOfWeek, TStartConditionOnDayOfMonth, TStartConditionOnShutDown,
    TStartConditionOnNow, TStartConditionOnStartDate, TStartConditionOnDelay);

} // namespace quil
