/*
 * Decides, for each kind of start condition, whether a job may start at a given moment. Evaluate
 * gets that moment as local time and as UTC milliseconds: calendar rules read the local value,
 * while the time frame, the specific time, the interval and the delay compare instants, so that a
 * clock change does not mislead them. The time frame, login, interval, specific time, now and
 * delay conditions also record that they were met, so a second call for the same moment can answer
 * differently. The delay needs Init before its first Evaluate, and the conditions that look at the
 * system get their run information from outside.
 */
#include "model/jobs/StartConditions.h"

#include "core/common/UpdateScope.h"
#include "core/logging/UlvexLogger.h"
#include "model/jobs/SystemRunInfo.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

constexpr std::int64_t CMSecsPerDay = 86400000;
constexpr std::int64_t CMSecsPerMinute = 60000;

// The time of day in whole milliseconds, so that frame ends compare exactly.
std::int64_t TimeMs(TDateTime AValue) noexcept {
  return DateTimeToMSecs(TimeOf(AValue));
}

// The wake-up offset on a time of day: its hours added, its minutes subtracted, as the
// planner expects. Only a time past the day, which could never be met, is brought back into it.
TDateTime WithWakeUpOffset(TDateTime ATime, const TStartConditionWakeUpConfig& AConfig) noexcept {
  // Widened to 64 bits before multiplying, since 600 hours in milliseconds already exceed a 32-bit
  // integer. With 1 hour and 10 minutes, 06:30 becomes 23400000 + 3600000 - 600000 = 26400000,
  // which is 07:20.
  std::int64_t ms = TimeMs(ATime) + std::int64_t{AConfig.GetWakeUpOffsetHours()} * 3600000 -
                    std::int64_t{AConfig.GetWakeUpOffsetMinutes()} * CMSecsPerMinute;
  // The remainder of a negative number is negative in C++, hence the added day and the second
  // remainder: 00:05 less 15 minutes is -600000, which becomes 85800000, or 23:50.
  if (ms < 0 || ms >= CMSecsPerDay)
    ms = (ms % CMSecsPerDay + CMSecsPerDay) % CMSecsPerDay;
  // The result is a fraction of a day without a date, for example 21600000 / 86400000 = 0.25 for
  // 06:00.
  return static_cast<double>(ms) / static_cast<double>(CMSecsPerDay);
}

// The local time at AMsOfDay on the date of ADay.
TDateTime OnDay(TDateTime ADay, std::int64_t AMsOfDay) noexcept {
  return MSecsToDateTime(DateTimeToMSecs(DateOf(ADay)) + AMsOfDay);
}

// The instant (UTC milliseconds) a time of day names on a date: a time the repeated hour
// shows twice is its first occurrence, one in the skipped hour comes the gap later.
std::int64_t InstantOn(TDateTime ADay, std::int64_t AMsOfDay) noexcept {
  return DateTimeToMSecs(LocalToUtc(OnDay(ADay, AMsOfDay)));
}

TDateTime Answer(bool AMet, TDateTime ANow) noexcept {
  return AMet ? ANow : CNotMet;
}

// The level is tested first, so that the date texts are built only when debug output is on.
// CNotMet is written as -1 because it is a marker and not a date to format.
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

// Only reads the run mark and does not set it, so the answer stays the same for repeated calls
// until the mark or the first-pass flag changes elsewhere.
TDateTime TStartConditionOnStartUp::Evaluate(const TConditionMoment& ANow) {
  return Answer(!IsAlreadyRun() && IsFirstIteration(), ANow.Local);
}

// ---- time frame ----

