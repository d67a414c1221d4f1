/*
 * Keeps a start and an end time for each weekday and the set of working days. The named setters,
 * one per day and end, go through StoreTime, which ignores tiny differences and reports real ones
 * with ConfigChanged. The setters that take a weekday write straight through the pointer from
 * StartField or EndField and report nothing. Assign uses this second way, so its copying of days
 * and times raises no ConfigChanged.
 */
#include "datamodel/config/helpdesk/HelpdeskWorktime.h"

#include <cmath>

#include "platform/rtl/DateUtils.h"

namespace quil {

namespace {

// Truncation goes towards zero, so a value before day 0 leaves a negative fraction, and abs turns
// it into the time: -1.25 gives 0.25, which is 06:00, just as 1.25 does.
double TimeOfDay(TDateTime AValue) {
  return std::abs(AValue - std::trunc(AValue));
}

} // namespace

// The one place that maps a weekday to its start field, for reading and writing alike. A value
// outside the seven days gives null, which callers have to test.
TDateTime* TWorktimeConfig::StartField(TWeekDay ADay) {
  switch (ADay) {
  case TWeekDay::wdMonday:
    return &FMondayStartTime;
  case TWeekDay::wdTuesday:
    return &FTuesdayStartTime;
  case TWeekDay::wdWednesday:
    return &FWednesdayStartTime;
  case TWeekDay::wdThursday:
    return &FThursdayStartTime;
  case TWeekDay::wdFriday:
    return &FFridayStartTime;
  case TWeekDay::wdSaturday:
    return &FSaturdayStartTime;
  case TWeekDay::wdSunday:
    return &FSundayStartTime;
  default:
    return nullptr;
  }
}

TDateTime* TWorktimeConfig::EndField(TWeekDay ADay) {
  switch (ADay) {
  case TWeekDay::wdMonday:
    return &FMondayEndTime;
  case TWeekDay::wdTuesday:
    return &FTuesdayEndTime;
  case TWeekDay::wdWednesday:
    return &FWednesdayEndTime;
  case TWeekDay::wdThursday:
    return &FThursdayEndTime;
  case TWeekDay::wdFriday:
    return &FFridayEndTime;
  case TWeekDay::wdSaturday:
    return &FSaturdayEndTime;
  case TWeekDay::wdSunday:
    return &FSundayEndTime;
  default:
    return nullptr;
  }
}

// The cast lets the const getter share the switch with the setter; the field is only read through
// the pointer.
TDateTime TWorktimeConfig::GetStartTime(TWeekDay ADay) const {
  const TDateTime* field = const_cast<TWorktimeConfig*>(this)->StartField(ADay);
  return field ? *field : 0.0;
}

TDateTime TWorktimeConfig::GetEndTime(TWeekDay ADay) const {
  const TDateTime* field = const_cast<TWorktimeConfig*>(this)->EndField(ADay);
  return field ? *field : 0.0;
}

void TWorktimeConfig::SetStartTime(TWeekDay ADay, TDateTime AValue) {
  if (TDateTime* field = StartField(ADay))
    *field = AValue;
}

void TWorktimeConfig::SetEndTime(TWeekDay ADay, TDateTime AValue) {
  if (TDateTime* field = EndField(ADay))
    *field = AValue;
}

void TWorktimeConfig::StoreTime(TDateTime& AField, TDateTime AValue) {
  // The limit is one millisecond as a fraction of a day, about 1.16e-8. The default 0.9993055556
  // and the exact 1439/1440 are about 4.4e-11 apart, so setting one over the other changes
  // nothing.
  if (std::abs(TimeOfDay(AField) - TimeOfDay(AValue)) < 1.0 / MSecsPerDay)
    return;
  // The value is stored whole. Since only the fractions were compared, a value that differs from
  // the field just in its date part does not get here.
  AField = AValue;
  ConfigChanged(this);
}

void TWorktimeConfig::SetMondayStartTime(TDateTime AValue) {
  StoreTime(FMondayStartTime, AValue);
}
void TWorktimeConfig::SetMondayEndTime(TDateTime AValue) {
  StoreTime(FMondayEndTime, AValue);
}
void TWorktimeConfig::SetTuesdayStartTime(TDateTime AValue) {
  StoreTime(FTuesdayStartTime, AValue);
}
void TWorktimeConfig::SetTuesdayEndTime(TDateTime AValue) {
  StoreTime(FTuesdayEndTime, AValue);
}
void TWorktimeConfig::SetWednesdayStartTime(TDateTime AValue) {
  StoreTime(FWednesdayStartTime, AValue);
}
void TWorktimeConfig::SetWednesdayEndTime(TDateTime AValue) {
  StoreTime(FWednesdayEndTime, AValue);
}
void TWorktimeConfig::SetThursdayStartTime(TDateTime AValue) {
  StoreTime(FThursdayStartTime, AValue);
}
void TWorktimeConfig::SetThursdayEndTime(TDateTime AValue) {
  StoreTime(FThursdayEndTime, AValue);
}
void TWorktimeConfig::SetFridayStartTime(TDateTime AValue) {
  StoreTime(FFridayStartTime, AValue);
}
void TWorktimeConfig::SetFridayEndTime(TDateTime AValue) {
  StoreTime(FFridayEndTime, AValue);
}
void TWorktimeConfig::SetSaturdayStartTime(TDateTime AValue) {
  StoreTime(FSaturdayStartTime, AValue);
}
void TWorktimeConfig::SetSaturdayEndTime(TDateTime AValue) {
  StoreTime(FSaturdayEndTime, AValue);
}
void TWorktimeConfig::SetSundayStartTime(TDateTime AValue) {
  StoreTime(FSundayStartTime, AValue);
}
void TWorktimeConfig::SetSundayEndTime(TDateTime AValue) {
  StoreTime(FSundayEndTime, AValue);
}

void TWorktimeConfig::SetWorkdays(TWeekDays AValue) {
  // Setting the same set again reports nothing, unlike SetIsDayActive.
  if (AValue == FWorkdays)
    return;
  FWorkdays = AValue;
  ConfigChanged(this);
}

void TWorktimeConfig::SetIsDayActive(TWeekDay ADay, bool AValue) {
  if (AValue)
    FWorkdays.Include(ADay);
  else
    FWorkdays.Exclude(ADay);
  ConfigChanged(this);
}

void TWorktimeConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Written to the field and not through SetWorkdays, which would report a change.
  FWorkdays = source->FWorkdays;
  for (auto day : {TWeekDay::wdMonday, TWeekDay::wdTuesday, TWeekDay::wdWednesday, TWeekDay::wdThursday,
                   TWeekDay::wdFriday, TWeekDay::wdSaturday, TWeekDay::wdSunday}) {
    // These setters copy exactly. StoreTime would drop a difference below a millisecond, and the
    // exact comparison in IsStateEqualTo would then still find the two objects different.
    SetStartTime(day, source->GetStartTime(day));
    SetEndTime(day, source->GetEndTime(day));
  }
}

bool TWorktimeConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TWorktimeConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TWorktimeConfig);

} // namespace quil
