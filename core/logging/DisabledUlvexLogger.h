/*
 * Implements the logging interface with empty bodies and fixed answers, so calling code can log
 * without first testing whether logging is on. Both on/off questions answer false, every method
 * tracker is null, and the getters return constants that the setters cannot change. The class
 * declares no fields, so its calls need no particular order, enter and leave calls need not
 * balance, and concurrent calls share no state of this class. Many operations come in pairs, with
 * and without a leading level, and the level makes no difference here.
 */
#pragma once
// The logger handed out while logging is off: every operation returns at once, and its life is
// the library's, not its callers'.

#include "core/logging/UlvexLogger.h"

namespace quil {

// Each method is marked override, so a signature changed in the interface stops this class from
// compiling until it is changed here too. A new pure virtual method there needs an empty body here
// as well, or the class becomes abstract and no instance can be created.
class TDisabledUlvexLogger final : public IUlvexLogger {
public:
  // clang-format off
  bool IsOn(TUlvexLevel) const noexcept override { return false; }
  // Agrees with the level form above. Callers can put costly preparation behind this question: C++
  // evaluates the arguments of a logging call before the empty body is entered, so text built for
  // a message is paid for even though it is dropped.
  bool IsOn() const noexcept override { return false; }
  // Separators would only divide entries, and there are none, so both forms have nothing to do.
  void LogSeparator() override {}
  void LogSeparator(TUlvexLevel) override {}
  // No call stack is kept by this class, so there is no depth to bring back to zero.
  void ResetCallstack() override {}
  void ResetCallstack(TUlvexLevel) override {}
  // A null tracker stands for "nothing to close". Callers such as the collection updater keep the
  // result in a local variable until the end of their scope, so the return value has to be valid
  // to hold and destroy even when it is empty. Code that uses the tracker directly must allow for
  // null.
  TUlvexMethodTracker TrackMethod(std::string_view) override { return nullptr; }
  TUlvexMethodTracker TrackMethod(TUlvexLevel, std::string_view) override { return nullptr; }
  // The argument values are neither formatted nor stored, so nothing the caller passes has to
  // outlive the call.
  TUlvexMethodTracker TrackMethod(std::string_view, TVarRecs) override { return nullptr; }
  TUlvexMethodTracker TrackMethod(TUlvexLevel, std::string_view, TVarRecs) override { return nullptr; }
  // The object forms do not look at the instance, so passing this from a constructor or destructor
  // reads no half-built or half-destroyed state here.
  TUlvexMethodTracker TrackMethod(const TLogObject&, std::string_view) override { return nullptr; }
  TUlvexMethodTracker TrackMethod(TUlvexLevel, const TLogObject&, std::string_view) override { return nullptr; }
  TUlvexMethodTracker TrackMethod(const TLogObject&, std::string_view, TVarRecs) override { return nullptr; }
  TUlvexMethodTracker TrackMethod(TUlvexLevel, const TLogObject&, std::string_view, TVarRecs) override { return nullptr; }
  // Entering records nothing, so a method that returns early or throws without its matching leave
  // call upsets no nesting in this logger.
  void EnterMethod(std::string_view) override {}
  void EnterMethod(TUlvexLevel, std::string_view) override {}
  void EnterMethod(std::string_view, TVarRecs) override {}
  void EnterMethod(TUlvexLevel, std::string_view, TVarRecs) override {}
  void EnterMethod(const TLogObject&, std::string_view) override {}
  void EnterMethod(TUlvexLevel, const TLogObject&, std::string_view) override {}
  void EnterMethod(const TLogObject&, std::string_view, TVarRecs) override {}
  void EnterMethod(TUlvexLevel, const TLogObject&, std::string_view, TVarRecs) override {}
  // Leaving does not compare the name with that of an earlier enter call, so a misspelt or surplus
  // leave goes unnoticed while this logger is in use.
  void LeaveMethod(std::string_view) override {}
  void LeaveMethod(TUlvexLevel, std::string_view) override {}
  void LeaveMethod(std::string_view, TVarRecs) override {}
  void LeaveMethod(TUlvexLevel, std::string_view, TVarRecs) override {}
  void LeaveMethod(const TLogObject&, std::string_view) override {}
  void LeaveMethod(TUlvexLevel, const TLogObject&, std::string_view) override {}
  void LeaveMethod(const TLogObject&, std::string_view, TVarRecs) override {}
  void LeaveMethod(TUlvexLevel, const TLogObject&, std::string_view, TVarRecs) override {}
  // Thread entries are independent of the calling thread: no thread name is set and no per-thread
  // data is created, so there is nothing to release when the thread ends.
  void EnterThread(std::string_view) override {}
  void EnterThread(TUlvexLevel, std::string_view) override {}
  void EnterThread(std::string_view, TVarRecs) override {}
  void EnterThread(TUlvexLevel, std::string_view, TVarRecs) override {}
  void LeaveThread(std::string_view) override {}
  void LeaveThread(TUlvexLevel, std::string_view) override {}
  void LeaveThread(std::string_view, TVarRecs) override {}
  void LeaveThread(TUlvexLevel, std::string_view, TVarRecs) override {}
  // Unlike the method and thread calls, the process calls can also be made without a name. No
  // default name is worked out for them here.
  void EnterProcess() override {}
  void EnterProcess(TUlvexLevel) override {}
  void EnterProcess(std::string_view) override {}
  void EnterProcess(TUlvexLevel, std::string_view) override {}
  void EnterProcess(std::string_view, TVarRecs) override {}
  void EnterProcess(TUlvexLevel, std::string_view, TVarRecs) override {}
  void LeaveProcess() override {}
  void LeaveProcess(TUlvexLevel) override {}
  void LeaveProcess(std::string_view) override {}
  void LeaveProcess(TUlvexLevel, std::string_view) override {}
  void LeaveProcess(std::string_view, TVarRecs) override {}
  void LeaveProcess(TUlvexLevel, std::string_view, TVarRecs) override {}
  // The colour applies to the one call and is dropped with it; it does not alter what the colour
  // getter returns.
  void LogColored(TUlvexColor, std::string_view) override {}
  void LogColored(TUlvexLevel, TUlvexColor, std::string_view) override {}
  void LogColored(TUlvexColor, std::string_view, TVarRecs) override {}
  void LogColored(TUlvexLevel, TUlvexColor, std::string_view, TVarRecs) override {}
  // From here to the fatal messages the severity lies in the method's name, except for the enum
  // entries, so these methods have no form with a leading level.
  void LogDebug(std::string_view) override {}
  // The format text is not expanded. A placeholder without a value, or a value without a
  // placeholder, therefore causes no error here.
  void LogDebug(std::string_view, TVarRecs) override {}
  void LogVerbose(std::string_view) override {}
  void LogVerbose(std::string_view, TVarRecs) override {}
  void LogMessage(std::string_view) override {}
  void LogMessage(std::string_view, TVarRecs) override {}
  void LogWarning(std::string_view) override {}
  void LogWarning(std::string_view, TVarRecs) override {}
  // The ordinal is not used to index the names, so a value outside the enum's range, such as 5
  // with three names, reads nothing out of bounds here.
  void LogEnum(std::string_view, TUlvexEnumNames, int) override {}
  void LogEnum(TUlvexLevel, std::string_view, TUlvexEnumNames, int) override {}
  void LogError(std::string_view) override {}
  void LogError(std::string_view, TVarRecs) override {}
  // A fatal message does not end the program or raise anything; control returns to the caller as
  // after any other message.
  void LogFatal(std::string_view) override {}
  void LogFatal(std::string_view, TVarRecs) override {}
  // A false condition is dropped like a true one: nothing is reported, raised or stopped. Code
  // after the call must therefore not rely on the condition having been enforced.
  void LogAssert(bool, std::string_view) override {}
  void LogAssert(bool, std::string_view, TVarRecs) override {}
  // The pointer is taken as an untyped address and is not tested, so null and a valid address have
  // the same result.
  void LogAssigned(std::string_view, const void*) override {}
  void LogAssigned(TUlvexLevel, std::string_view, const void*) override {}
  // The condition is an ordinary argument, so the caller computes it before the call. A side
  // effect inside the expression happens whether or not logging is on.
  void LogConditional(bool, std::string_view) override {}
  void LogConditional(bool, std::string_view, TVarRecs) override {}
  void LogConditional(TUlvexLevel, bool, std::string_view) override {}
  void LogConditional(TUlvexLevel, bool, std::string_view, TVarRecs) override {}
  // No checkpoint number is counted, so resetting has nothing to restart and may come before the
  // first checkpoint.
  void AddCheckpoint() override {}
  void AddCheckpoint(TUlvexLevel) override {}
  void AddCheckpoint(std::string_view, std::string_view) override {}
  void AddCheckpoint(TUlvexLevel, std::string_view, std::string_view) override {}
  void ResetCheckpoint() override {}
  void ResetCheckpoint(std::string_view) override {}
  // The character forms take a plain char. Passed to the general value overloads instead, a char
  // would be promoted to int and be handled as a number.
  void LogChar(std::string_view, char) override {}
  void LogChar(TUlvexLevel, std::string_view, char) override {}
  // The text arrives as a view, which copies no characters by itself. Since nothing is kept, a
  // view of a temporary string is valid for as long as this call needs it.
  void LogString(std::string_view, std::string_view) override {}
  void LogString(TUlvexLevel, std::string_view, std::string_view) override {}
  void LogWideString(std::string_view, std::u16string_view) override {}
  void LogWideString(TUlvexLevel, std::string_view, std::u16string_view) override {}
  // The pointer is not followed, so null or a text without a terminating zero does no harm in this
  // class. A string view built from the same pointer would already have to find the terminator.
  void LogPChar(std::string_view, const char*) override {}
  void LogPChar(TUlvexLevel, std::string_view, const char*) override {}
  void LogPWideChar(std::string_view, const char16_t*) override {}
  void LogPWideChar(TUlvexLevel, std::string_view, const char16_t*) override {}
  // The integer methods name their width so that a value keeps its type: each width has its own
  // method, and each method has a form with a further flag. The flag is ignored here, as is the
  // value.
  void LogInteger(std::string_view, int32_t) override {}
  void LogInteger(TUlvexLevel, std::string_view, int32_t) override {}
  void LogInteger(std::string_view, int32_t, bool) override {}
  void LogInteger(TUlvexLevel, std::string_view, int32_t, bool) override {}
  void LogCardinal(std::string_view, uint32_t) override {}
  void LogCardinal(TUlvexLevel, std::string_view, uint32_t) override {}
  void LogCardinal(std::string_view, uint32_t, bool) override {}
  void LogCardinal(TUlvexLevel, std::string_view, uint32_t, bool) override {}
  void LogShortint(std::string_view, int8_t) override {}
  void LogShortint(TUlvexLevel, std::string_view, int8_t) override {}
  void LogShortint(std::string_view, int8_t, bool) override {}
  void LogShortint(TUlvexLevel, std::string_view, int8_t, bool) override {}
  void LogSmallint(std::string_view, int16_t) override {}
  void LogSmallint(TUlvexLevel, std::string_view, int16_t) override {}
  void LogSmallint(std::string_view, int16_t, bool) override {}
  void LogSmallint(TUlvexLevel, std::string_view, int16_t, bool) override {}
  // Sixty-four-bit values have a signed method only; an unsigned one above the signed maximum
  // would be converted at the call, before this body is reached.
  void LogInt64(std::string_view, int64_t) override {}
  void LogInt64(TUlvexLevel, std::string_view, int64_t) override {}
  void LogInt64(std::string_view, int64_t, bool) override {}
  void LogInt64(TUlvexLevel, std::string_view, int64_t, bool) override {}
  void LogByte(std::string_view, uint8_t) override {}
  void LogByte(TUlvexLevel, std::string_view, uint8_t) override {}
  void LogByte(std::string_view, uint8_t, bool) override {}
  void LogByte(TUlvexLevel, std::string_view, uint8_t, bool) override {}
  void LogWord(std::string_view, uint16_t) override {}
  void LogWord(TUlvexLevel, std::string_view, uint16_t) override {}
  void LogWord(std::string_view, uint16_t, bool) override {}
  void LogWord(TUlvexLevel, std::string_view, uint16_t, bool) override {}
  // Each floating-point width has its own method, so a float or double is not widened to long
  // double on the way in.
  void LogSingle(std::string_view, float) override {}
  void LogSingle(TUlvexLevel, std::string_view, float) override {}
  void LogDouble(std::string_view, double) override {}
  void LogDouble(TUlvexLevel, std::string_view, double) override {}
  void LogExtended(std::string_view, long double) override {}
  void LogExtended(TUlvexLevel, std::string_view, long double) override {}
  // Takes the same double as the method for doubles, so the compiler cannot tell the two apart;
  // only the method chosen by the caller carries the difference. The date and time method below
  // works in the same way.
  void LogCurrency(std::string_view, double) override {}
  void LogCurrency(TUlvexLevel, std::string_view, double) override {}
  void LogBoolean(std::string_view, bool) override {}
  void LogBoolean(TUlvexLevel, std::string_view, bool) override {}
  // Only the address is passed. The object behind it is not read, so a dangling or null pointer is
  // not followed here.
  void LogPointer(std::string_view, const void*) override {}
  void LogPointer(TUlvexLevel, std::string_view, const void*) override {}
  void LogDateTime(std::string_view, double) override {}
  void LogDateTime(TUlvexLevel, std::string_view, double) override {}
  // This family picks the overload by the type of the value. The integer types, long double and
  // bool each need an exact match or a promotion. A plain double has neither, since its
  // conversions to long double and to int rank equally, so among these overloads the caller has to
  // cast it to long double.
  void LogValue(std::string_view, std::string_view) override {}
  void LogValue(TUlvexLevel, std::string_view, std::string_view) override {}
  void LogValue(std::string_view, std::u16string_view) override {}
  void LogValue(TUlvexLevel, std::string_view, std::u16string_view) override {}
  // This overload also steers string literals. Without it, a literal would prefer the built-in
  // conversion from pointer to bool over the user-defined one to a string view, and "abc" would be
  // taken as the value true.
  void LogValue(std::string_view, const char*) override {}
  void LogValue(TUlvexLevel, std::string_view, const char*) override {}
  void LogValue(std::string_view, int32_t) override {}
  void LogValue(TUlvexLevel, std::string_view, int32_t) override {}
  void LogValue(std::string_view, int8_t) override {}
  void LogValue(TUlvexLevel, std::string_view, int8_t) override {}
  void LogValue(std::string_view, int16_t) override {}
  void LogValue(TUlvexLevel, std::string_view, int16_t) override {}
  void LogValue(std::string_view, int64_t) override {}
  void LogValue(TUlvexLevel, std::string_view, int64_t) override {}
  void LogValue(std::string_view, uint8_t) override {}
  void LogValue(TUlvexLevel, std::string_view, uint8_t) override {}
  void LogValue(std::string_view, uint16_t) override {}
  void LogValue(TUlvexLevel, std::string_view, uint16_t) override {}
  void LogValue(std::string_view, uint32_t) override {}
  void LogValue(TUlvexLevel, std::string_view, uint32_t) override {}
  void LogValue(std::string_view, long double) override {}
  void LogValue(TUlvexLevel, std::string_view, long double) override {}
  // The bool overload is the exact match for comparisons and flags, which would otherwise be
  // promoted to int.
  void LogValue(std::string_view, bool) override {}
  void LogValue(TUlvexLevel, std::string_view, bool) override {}
  void LogText(std::string_view, std::string_view) override {}
  void LogText(TUlvexLevel, std::string_view, std::string_view) override {}
  // The file is not opened, so a missing or locked one raises no error. Its name is not checked
  // either.
  void LogTextFile(std::string_view) override {}
  void LogTextFile(TUlvexLevel, std::string_view) override {}
  void LogTextFile(std::string_view, std::string_view) override {}
  void LogTextFile(TUlvexLevel, std::string_view, std::string_view) override {}
  // The stream is neither read nor moved nor freed: its position after the call is the one before
  // it, and it still belongs to the caller. The same holds for the other stream methods of this
  // class.
  void LogTextStream(std::string_view, TStream*) override {}
  void LogTextStream(TUlvexLevel, std::string_view, TStream*) override {}
  // The markup is passed as text and is not parsed, so unbalanced tags make no difference.
  void LogHtml(std::string_view, std::string_view) override {}
  void LogHtml(TUlvexLevel, std::string_view, std::string_view) override {}
  void LogHtmlFile(std::string_view) override {}
  void LogHtmlFile(TUlvexLevel, std::string_view) override {}
  void LogHtmlFile(std::string_view, std::string_view) override {}
  void LogHtmlFile(TUlvexLevel, std::string_view, std::string_view) override {}
  void LogHtmlStream(std::string_view, TStream*) override {}
  void LogHtmlStream(TUlvexLevel, std::string_view, TStream*) override {}
  // Binary data can be given as a stream or as a file name; neither is copied into memory here.
  void LogBinaryStream(std::string_view, TStream*) override {}
  void LogBinaryStream(TUlvexLevel, std::string_view, TStream*) override {}
  void LogBinaryFile(std::string_view) override {}
  void LogBinaryFile(TUlvexLevel, std::string_view) override {}
  void LogBinaryFile(std::string_view, std::string_view) override {}
  void LogBinaryFile(TUlvexLevel, std::string_view, std::string_view) override {}
  // Picture files are not decoded, so a file whose content does not fit the method's format goes
  // unnoticed. This applies to the bitmap, JPEG, icon and metafile groups alike.
  void LogBitmapFile(std::string_view) override {}
  void LogBitmapFile(TUlvexLevel, std::string_view) override {}
  void LogBitmapFile(std::string_view, std::string_view) override {}
  void LogBitmapFile(TUlvexLevel, std::string_view, std::string_view) override {}
  void LogBitmapStream(std::string_view, TStream*) override {}
  void LogBitmapStream(TUlvexLevel, std::string_view, TStream*) override {}
  void LogJpegFile(std::string_view) override {}
  void LogJpegFile(TUlvexLevel, std::string_view) override {}
  void LogJpegFile(std::string_view, std::string_view) override {}
  void LogJpegFile(TUlvexLevel, std::string_view, std::string_view) override {}
  void LogJpegStream(std::string_view, TStream*) override {}
  void LogJpegStream(TUlvexLevel, std::string_view, TStream*) override {}
  void LogIconFile(std::string_view) override {}
  void LogIconFile(TUlvexLevel, std::string_view) override {}
  void LogIconFile(std::string_view, std::string_view) override {}
  void LogIconFile(TUlvexLevel, std::string_view, std::string_view) override {}
  void LogIconStream(std::string_view, TStream*) override {}
  void LogIconStream(TUlvexLevel, std::string_view, TStream*) override {}
  // The second text in the two-text forms makes it possible to pass a title apart from the file
  // name; the order of the two matters to the compiler in no way, because both are string views.
  void LogMetafileFile(std::string_view) override {}
  void LogMetafileFile(TUlvexLevel, std::string_view) override {}
  void LogMetafileFile(std::string_view, std::string_view) override {}
  void LogMetafileFile(TUlvexLevel, std::string_view, std::string_view) override {}
  void LogMetafileStream(std::string_view, TStream*) override {}
  void LogMetafileStream(TUlvexLevel, std::string_view, TStream*) override {}
  // The context object is not asked for its content, so none of its methods run.
  void LogCustomContext(std::string_view, TUlvexLogEntryType, const TLogObject&) override {}
  void LogCustomContext(TUlvexLevel, std::string_view, TUlvexLogEntryType, const TLogObject&) override {}
  // The entry type and the viewer are passed side by side and are not checked against each other
  // here, so a pair that does not belong together is not noticed.
  void LogCustomText(std::string_view, std::string_view, TUlvexLogEntryType, TUlvexViewerId) override {}
  void LogCustomText(TUlvexLevel, std::string_view, std::string_view, TUlvexLogEntryType, TUlvexViewerId) override {}
  void LogCustomFile(std::string_view, TUlvexLogEntryType, TUlvexViewerId) override {}
  void LogCustomFile(TUlvexLevel, std::string_view, TUlvexLogEntryType, TUlvexViewerId) override {}
  void LogCustomFile(std::string_view, std::string_view, TUlvexLogEntryType, TUlvexViewerId) override {}
  void LogCustomFile(TUlvexLevel, std::string_view, std::string_view, TUlvexLogEntryType, TUlvexViewerId) override {}
  void LogCustomStream(std::string_view, TStream*, TUlvexLogEntryType, TUlvexViewerId) override {}
  void LogCustomStream(TUlvexLevel, std::string_view, TStream*, TUlvexLogEntryType, TUlvexViewerId) override {}
  // The statement is only text to this method; it is neither executed nor checked.
  void LogSql(std::string_view, std::string_view) override {}
  void LogSql(TUlvexLevel, std::string_view, std::string_view) override {}
  // The source identifier is accepted without looking at the text, so a mismatch between the two
  // has no effect.
  void LogSource(std::string_view, std::string_view, TUlvexSourceId) override {}
  void LogSource(TUlvexLevel, std::string_view, std::string_view, TUlvexSourceId) override {}
  void LogSourceFile(std::string_view, TUlvexSourceId) override {}
  void LogSourceFile(TUlvexLevel, std::string_view, TUlvexSourceId) override {}
  void LogSourceFile(std::string_view, std::string_view, TUlvexSourceId) override {}
  void LogSourceFile(TUlvexLevel, std::string_view, std::string_view, TUlvexSourceId) override {}
  void LogSourceStream(std::string_view, TStream*, TUlvexSourceId) override {}
  void LogSourceStream(TUlvexLevel, std::string_view, TStream*, TUlvexSourceId) override {}
  // The object is not inspected, so no property getters run and no side effects of reading them
  // occur.
  void LogObject(std::string_view, const TLogObject&) override {}
  void LogObject(TUlvexLevel, std::string_view, const TLogObject&) override {}
  // The list comes by pointer and is not touched, which makes null acceptable in this
  // implementation.
  void LogStringList(std::string_view, const TStringList*) override {}
  void LogStringList(TUlvexLevel, std::string_view, const TStringList*) override {}
  void LogStream(std::string_view, TStream*) override {}
  void LogStream(TUlvexLevel, std::string_view, TStream*) override {}
  // No byte is read from the address, so the signed size is not checked either: zero, a negative
  // number or a length past the end of the block all return normally.
  void LogMemory(std::string_view, const void*, int32_t) override {}
  void LogMemory(TUlvexLevel, std::string_view, const void*, int32_t) override {}
  // No memory figures are gathered, so the call costs no more than the virtual dispatch. The
  // system information calls below do not query anything either.
  void LogMemoryStatistic() override {}
  void LogMemoryStatistic(TUlvexLevel) override {}
  void LogMemoryStatistic(std::string_view) override {}
  void LogMemoryStatistic(TUlvexLevel, std::string_view) override {}
  void LogSystem() override {}
  void LogSystem(TUlvexLevel) override {}
  void LogSystem(std::string_view) override {}
  void LogSystem(TUlvexLevel, std::string_view) override {}
  // The data set is not opened, read or moved to another record, so a loop over its records can
  // contain this call. Null is accepted as well.
  void LogDataSet(std::string_view, const TDataSet*, bool) override {}
  void LogDataSet(TUlvexLevel, std::string_view, const TDataSet*, bool) override {}
  void LogDataSetSchema(std::string_view, const TDataSet*) override {}
  void LogDataSetSchema(TUlvexLevel, std::string_view, const TDataSet*) override {}
  // The calling thread's last error code is neither fetched nor cleared, so code after this call
  // still finds the code that was there before.
  void LogLastError(std::string_view, bool) override {}
  // Here the error code is handed over by the caller rather than fetched, and it is not translated
  // into a message.
  void LogWin32Error(std::string_view, uint32_t, bool) override {}
  // Without an exception argument this form can be called from a catch block. It does not look up
  // the current exception and does not rethrow it; the catch block stays in charge of what happens
  // next.
  void LogException(std::string_view) override {}
  void LogException(const std::exception&, std::string_view) override {}
  // Returns normally without recording the exception, so for a caller that relies on this method
  // alone the error leaves no trace.
  void ExceptionHandler(const TLogObject&, const std::exception&) override {}
  // No count exists per name, so decrementing a counter that was never incremented is accepted,
  // and resetting one, which has no form with a level, finds nothing to reset.
  void IncCounter(std::string_view) override {}
  void IncCounter(TUlvexLevel, std::string_view) override {}
  void DecCounter(std::string_view) override {}
  void DecCounter(TUlvexLevel, std::string_view) override {}
  void ResetCounter(std::string_view) override {}
  // The watch methods repeat the value types of the logging methods above under their own names.
  // No last value is remembered for a name, so repeated calls do not build on each other.
  void WatchChar(std::string_view, char) override {}
  void WatchChar(TUlvexLevel, std::string_view, char) override {}
  void WatchString(std::string_view, std::string_view) override {}
  void WatchString(TUlvexLevel, std::string_view, std::string_view) override {}
  void WatchWideString(std::string_view, std::u16string_view) override {}
  void WatchWideString(TUlvexLevel, std::string_view, std::u16string_view) override {}
  void WatchPChar(std::string_view, const char*) override {}
  void WatchPChar(TUlvexLevel, std::string_view, const char*) override {}
  void WatchPWideChar(std::string_view, const char16_t*) override {}
  void WatchPWideChar(TUlvexLevel, std::string_view, const char16_t*) override {}
  void WatchInteger(std::string_view, int32_t) override {}
  void WatchInteger(TUlvexLevel, std::string_view, int32_t) override {}
  void WatchInteger(std::string_view, int32_t, bool) override {}
  void WatchInteger(TUlvexLevel, std::string_view, int32_t, bool) override {}
  void WatchCardinal(std::string_view, uint32_t) override {}
  void WatchCardinal(TUlvexLevel, std::string_view, uint32_t) override {}
  void WatchCardinal(std::string_view, uint32_t, bool) override {}
  void WatchCardinal(TUlvexLevel, std::string_view, uint32_t, bool) override {}
  void WatchShortint(std::string_view, int8_t) override {}
  void WatchShortint(TUlvexLevel, std::string_view, int8_t) override {}
  void WatchShortint(std::string_view, int8_t, bool) override {}
  void WatchShortint(TUlvexLevel, std::string_view, int8_t, bool) override {}
  void WatchSmallint(std::string_view, int16_t) override {}
  void WatchSmallint(TUlvexLevel, std::string_view, int16_t) override {}
  void WatchSmallint(std::string_view, int16_t, bool) override {}
  void WatchSmallint(TUlvexLevel, std::string_view, int16_t, bool) override {}
  void WatchInt64(std::string_view, int64_t) override {}
  void WatchInt64(TUlvexLevel, std::string_view, int64_t) override {}
  void WatchInt64(std::string_view, int64_t, bool) override {}
  void WatchInt64(TUlvexLevel, std::string_view, int64_t, bool) override {}
  void WatchByte(std::string_view, uint8_t) override {}
  void WatchByte(TUlvexLevel, std::string_view, uint8_t) override {}
  void WatchByte(std::string_view, uint8_t, bool) override {}
  void WatchByte(TUlvexLevel, std::string_view, uint8_t, bool) override {}
  void WatchWord(std::string_view, uint16_t) override {}
  void WatchWord(TUlvexLevel, std::string_view, uint16_t) override {}
  void WatchWord(std::string_view, uint16_t, bool) override {}
  void WatchWord(TUlvexLevel, std::string_view, uint16_t, bool) override {}
  // As with logging, single, double and extended precision have separate methods here, while the
  // general watch overloads offer long double only.
  void WatchSingle(std::string_view, float) override {}
  void WatchSingle(TUlvexLevel, std::string_view, float) override {}
  void WatchDouble(std::string_view, double) override {}
  void WatchDouble(TUlvexLevel, std::string_view, double) override {}
  void WatchExtended(std::string_view, long double) override {}
  void WatchExtended(TUlvexLevel, std::string_view, long double) override {}
  void WatchCurrency(std::string_view, double) override {}
  void WatchCurrency(TUlvexLevel, std::string_view, double) override {}
  void WatchBoolean(std::string_view, bool) override {}
  void WatchBoolean(TUlvexLevel, std::string_view, bool) override {}
  void WatchDateTime(std::string_view, double) override {}
  void WatchDateTime(TUlvexLevel, std::string_view, double) override {}
  void WatchPointer(std::string_view, const void*) override {}
  void WatchPointer(TUlvexLevel, std::string_view, const void*) override {}
  // The same value types are offered as in the general logging family. An unsigned 64-bit count
  // has no exact match here, so a caller has to cast it to one of the listed types to avoid an
  // ambiguous call.
  void Watch(std::string_view, std::string_view) override {}
  void Watch(TUlvexLevel, std::string_view, std::string_view) override {}
  void Watch(std::string_view, std::u16string_view) override {}
  void Watch(TUlvexLevel, std::string_view, std::u16string_view) override {}
  void Watch(std::string_view, const char*) override {}
  void Watch(TUlvexLevel, std::string_view, const char*) override {}
  void Watch(std::string_view, int32_t) override {}
  void Watch(TUlvexLevel, std::string_view, int32_t) override {}
  void Watch(std::string_view, uint32_t) override {}
  void Watch(TUlvexLevel, std::string_view, uint32_t) override {}
  void Watch(std::string_view, int8_t) override {}
  void Watch(TUlvexLevel, std::string_view, int8_t) override {}
  void Watch(std::string_view, int16_t) override {}
  void Watch(TUlvexLevel, std::string_view, int16_t) override {}
  void Watch(std::string_view, uint8_t) override {}
  void Watch(TUlvexLevel, std::string_view, uint8_t) override {}
  void Watch(std::string_view, uint16_t) override {}
  void Watch(TUlvexLevel, std::string_view, uint16_t) override {}
  void Watch(std::string_view, int64_t) override {}
  void Watch(TUlvexLevel, std::string_view, int64_t) override {}
  void Watch(std::string_view, long double) override {}
  void Watch(TUlvexLevel, std::string_view, long double) override {}
  void Watch(std::string_view, bool) override {}
  void Watch(TUlvexLevel, std::string_view, bool) override {}
  // Nothing has been collected, so all the clearing calls find nothing to remove and may be made
  // at any time, in any order.
  void ClearLog() override {}
  void ClearProcessFlow() override {}
  void ClearWatches() override {}
  void ClearAutoViews() override {}
  void ClearAll() override {}
  // The custom senders take an entry type and a raw stream directly. The stream may be null here
  // because it is not used.
  void SendCustomLogEntry(std::string_view, TUlvexLogEntryType, TUlvexViewerId, TStream*) override {}
  void SendCustomLogEntry(TUlvexLevel, std::string_view, TUlvexLogEntryType, TUlvexViewerId, TStream*) override {}
  void SendCustomWatch(std::string_view, std::string_view, TUlvexWatchType) override {}
  void SendCustomWatch(TUlvexLevel, std::string_view, std::string_view, TUlvexWatchType) override {}
  // The command is discarded, not queued, so it is not carried out later if logging is switched
  // on.
  void SendCustomControlCommand(TUlvexControlCommandType, TStream*) override {}
  void SendCustomControlCommand(TUlvexLevel, TUlvexControlCommandType, TStream*) override {}
  void SendCustomProcessFlow(std::string_view, TUlvexProcessFlowType) override {}
  void SendCustomProcessFlow(TUlvexLevel, std::string_view, TUlvexProcessFlowType) override {}
  void ResetColor() override {}
  // A fixed answer: neither setting nor resetting the colour changes it. Code that saves the
  // colour, sets another and restores it still runs, with red before and after.
  TUlvexColor GetColor() const override { return clRed; }
  void SetColor(TUlvexColor) override {}
  // Returned by value, so the caller gets its own string; a name set through the setter below is
  // not kept.
  std::string GetName() const override { return "Disabled"; }
  void SetName(std::string_view) override {}
  // There is no parent back end, so code that goes on from here to the parent must test for null
  // first.
  TLogBackend* GetParent() const override { return nullptr; }
  // Stays false even after the setter was called with true, which keeps it in line with the on/off
  // questions at the top.
  bool GetActive() const override { return false; }
  void SetActive(bool) override {}
  // A constant that the setter does not change. Whether a level would be logged should be asked
  // through the on/off question, which is false for every level, not worked out by comparing with
  // this value.
  TUlvexLevel GetLevel() const override { return TUlvexLevel::lvControl; }
  void SetLevel(TUlvexLevel) override {}
  // clang-format on
};

} // namespace quil