TStartConditionOnTimeFrame::TStartConditionOnTimeFrame() : TStartCondition(TCondition::coTimeFrame) {
  CreateStorage<TRunOnceConditionStorage>();
  // The offsets live in an object of their own, so a change there has to be passed on to mark this
  // condition as edited. The handler captures this and must not outlive the condition.
  FWakeUpSubscription = FWakeUpConfig.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

void TStartConditionOnTimeFrame::SetStartTime(TDateTime AValue) {
  if (SameTime(FStartTime, AValue))
    return;
  FStartTime = AValue;
  SetAction(TElementAction::eaEdit);
}

void TStartConditionOnTimeFrame::SetEndTime(TDateTime AValue) {
  if (SameTime(FEndTime, AValue))
    return;
  FEndTime = AValue;
  SetAction(TElementAction::eaEdit);
}

// Expects the moment moved to the day the frame began, as Evaluate computes it, because
// FLastRunDate holds such a moment too. Passing the plain current time would go wrong after
// midnight.
bool TStartConditionOnTimeFrame::IsAlreadyRunToday(TDateTime AValue) const noexcept {
  return SameDate(FLastRunDate, AValue);
}

// Compares with the ends that Evaluate saved when it was last met. Until then the saved ends are
// both 0.0, so a frame other than 00:00 to 00:00 counts as changed.
bool TStartConditionOnTimeFrame::IsConfigurationChanged() const noexcept {
  return !(SameTime(FLastStartTime, FStartTime) && SameTime(FLastEndTime, FEndTime));
}

// Converts the frame that begins on a day into two instants and keeps the result in one of two
// slots, chosen by whether the day number is odd or even. Neighbouring days use different slots,
// so looking up today and then yesterday does not overwrite the first result. The returned
// reference holds only until its slot is filled for another day or other ends.
const TStartConditionOnTimeFrame::TBounds& TStartConditionOnTimeFrame::BoundsOn(TDateTime AFrameDay) {
  const std::int64_t day = DateTimeToMSecs(DateOf(AFrameDay)) / CMSecsPerDay;
  const std::int64_t s = TimeMs(FStartTime);
  const std::int64_t e = TimeMs(FEndTime);
  TBounds& b = FBounds[day & 1];
  // The ends are part of the key, so a new start or end time leads to a new conversion and the
  // setters need not clear the slots.
  if (b.Day == day && b.From == s && b.To == e)
    return b;
  // Strictly less: equal ends name a single instant, not a whole day.
  const bool crossesMidnight = e < s;
  // For 22:00 to 06:00, e = 21600000 is less than s = 79200000, so the end is looked up on the
  // following day.
  b = {day, s, e, InstantOn(AFrameDay, s), InstantOn(crossesMidnight ? IncDay(AFrameDay, 1) : AFrameDay, e)};
  // The frame on the clock: the repeated hour lengthens it, the skipped hour shortens it. One
  // the skipped hour swallowed opens when the gap ends, for a minute, so that it is met.
  if (b.End < b.Start)
    b.Start = b.End;
  // The length the configured times promise, without regard to clock changes: 22:00 to 06:00 gives
  // 21600000 + 86400000 - 79200000 = 28800000, or 8 hours.
  const std::int64_t named = crossesMidnight ? e + CMSecsPerDay - s : e - s;
  // Where the clock skips from 02:00 to 03:00, a frame from 02:30 to 03:00 first gets a start at
  // 03:30 and an end at 03:00. The start is pulled back to 03:00 and the end set 59999 ms later;
  // as the end is inclusive, that makes one full minute. Frames configured shorter than a minute
  // keep their length.
  if (named >= CMSecsPerMinute && b.End - b.Start < CMSecsPerMinute)
    b.End = b.Start + CMSecsPerMinute - 1;
  return b;
}

TDateTime TStartConditionOnTimeFrame::Evaluate(const TConditionMoment& ANow) {
  // A frame that crosses midnight belongs to the day on which it began: the part after
  // midnight counts as the day before, so the frame is met once, not once on each side.
  TDateTime frameMoment = ANow.Local;
  const TBounds* bounds = &BoundsOn(frameMoment);
  // With a frame from 22:00 to 06:00, 02:00 on Tuesday lies before Tuesday's start, so Monday's
  // frame is tested. At noon Monday's frame is tested as well, but it has ended and the condition
  // is not met.
  if (TimeMs(FEndTime) < TimeMs(FStartTime) && ANow.Utc < bounds->Start) {
    frameMoment = IncDay(ANow.Local, -1);
    bounds = &BoundsOn(frameMoment);
  }

  const bool runOnce = FRunOnce;
  // With RunOnce, having run at all blocks for good. Without it, the block holds only while the
  // condition has run, this is no re-evaluation, the frame is unchanged and it was last met in
  // this same frame; if one of these fails, it may be met again.
  const bool blocked = IsAlreadyRun() && (!FIsReEvaluationRun || runOnce) && (!IsConfigurationChanged() || runOnce) &&
                       (IsAlreadyRunToday(frameMoment) || runOnce);
  bool met = false;
  // Both ends are inclusive, so a frame ending at 06:00 is still met at 06:00:00.000 but not a
  // millisecond later.
  if (!blocked && bounds->Start <= ANow.Utc && ANow.Utc <= bounds->End) {
    met = true;
    FLastStartTime = FStartTime;
    FLastEndTime = FEndTime;
    // Keeps the shifted moment instead of the current one: met at 02:00 on Tuesday in Monday's
    // frame, it stores Monday, so that 22:00 on Tuesday opens a new frame.
    FLastRunDate = frameMoment;
  }
  const auto result = Answer(met, ANow.Local);
  LogEvaluation(*this, ANow.Local, result);
  return result;
}

// Writes the field directly and thus does not mark an edit. The shift adds up with each call, so
// it must be applied once per configured time; the end of the frame stays where it is.
void TStartConditionOnTimeFrame::ApplyWakeUpOffset() {
  FStartTime = WithWakeUpOffset(FStartTime, FWakeUpConfig);
}

void TStartConditionOnTimeFrame::ResetAction() {
  inherited::ResetAction();
  FWakeUpConfig.ResetAction();
}

// The inherited part is handled for whatever source is passed; the frame and its wake-up settings
// follow only from another condition of this class.
void TStartConditionOnTimeFrame::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStartConditionOnTimeFrame*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
  FWakeUpConfig.Assign(source->FWakeUpConfig);
}

