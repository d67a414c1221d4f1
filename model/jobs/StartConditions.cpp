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
  TDateTime LFrameMoment = ANow;
  if (e < s) {
    if (t < s) {
      t += CMSecsPerDay;
      LFrameMoment = IncDay(ANow, -1);
    }
    e += CMSecsPerDay;
  }
  const bool LRunOnce = FRunOnce;
  const bool LBlocked = IsAlreadyRun() && (!FIsReEvaluationRun || LRunOnce) && (!IsConfigurationChanged() || LRunOnce) &&
                        (IsAlreadyRunToday(LFrameMoment) || LRunOnce);
  bool LMet = false;
  if (!LBlocked && s <= t && t <= e) {
    LMet = true;
    FLastStartTime = FStartTime;
    FLastEndTime = FEndTime;
    FLastRunDate = LFrameMoment;
  }
  const auto LResult = Answer(LMet, ANow);
  LogEvaluation(*this, ANow, LResult);
  return LResult;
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
  const auto* LSource = dynamic_cast<const TStartConditionOnTimeFrame*>(&ASource);
  if (!LSource || LSource == this) return;
  AssignDeclaredFields(*LSource);
  FWakeUpConfig.Assign(LSource->FWakeUpConfig);
}

bool TStartConditionOnTimeFrame::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj)) return false;
  // times compare to the millisecond, as their setters do
  const auto& LOther = static_cast<const TStartConditionOnTimeFrame&>(AObj);
  return SameTime(FStartTime, LOther.FStartTime) && SameTime(FEndTime, LOther.FEndTime) &&
         FWakeUpConfig.IsStateEqualTo(LOther.FWakeUpConfig);
}

// ---- login ----

TStartConditionOnLogin::TStartConditionOnLogin() : TStartCondition(TCondition::coLogIn) {
  CreateStorage<TRunOnceConditionStorage>();
}

TStartConditionOnLogin::~TStartConditionOnLogin() { FLogoutSubscription.Unsubscribe(); }

std::string TStartConditionOnLogin::GetCurrentUserName() const {
  std::lock_guard LGuard(FUserLock);
  return FCurrentUserName;
}

void TStartConditionOnLogin::SetCurrentUserName(const std::string& AValue) {
  std::lock_guard LGuard(FUserLock);
  FCurrentUserName = AValue;
}

void TStartConditionOnLogin::SetSystemRunInfo(TSystemRunInfo* AValue) {
  FLogoutSubscription.Unsubscribe();
  TSystemRunInfo* LPrevious = FSystemRunInfo;
  inherited::SetSystemRunInfo(AValue);
  if (!AValue) return;
  // The user already logged on when the run information arrives is no new logon, unless that
  // logon came before the agent started and this is the first pass.
  if (AValue != LPrevious && !(AValue->GetIsLoginReceivedBeforeClientStartUp() && AValue->GetIsFirstIteration()))
    SetCurrentUserName(AValue->GetLoggedOnUserName());
  FLogoutSubscription = AValue->GetOnUserLogout().Subscribe([this](TObject*) { SetCurrentUserName({}); });
}

bool TStartConditionOnLogin::IsNewUser() const {
  if (!FSystemRunInfo) return true;
  return !SameText(FSystemRunInfo->GetLoggedOnUserName(), GetCurrentUserName());
}

TDateTime TStartConditionOnLogin::CalcNextExecution(TDateTime ANow) {
  bool LMet = false;
  if (!(FRunOnce && IsAlreadyRun()) && IsNewUser()) {
    LMet = true;
    if (FSystemRunInfo) SetCurrentUserName(FSystemRunInfo->GetLoggedOnUserName());
  }
  const auto LResult = Answer(LMet, ANow);
  LogEvaluation(*this, ANow, LResult);
  return LResult;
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
  auto& LStorage = IntervalStorage();
  const TDateTime LLastRun = LStorage.GetLastRun();
  const std::int64_t LMinutes = ConvertIntervalToMinutes();
  // the moment the interval ends changes only with LastRun and the interval
  if (LLastRun != FDueLastRun || LMinutes != FDueMinutes) {
    FDueLastRun = LLastRun;
    FDueMinutes = LMinutes;
    FDueMs = DateTimeToMSecs(AddElapsedMinutes(LLastRun, LMinutes));
  }
  const bool LMet = LLastRun == 0.0 || DateTimeToMSecs(ANow) > FDueMs;
  if (LMet) {
    LStorage.SetLastRun(ANow);
    UlvexLogger()->LogDebug("Storage modified");
  }
  const auto LResult = Answer(LMet, ANow);
  LogEvaluation(*this, ANow, LResult);
  return LResult;
}

