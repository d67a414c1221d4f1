// Values and watches.
#include "core/logging/UlvexLoggerSession.h"
#include "core/logging/UlvexLoggerText.h"

namespace quil {

using namespace logtext;

// The common end of the Log methods: joins name and value as "Count = 10" and hands the line on as
// a VariableValue entry. It checks no level itself; callers must have passed Wants first and give
// the level that came from it.
void TUlvexLogger::EmitValue(TLogLevel ALevel, std::string_view AName, std::string_view AValue) {
  std::string title(AName);
  title += " = ";
  title += AValue;
  EmitTitle(ALevel, TLogEntryType::VariableValue, std::move(title));
}

// The counterpart of EmitValue for the Watch methods, giving "Watch Count = 3". The watch type has
// no parameter name because it does not influence the entry: the callers' type arguments leave no
// trace in the text.
void TUlvexLogger::EmitWatch(TLogLevel ALevel, std::string_view AName, std::string_view AValue, TLogWatchType) {
  std::string title = "Watch ";
  title += AName;
  title += " = ";
  title += AValue;
  EmitTitle(ALevel, TLogEntryType::VariableValue, std::move(title));
}

// The counter is reset before the level is checked, so it goes back even when no entry is written.
// The call must stay qualified: without the class name this method would call itself.
void TUlvexLogger::ResetCounter(std::string_view AName) {
  const TErrnoKeeper keep;
  TLogSession::ResetCounter(AName);
  if (const auto entry = Wants(DefLevel()))
    EmitWatch(entry.Level(), AName, "0", TLogWatchType::Integer);
}

// Logs at the default level; LogEnum does the same at a level the caller picks. A value outside
// the names appears as its number.
void TUlvexLogger::SendEnum(std::string_view AText, TUlvexEnumNames ATypeInfo, int AValue) {
  if (const auto entry = Wants(DefLevel()))
    EmitValue(entry.Level(), AText, EnumName(ATypeInfo, AValue));
}

// The arguments are formatted only after Wants has agreed, so a suppressed message costs no
// formatting.
void TUlvexLogger::WriteFmtMsg(std::string_view AName, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(DefLevel()))
    EmitWatch(entry.Level(), AName, Text(AFormat, AArgs), TLogWatchType::String);
}

void TUlvexLogger::LogEnum(TUlvexLevel ALevel, std::string_view ATitle, TUlvexEnumNames ATypeInfo, int AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), ATitle, EnumName(ATypeInfo, AValue));
}

// Only compares the pointer with null and never reads through it, so a dangling pointer can be
// passed. The line has no equals sign: "Title (assigned)".
void TUlvexLogger::LogAssigned(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::VariableValue,
         std::string(ATitle) + (APointer != nullptr ? " (assigned)" : " (not assigned)"));
}

// The pattern of all the Log methods below: the entry lives for the whole if statement, so it is
// still held while the value is rendered and emitted, and the value is rendered only when the
// entry is wanted. The level used is the entry's own, not ALevel.
void TUlvexLogger::LogChar(TUlvexLevel ALevel, std::string_view AName, char AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

// The text goes in without quotes or escapes, so an empty string leaves nothing behind the equals
// sign.
void TUlvexLogger::LogString(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

// The conversion to UTF-8 happens only for an entry that is wanted.
void TUlvexLogger::LogWideString(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

// A null pointer is logged as "nil", which looks the same as a string holding those three letters.
// Anything else must be zero-terminated, since its length is found by scanning.
void TUlvexLogger::LogPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

// Null gives "nil" as in LogPChar; other text must end in a zero code unit and is converted to
// UTF-8.
void TUlvexLogger::LogPWideChar(TUlvexLevel ALevel, std::string_view AName, const char16_t* AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

// With AIncludeHex the digits follow at the type's full width, two for each byte: 10 gives "10
// (0x0000000A)". Without it only the decimal number appears.
void TUlvexLogger::LogInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue, AIncludeHex));
}

// Stays unsigned throughout, so the highest value reads "4294967295 (0xFFFFFFFF)" and not -1.
void TUlvexLogger::LogCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue, AIncludeHex));
}

// int8_t is a different type from char, so overload resolution takes the integer template and the
// value is shown as a number, not as a character: -1 with hex gives "-1 (0xFF)".
void TUlvexLogger::LogShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue, AIncludeHex));
}

// Negative values show their sixteen-bit pattern: -2 with hex gives "-2 (0xFFFE)".
void TUlvexLogger::LogSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue, AIncludeHex));
}

// The hexadecimal part always has sixteen digits here.
void TUlvexLogger::LogInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue, AIncludeHex));
}

// Shown as a number, never as a character: 200 with hex gives "200 (0xC8)".
void TUlvexLogger::LogByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue, AIncludeHex));
}

