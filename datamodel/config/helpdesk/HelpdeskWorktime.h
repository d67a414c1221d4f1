/*
 * Declares a config section whose times are fractions of a day, so that 0.5 is 12:00, next to a
 * set of active weekdays. By default every day is active from 00:00 to 23:59. Times can be reached
 * by a named property for each day or by weekday; the named setters compare and notify, those by
 * weekday just store. Code that changes a time by weekday and wants listeners to know has to
 * report the change itself.
 */
#pragma once
// The helpdesk's weekly working hours: the working days and each day's start and end time.

#include "core/data/WeekDays.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// 23:59 as the stored decimal constant, not the exact 1439/1440.
inline constexpr TDateTime CDefaultWorkdayEndTime = 0.9993055556;

class TWorktimeConfig : public TCustomQuilConfig {
  QUIL_RECORD(TWorktimeConfig, TCustomQuilConfig, ObjectMapping{});
  // The default is the full week, so a day counts as a working day until it is excluded.
  QUIL_PROPERTY_SETTER(TWeekDays, Workdays,
                       (TWeekDays{TWeekDay::wdMonday, TWeekDay::wdTuesday, TWeekDay::wdWednesday, TWeekDay::wdThursday,
                                  TWeekDay::wdFriday, TWeekDay::wdSaturday, TWeekDay::wdSunday}),
                       Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, MondayStartTime, 0.0, AsTime, Mapping{});
  // 0.9993055556 of 1440 minutes is minute 1439, the last full minute of the day.
  QUIL_PROPERTY_SETTER(TDateTime, MondayEndTime, CDefaultWorkdayEndTime, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, TuesdayStartTime, 0.0, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, TuesdayEndTime, CDefaultWorkdayEndTime, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, WednesdayStartTime, 0.0, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, WednesdayEndTime, CDefaultWorkdayEndTime, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, ThursdayStartTime, 0.0, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, ThursdayEndTime, CDefaultWorkdayEndTime, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, FridayStartTime, 0.0, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, FridayEndTime, CDefaultWorkdayEndTime, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, SaturdayStartTime, 0.0, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, SaturdayEndTime, CDefaultWorkdayEndTime, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, SundayStartTime, 0.0, AsTime, Mapping{});
  QUIL_PROPERTY_SETTER(TDateTime, SundayEndTime, CDefaultWorkdayEndTime, AsTime, Mapping{});

public:
  // Copies the set and all fourteen times without a ConfigChanged call of its own; a caller that
  // needs one has to make it.
  void Assign(const TObject& ASource) override;
  // Working days, and every time exactly.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

  // wdUndefined reads 0.
  TDateTime GetStartTime(TWeekDay ADay) const;
  // As with the start time, 0 is also a real midnight, so the result alone does not tell an
  // undefined day from one set to 00:00.
  TDateTime GetEndTime(TWeekDay ADay) const;
  // Store without comparing and without notifying; wdUndefined is ignored.
  void SetStartTime(TWeekDay ADay, TDateTime AValue);
  void SetEndTime(TWeekDay ADay, TDateTime AValue);

  // Looks at the set of working days alone. The times of an inactive day are kept and apply again
  // once the day is switched back on.
  bool IsDayActive(TWeekDay ADay) const { return FWorkdays.Contains(ADay); }
  // Reports a change every time, also when the day already was as asked.
  void SetIsDayActive(TWeekDay ADay, bool AValue);
  bool GetIsMondayActive() const { return IsDayActive(TWeekDay::wdMonday); }
  bool GetIsTuesdayActive() const { return IsDayActive(TWeekDay::wdTuesday); }
  bool GetIsWednesdayActive() const { return IsDayActive(TWeekDay::wdWednesday); }
  bool GetIsThursdayActive() const { return IsDayActive(TWeekDay::wdThursday); }
  bool GetIsFridayActive() const { return IsDayActive(TWeekDay::wdFriday); }
  bool GetIsSaturdayActive() const { return IsDayActive(TWeekDay::wdSaturday); }
  bool GetIsSundayActive() const { return IsDayActive(TWeekDay::wdSunday); }
  // These setters go through SetIsDayActive, so each call reports a change, even one that repeats
  // the present state.
  void SetIsMondayActive(bool AValue) { SetIsDayActive(TWeekDay::wdMonday, AValue); }
  void SetIsTuesdayActive(bool AValue) { SetIsDayActive(TWeekDay::wdTuesday, AValue); }
  void SetIsWednesdayActive(bool AValue) { SetIsDayActive(TWeekDay::wdWednesday, AValue); }
  void SetIsThursdayActive(bool AValue) { SetIsDayActive(TWeekDay::wdThursday, AValue); }
  void SetIsFridayActive(bool AValue) { SetIsDayActive(TWeekDay::wdFriday, AValue); }
  void SetIsSaturdayActive(bool AValue) { SetIsDayActive(TWeekDay::wdSaturday, AValue); }
  void SetIsSundayActive(bool AValue) { SetIsDayActive(TWeekDay::wdSunday, AValue); }

private:
  // Times of day less than a millisecond apart are the same.
  void StoreTime(TDateTime& AField, TDateTime AValue);
  // Points into this object, so the result must not outlive it; null for wdUndefined.
  TDateTime* StartField(TWeekDay ADay);
  TDateTime* EndField(TWeekDay ADay);
};

} // namespace quil
