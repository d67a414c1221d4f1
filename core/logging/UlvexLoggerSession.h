/*
 * Implements the IUlvexLogger interface on top of a back-end session, so one object is both what
 * callers log through and what the back end knows. Short forms fill in what the caller left out,
 * such as the level, the title or the hex flag, and end in a full form. Full forms such as LogText
 * ask Wants for a gate and, if it is open, build their text and pass it to one of the Emit
 * helpers. The gate also puts errno back when the entry is done. The message-style operations are
 * thin names over the same forms, and the file logger at the end adds a path and part limits to
 * all this. A parent back end is needed throughout, because the default level is read from it.
 */
#pragma once
// The logger behind every IUlvexLogger while logging is on: a session of the logging back end.

#include "core/logging/UlvexLogger.h"
#include "platform/logging/LogBackend.h"

#include <cerrno>
#include <mutex>

namespace quil {

// Both bases declare names such as IsOn, so code here that means the session's version has to
// write TLogSession in front. The class adds no fields of its own: what a call must remember, such
// as a counter or the name, is kept outside it.
class TUlvexLogger : public TLogSession, public IUlvexLogger {
public:
  TUlvexLogger(TLogBackend* AParent, std::string AName);
  ~TUlvexLogger() override = default;

  // A plain cast, so the two enums must give each level the same number. A level with value 3 here
  // becomes the back-end level with value 3, whatever it is called there. Adding or moving a level
  // on one side alone shifts the meaning without a compile error.
  static TLogLevel ToLog(TUlvexLevel ALevel) noexcept { return static_cast<TLogLevel>(ALevel); }
  // Entry types follow the same rule as levels: the numbers must agree on both sides. A new type
  // has to be added to both enums with the same value before a caller can use it.
  static TLogEntryType ToLog(TUlvexLogEntryType AType) noexcept { return static_cast<TLogEntryType>(AType); }
  // Watch types are matched by number too, so a reordering on one side would label watches with
  // the wrong type.
  static TLogWatchType ToLog(TUlvexWatchType AType) noexcept { return static_cast<TLogWatchType>(AType); }
  // A wrong match weighs more here than for an entry, as the value stands for a command: with
  // numbers out of step a different command would be sent.
  static TLogControlCommandType ToLog(TUlvexControlCommandType AType) noexcept {
    return static_cast<TLogControlCommandType>(AType);
  }
  // The overloads of ToLog are told apart by the enum passed in, so a process flow type cannot end
  // up as an entry type by mistake.
  static TLogProcessFlowType ToLog(TUlvexProcessFlowType AType) noexcept {
    return static_cast<TLogProcessFlowType>(AType);
  }

