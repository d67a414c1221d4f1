#pragma once
// The logger behind every IUlvexLogger while logging is on: a session of the logging back end.

#include "core/logging/UlvexLogger.h"
#include "platform/logging/LogBackend.h"

#include <mutex>

namespace quil {

class TUlvexLogger : public TLogSession, public IUlvexLogger {
public:
  TUlvexLogger(TLogBackend* AParent, std::string AName);
  ~TUlvexLogger() override = default;

  static TLogLevel ToLog(TUlvexLevel ALevel) noexcept { return static_cast<TLogLevel>(ALevel); }
  static TLogEntryType ToLog(TUlvexLogEntryType AType) noexcept { return static_cast<TLogEntryType>(AType); }
  static TLogWatchType ToLog(TUlvexWatchType AType) noexcept { return static_cast<TLogWatchType>(AType); }
  static TLogControlCommandType ToLog(TUlvexControlCommandType AType) noexcept {
    return static_cast<TLogControlCommandType>(AType);
  }
  static TLogProcessFlowType ToLog(TUlvexProcessFlowType AType) noexcept {
    return static_cast<TLogProcessFlowType>(AType);
  }

  // The operations of IUlvexLogger, in its order.
  // clang-format off
  bool IsOn(TUlvexLevel ALevel) const noexcept override;
  bool IsOn() const noexcept override;
  void LogSeparator() override;
  void LogSeparator(TUlvexLevel ALevel) override;
  void ResetCallstack() override;
  void ResetCallstack(TUlvexLevel ALevel) override;
  TUlvexMethodTracker TrackMethod(std::string_view AMethodName) override;
  TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, std::string_view AMethodName) override;
  TUlvexMethodTracker TrackMethod(std::string_view AFormat, TVarRecs AArgs) override;
  TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  TUlvexMethodTracker TrackMethod(const TLogObject& AInstance, std::string_view AMethodName) override;
  TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) override;
  TUlvexMethodTracker TrackMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  TUlvexMethodTracker TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  void EnterMethod(std::string_view AMethodName) override;
  void EnterMethod(TUlvexLevel ALevel, std::string_view AMethodName) override;
  void EnterMethod(std::string_view AFormat, TVarRecs AArgs) override;
  void EnterMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void EnterMethod(const TLogObject& AInstance, std::string_view AMethodName) override;
  void EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) override;
  void EnterMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  void EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveMethod(std::string_view AMethodName) override;
  void LeaveMethod(TUlvexLevel ALevel, std::string_view AMethodName) override;
  void LeaveMethod(std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveMethod(const TLogObject& AInstance, std::string_view AMethodName) override;
  void LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) override;
  void LeaveMethod(const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat, TVarRecs AArgs) override;
  void EnterThread(std::string_view AThreadName) override;
  void EnterThread(TUlvexLevel ALevel, std::string_view AThreadName) override;
  void EnterThread(std::string_view AFormat, TVarRecs AArgs) override;
  void EnterThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveThread(std::string_view AThreadName) override;
  void LeaveThread(TUlvexLevel ALevel, std::string_view AThreadName) override;
  void LeaveThread(std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void EnterProcess() override;
  void EnterProcess(TUlvexLevel ALevel) override;
  void EnterProcess(std::string_view AProcessName) override;
  void EnterProcess(TUlvexLevel ALevel, std::string_view AProcessName) override;
  void EnterProcess(std::string_view AFormat, TVarRecs AArgs) override;
  void EnterProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveProcess() override;
  void LeaveProcess(TUlvexLevel ALevel) override;
  void LeaveProcess(std::string_view AProcessName) override;
  void LeaveProcess(TUlvexLevel ALevel, std::string_view AProcessName) override;
  void LeaveProcess(std::string_view AFormat, TVarRecs AArgs) override;
  void LeaveProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) override;
  void LogColored(TUlvexColor AColor, std::string_view ATitle) override;
  void LogColored(TUlvexLevel ALevel, TUlvexColor AColor, std::string_view ATitle) override;
  void LogColored(TUlvexColor AColor, std::string_view AFormat, TVarRecs AArgs) override;
  void LogColored(TUlvexLevel ALevel, TUlvexColor AColor, std::string_view AFormat, TVarRecs AArgs) override;
  void LogDebug(std::string_view ATitle) override;
  void LogDebug(std::string_view AFormat, TVarRecs AArgs) override;
  void LogVerbose(std::string_view ATitle) override;
  void LogVerbose(std::string_view AFormat, TVarRecs AArgs) override;
  void LogMessage(std::string_view ATitle) override;
  void LogMessage(std::string_view AFormat, TVarRecs AArgs) override;
  void LogWarning(std::string_view ATitle) override;
  void LogWarning(std::string_view AFormat, TVarRecs AArgs) override;
  void LogEnum(std::string_view ATitle, TUlvexEnumNames ATypeInfo, int AValue) override;
  void LogEnum(TUlvexLevel ALevel, std::string_view ATitle, TUlvexEnumNames ATypeInfo, int AValue) override;
  void LogError(std::string_view ATitle) override;
  void LogError(std::string_view AFormat, TVarRecs AArgs) override;
  void LogFatal(std::string_view ATitle) override;
  void LogFatal(std::string_view AFormat, TVarRecs AArgs) override;
  void LogAssert(bool ACondition, std::string_view ATitle) override;
  void LogAssert(bool ACondition, std::string_view AFormat, TVarRecs AArgs) override;
  void LogAssigned(std::string_view ATitle, const void* APointer) override;
  void LogAssigned(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer) override;
  void LogConditional(bool ACondition, std::string_view ATitle) override;
  void LogConditional(bool ACondition, std::string_view AFormat, TVarRecs AArgs) override;
  void LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view ATitle) override;
  void LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view AFormat, TVarRecs AArgs) override;
  void AddCheckpoint() override;
  void AddCheckpoint(TUlvexLevel ALevel) override;
  void AddCheckpoint(std::string_view AName, std::string_view ADetails) override;
  void AddCheckpoint(TUlvexLevel ALevel, std::string_view AName, std::string_view ADetails) override;
  void ResetCheckpoint() override;
  void ResetCheckpoint(std::string_view AName) override;
  void LogChar(std::string_view AName, char AValue) override;
  void LogChar(TUlvexLevel ALevel, std::string_view AName, char AValue) override;
  void LogString(std::string_view AName, std::string_view AValue) override;
  void LogString(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) override;
  void LogWideString(std::string_view AName, std::u16string_view AValue) override;
  void LogWideString(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) override;
  void LogPChar(std::string_view AName, const char* AValue) override;
  void LogPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) override;
  void LogPWideChar(std::string_view AName, const char16_t* AValue) override;
  void LogPWideChar(TUlvexLevel ALevel, std::string_view AName, const char16_t* AValue) override;
  void LogInteger(std::string_view AName, int32_t AValue) override;
  void LogInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) override;
  void LogInteger(std::string_view AName, int32_t AValue, bool AIncludeHex) override;
  void LogInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue, bool AIncludeHex) override;
  void LogCardinal(std::string_view AName, uint32_t AValue) override;
  void LogCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) override;
  void LogCardinal(std::string_view AName, uint32_t AValue, bool AIncludeHex) override;
  void LogCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue, bool AIncludeHex) override;
  void LogShortint(std::string_view AName, int8_t AValue) override;
  void LogShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) override;
  void LogShortint(std::string_view AName, int8_t AValue, bool AIncludeHex) override;
  void LogShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue, bool AIncludeHex) override;
  void LogSmallint(std::string_view AName, int16_t AValue) override;
  void LogSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) override;
  void LogSmallint(std::string_view AName, int16_t AValue, bool AIncludeHex) override;
  void LogSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue, bool AIncludeHex) override;
  void LogInt64(std::string_view AName, int64_t AValue) override;
  void LogInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) override;
  void LogInt64(std::string_view AName, int64_t AValue, bool AIncludeHex) override;
  void LogInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue, bool AIncludeHex) override;
  void LogByte(std::string_view AName, uint8_t AValue) override;
  void LogByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) override;
  void LogByte(std::string_view AName, uint8_t AValue, bool AIncludeHex) override;
  void LogByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue, bool AIncludeHex) override;
  void LogWord(std::string_view AName, uint16_t AValue) override;
  void LogWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) override;
  void LogWord(std::string_view AName, uint16_t AValue, bool AIncludeHex) override;
  void LogWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue, bool AIncludeHex) override;
  void LogSingle(std::string_view AName, float AValue) override;
  void LogSingle(TUlvexLevel ALevel, std::string_view AName, float AValue) override;
  void LogDouble(std::string_view AName, double AValue) override;
  void LogDouble(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void LogExtended(std::string_view AName, long double AValue) override;
  void LogExtended(TUlvexLevel ALevel, std::string_view AName, long double AValue) override;
  void LogCurrency(std::string_view AName, double AValue) override;
  void LogCurrency(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void LogBoolean(std::string_view AName, bool AValue) override;
  void LogBoolean(TUlvexLevel ALevel, std::string_view AName, bool AValue) override;
  void LogPointer(std::string_view AName, const void* AValue) override;
  void LogPointer(TUlvexLevel ALevel, std::string_view AName, const void* AValue) override;
  void LogDateTime(std::string_view AName, double AValue) override;
  void LogDateTime(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void LogValue(std::string_view AName, std::string_view AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) override;
  void LogValue(std::string_view AName, std::u16string_view AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) override;
  void LogValue(std::string_view AName, const char* AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, const char* AValue) override;
  void LogValue(std::string_view AName, int32_t AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) override;
  void LogValue(std::string_view AName, int8_t AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) override;
  void LogValue(std::string_view AName, int16_t AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) override;
  void LogValue(std::string_view AName, int64_t AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) override;
  void LogValue(std::string_view AName, uint8_t AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) override;
  void LogValue(std::string_view AName, uint16_t AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) override;
  void LogValue(std::string_view AName, uint32_t AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) override;
  void LogValue(std::string_view AName, long double AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, long double AValue) override;
  void LogValue(std::string_view AName, bool AValue) override;
  void LogValue(TUlvexLevel ALevel, std::string_view AName, bool AValue) override;
  void LogText(std::string_view ATitle, std::string_view AText) override;
  void LogText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText) override;
  void LogTextFile(std::string_view AFileName) override;
  void LogTextFile(TUlvexLevel ALevel, std::string_view AFileName) override;
  void LogTextFile(std::string_view ATitle, std::string_view AFileName) override;
  void LogTextFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogTextStream(std::string_view ATitle, TStream* AStream) override;
  void LogTextStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogHtml(std::string_view ATitle, std::string_view AHtml) override;
  void LogHtml(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AHtml) override;
  void LogHtmlFile(std::string_view AFileName) override;
  void LogHtmlFile(TUlvexLevel ALevel, std::string_view AFileName) override;
  void LogHtmlFile(std::string_view ATitle, std::string_view AFileName) override;
  void LogHtmlFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogHtmlStream(std::string_view ATitle, TStream* AStream) override;
  void LogHtmlStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogBinaryStream(std::string_view ATitle, TStream* AStream) override;
  void LogBinaryStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogBinaryFile(std::string_view AFileName) override;
  void LogBinaryFile(TUlvexLevel ALevel, std::string_view AFileName) override;
  void LogBinaryFile(std::string_view ATitle, std::string_view AFileName) override;
  void LogBinaryFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogBitmapFile(std::string_view AFileName) override;
  void LogBitmapFile(TUlvexLevel ALevel, std::string_view AFileName) override;
  void LogBitmapFile(std::string_view ATitle, std::string_view AFileName) override;
  void LogBitmapFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogBitmapStream(std::string_view ATitle, TStream* AStream) override;
  void LogBitmapStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogJpegFile(std::string_view AFileName) override;
  void LogJpegFile(TUlvexLevel ALevel, std::string_view AFileName) override;
  void LogJpegFile(std::string_view ATitle, std::string_view AFileName) override;
  void LogJpegFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogJpegStream(std::string_view ATitle, TStream* AStream) override;
  void LogJpegStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogIconFile(std::string_view AFileName) override;
  void LogIconFile(TUlvexLevel ALevel, std::string_view AFileName) override;
  void LogIconFile(std::string_view ATitle, std::string_view AFileName) override;
  void LogIconFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogIconStream(std::string_view ATitle, TStream* AStream) override;
  void LogIconStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogMetafileFile(std::string_view AFileName) override;
  void LogMetafileFile(TUlvexLevel ALevel, std::string_view AFileName) override;
  void LogMetafileFile(std::string_view ATitle, std::string_view AFileName) override;
  void LogMetafileFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) override;
  void LogMetafileStream(std::string_view ATitle, TStream* AStream) override;
  void LogMetafileStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogCustomContext(std::string_view ATitle, TUlvexLogEntryType ALogEntryType, const TLogObject& AContext) override;
  void LogCustomContext(TUlvexLevel ALevel, std::string_view ATitle, TUlvexLogEntryType ALogEntryType, const TLogObject& AContext) override;
  void LogCustomText(std::string_view ATitle, std::string_view AText, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogCustomText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogCustomFile(std::string_view AFileName, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogCustomFile(TUlvexLevel ALevel, std::string_view AFileName, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogCustomFile(std::string_view ATitle, std::string_view AFileName, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogCustomFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogCustomStream(std::string_view ATitle, TStream* AStream, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogCustomStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) override;
  void LogSql(std::string_view ATitle, std::string_view ASql) override;
  void LogSql(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASql) override;
  void LogSource(std::string_view ATitle, std::string_view ASource, TUlvexSourceId AId) override;
  void LogSource(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASource, TUlvexSourceId AId) override;
  void LogSourceFile(std::string_view AFileName, TUlvexSourceId AId) override;
  void LogSourceFile(TUlvexLevel ALevel, std::string_view AFileName, TUlvexSourceId AId) override;
  void LogSourceFile(std::string_view ATitle, std::string_view AFileName, TUlvexSourceId AId) override;
  void LogSourceFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName, TUlvexSourceId AId) override;
  void LogSourceStream(std::string_view ATitle, TStream* AStream, TUlvexSourceId AId) override;
  void LogSourceStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream, TUlvexSourceId AId) override;
  void LogObject(std::string_view ATitle, const TLogObject& AInstance) override;
  void LogObject(TUlvexLevel ALevel, std::string_view ATitle, const TLogObject& AInstance) override;
  void LogStringList(std::string_view ATitle, const TStringList* AStrings) override;
  void LogStringList(TUlvexLevel ALevel, std::string_view ATitle, const TStringList* AStrings) override;
  void LogStream(std::string_view ATitle, TStream* AStream) override;
  void LogStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) override;
  void LogMemory(std::string_view ATitle, const void* APointer, int32_t ASize) override;
  void LogMemory(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer, int32_t ASize) override;
  void LogMemoryStatistic() override;
  void LogMemoryStatistic(TUlvexLevel ALevel) override;
  void LogMemoryStatistic(std::string_view ATitle) override;
  void LogMemoryStatistic(TUlvexLevel ALevel, std::string_view ATitle) override;
  void LogSystem() override;
  void LogSystem(TUlvexLevel ALevel) override;
  void LogSystem(std::string_view ATitle) override;
  void LogSystem(TUlvexLevel ALevel, std::string_view ATitle) override;
  void LogDataSet(std::string_view ATitle, const TDataSet* ADataSet, bool ARestoreRecNo) override;
  void LogDataSet(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet, bool ARestoreRecNo) override;
  void LogDataSetSchema(std::string_view ATitle, const TDataSet* ADataSet) override;
  void LogDataSetSchema(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet) override;
  void LogLastError(std::string_view ATitle, bool AAsError) override;
  void LogWin32Error(std::string_view ATitle, uint32_t AErrorCode, bool AAsError) override;
  void LogException(std::string_view ATitle) override;
  void LogException(const std::exception& AException, std::string_view ATitle) override;
  void ExceptionHandler(const TLogObject& ASender, const std::exception& AException) override;
  void IncCounter(std::string_view AName) override;
  void IncCounter(TUlvexLevel ALevel, std::string_view AName) override;
  void DecCounter(std::string_view AName) override;
  void DecCounter(TUlvexLevel ALevel, std::string_view AName) override;
  void ResetCounter(std::string_view AName) override;
  void WatchChar(std::string_view AName, char AValue) override;
  void WatchChar(TUlvexLevel ALevel, std::string_view AName, char AValue) override;
  void WatchString(std::string_view AName, std::string_view AValue) override;
  void WatchString(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) override;
  void WatchWideString(std::string_view AName, std::u16string_view AValue) override;
  void WatchWideString(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) override;
  void WatchPChar(std::string_view AName, const char* AValue) override;
  void WatchPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) override;
  void WatchPWideChar(std::string_view AName, const char16_t* AValue) override;
  void WatchPWideChar(TUlvexLevel ALevel, std::string_view AName, const char16_t* AValue) override;
  void WatchInteger(std::string_view AName, int32_t AValue) override;
  void WatchInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) override;
  void WatchInteger(std::string_view AName, int32_t AValue, bool AIncludeHex) override;
  void WatchInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue, bool AIncludeHex) override;
  void WatchCardinal(std::string_view AName, uint32_t AValue) override;
  void WatchCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) override;
  void WatchCardinal(std::string_view AName, uint32_t AValue, bool AIncludeHex) override;
  void WatchCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue, bool AIncludeHex) override;
  void WatchShortint(std::string_view AName, int8_t AValue) override;
  void WatchShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) override;
  void WatchShortint(std::string_view AName, int8_t AValue, bool AIncludeHex) override;
  void WatchShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue, bool AIncludeHex) override;
  void WatchSmallint(std::string_view AName, int16_t AValue) override;
  void WatchSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) override;
  void WatchSmallint(std::string_view AName, int16_t AValue, bool AIncludeHex) override;
  void WatchSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue, bool AIncludeHex) override;
  void WatchInt64(std::string_view AName, int64_t AValue) override;
  void WatchInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) override;
  void WatchInt64(std::string_view AName, int64_t AValue, bool AIncludeHex) override;
  void WatchInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue, bool AIncludeHex) override;
  void WatchByte(std::string_view AName, uint8_t AValue) override;
  void WatchByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) override;
  void WatchByte(std::string_view AName, uint8_t AValue, bool AIncludeHex) override;
  void WatchByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue, bool AIncludeHex) override;
  void WatchWord(std::string_view AName, uint16_t AValue) override;
  void WatchWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) override;
  void WatchWord(std::string_view AName, uint16_t AValue, bool AIncludeHex) override;
  void WatchWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue, bool AIncludeHex) override;
  void WatchSingle(std::string_view AName, float AValue) override;
  void WatchSingle(TUlvexLevel ALevel, std::string_view AName, float AValue) override;
  void WatchDouble(std::string_view AName, double AValue) override;
  void WatchDouble(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void WatchExtended(std::string_view AName, long double AValue) override;
  void WatchExtended(TUlvexLevel ALevel, std::string_view AName, long double AValue) override;
  void WatchCurrency(std::string_view AName, double AValue) override;
  void WatchCurrency(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void WatchBoolean(std::string_view AName, bool AValue) override;
  void WatchBoolean(TUlvexLevel ALevel, std::string_view AName, bool AValue) override;
  void WatchDateTime(std::string_view AName, double AValue) override;
  void WatchDateTime(TUlvexLevel ALevel, std::string_view AName, double AValue) override;
  void WatchPointer(std::string_view AName, const void* AValue) override;
  void WatchPointer(TUlvexLevel ALevel, std::string_view AName, const void* AValue) override;
  void Watch(std::string_view AName, std::string_view AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) override;
  void Watch(std::string_view AName, std::u16string_view AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) override;
  void Watch(std::string_view AName, const char* AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, const char* AValue) override;
  void Watch(std::string_view AName, int32_t AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) override;
  void Watch(std::string_view AName, uint32_t AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) override;
  void Watch(std::string_view AName, int8_t AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) override;
  void Watch(std::string_view AName, int16_t AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) override;
  void Watch(std::string_view AName, uint8_t AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) override;
  void Watch(std::string_view AName, uint16_t AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) override;
  void Watch(std::string_view AName, int64_t AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) override;
  void Watch(std::string_view AName, long double AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, long double AValue) override;
  void Watch(std::string_view AName, bool AValue) override;
  void Watch(TUlvexLevel ALevel, std::string_view AName, bool AValue) override;
  void ClearLog() override;
  void ClearProcessFlow() override;
  void ClearWatches() override;
  void ClearAutoViews() override;
  void ClearAll() override;
  void SendCustomLogEntry(std::string_view ATitle, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId, TStream* AData) override;
  void SendCustomLogEntry(TUlvexLevel ALevel, std::string_view ATitle, TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId, TStream* AData) override;
  void SendCustomWatch(std::string_view AName, std::string_view AValue, TUlvexWatchType AWatchType) override;
  void SendCustomWatch(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue, TUlvexWatchType AWatchType) override;
  void SendCustomControlCommand(TUlvexControlCommandType AControlCommandType, TStream* AData) override;
  void SendCustomControlCommand(TUlvexLevel ALevel, TUlvexControlCommandType AControlCommandType, TStream* AData) override;
  void SendCustomProcessFlow(std::string_view ATitle, TUlvexProcessFlowType AProcessFlowType) override;
  void SendCustomProcessFlow(TUlvexLevel ALevel, std::string_view ATitle, TUlvexProcessFlowType AProcessFlowType) override;
  void ResetColor() override;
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
  void Clear() { ClearLog(); }
  void ExitMethod(const TLogObject& AInstance, std::string_view AMethodName) { LeaveMethod(AInstance, AMethodName); }
  void ExitMethod(std::string_view AMethodName) { LeaveMethod(AMethodName); }
  void EnterMethod(std::string_view AMethodName, std::string_view AFormat, TVarRecs AArgs);
  std::string GetCategory() const { return GetName(); }
  void SetCategory(std::string_view AValue) { SetName(AValue); }
  bool GetEnabled() const { return GetActive(); }
  void SetEnabled(bool AValue) { SetActive(AValue); }
  TUlvexColor GetCategoryColor() const { return GetColor(); }
  void SetCategoryColor(TUlvexColor AValue) { SetColor(AValue); }

  void Send(std::string_view AText) { LogMessage(AText); }
  void Send(int, std::string_view AText) { LogMessage(AText); }
  void SendMsg(std::string_view AText) { LogMessage(AText); }
  void SendMsg(int, std::string_view AText) { LogMessage(AText); }
  void SendMsgEx(int, std::string_view AText) { LogMessage(AText); }
  void SendNote(std::string_view AText) { LogMessage(AText); }
  void SendFmtMsg(std::string_view AFormat, TVarRecs AArgs) { LogMessage(AFormat, AArgs); }
  void SendFmtMsg(int, std::string_view AFormat, TVarRecs AArgs) { LogMessage(AFormat, AArgs); }
  void SendNote(std::string_view AFormat, TVarRecs AArgs) { LogMessage(AFormat, AArgs); }
  void SendWarning(std::string_view AText) { LogWarning(AText); }
  void SendWarning(std::string_view AFormat, TVarRecs AArgs) { LogWarning(AFormat, AArgs); }
  void SendFmtWarning(std::string_view AFormat, TVarRecs AArgs) { LogWarning(AFormat, AArgs); }
  void SendError(std::string_view AText) { LogError(AText); }
  void SendError(std::string_view AFormat, TVarRecs AArgs) { LogError(AFormat, AArgs); }
  void SendFmtError(std::string_view AFormat, TVarRecs AArgs) { LogError(AFormat, AArgs); }
  void SendException() { LogException(std::string_view()); }
  void Send(std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void Send(int, std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void SendString(std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void SendString(int, std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void SendStringEx(int, std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void Send(std::string_view AText, bool AValue) { LogBoolean(AText, AValue); }
  void Send(int, std::string_view AText, bool AValue) { LogBoolean(AText, AValue); }
  void SendBoolean(std::string_view AText, bool AValue) { LogBoolean(AText, AValue); }
  void SendBoolean(int, std::string_view AText, bool AValue) { LogBoolean(AText, AValue); }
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
  void SendDWord(std::string_view AText, uint32_t AValue) { LogCardinal(AText, AValue); }
  void SendDWord(int, std::string_view AText, uint32_t AValue) { LogCardinal(AText, AValue); }
  void SendInt64(std::string_view AText, int64_t AValue) { LogInt64(AText, AValue); }
  void SendFloat(std::string_view AText, long double AValue) { LogExtended(AText, AValue); }
  void SendObject(std::string_view AText, const TLogObject& AInstance) { LogObject(AText, AInstance); }
  void SendPChar(std::string_view AText, const char* AValue) { LogPChar(AText, AValue); }
  void SendPointer(std::string_view AText, const void* AValue) { LogPointer(AText, AValue); }
  void SendChar(std::string_view AText, char AValue) { LogValue(AText, std::string_view(&AValue, 1)); }
  void SendEnum(std::string_view AText, TUlvexEnumNames ATypeInfo, int AValue);
  // The variant as text.
  void SendVariant(std::string_view AText, std::string_view AValue) { LogString(AText, AValue); }
  void SendTextFile(std::string_view AText, std::string_view AFileName) { LogTextFile(AText, AFileName); }
  void SendStreamAsHex(std::string_view AText, TStream* AStream, bool, int) { LogStream(AText, AStream); }
  void SendWinError(std::string_view AText, uint32_t AErrorCode) { LogWin32Error(AText, AErrorCode, false); }
  void WriteMsg(std::string_view AName, std::string_view AValue) { WatchString(AName, AValue); }
  void WriteInteger(std::string_view AName, int32_t AValue) { WatchInteger(AName, AValue); }
  void WriteFmtMsg(std::string_view AName, std::string_view AFormat, TVarRecs AArgs);
  void SendRect(std::string_view, const void*) {}
  void SendBitmap(std::string_view, const void*) {}

protected:
  enum class TDataMode : uint8_t { Text, Hex, Size };

  TLogLevel DefLevel() const noexcept { return Parent()->DefaultLevel(); }
  bool IsOnAt(TLogLevel ALevel) const noexcept { return TLogSession::IsOn(ALevel); }
  static std::string Text(std::string_view AFormat, TVarRecs AArgs);
  static std::string Qualify(const TLogObject& AInstance, std::string_view AMethodName);

  void Emit(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, std::string_view ADetails = {});
  void EmitValue(TLogLevel ALevel, std::string_view AName, std::string_view AValue);
  void EmitWatch(TLogLevel ALevel, std::string_view AName, std::string_view AValue, TLogWatchType AType);
  void EmitFlow(TLogLevel ALevel, TLogProcessFlowType AType, std::string_view AName);
  void EmitControl(TLogLevel ALevel, TLogControlCommandType AType, TStream* AData);
  void EmitCheckpoint(TLogLevel ALevel, std::string_view AName, std::string_view ADetails);
  void EmitFile(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, std::string_view AFileName, TDataMode AMode);
  void EmitStream(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, TStream* AStream, TDataMode AMode);
  TUlvexMethodTracker Track(TLogLevel ALevel, std::string_view AMethodName);
};

// A file logger with a back-end instance of its own: Path names the log file (its extension
// becomes ".sil"), MaxSize its part size in KB (0: no limit), MaxParts the parts kept.
class TCSFileDirect : public TUlvexLogger {
public:
  // The owner is not used. The session is named after the module that creates the logger.
  explicit TCSFileDirect(const void* AOwner = nullptr);

  const std::string& GetPath() const noexcept { return FFilePath; }
  void SetPath(const std::string& AValue);
  int32_t GetMaxSize() const noexcept { return FMaxSize; }
  void SetMaxSize(int32_t AValue);
  int32_t GetMaxParts() const noexcept { return FMaxParts; }
  void SetMaxParts(int32_t AValue);
  bool GetKeepOpen() const noexcept { return true; }
  void SetKeepOpen(bool) noexcept {}

  // The file logger's own back-end instance, created on first use.
  static TLogBackend& FileBackend();

private:
  void UpdateConnections();

  std::string FFilePath;
  int32_t FMaxSize = 0;
  int32_t FMaxParts = 5;
};

} // namespace quil