void TStartConditionOnStartInterval::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* LSource = dynamic_cast<const TStartConditionOnStartInterval*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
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
  bool LMet = false;
  if (!(SameDate(FLastRun, ANow) && SameTime(FLastUsedTime, FTimeValue))) {
    const TDateTime LMinute = EncodeTime(HourOf(ANow), MinuteOf(ANow), 0, 0);
    if (std::llabs(TimeMs(LMinute) - TimeMs(FTimeValue)) < 60000) {
      LMet = true;
      FLastRun = ANow;
      FLastUsedTime = FTimeValue;
    }
  }
  const auto LResult = Answer(LMet, ANow);
  LogEvaluation(*this, ANow, LResult);
  return LResult;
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
  const auto* LSource = dynamic_cast<const TStartConditionOnSpecificTime*>(&ASource);
  if (!LSource || LSource == this) return;
  AssignDeclaredFields(*LSource);
  FWakeUpConfig.Assign(LSource->FWakeUpConfig);
}

bool TStartConditionOnSpecificTime::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj)) return false;
  const auto& LOther = static_cast<const TStartConditionOnSpecificTime&>(AObj);
  return SameTime(FTimeValue, LOther.FTimeValue) && FWakeUpConfig.IsStateEqualTo(LOther.FWakeUpConfig);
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
  if (const auto* LSource = dynamic_cast<const TStartConditionOnSpecificDate*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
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
  if (const auto* LSource = dynamic_cast<const TStartConditionOnDayOfWeek*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
}

bool TStartConditionOnDayOfWeek::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TStartConditionOnDayOfWeek&>(AObj));
}

// ---- day of month ----

TStartConditionOnDayOfMonth::TStartConditionOnDayOfMonth() : TStartCondition(TCondition::coDayOfMonth) {
  FDaysSubscription = FDays.OnChanged().Subscribe([this] { SetAction(TElementAction::eaEdit); });
}

TDateTime TStartConditionOnDayOfMonth::CalcNextExecution(TDateTime ANow) {
  const bool LMet = FDays.Contains(DayOf(ANow));
  if (LMet) UlvexLogger()->LogDebug("Day is matching");
  const auto LResult = Answer(LMet, ANow);
  LogEvaluation(*this, ANow, LResult);
  return LResult;
}

void TStartConditionOnDayOfMonth::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TStartConditionOnDayOfMonth*>(&ASource);
  if (!LSource || LSource == this) return;
  // a copy is no edit
  TUpdateScope LUpdate(*this);
  FDays.SetValues(LSource->FDays.Values());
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
    TUpdateScope LUpdate(FWakeUpConfig);
    FWakeUpConfig.SetWakeUpOffsetHours(0);
    FWakeUpConfig.SetWakeUpOffsetMinutes(0);
  }
  FWakeUpSubscription = FWakeUpConfig.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

TDateTime TStartConditionOnNow::CalcNextExecution(TDateTime ANow) {
  auto& LStorage = static_cast<TRunOnceConditionStorage&>(*FStorage);
  UlvexLogger()->LogDebug("Storage of start condition now: %s", LStorage.GetConditionId());
  if (LStorage.GetIsAlreadyRun()) return CNotMet;
  LStorage.SetIsAlreadyRun(true);
  return ANow;
}

void TStartConditionOnNow::ResetAction() {
  inherited::ResetAction();
  FWakeUpConfig.ResetAction();
}

void TStartConditionOnNow::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* LSource = dynamic_cast<const TStartConditionOnNow*>(&ASource); LSource && LSource != this)
    FWakeUpConfig.Assign(LSource->FWakeUpConfig);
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
  const TDateTime LToday = DateOf(ANow);
  const bool LBefore = DateOf(FStartDate) > LToday;
  const bool LAfter = FHasEndDate && DateOf(FEndDate) < LToday;
  return Answer(!LBefore && !LAfter, ANow);
}

void TStartConditionOnStartDate::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* LSource = dynamic_cast<const TStartConditionOnStartDate*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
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
  if (const auto* LSource = dynamic_cast<const TStartConditionOnDelay*>(&ASource); LSource && LSource != this)
    AssignDeclaredFields(*LSource);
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