// The cast below relies on the inherited comparison having turned away objects of another class,
// so that test has to stay first. When the condition was last met plays no part in the added
// comparisons.
bool TStartConditionOnTimeFrame::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj))
    return false;
  // times compare to the millisecond, as their setters do
  const auto& other = static_cast<const TStartConditionOnTimeFrame&>(AObj);
  return SameTime(FStartTime, other.FStartTime) && SameTime(FEndTime, other.FEndTime) &&
         FWakeUpConfig.IsStateEqualTo(other.FWakeUpConfig);
}

// ---- login ----

TStartConditionOnLogin::TStartConditionOnLogin() : TStartCondition(TCondition::coLogIn) {
  CreateStorage<TRunOnceConditionStorage>();
}

// The logout handler locks FUserLock and writes the user name, so it is detached before those
// members are destroyed.
TStartConditionOnLogin::~TStartConditionOnLogin() {
  FLogoutSubscription.Unsubscribe();
}

std::string TStartConditionOnLogin::GetCurrentUserName() const {
  std::lock_guard guard(FUserLock);
  return FCurrentUserName;
}

void TStartConditionOnLogin::SetCurrentUserName(const std::string& AValue) {
  std::lock_guard guard(FUserLock);
  FCurrentUserName = AValue;
}

// Detaches from the old run information first, so that a logout reported there cannot clear the
// name kept for the new one. The previous pointer is read before the inherited call; passing the
// same object again renews the subscription but leaves the last seen user alone. After null the
// condition stays unsubscribed.
void TStartConditionOnLogin::SetSystemRunInfo(TSystemRunInfo* AValue) {
  FLogoutSubscription.Unsubscribe();
  TSystemRunInfo* previous = FSystemRunInfo;
  inherited::SetSystemRunInfo(AValue);
  if (!AValue)
    return;
  // The user already logged on when the run information arrives is no new logon, unless that
  // logon came before the agent started and this is the first pass.
  if (AValue != previous && !(AValue->GetIsLoginReceivedBeforeClientStartUp() && AValue->GetIsFirstIteration()))
    SetCurrentUserName(AValue->GetLoggedOnUserName());
  FLogoutSubscription = AValue->GetOnUserLogout().Subscribe([this](TObject*) { SetCurrentUserName({}); });
}

// The comparison ignores case. With nobody logged on, both names are empty and therefore equal, so
// no new user is reported.
bool TStartConditionOnLogin::IsNewUser() const {
  if (!FSystemRunInfo)
    return true;
  return !SameText(FSystemRunInfo->GetLoggedOnUserName(), GetCurrentUserName());
}