// Four hexadecimal digits, padded with zeros: 1000 gives "1000 (0x03E8)".
void TUlvexLogger::LogWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue, AIncludeHex));
}

// Widened to long double without loss, then formatted with "%g" like the two methods below.
void TUlvexLogger::LogSingle(TUlvexLevel ALevel, std::string_view AName, float AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

void TUlvexLogger::LogDouble(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

void TUlvexLogger::LogExtended(TUlvexLevel ALevel, std::string_view AName, long double AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

// Uses a fixed four decimals instead of "%g", so 1.5 appears as "1.5000".
void TUlvexLogger::LogCurrency(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, CurrencyValue(AValue));
}

void TUlvexLogger::LogBoolean(TUlvexLevel ALevel, std::string_view AName, bool AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

// Logs the address itself and does not read what it points to. Null appears as a dollar sign and
// sixteen zeros, unlike the "nil" of the text pointers.
void TUlvexLogger::LogPointer(TUlvexLevel ALevel, std::string_view AName, const void* AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, Value(AValue));
}

// AValue is a day number with the time as its fraction. One outside the calendar is logged as
// "invalid date" with the number, so a bad value does not lose the entry.
void TUlvexLogger::LogDateTime(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  if (const auto entry = Wants(ALevel))
    EmitValue(entry.Level(), AName, DateTimeValue(AValue));
}

// The counter moves only when the entry is wanted: while this level is switched off, calls leave
// it unchanged. ResetCounter, in contrast, always acts.
void TUlvexLogger::IncCounter(TUlvexLevel ALevel, std::string_view AName) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, std::to_string(ChangeCounter(AName, 1)), TLogWatchType::Integer);
}

// Like IncCounter with a step of -1, and likewise without effect on the counter while the level is
// off.
void TUlvexLogger::DecCounter(TUlvexLevel ALevel, std::string_view AName) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, std::to_string(ChangeCounter(AName, -1)), TLogWatchType::Integer);
}

// The Watch methods mirror the Log methods: the same level check and the same rendering of the
// value, but ended by EmitWatch, so the line starts with "Watch".
void TUlvexLogger::WatchChar(TUlvexLevel ALevel, std::string_view AName, char AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::Char);
}

void TUlvexLogger::WatchString(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchWideString(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::String);
}

// Null is shown as "nil", as in LogPChar.
void TUlvexLogger::WatchPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchPWideChar(TUlvexLevel ALevel, std::string_view AName, const char16_t* AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::String);
}

// AIncludeHex works as in LogInteger, so a watch on 10 can read "Watch Count = 10 (0x0000000A)".
void TUlvexLogger::WatchInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue, AIncludeHex), TLogWatchType::Integer);
}

void TUlvexLogger::WatchCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue, AIncludeHex), TLogWatchType::Integer);
}

// Shown as a number, for the reason given at LogShortint.
void TUlvexLogger::WatchShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue, AIncludeHex), TLogWatchType::Integer);
}

void TUlvexLogger::WatchSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue, AIncludeHex), TLogWatchType::Integer);
}

void TUlvexLogger::WatchInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue, AIncludeHex), TLogWatchType::Integer);
}

void TUlvexLogger::WatchByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue, AIncludeHex), TLogWatchType::Integer);
}

void TUlvexLogger::WatchWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue, bool AIncludeHex) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue, AIncludeHex), TLogWatchType::Integer);
}

// The three floating-point watches share the "%g" rendering of the long double overload.
void TUlvexLogger::WatchSingle(TUlvexLevel ALevel, std::string_view AName, float AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchDouble(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchExtended(TUlvexLevel ALevel, std::string_view AName, long double AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::Float);
}

// Passed as a Float watch, but rendered with the four fixed decimals of LogCurrency.
void TUlvexLogger::WatchCurrency(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, CurrencyValue(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchBoolean(TUlvexLevel ALevel, std::string_view AName, bool AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::Boolean);
}

// Shares DateTimeValue with LogDateTime, including its text for days outside the calendar.
void TUlvexLogger::WatchDateTime(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, DateTimeValue(AValue), TLogWatchType::Timestamp);
}

void TUlvexLogger::WatchPointer(TUlvexLevel ALevel, std::string_view AName, const void* AValue) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, Value(AValue), TLogWatchType::Address);
}

// The caller supplies the finished text, which is logged unchanged. ToLog turns the public watch
// type into the one EmitWatch takes.
void TUlvexLogger::SendCustomWatch(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue,
                                   TUlvexWatchType AWatchType) {
  if (const auto entry = Wants(ALevel))
    EmitWatch(entry.Level(), AName, AValue, ToLog(AWatchType));
}

} // namespace quil