  // The operations of IUlvexLogger, in its order.
  // clang-format off
  bool IsOn(TUlvexLevel ALevel) const noexcept override;
  // Asks the session without naming a level. It can spare a caller work in general, but a single
  // entry may still be held back by its own level, for which the other overload is meant.
  bool IsOn() const noexcept override;
  // Forms without a level add DefaultLevel() and call the overload that takes one. The argument
  // type selects that overload, which is why DefaultLevel() returns a TUlvexLevel and not the back
  // end's own level type. The default is read anew at each call, so a change applies from the next
  // call on.
  void LogSeparator() override { LogSeparator(DefaultLevel()); }
  void LogSeparator(TUlvexLevel ALevel) override;
  void ResetCallstack() override { ResetCallstack(DefaultLevel()); }
  void ResetCallstack(TUlvexLevel ALevel) override;
  // Returns a tracker, unlike EnterMethod, so the short forms must return what the level form
  // gives them and not merely call it.
  TUlvexMethodTracker TrackMethod(std::string_view AMethodName) override { return TrackMethod(DefaultLevel(), AMethodName); }
  TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, std::string_view AMethodName) override;
  TUlvexMethodTracker TrackMethod(std::string_view AFormat, TVarRecs AArgs) override { return TrackMethod(DefaultLevel(), AFormat, AArgs); }
  TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  // The object comes before the method name, and the level, when given, before both. The first
  // argument tells these forms from the ones with a plain name, so the order cannot be changed for
  // one of them alone.
  TUlvexMethodTracker TrackMethod(const TLogObject& AInstance, std::string_view AMethodName) override { return TrackMethod(DefaultLevel(), AInstance, AMethodName); }
  TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) override;
  // The format describes the method name and AArgs fills it. The object remains a separate
  // argument, so its class name does not have to be part of the format.
  TUlvexMethodTracker TrackMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override { return TrackMethod(DefaultLevel(), AInstance, AFormat, AArgs); }
  TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  // A caller who uses this in place of TrackMethod gets nothing back that could mark the end, so
  // the matching LeaveMethod is up to the caller, on early returns too.
  void EnterMethod(std::string_view AMethodName) override { EnterMethod(DefaultLevel(), AMethodName); }
  void EnterMethod(TUlvexLevel ALevel, std::string_view AMethodName) override;
  void EnterMethod(std::string_view AFormat, TVarRecs AArgs) override { EnterMethod(DefaultLevel(), AFormat, AArgs); }
  void EnterMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void EnterMethod(const TLogObject& AInstance, std::string_view AMethodName) override { EnterMethod(DefaultLevel(), AInstance, AMethodName); }
  void EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) override;
  void EnterMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override { EnterMethod(DefaultLevel(), AInstance, AFormat, AArgs); }
  void EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  // The name is passed again because this class keeps no list of entered methods. Use the same
  // level as for EnterMethod: if one of the two is held back by its level, the log shows half a
  // pair.
  void LeaveMethod(std::string_view AMethodName) override { LeaveMethod(DefaultLevel(), AMethodName); }
  void LeaveMethod(TUlvexLevel ALevel, std::string_view AMethodName) override;
  void LeaveMethod(std::string_view AFormat, TVarRecs AArgs) override { LeaveMethod(DefaultLevel(), AFormat, AArgs); }
  void LeaveMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  // Pass the same object and name as on entry, so that both ends of the method carry the same text
  // in the log.
  void LeaveMethod(const TLogObject& AInstance, std::string_view AMethodName) override { LeaveMethod(DefaultLevel(), AInstance, AMethodName); }
  void LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) override;
  void LeaveMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override { LeaveMethod(DefaultLevel(), AInstance, AFormat, AArgs); }
  void LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  // The caller supplies the thread's name; no default is filled in, in contrast to EnterProcess.
  void EnterThread(std::string_view AThreadName) override { EnterThread(DefaultLevel(), AThreadName); }
  void EnterThread(TUlvexLevel ALevel, std::string_view AThreadName) override;
  void EnterThread(std::string_view AFormat, TVarRecs AArgs) override { EnterThread(DefaultLevel(), AFormat, AArgs); }
  void EnterThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveThread(std::string_view AThreadName) override { LeaveThread(DefaultLevel(), AThreadName); }
  void LeaveThread(TUlvexLevel ALevel, std::string_view AThreadName) override;
  void LeaveThread(std::string_view AFormat, TVarRecs AArgs) override { LeaveThread(DefaultLevel(), AFormat, AArgs); }
  void LeaveThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  // Runs in three steps: this form adds the default level, the next adds the back end's
  // application name, and the form with both does the work.
  void EnterProcess() override { EnterProcess(DefaultLevel()); }
  // The name is read from the parent even if the level is off, since the check comes later. The
  // call therefore needs a parent in any case.
  void EnterProcess(TUlvexLevel ALevel) override { EnterProcess(ALevel, Parent()->AppName()); }
  void EnterProcess(std::string_view AProcessName) override { EnterProcess(DefaultLevel(), AProcessName); }
  void EnterProcess(TUlvexLevel ALevel, std::string_view AProcessName) override;
  void EnterProcess(std::string_view AFormat, TVarRecs AArgs) override { EnterProcess(DefaultLevel(), AFormat, AArgs); }
  void EnterProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveProcess() override { LeaveProcess(DefaultLevel()); }
  // Uses the same application name as EnterProcess, so the two ends match as long as that name is
  // not changed in between.
  void LeaveProcess(TUlvexLevel ALevel) override { LeaveProcess(ALevel, Parent()->AppName()); }
  void LeaveProcess(std::string_view AProcessName) override { LeaveProcess(DefaultLevel(), AProcessName); }
  void LeaveProcess(TUlvexLevel ALevel, std::string_view AProcessName) override;
  void LeaveProcess(std::string_view AFormat, TVarRecs AArgs) override { LeaveProcess(DefaultLevel(), AFormat, AArgs); }
  void LeaveProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  // The colour follows the level and precedes the text. A colour and a level are different types,
  // so the two-argument and three-argument forms cannot be confused.
  void LogColored(TUlvexColor AColor, std::string_view ATitle) override { LogColored(DefaultLevel(), AColor, ATitle); }
  void LogColored(TUlvexLevel ALevel, TUlvexColor AColor, std::string_view ATitle) override;
  void LogColored(TUlvexColor AColor, std::string_view AFormat, TVarRecs AArgs) override { LogColored(DefaultLevel(), AColor, AFormat, AArgs); }
  void LogColored(TUlvexLevel ALevel, TUlvexColor AColor, std::string_view AFormat, TVarRecs AArgs) override;
  // The forms named after a level use that level and ignore the default one. Changing the back
  // end's default level therefore moves LogText entries but not those of LogDebug, LogMessage or
  // LogError.
  void LogDebug(std::string_view ATitle) override;
  void LogDebug(std::string_view AFormat, TVarRecs AArgs) override;
  void LogVerbose(std::string_view ATitle) override;
  void LogVerbose(std::string_view AFormat, TVarRecs AArgs) override;
  void LogMessage(std::string_view ATitle) override;
  void LogMessage(std::string_view AFormat, TVarRecs AArgs) override;
  void LogWarning(std::string_view ATitle) override;
  void LogWarning(std::string_view AFormat, TVarRecs AArgs) override;
  // The value travels as a plain int next to the names of its enum, so the caller must pass the
  // names that belong to that enum; the compiler cannot check the pair.
  void LogEnum(std::string_view ATitle, TUlvexEnumNames ATypeInfo, int AValue) override { LogEnum(DefaultLevel(), ATitle, ATypeInfo, AValue); }
  void LogEnum(TUlvexLevel ALevel, std::string_view ATitle, TUlvexEnumNames ATypeInfo, int AValue) override;
  void LogError(std::string_view ATitle) override;
  void LogError(std::string_view AFormat, TVarRecs AArgs) override;
  void LogFatal(std::string_view ATitle) override;
  void LogFatal(std::string_view AFormat, TVarRecs AArgs) override;
  // Has no form with a level: a failed assertion is logged at the Error level.
  void LogAssert(bool ACondition, std::string_view ATitle) override;
  void LogAssert(bool ACondition, std::string_view AFormat, TVarRecs AArgs) override;
  void LogAssigned(std::string_view ATitle, const void* APointer) override { LogAssigned(DefaultLevel(), ATitle, APointer); }
  void LogAssigned(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer) override;
  // The condition comes before the title, as in LogAssert, but the sense is reversed: true sends
  // the entry here, false sends it there. Arguments are evaluated by the caller even if the
  // condition is false; just the formatting is saved.
  void LogConditional(bool ACondition, std::string_view ATitle) override { LogConditional(DefaultLevel(), ACondition, ATitle); }
  void LogConditional(bool ACondition, std::string_view AFormat, TVarRecs AArgs) override { LogConditional(DefaultLevel(), ACondition, AFormat, AArgs); }
  void LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view ATitle) override;
  void LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view AFormat, TVarRecs AArgs) override;
  // Goes through two forms: the default level is added here, then the name "Checkpoint" and empty
  // details in the next one. Checkpoints without a name therefore all share that one name.
  void AddCheckpoint() override { AddCheckpoint(DefaultLevel()); }
  void AddCheckpoint(TUlvexLevel ALevel) override { AddCheckpoint(ALevel, "Checkpoint", {}); }
  // Both strings are required, since a form with a name alone does not exist here; pass an empty
  // view for a checkpoint without details.
  void AddCheckpoint(std::string_view AName, std::string_view ADetails) override { AddCheckpoint(DefaultLevel(), AName, ADetails); }
  void AddCheckpoint(TUlvexLevel ALevel, std::string_view AName, std::string_view ADetails) override;
  // Takes no level, and therefore resets the checkpoint that the unnamed forms use without the
  // caller having to choose one.
  void ResetCheckpoint() override;
  void ResetCheckpoint(std::string_view AName) override;
  void LogChar(std::string_view AName, char AValue) override { LogChar(DefaultLevel(), AName, AValue); }
  void LogChar(TUlvexLevel ALevel, std::string_view AName, char AValue) override;
  void LogString(std::string_view AName, std::string_view AValue) override { LogString(DefaultLevel(), AName, AValue); }
  void LogString(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) override;
  // The text stays UTF-16 up to the level form, so nothing is converted on the way there.
  void LogWideString(std::string_view AName, std::u16string_view AValue) override { LogWideString(DefaultLevel(), AName, AValue); }
  void LogWideString(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) override;
  // Hands the pointer on as a pointer. Making a std::string_view out of it here would be undefined
  // for null, so the choice is left to the level form.
  void LogPChar(std::string_view AName, const char* AValue) override { LogPChar(DefaultLevel(), AName, AValue); }
  void LogPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) override;
  void LogPWideChar(std::string_view AName, const char16_t* AValue) override { LogPWideChar(DefaultLevel(), AName, AValue); }
  void LogPWideChar(TUlvexLevel ALevel, std::string_view AName, const char16_t* AValue) override;
  // One call passes through the whole ladder: LogInteger("n", 5) adds the default level, then
  // false for the hex flag, and reaches the form with four arguments. That last form is the single
  // place to change how an integer is logged.
  void LogInteger(std::string_view AName, int32_t AValue) override { LogInteger(DefaultLevel(), AName, AValue); }
  void LogInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) override { LogInteger(ALevel, AName, AValue, false); }
  // Has three arguments like the form above it; the first one, a name or a level, separates them.
  // The hex flag must come last, where it can't be taken for the value.
  void LogInteger(std::string_view AName, int32_t AValue, bool AIncludeHex) override { LogInteger(DefaultLevel(), AName, AValue, AIncludeHex); }
  void LogInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue, bool AIncludeHex) override;
  // Keeps the value unsigned to the end: with all 32 bits set it is 4294967295 here, while
  // LogInteger would get -1.
  void LogCardinal(std::string_view AName, uint32_t AValue) override { LogCardinal(DefaultLevel(), AName, AValue); }
  void LogCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) override { LogCardinal(ALevel, AName, AValue, false); }
  void LogCardinal(std::string_view AName, uint32_t AValue, bool AIncludeHex) override { LogCardinal(DefaultLevel(), AName, AValue, AIncludeHex); }
  void LogCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue, bool AIncludeHex) override;
  // The 8-bit forms need names of their own, since a small value passed to LogInteger is widened
  // to 32 bits without a warning.
  void LogShortint(std::string_view AName, int8_t AValue) override { LogShortint(DefaultLevel(), AName, AValue); }
  void LogShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) override { LogShortint(ALevel, AName, AValue, false); }
  void LogShortint(std::string_view AName, int8_t AValue, bool AIncludeHex) override { LogShortint(DefaultLevel(), AName, AValue, AIncludeHex); }
  // The exact width matters as soon as hex is wanted: -1 has the bits FF as an int8_t but FFFFFFFF
  // once widened to int32_t.
  void LogShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue, bool AIncludeHex) override;
  void LogSmallint(std::string_view AName, int16_t AValue) override { LogSmallint(DefaultLevel(), AName, AValue); }
  void LogSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) override { LogSmallint(ALevel, AName, AValue, false); }
  void LogSmallint(std::string_view AName, int16_t AValue, bool AIncludeHex) override { LogSmallint(DefaultLevel(), AName, AValue, AIncludeHex); }
  // Holds -32768 to 32767. A larger int passed here is narrowed before the call, so 40000 would
  // arrive as -25536.
  void LogSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue, bool AIncludeHex) override;
  // Takes the full 64 bits; the same value passed to LogInteger would lose its upper half before
  // the call.
  void LogInt64(std::string_view AName, int64_t AValue) override { LogInt64(DefaultLevel(), AName, AValue); }
  void LogInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) override { LogInt64(ALevel, AName, AValue, false); }
  void LogInt64(std::string_view AName, int64_t AValue, bool AIncludeHex) override { LogInt64(DefaultLevel(), AName, AValue, AIncludeHex); }
  void LogInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue, bool AIncludeHex) override;
  // Covers 0 to 255. A byte with all bits set arrives as 255 here and as -1 in LogShortint.
  void LogByte(std::string_view AName, uint8_t AValue) override { LogByte(DefaultLevel(), AName, AValue); }
  void LogByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) override { LogByte(ALevel, AName, AValue, false); }
  void LogByte(std::string_view AName, uint8_t AValue, bool AIncludeHex) override { LogByte(DefaultLevel(), AName, AValue, AIncludeHex); }
  void LogByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue, bool AIncludeHex) override;
  // Covers 0 to 65535, so 40000 fits here while it does not fit in LogSmallint.
  void LogWord(std::string_view AName, uint16_t AValue) override { LogWord(DefaultLevel(), AName, AValue); }
  void LogWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) override { LogWord(ALevel, AName, AValue, false); }
  void LogWord(std::string_view AName, uint16_t AValue, bool AIncludeHex) override { LogWord(DefaultLevel(), AName, AValue, AIncludeHex); }
  void LogWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue, bool AIncludeHex) override;
  // Kept apart from LogDouble because a float turned into a double shows digits it never had: 0.1f
  // becomes about 0.100000001.
  void LogSingle(std::string_view AName, float AValue) override { LogSingle(DefaultLevel(), AName, AValue); }
  void LogSingle(TUlvexLevel ALevel, std::string_view AName, float AValue) override;
  void LogDouble(std::string_view AName, double AValue) override { LogDouble(DefaultLevel(), AName, AValue); }
  void LogDouble(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void LogExtended(std::string_view AName, long double AValue) override { LogExtended(DefaultLevel(), AName, AValue); }
  void LogExtended(TUlvexLevel ALevel, std::string_view AName, long double AValue) override;
  // The amount arrives as a double, which holds about 15 significant decimal digits, so a very
  // large amount can already be rounded before this call.
  void LogCurrency(std::string_view AName, double AValue) override { LogCurrency(DefaultLevel(), AName, AValue); }
  void LogCurrency(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void LogBoolean(std::string_view AName, bool AValue) override { LogBoolean(DefaultLevel(), AName, AValue); }
  void LogBoolean(TUlvexLevel ALevel, std::string_view AName, bool AValue) override;
  void LogPointer(std::string_view AName, const void* AValue) override { LogPointer(DefaultLevel(), AName, AValue); }
  void LogPointer(TUlvexLevel ALevel, std::string_view AName, const void* AValue) override;
  // Takes a double just like LogDouble, so the type cannot reveal a mix-up; the caller has to pick
  // the form that fits the meaning.
  void LogDateTime(std::string_view AName, double AValue) override { LogDateTime(DefaultLevel(), AName, AValue); }
  void LogDateTime(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  // The type of the value picks the overload, and the level form then calls the typed operation.
  // LogValue("n", 5) thus ends in the same place as LogInteger("n", 5).
  void LogValue(std::string_view AName, std::string_view AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) override { LogString(ALevel, AName, AValue); }
  void LogValue(std::string_view AName, std::u16string_view AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) override { LogWideString(ALevel, AName, AValue); }
  // This overload must stay. Without it a string literal would pick the bool form, because the
  // language prefers the built-in conversion from pointer to bool over building a
  // std::string_view, and the text would be logged as true.
  void LogValue(std::string_view AName, const char* AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, const char* AValue) override { LogPChar(ALevel, AName, AValue); }
  void LogValue(std::string_view AName, int32_t AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) override { LogInteger(ALevel, AName, AValue); }
  // The small integer types have their own overloads, since otherwise an int8_t or int16_t would
  // be promoted to int and end in LogInteger with the wrong width.
  void LogValue(std::string_view AName, int8_t AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) override { LogShortint(ALevel, AName, AValue); }
  void LogValue(std::string_view AName, int16_t AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) override { LogSmallint(ALevel, AName, AValue); }
  void LogValue(std::string_view AName, int64_t AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) override { LogInt64(ALevel, AName, AValue); }
  void LogValue(std::string_view AName, uint8_t AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) override { LogByte(ALevel, AName, AValue); }
  void LogValue(std::string_view AName, uint16_t AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) override { LogWord(ALevel, AName, AValue); }
  // Unsigned 32-bit is the widest unsigned type offered here. A uint64_t fits no overload better
  // than another, so the caller has to cast it.
  void LogValue(std::string_view AName, uint32_t AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) override { LogCardinal(ALevel, AName, AValue); }
  // A float or double has to be cast to long double or logged by name with LogSingle or LogDouble.
  // For a double, the conversions to long double and to the integers rank equal, so the call would
  // be ambiguous.
  void LogValue(std::string_view AName, long double AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, long double AValue) override { LogExtended(ALevel, AName, AValue); }
  void LogValue(std::string_view AName, bool AValue) override { LogValue(DefaultLevel(), AName, AValue); }
  void LogValue(TUlvexLevel ALevel, std::string_view AName, bool AValue) override { LogBoolean(ALevel, AName, AValue); }
  void LogText(std::string_view ATitle, std::string_view AText) override { LogText(DefaultLevel(), ATitle, AText); }
  void LogText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText) override;
  // The file name serves as the title when none is given: LogTextFile("a.txt") ends as
  // LogTextFile(level, "a.txt", "a.txt").
  void LogTextFile(std::string_view AFileName) override { LogTextFile(DefaultLevel(), AFileName); }
  void LogTextFile(TUlvexLevel ALevel, std::string_view AFileName) override { LogTextFile(ALevel, AFileName, AFileName); }
  // With two strings the title comes first and the file second. Both have the same type, so
  // swapping them compiles and looks for a file named like the title.
  void LogTextFile(std::string_view ATitle, std::string_view AFileName) override { LogTextFile(DefaultLevel(), ATitle, AFileName); }
  void LogTextFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  // Streams have no name to fall back on, so a title is required, unlike in the file forms.
  void LogTextStream(std::string_view ATitle, TStream* AStream) override { LogTextStream(DefaultLevel(), ATitle, AStream); }
  void LogTextStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogHtml(std::string_view ATitle, std::string_view AHtml) override { LogHtml(DefaultLevel(), ATitle, AHtml); }
  void LogHtml(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AHtml) override;
  // Reads the file as text and differs from LogTextFile in the entry type alone.
  void LogHtmlFile(std::string_view AFileName) override { LogHtmlFile(DefaultLevel(), AFileName); }
  void LogHtmlFile(TUlvexLevel ALevel, std::string_view AFileName) override { LogHtmlFile(ALevel, AFileName, AFileName); }
  void LogHtmlFile(std::string_view ATitle, std::string_view AFileName) override { LogHtmlFile(DefaultLevel(), ATitle, AFileName); }
  void LogHtmlFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogHtmlStream(std::string_view ATitle, TStream* AStream) override { LogHtmlStream(DefaultLevel(), ATitle, AStream); }
  void LogHtmlStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogBinaryStream(std::string_view ATitle, TStream* AStream) override { LogBinaryStream(DefaultLevel(), ATitle, AStream); }
  void LogBinaryStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  // The content is logged as a hex dump, which is longer than the file itself, so large files make
  // much larger entries.
  void LogBinaryFile(std::string_view AFileName) override { LogBinaryFile(DefaultLevel(), AFileName); }
  void LogBinaryFile(TUlvexLevel ALevel, std::string_view AFileName) override { LogBinaryFile(ALevel, AFileName, AFileName); }
  void LogBinaryFile(std::string_view ATitle, std::string_view AFileName) override { LogBinaryFile(DefaultLevel(), ATitle, AFileName); }
  void LogBinaryFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  // Logs how many bytes the picture has, not its content. The file is still read in full to find
  // that out.
  void LogBitmapFile(std::string_view AFileName) override { LogBitmapFile(DefaultLevel(), AFileName); }
  void LogBitmapFile(TUlvexLevel ALevel, std::string_view AFileName) override { LogBitmapFile(ALevel, AFileName, AFileName); }
  void LogBitmapFile(std::string_view ATitle, std::string_view AFileName) override { LogBitmapFile(DefaultLevel(), ATitle, AFileName); }
  void LogBitmapFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogBitmapStream(std::string_view ATitle, TStream* AStream) override { LogBitmapStream(DefaultLevel(), ATitle, AStream); }
  void LogBitmapStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogJpegFile(std::string_view AFileName) override { LogJpegFile(DefaultLevel(), AFileName); }
  void LogJpegFile(TUlvexLevel ALevel, std::string_view AFileName) override { LogJpegFile(ALevel, AFileName, AFileName); }
  void LogJpegFile(std::string_view ATitle, std::string_view AFileName) override { LogJpegFile(DefaultLevel(), ATitle, AFileName); }
  void LogJpegFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogJpegStream(std::string_view ATitle, TStream* AStream) override { LogJpegStream(DefaultLevel(), ATitle, AStream); }
  void LogJpegStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogIconFile(std::string_view AFileName) override { LogIconFile(DefaultLevel(), AFileName); }
  void LogIconFile(TUlvexLevel ALevel, std::string_view AFileName) override { LogIconFile(ALevel, AFileName, AFileName); }
  void LogIconFile(std::string_view ATitle, std::string_view AFileName) override { LogIconFile(DefaultLevel(), ATitle, AFileName); }
  void LogIconFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogIconStream(std::string_view ATitle, TStream* AStream) override { LogIconStream(DefaultLevel(), ATitle, AStream); }
  void LogIconStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogMetafileFile(std::string_view AFileName) override { LogMetafileFile(DefaultLevel(), AFileName); }
  void LogMetafileFile(TUlvexLevel ALevel, std::string_view AFileName) override { LogMetafileFile(ALevel, AFileName, AFileName); }
  void LogMetafileFile(std::string_view ATitle, std::string_view AFileName) override { LogMetafileFile(DefaultLevel(), ATitle, AFileName); }
  void LogMetafileFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogMetafileStream(std::string_view ATitle, TStream* AStream) override { LogMetafileStream(DefaultLevel(), ATitle, AStream); }
  void LogMetafileStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  // The object should be a viewer context or unassigned; the level form drops the entry for an
  // assigned object of another kind.
  void LogCustomContext(std::string_view ATitle, TUlvexLogEntryType ALogEntryType, const TLogObject& AContext) override { LogCustomContext(DefaultLevel(), ATitle, ALogEntryType, AContext); }
  void LogCustomContext(TUlvexLevel ALevel, std::string_view ATitle, TUlvexLogEntryType ALogEntryType, const TLogObject& AContext) override;
  // Title, text, type and viewer all come from the caller; nothing is checked for a match between
  // the type and the viewer.
  void LogCustomText(std::string_view ATitle, std::string_view AText, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override { LogCustomText(DefaultLevel(), ATitle, AText, ALogEntryType, AViewerId); }
  void LogCustomText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  // The file name doubles as the title in the level form, as in LogTextFile.
  void LogCustomFile(std::string_view AFileName, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override { LogCustomFile(DefaultLevel(), AFileName, ALogEntryType, AViewerId); }
  void LogCustomFile(TUlvexLevel ALevel, std::string_view AFileName, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override { LogCustomFile(ALevel, AFileName, AFileName, ALogEntryType, AViewerId); }
  // Separated from the form with a level by its first argument, as both take four or more
  // arguments that begin with text or a level.
  void LogCustomFile(std::string_view ATitle, std::string_view AFileName, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override { LogCustomFile(DefaultLevel(), ATitle, AFileName, ALogEntryType, AViewerId); }
  void LogCustomFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  // The viewer decides how the bytes are logged: viBinary gives a hex dump, the others give the
  // bytes as text.
  void LogCustomStream(std::string_view ATitle, TStream* AStream, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override { LogCustomStream(DefaultLevel(), ATitle, AStream, ALogEntryType, AViewerId); }
  void LogCustomStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogSql(std::string_view ATitle, std::string_view ASql) override { LogSql(DefaultLevel(), ATitle, ASql); }
  void LogSql(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASql) override;
  // The source id comes last in each of the source forms and is passed through the short ones
  // unchanged.
  void LogSource(std::string_view ATitle, std::string_view ASource, TUlvexSourceId AId) override { LogSource(DefaultLevel(), ATitle, ASource, AId); }
  void LogSource(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASource, TUlvexSourceId AId) override;
  void LogSourceFile(std::string_view AFileName, TUlvexSourceId AId) override { LogSourceFile(DefaultLevel(), AFileName, AId); }
  void LogSourceFile(TUlvexLevel ALevel, std::string_view AFileName, TUlvexSourceId AId) override { LogSourceFile(ALevel, AFileName, AFileName, AId); }
  void LogSourceFile(std::string_view ATitle, std::string_view AFileName, TUlvexSourceId AId) override { LogSourceFile(DefaultLevel(), ATitle, AFileName, AId); }
  void LogSourceFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName, TUlvexSourceId AId) override;
  void LogSourceStream(std::string_view ATitle, TStream* AStream, TUlvexSourceId AId) override { LogSourceStream(DefaultLevel(), ATitle, AStream, AId); }
  void LogSourceStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream, TUlvexSourceId AId) override;
  void LogObject(std::string_view ATitle, const TLogObject& AInstance) override { LogObject(DefaultLevel(), ATitle, AInstance); }
  void LogObject(TUlvexLevel ALevel, std::string_view ATitle, const TLogObject& AInstance) override;
  // The list is passed by pointer to const, so logging cannot change it, and ownership stays with
  // the caller.
  void LogStringList(std::string_view ATitle, const TStringList* AStrings) override { LogStringList(DefaultLevel(), ATitle, AStrings); }
  void LogStringList(TUlvexLevel ALevel, std::string_view ATitle, const TStringList* AStrings) override;
  void LogStream(std::string_view ATitle, TStream* AStream) override { LogStream(DefaultLevel(), ATitle, AStream); }
  void LogStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  // The size is an int32_t, so one call can cover at most 2147483647 bytes.
  void LogMemory(std::string_view ATitle, const void* APointer, int32_t ASize) override { LogMemory(DefaultLevel(), ATitle, APointer, ASize); }
  void LogMemory(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer, int32_t ASize) override;
  void LogMemoryStatistic() override { LogMemoryStatistic(DefaultLevel()); }
  // Supplies the title "Memory statistic", so entries of callers who give none can be found under
  // one text.
  void LogMemoryStatistic(TUlvexLevel ALevel) override { LogMemoryStatistic(ALevel, "Memory statistic"); }
  void LogMemoryStatistic(std::string_view ATitle) override { LogMemoryStatistic(DefaultLevel(), ATitle); }
  void LogMemoryStatistic(TUlvexLevel ALevel, std::string_view ATitle) override;
  void LogSystem() override { LogSystem(DefaultLevel()); }
  // Supplies a fixed title in the same way; the text itself is put together in the form with a
  // title.
  void LogSystem(TUlvexLevel ALevel) override { LogSystem(ALevel, "System information"); }
  void LogSystem(std::string_view ATitle) override { LogSystem(DefaultLevel(), ATitle); }
  void LogSystem(TUlvexLevel ALevel, std::string_view ATitle) override;
  void LogDataSet(std::string_view ATitle, const TDataSet* ADataSet, bool ARestoreRecNo) override { LogDataSet(DefaultLevel(), ATitle, ADataSet, ARestoreRecNo); }
  void LogDataSet(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet, bool ARestoreRecNo) override;
  void LogDataSetSchema(std::string_view ATitle, const TDataSet* ADataSet) override { LogDataSetSchema(DefaultLevel(), ATitle, ADataSet); }
  void LogDataSetSchema(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet) override;
  // Call it right after the failed system call, since another system call in between may replace
  // the error code. The flag selects the Error level instead of the default one.
  void LogLastError(std::string_view ATitle, bool AAsError) override;
  void LogWin32Error(std::string_view ATitle, uint32_t AErrorCode, bool AAsError) override;
  // Meant for catch blocks, where the exception is at hand without a variable. The overload below
  // takes the exception itself and works outside a handler too.
  void LogException(std::string_view ATitle) override;
  void LogException(const std::exception& AException, std::string_view ATitle) override;
  // Fits where a sender and an exception are handed over together; the sender's class name becomes
  // part of the title.
  void ExceptionHandler(const TLogObject& ASender, const std::exception& AException) override;
  // Counters are found by name, so the same spelling must be used to raise, lower and reset one.
  void IncCounter(std::string_view AName) override { IncCounter(DefaultLevel(), AName); }
  void IncCounter(TUlvexLevel ALevel, std::string_view AName) override;
  void DecCounter(std::string_view AName) override { DecCounter(DefaultLevel(), AName); }
  void DecCounter(TUlvexLevel ALevel, std::string_view AName) override;
  // Has no level, so a reset cannot be tied to the level that IncCounter was called with.
  void ResetCounter(std::string_view AName) override;
  // The watch forms follow the ladder of the Log forms: default level first, then the hex flag
  // where there is one, then the full form. They exist apart because a watch is identified by its
  // name and has its own watch type.
  void WatchChar(std::string_view AName, char AValue) override { WatchChar(DefaultLevel(), AName, AValue); }
  void WatchChar(TUlvexLevel ALevel, std::string_view AName, char AValue) override;
  void WatchString(std::string_view AName, std::string_view AValue) override { WatchString(DefaultLevel(), AName, AValue); }
  void WatchString(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) override;
  void WatchWideString(std::string_view AName, std::u16string_view AValue) override { WatchWideString(DefaultLevel(), AName, AValue); }
  void WatchWideString(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) override;
  void WatchPChar(std::string_view AName, const char* AValue) override { WatchPChar(DefaultLevel(), AName, AValue); }
  void WatchPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) override;
  void WatchPWideChar(std::string_view AName, const char16_t* AValue) override { WatchPWideChar(DefaultLevel(), AName, AValue); }
  void WatchPWideChar(TUlvexLevel ALevel, std::string_view AName, const char16_t* AValue) override;
  void WatchInteger(std::string_view AName, int32_t AValue) override { WatchInteger(DefaultLevel(), AName, AValue); }
  void WatchInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) override { WatchInteger(ALevel, AName, AValue, false); }
  void WatchInteger(std::string_view AName, int32_t AValue, bool AIncludeHex) override { WatchInteger(DefaultLevel(), AName, AValue, AIncludeHex); }
  // The end of the ladder for 32-bit watches; Watch, WriteInteger and the shorter WatchInteger
  // forms all arrive here.
  void WatchInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue, bool AIncludeHex) override;
  void WatchCardinal(std::string_view AName, uint32_t AValue) override { WatchCardinal(DefaultLevel(), AName, AValue); }
  void WatchCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) override { WatchCardinal(ALevel, AName, AValue, false); }
  void WatchCardinal(std::string_view AName, uint32_t AValue, bool AIncludeHex) override { WatchCardinal(DefaultLevel(), AName, AValue, AIncludeHex); }
  void WatchCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue, bool AIncludeHex) override;
  void WatchShortint(std::string_view AName, int8_t AValue) override { WatchShortint(DefaultLevel(), AName, AValue); }
  void WatchShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) override { WatchShortint(ALevel, AName, AValue, false); }
  void WatchShortint(std::string_view AName, int8_t AValue, bool AIncludeHex) override { WatchShortint(DefaultLevel(), AName, AValue, AIncludeHex); }
  void WatchShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue, bool AIncludeHex) override;
  void WatchSmallint(std::string_view AName, int16_t AValue) override { WatchSmallint(DefaultLevel(), AName, AValue); }
  void WatchSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) override { WatchSmallint(ALevel, AName, AValue, false); }
  void WatchSmallint(std::string_view AName, int16_t AValue, bool AIncludeHex) override { WatchSmallint(DefaultLevel(), AName, AValue, AIncludeHex); }
  void WatchSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue, bool AIncludeHex) override;
  void WatchInt64(std::string_view AName, int64_t AValue) override { WatchInt64(DefaultLevel(), AName, AValue); }
  void WatchInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) override { WatchInt64(ALevel, AName, AValue, false); }
  void WatchInt64(std::string_view AName, int64_t AValue, bool AIncludeHex) override { WatchInt64(DefaultLevel(), AName, AValue, AIncludeHex); }
  void WatchInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue, bool AIncludeHex) override;
  void WatchByte(std::string_view AName, uint8_t AValue) override { WatchByte(DefaultLevel(), AName, AValue); }
  void WatchByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) override { WatchByte(ALevel, AName, AValue, false); }
  void WatchByte(std::string_view AName, uint8_t AValue, bool AIncludeHex) override { WatchByte(DefaultLevel(), AName, AValue, AIncludeHex); }
  void WatchByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue, bool AIncludeHex) override;
  void WatchWord(std::string_view AName, uint16_t AValue) override { WatchWord(DefaultLevel(), AName, AValue); }
  void WatchWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) override { WatchWord(ALevel, AName, AValue, false); }
  void WatchWord(std::string_view AName, uint16_t AValue, bool AIncludeHex) override { WatchWord(DefaultLevel(), AName, AValue, AIncludeHex); }
  void WatchWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue, bool AIncludeHex) override;
  void WatchSingle(std::string_view AName, float AValue) override { WatchSingle(DefaultLevel(), AName, AValue); }
  void WatchSingle(TUlvexLevel ALevel, std::string_view AName, float AValue) override;
  void WatchDouble(std::string_view AName, double AValue) override { WatchDouble(DefaultLevel(), AName, AValue); }
  void WatchDouble(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void WatchExtended(std::string_view AName, long double AValue) override { WatchExtended(DefaultLevel(), AName, AValue); }
  void WatchExtended(TUlvexLevel ALevel, std::string_view AName, long double AValue) override;
  void WatchCurrency(std::string_view AName, double AValue) override { WatchCurrency(DefaultLevel(), AName, AValue); }
  void WatchCurrency(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void WatchBoolean(std::string_view AName, bool AValue) override { WatchBoolean(DefaultLevel(), AName, AValue); }
  void WatchBoolean(TUlvexLevel ALevel, std::string_view AName, bool AValue) override;
  void WatchDateTime(std::string_view AName, double AValue) override { WatchDateTime(DefaultLevel(), AName, AValue); }
  void WatchDateTime(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void WatchPointer(std::string_view AName, const void* AValue) override { WatchPointer(DefaultLevel(), AName, AValue); }
  void WatchPointer(TUlvexLevel ALevel, std::string_view AName, const void* AValue) override;
  // Chooses by the type of the value like LogValue and needs the same set of overloads. A type
  // added to one of them should be added to the other, or callers will get a silent conversion or
  // an ambiguous call.
  void Watch(std::string_view AName, std::string_view AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) override { WatchString(ALevel, AName, AValue); }
  void Watch(std::string_view AName, std::u16string_view AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) override { WatchWideString(ALevel, AName, AValue); }
  // Keeps string literals from being taken as bool, for the same reason as in LogValue.
  void Watch(std::string_view AName, const char* AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, const char* AValue) override { WatchPChar(ALevel, AName, AValue); }
  void Watch(std::string_view AName, int32_t AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) override { WatchInteger(ALevel, AName, AValue); }
  void Watch(std::string_view AName, uint32_t AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) override { WatchCardinal(ALevel, AName, AValue); }
  void Watch(std::string_view AName, int8_t AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) override { WatchShortint(ALevel, AName, AValue); }
  void Watch(std::string_view AName, int16_t AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) override { WatchSmallint(ALevel, AName, AValue); }
  void Watch(std::string_view AName, uint8_t AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) override { WatchByte(ALevel, AName, AValue); }
  void Watch(std::string_view AName, uint16_t AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) override { WatchWord(ALevel, AName, AValue); }
  void Watch(std::string_view AName, int64_t AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) override { WatchInt64(ALevel, AName, AValue); }
  // A plain double needs a cast to long double here too, or a call to WatchDouble.
  void Watch(std::string_view AName, long double AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, long double AValue) override { WatchExtended(ALevel, AName, AValue); }
  void Watch(std::string_view AName, bool AValue) override { Watch(DefaultLevel(), AName, AValue); }
  void Watch(TUlvexLevel ALevel, std::string_view AName, bool AValue) override { WatchBoolean(ALevel, AName, AValue); }
  // The clear operations take no level, so they cannot be held back by naming one below the
  // threshold.
  void ClearLog() override;
  void ClearProcessFlow() override;
  void ClearWatches() override;
  void ClearAutoViews() override;
  void ClearAll() override;
  // The stream comes last here, whereas LogCustomStream takes it right after the title. The short
  // form passes the arguments on in its own order.
  void SendCustomLogEntry(std::string_view ATitle, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId, TStream* AData) override { SendCustomLogEntry(DefaultLevel(), ATitle, ALogEntryType, AViewerId, AData); }
  void SendCustomLogEntry(TUlvexLevel ALevel, std::string_view ATitle, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId, TStream* AData) override;
  // Name and value are both text, so the watch type is what tells the receiver how the value is
  // meant.
  void SendCustomWatch(std::string_view AName, std::string_view AValue, TUlvexWatchType AWatchType) override { SendCustomWatch(DefaultLevel(), AName, AValue, AWatchType); }
  void SendCustomWatch(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue, TUlvexWatchType AWatchType) override;
  // Carries no title, as it sends a command and not an entry to read.
  void SendCustomControlCommand(TUlvexControlCommandType AControlCommandType, TStream* AData) override { SendCustomControlCommand(DefaultLevel(), AControlCommandType, AData); }
  void SendCustomControlCommand(TUlvexLevel ALevel, TUlvexControlCommandType AControlCommandType, TStream* AData) override;
  void SendCustomProcessFlow(std::string_view ATitle, TUlvexProcessFlowType AProcessFlowType) override { SendCustomProcessFlow(DefaultLevel(), ATitle, AProcessFlowType); }
  void SendCustomProcessFlow(TUlvexLevel ALevel, std::string_view ATitle, TUlvexProcessFlowType AProcessFlowType) override;
  void ResetColor() override;
  // Getters and setters for the logger's properties are virtual, so code that holds just the
  // interface can use them. The category and enabled names further down end here as well.
  TUlvexColor GetColor() const override;
  void SetColor(TUlvexColor AValue) override;
  std::string GetName() const override;
  void SetName(std::string_view AValue) override;
  TLogBackend* GetParent() const override;
  bool GetActive() const override;
  void SetActive(bool AValue) override;
  TUlvexLevel GetLevel() const override;
  void SetLevel(TUlvexLevel AValue) override;
  // clang-format on

  using IUlvexLogger::EnterMethod;
  using IUlvexLogger::IsOn;
  using IUlvexLogger::LeaveMethod;
  using IUlvexLogger::LogError;
  using IUlvexLogger::LogMessage;
  using IUlvexLogger::LogWarning;

  // Message-style operations of older callers. A leading message type is accepted and has no
  // effect.
  void AddSeparator() { LogSeparator(); }
  // Clears the log alone; use ClearAll when watches and the rest should go too.
  void Clear() { ClearLog(); }
  // Older code says exit where the interface says leave; the object and name are passed on at the
  // default level.
  void ExitMethod(const TLogObject& AInstance, std::string_view AMethodName) { LeaveMethod(AInstance, AMethodName); }
  void ExitMethod(std::string_view AMethodName) { LeaveMethod(AMethodName); }
  // Adds a text next to the method name. Among the three-argument forms declared in this class,
  // this one starts with a name, while the others start with a level or an object.
  void EnterMethod(std::string_view AMethodName, std::string_view AFormat, TVarRecs AArgs);
  // A category is simply the name of the session, so changing one changes the other.
  std::string GetCategory() const { return GetName(); }
  void SetCategory(std::string_view AValue) { SetName(AValue); }
  // Enabled and active are one and the same switch.
  bool GetEnabled() const { return GetActive(); }
  void SetEnabled(bool AValue) { SetActive(AValue); }
  TUlvexColor GetCategoryColor() const { return GetColor(); }
  void SetCategoryColor(TUlvexColor AValue) { SetColor(AValue); }

  void Send(std::string_view AText) { LogMessage(AText); }
  // The leading number is dropped: Send(3, "ready") logs the message "ready". With the text first,
  // as in Send("count", 3), the number is a value and goes to LogInteger.
  void Send(int, std::string_view AText) { LogMessage(AText); }
  void SendMsg(std::string_view AText) { LogMessage(AText); }
  void SendMsg(int, std::string_view AText) { LogMessage(AText); }
  void SendMsgEx(int, std::string_view AText) { LogMessage(AText); }
  void SendNote(std::string_view AText) { LogMessage(AText); }
  // The text is a format and goes through Text(), so literal format markers must be escaped, while
  // the plain SendMsg leaves them alone.
  void SendFmtMsg(std::string_view AFormat, TVarRecs AArgs) { LogMessage(AFormat, AArgs); }
  void SendFmtMsg(int, std::string_view AFormat, TVarRecs AArgs) { LogMessage(AFormat, AArgs); }
  void SendNote(std::string_view AFormat, TVarRecs AArgs) { LogMessage(AFormat, AArgs); }
  void SendWarning(std::string_view AText) { LogWarning(AText); }
  void SendWarning(std::string_view AFormat, TVarRecs AArgs) { LogWarning(AFormat, AArgs); }
  void SendFmtWarning(std::string_view AFormat, TVarRecs AArgs) { LogWarning(AFormat, AArgs); }
  void SendError(std::string_view AText) { LogError(AText); }
  void SendError(std::string_view AFormat, TVarRecs AArgs) { LogError(AFormat, AArgs); }
  void SendFmtError(std::string_view AFormat, TVarRecs AArgs) { LogError(AFormat, AArgs); }
  // An empty title makes the entry consist of the exception's own text. It has to run inside a
  // catch block to find one.
  void SendException() { LogException(std::string_view()); }
  void Send(std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  // Three arguments with a leading number: the number is dropped and the remaining two are name
  // and value.
  void Send(int, std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void SendString(std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void SendString(int, std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void SendStringEx(int, std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void Send(std::string_view AText, bool AValue) { LogBoolean(AText, AValue); }
  void Send(int, std::string_view AText, bool AValue) { LogBoolean(AText, AValue); }
  void SendBoolean(std::string_view AText, bool AValue) { LogBoolean(AText, AValue); }
  void SendBoolean(int, std::string_view AText, bool AValue) { LogBoolean(AText, AValue); }
  // An int matches this overload exactly, so it does not slip into the bool one, where 3 would be
  // logged as true.
  void Send(std::string_view AText, int32_t AValue) { LogInteger(AText, AValue); }
  void Send(int, std::string_view AText, int32_t AValue) { LogInteger(AText, AValue); }
  void SendInteger(std::string_view AText, int32_t AValue) { LogInteger(AText, AValue); }
  void SendInteger(int, std::string_view AText, int32_t AValue) { LogInteger(AText, AValue); }
  void SendIntegerEx(int, std::string_view AText, int32_t AValue) { LogInteger(AText, AValue); }
  void Send(std::string_view AText, const TStringList* AList) { LogStringList(AText, AList); }
  void SendStringList(std::string_view AText, const TStringList* AList) { LogStringList(AText, AList); }
  void SendStringList(int, std::string_view AText, const TStringList* AList) { LogStringList(AText, AList); }
  void SendAssigned(std::string_view AText, const void* APointer) { LogAssigned(AText, APointer); }
  void SendAssigned(int, std::string_view AText, const void* APointer) { LogAssigned(AText, APointer); }
  void SendDateTime(std::string_view AText, double AValue) { LogDateTime(AText, AValue); }
  void SendDateTime(int, std::string_view AText, double AValue) { LogDateTime(AText, AValue); }
  // Goes to the unsigned form, so values above 2147483647 don't turn negative.
  void SendDWord(std::string_view AText, uint32_t AValue) { LogCardinal(AText, AValue); }
  void SendDWord(int, std::string_view AText, uint32_t AValue) { LogCardinal(AText, AValue); }
  void SendInt64(std::string_view AText, int64_t AValue) { LogInt64(AText, AValue); }
  // Takes a long double, to which float and double widen without loss; as there is a single
  // overload, no cast is needed here.
  void SendFloat(std::string_view AText, long double AValue) { LogExtended(AText, AValue); }
  void SendObject(std::string_view AText, const TLogObject& AInstance) { LogObject(AText, AInstance); }
  void SendPChar(std::string_view AText, const char* AValue) { LogPChar(AText, AValue); }
  void SendPointer(std::string_view AText, const void* AValue) { LogPointer(AText, AValue); }
  // LogValue has no char overload, and a char would be promoted to int, so 'A' would be logged as
  // 65. The one-character view makes it text; it points at the parameter, which lives until the
  // call returns.
  void SendChar(std::string_view AText, char AValue) { LogValue(AText, std::string_view(&AValue, 1)); }
  void SendEnum(std::string_view AText, TUlvexEnumNames ATypeInfo, int AValue);
  // The variant as text.
  void SendVariant(std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void SendTextFile(std::string_view AText, std::string_view AFileName) { LogTextFile(AText, AFileName); }
  // The dump follows the fixed layout of LogStream, whatever the last two arguments say.
  void SendStreamAsHex(std::string_view AText, TStream* AStream, bool, int) { LogStream(AText, AStream); }
  // Passing false logs the failure at the default level with type Message, so it doesn't show up
  // among the errors.
  void SendWinError(std::string_view AText, uint32_t AErrorCode) { LogWin32Error(AText, AErrorCode, false); }
  // The Write operations set watches, while the Send operations above add log entries.
  void WriteMsg(std::string_view AName, std::string_view AValue) { WatchString(AName, AValue); }
  void WriteInteger(std::string_view AName, int32_t AValue) { WatchInteger(AName, AValue); }
  void WriteFmtMsg(std::string_view AName, std::string_view AFormat, TVarRecs AArgs);
  void SendRect(std::string_view, const void*) {}
  void SendBitmap(std::string_view, const void*) {}

protected:
  // Says what EmitFile and EmitStream put into an entry: the bytes unchanged, a hex dump of them,
  // or just their count as text.
  enum class TDataMode : uint8_t { Text, Hex, Size };

  // Logging leaves the caller's errno as it found it.
  class TErrnoKeeper {
  public:
    // Saves errno as the object is created, so it must be declared before the first call that may
    // change it.
    TErrnoKeeper() noexcept : FErrno(errno) {}
    ~TErrnoKeeper() { errno = FErrno; }
    // A copy would write the old errno back a second time when it goes, possibly over a newer
    // value.
    TErrnoKeeper(const TErrnoKeeper&) = delete;
    TErrnoKeeper& operator=(const TErrnoKeeper&) = delete;

  private:
    int FErrno;
  };

  // An entry that the level lets through, or none. While it lives, the caller's errno is kept:
  // building and sending the entry must not change what the caller reads afterwards.
  class TEntryGate {
  public:
    // Errno is read after the level check, since the check is an argument of this call; the check
    // itself must therefore leave errno alone. A closed gate stores 0 as a filler that the
    // destructor does not use.
    TEntryGate(bool AOpen, TLogLevel ALevel) noexcept : FOpen(AOpen), FLevel(ALevel), FErrno(AOpen ? errno : 0) {}
    ~TEntryGate() {
      // A closed gate did no work, so it leaves errno untouched; writing the filler 0 would erase
      // the caller's error.
      if (FOpen)
        errno = FErrno;
    }
    // Copying is ruled out so that errno is restored once per gate. Wants can still return one by
    // value, because it is built directly in the caller's variable.
    TEntryGate(const TEntryGate&) = delete;
    TEntryGate& operator=(const TEntryGate&) = delete;
    // Explicit, so a gate works as an if condition but is not taken for a bool or number
    // elsewhere, for example when passed to an Emit helper by mistake.
    explicit operator bool() const noexcept { return FOpen; }
    // Gives the level in the back end's type, so callers needn't convert theirs a second time.
    TLogLevel Level() const noexcept { return FLevel; }

  private:
    bool FOpen;
    TLogLevel FLevel;
    // Meaningful just while FOpen is true.
    int FErrno;
  };

  // The level check of every operation: nothing is built for an entry below the threshold.
  TEntryGate Wants(TLogLevel ALevel) const noexcept { return {IsOnAt(ALevel), ALevel}; }
  // Converts the interface's level once and hands on the same gate. Name the result, as in "const
  // auto entry", since an unnamed gate would end at the end of its own statement.
  TEntryGate Wants(TUlvexLevel ALevel) const noexcept { return Wants(ToLog(ALevel)); }

  // Needs a parent, as the pointer is used without a test; the forms without a level come through
  // here.
  TLogLevel DefLevel() const noexcept { return Parent()->DefaultLevel(); }
  // The level of the forms that name none.
  TUlvexLevel DefaultLevel() const noexcept { return static_cast<TUlvexLevel>(DefLevel()); }
  // Calls the session's check directly, so it works with back-end levels and bypasses the IsOn
  // functions of the interface.
  bool IsOnAt(TLogLevel ALevel) const noexcept { return TLogSession::IsOn(ALevel); }
  // Just the binary viewer gives a hex dump; each other viewer gets the bytes as text. Size is not
  // chosen here, it is reserved for the picture forms that ask for it themselves.
  static TDataMode ModeOf(TUlvexViewerId AViewerId) noexcept {
    return AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text;
  }
  // Formats the title for the forms with arguments. Call it after the gate is open, so that an
  // entry held back costs no formatting.
  static std::string Text(std::string_view AFormat, TVarRecs AArgs);
  static std::string Qualify(const TLogObject& AInstance, std::string_view AMethodName);

  // Expects that the level check is done: call it with the level from an open gate. The details
  // may be left out, in which case they are empty.
  void Emit(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, std::string_view ADetails = {});
  // The same with a title built for this entry, which moves into it.
  void EmitTitle(TLogLevel ALevel, TLogEntryType AType, std::string&& ATitle, std::string_view ADetails = {});
  void EmitValue(TLogLevel ALevel, std::string_view AName, std::string_view AValue);
  // Takes the value as finished text together with its watch type, since the text alone no longer
  // shows which type it came from.
  void EmitWatch(TLogLevel ALevel, std::string_view AName, std::string_view AValue, TLogWatchType AType);
  void EmitFlow(TLogLevel ALevel, TLogProcessFlowType AType, std::string_view AName);
  void EmitControl(TLogLevel ALevel, TLogControlCommandType AType, TStream* AData);
  void EmitCheckpoint(TLogLevel ALevel, std::string_view AName, std::string_view ADetails);
  // Declared with the data mode last, like EmitStream, so a caller can switch between file and
  // stream by changing one argument.
  void EmitFile(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, std::string_view AFileName,
                TDataMode AMode);
  void EmitStream(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, TStream* AStream, TDataMode AMode);
  TUlvexMethodTracker Track(TLogLevel ALevel, std::string_view AMethodName);
};

// A file logger with a back-end instance of its own: Path names the log file (its extension
// becomes ".sil"), MaxSize its part size in KB (0: no limit), MaxParts the parts kept.
class TCSFileDirect : public TUlvexLogger {
public:
  // The owner is not used. The session is named after the module that creates the logger.
  explicit TCSFileDirect(const void* AOwner = nullptr);

  // Returns a reference to the field, so it reflects later changes and must not be used after the
  // logger is gone; copy it to keep a value.
  const std::string& GetPath() const noexcept { return FFilePath; }
  void SetPath(const std::string& AValue);
  int32_t GetMaxSize() const noexcept { return FMaxSize; }
  // The unit is KB, so 2048 asks for parts of 2 MB, and 0 lifts the limit.
  void SetMaxSize(int32_t AValue);
  int32_t GetMaxParts() const noexcept { return FMaxParts; }
  void SetMaxParts(int32_t AValue);
  bool GetKeepOpen() const noexcept { return true; }
  void SetKeepOpen(bool) noexcept {}

  // The file logger's own back-end instance, created on first use.
  static TLogBackend& FileBackend();

private:
  // Private, so callers change the path and the limits through the setters and do not deal with
  // the connection themselves.
  void UpdateConnections();

  std::string FFilePath;
  int32_t FMaxSize = 0;
  // Starts at 5, but matters just when a part size is set: with FMaxSize at 0 there is no limit at
  // which a new part would begin.
  int32_t FMaxParts = 5;
};

} // namespace quil