TDateTime TStartConditionOnLogin::Evaluate(const TConditionMoment& ANow) {
  bool met = false;
  // Without RunOnce the run mark is not consulted; the remembered name alone keeps a logon from
  // being met twice.
  if (!(FRunOnce && IsAlreadyRun()) && IsNewUser()) {
    met = true;
    // Remembering the user ends the match until another user appears or a logout empties the name.
    // Without run information there is nothing to remember, so the condition is met again on the
    // next call unless RunOnce stops it.
    if (FSystemRunInfo)
      SetCurrentUserName(FSystemRunInfo->GetLoggedOnUserName());
  }
  const auto result = Answer(met, ANow.Local);
  LogEvaluation(*this, ANow.Local, result);
  return result;
}

// ---- start interval ----

TStartConditionOnStartInterval::TStartConditionOnStartInterval() : TStartCondition(TCondition::coStartInterval) {
  CreateStorage<TStartConditionOnStartIntervalStorage>();
}

void TStartConditionOnStartInterval::SetInterval(std::int32_t AValue) {
  if (FInterval == AValue)
    return;
  FInterval = AValue;
  // a changed interval is due at once
  IntervalStorage().SetLastRun(0.0);
  SetAction(TElementAction::eaEdit);
}

// The multiplication is done in 64 bits: the largest interval in days, 2147483647 * 1440 minutes,
// still fits after Evaluate turns it into milliseconds. A unit outside the three cases counts as
// minutes.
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

// A last run of 0.0 means there was none and is met at once, which is what SetInterval relies on.
// Otherwise the interval must be exceeded: 15 minutes after a run at 10:00:00.000, 10:15:00.000 is
// still too early and 10:15:00.001 is met.
TDateTime TStartConditionOnStartInterval::Evaluate(const TConditionMoment& ANow) {
  auto& storage = IntervalStorage();
  // elapsed time between instants, so that a change of the clock for summer time neither
  // shortens nor stretches the interval
  const bool met =
      storage.GetLastRun() == 0.0 || ANow.Utc > storage.GetLastRunUtc() + ConvertIntervalToMinutes() * CMSecsPerMinute;
  if (met) {
    storage.SetLastRunAt(ANow.Local, ANow.Utc);
    UlvexLogger()->LogDebug("Storage modified");
  }
  const auto result = Answer(met, ANow.Local);
  LogEvaluation(*this, ANow.Local, result);
  return result;
}

void TStartConditionOnStartInterval::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnStartInterval*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TStartConditionOnStartInterval::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const TStartConditionOnStartInterval&>(AObj));
}

// ---- specific time ----

TStartConditionOnSpecificTime::TStartConditionOnSpecificTime() : TStartCondition(TCondition::coSpecificTime) {
  FWakeUpSubscription = FWakeUpConfig.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

void TStartConditionOnSpecificTime::SetTimeValue(TDateTime AValue) {
  if (SameTime(FTimeValue, AValue))
    return;
  FTimeValue = AValue;
  SetAction(TElementAction::eaEdit);
}

TDateTime TStartConditionOnSpecificTime::Evaluate(const TConditionMoment& ANow) {
  bool met = false;
  // Blocks a second match on the same day only for the same time: after a match at 08:00, changing
  // the time to 14:00 lets it be met again that day.
  if (!(SameDate(FLastRun, ANow.Local) && SameTime(FLastUsedTime, FTimeValue))) {
    // Met in the whole minutes less than a minute from TimeValue, on the clock from the
    // instant the first of them names that day.
    const std::int64_t time = TimeMs(FTimeValue);
    const std::int64_t first = time / CMSecsPerMinute * CMSecsPerMinute;
    // Rounds up where first rounds down. For 08:00:30, time is 28830000, first is 28800000 (08:00)
    // and last is 28860000 (08:01); for a time on the full minute both are equal.
    const std::int64_t last = (time + CMSecsPerMinute - 1) / CMSecsPerMinute * CMSecsPerMinute;
    const std::int64_t from = InstantOn(ANow.Local, first);
    // Only the first minute is converted to an instant and the rest is elapsed time from it.
    // 08:00:30 is thus met from 08:00 until just before 08:02, and 08:00 until just before 08:01.
    if (from <= ANow.Utc && ANow.Utc < from + (last - first) + CMSecsPerMinute) {
      met = true;
      FLastRun = ANow.Local;
      FLastUsedTime = FTimeValue;
    }
  }
  const auto result = Answer(met, ANow.Local);
  LogEvaluation(*this, ANow.Local, result);
  return result;
}

// Shifts the field without marking an edit. Each call shifts it again, so it must be applied once
// per configured time.
void TStartConditionOnSpecificTime::ApplyWakeUpOffset() {
  FTimeValue = WithWakeUpOffset(FTimeValue, FWakeUpConfig);
}

void TStartConditionOnSpecificTime::ResetAction() {
  inherited::ResetAction();
  FWakeUpConfig.ResetAction();
}

void TStartConditionOnSpecificTime::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStartConditionOnSpecificTime*>(&ASource);
  if (!source || source == this)
    return;
  AssignDeclaredFields(*source);
  FWakeUpConfig.Assign(source->FWakeUpConfig);
}

bool TStartConditionOnSpecificTime::IsStateEqualTo(const TQuilData& AObj) const {
  if (!inherited::IsStateEqualTo(AObj))
    return false;
  const auto& other = static_cast<const TStartConditionOnSpecificTime&>(AObj);
  return SameTime(FTimeValue, other.FTimeValue) && FWakeUpConfig.IsStateEqualTo(other.FWakeUpConfig);
}

// ---- specific date ----

TStartConditionOnSpecificDate::TStartConditionOnSpecificDate() : TStartCondition(TCondition::coSpecificDate) {}

void TStartConditionOnSpecificDate::SetDateValue(TDateTime AValue) {
  if (SameDate(FDateValue, AValue))
    return;
  FDateValue = AValue;
  SetAction(TElementAction::eaEdit);
}

// Keeps no record of being met, so each call on that date answers yes.
TDateTime TStartConditionOnSpecificDate::Evaluate(const TConditionMoment& ANow) {
  return Answer(SameDate(FDateValue, ANow.Local), ANow.Local);
}

void TStartConditionOnSpecificDate::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnSpecificDate*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TStartConditionOnSpecificDate::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const TStartConditionOnSpecificDate&>(AObj));
}

// ---- day of week ----

TStartConditionOnDayOfWeek::TStartConditionOnDayOfWeek() : TStartCondition(TCondition::coDayOfWeek) {}

TDateTime TStartConditionOnDayOfWeek::Evaluate(const TConditionMoment& ANow) {
  // DayOfTheWeek numbers Monday 1 to Sunday 7, as TWeekDay does
  return Answer(FWeekDays.Contains(static_cast<TWeekDay>(DayOfTheWeek(ANow.Local))), ANow.Local);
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

// Compares the plain day number: a list holding only 31 is not met in a month of 30 days, as
// nothing moves it to the last day.
TDateTime TStartConditionOnDayOfMonth::Evaluate(const TConditionMoment& ANow) {
  const bool met = FDays.Contains(DayOf(ANow.Local));
  if (met)
    UlvexLogger()->LogDebug("Day is matching");
  const auto result = Answer(met, ANow.Local);
  LogEvaluation(*this, ANow.Local, result);
  return result;
}

void TStartConditionOnDayOfMonth::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TStartConditionOnDayOfMonth*>(&ASource);
  if (!source || source == this)
    return;
  // a copy is no edit
  TUpdateScope update(*this);
  // The change handler set up in the constructor would mark an edit, so the list is filled while
  // the update scope is still open.
  FDays.SetValues(source->FDays.Values());
}

bool TStartConditionOnDayOfMonth::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         FDays.Values() == static_cast<const TStartConditionOnDayOfMonth&>(AObj).FDays.Values();
}

// ---- shutdown ----

TStartConditionOnShutDown::TStartConditionOnShutDown() : TStartCondition(TCondition::coShutDown) {
  CreateStorage<TRunOnceConditionStorage>();
  // Written to the field directly, because the setter of this class ignores its argument.
  FReEvaluateConditionBeforeRun = true;
}

void TStartConditionOnShutDown::SetReEvaluateConditionBeforeRun(bool) {}

// Missing run information counts as not met here, whereas the start-up and login conditions take
// it as a reason to be met.
TDateTime TStartConditionOnShutDown::Evaluate(const TConditionMoment& ANow) {
  auto log = UlvexLogger();
  log->LogColored(clRed, "Evaluating OnShutdown");
  if (!FSystemRunInfo) {
    log->LogWarning("SystemRunInfo was not assigned, assuming NOT shutting down");
    return CNotMet;
  }
  return Answer(!IsAlreadyRun() && FSystemRunInfo->GetIsShuttingDown(), ANow.Local);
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
  // Subscribed only after the offsets were set to zero, so that these defaults do not mark a new
  // condition as edited.
  FWakeUpSubscription = FWakeUpConfig.GetOnChanged().Subscribe([this](TObject*) { SetAction(TElementAction::eaEdit); });
}

// Sets the run mark itself, where the other conditions with run-once storage only read it, so the
// first call uses the condition up. The cast requires the storage type created in the constructor.
TDateTime TStartConditionOnNow::Evaluate(const TConditionMoment& ANow) {
  auto& storage = static_cast<TRunOnceConditionStorage&>(*FStorage);
  UlvexLogger()->LogDebug("Storage of start condition now: %s", storage.GetConditionId());
  if (storage.GetIsAlreadyRun())
    return CNotMet;
  storage.SetIsAlreadyRun(true);
  return ANow.Local;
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
  if (SameDate(FStartDate, AValue))
    return;
  FStartDate = AValue;
  SetAction(TElementAction::eaEdit);
}

void TStartConditionOnStartDate::SetEndDate(TDateTime AValue) {
  if (SameDate(FEndDate, AValue))
    return;
  FEndDate = AValue;
  SetAction(TElementAction::eaEdit);
}

// Compares whole dates, so an end date of 12 May is met until the end of that day and no longer on
// 13 May. An unset start date lies far in the past and sets no lower limit.
TDateTime TStartConditionOnStartDate::Evaluate(const TConditionMoment& ANow) {
  const TDateTime today = DateOf(ANow.Local);
  const bool before = DateOf(FStartDate) > today;
  // The flag must be tested along with the date: an unset end date lies in the past too and would
  // otherwise rule out each present day.
  const bool after = FHasEndDate && DateOf(FEndDate) < today;
  return Answer(!before && !after, ANow.Local);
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

// Multiplies in 64 bits, as a large number of days would overflow 32. Zero or a negative value
// puts the deadline at or before the moment of Init, so the next Evaluate can be met.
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

// Adds the delay to the UTC instant, so 2 hours are 7200000 ms of elapsed time even across a clock
// change. The local time is derived from that result.
void TStartConditionOnDelay::Init() {
  FWaitTillUtc = TConditionMoment::Of(Now()).Utc + DelayInMinutes() * CMSecsPerMinute;
  FWaitTill = UtcToLocal(MSecsToDateTime(FWaitTillUtc));
}

// The deadline itself already counts as met. Before Init the deadline is 0, which a present-day
// moment has long passed. The mark lives in this object and not in a storage.
TDateTime TStartConditionOnDelay::Evaluate(const TConditionMoment& ANow) {
  if (FIsAlreadyRun || FWaitTillUtc > ANow.Utc)
    return CNotMet;
  FIsAlreadyRun = true;
  return ANow.Local;
}

void TStartConditionOnDelay::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (const auto* source = dynamic_cast<const TStartConditionOnDelay*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TStartConditionOnDelay::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TStartConditionOnDelay&>(AObj));
}

QUIL_DEFINE_CLASSES(TStartConditionOnStartUp, TStartConditionOnTimeFrame, TStartConditionOnLogin,
                    TStartConditionOnStartInterval, TStartConditionOnSpecificTime, TStartConditionOnSpecificDate,
                    TStartConditionOnDayOfWeek, TStartConditionOnDayOfMonth, TStartConditionOnShutDown,
                    TStartConditionOnNow, TStartConditionOnStartDate, TStartConditionOnDelay);

} // namespace quil
