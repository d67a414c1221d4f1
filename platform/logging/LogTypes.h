#pragma once
// Vocabulary of the logging back end: levels, entry kinds, viewers, watches, control commands.

#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

enum class TLogLevel : uint8_t { Debug, Verbose, Message, Warning, Error, Fatal, Control };

enum class TLogEntryType : uint8_t {
  Separator,
  EnterMethod,
  LeaveMethod,
  ResetCallstack,
  Message,
  Warning,
  Error,
  InternalError,
  Comment,
  VariableValue,
  Checkpoint,
  Debug,
  Verbose,
  Fatal,
  Conditional,
  Assert,
  Text,
  Binary,
  Graphic,
  Source,
  Object,
  WebContent,
  System,
  MemoryStatistic,
  DatabaseResult,
  DatabaseStructure
};

enum class TLogViewerId : uint8_t {
  None,
  Title,
  Data,
  List,
  ValueList,
  Inspector,
  Table,
  Web,
  Binary,
  HtmlSource,
  JavaScriptSource,
  VbScriptSource,
  PerlSource,
  SqlSource,
  IniSource,
  PythonSource,
  XmlSource,
  Bitmap,
  Jpeg,
  Icon,
  Metafile
};

enum class TLogSourceId : uint8_t { Html, JavaScript, VbScript, Perl, Sql, Ini, Python, Xml };

enum class TLogWatchType : uint8_t { Char, String, Integer, Float, Boolean, Address, Timestamp, Object };

enum class TLogControlCommandType : uint8_t { ClearLog, ClearWatches, ClearAutoViews, ClearAll, ClearProcessFlow };

enum class TLogProcessFlowType : uint8_t {
  EnterMethod,
  LeaveMethod,
  EnterThread,
  LeaveThread,
  EnterProcess,
  LeaveProcess
};

// "debug", "verbose", ... as the entries and the configuration file write them.
std::string_view LogLevelName(TLogLevel ALevel) noexcept;
// Reads a level name or its number 0-6, ignoring case; false when it is neither.
bool TryParseLogLevel(std::string_view AText, TLogLevel& ALevel) noexcept;

// Data for a viewer, built line by line by the caller and logged as one custom entry.
class TLogViewerContext {
public:
  explicit TLogViewerContext(TLogViewerId AViewerId) : FViewerId(AViewerId) {}
  virtual ~TLogViewerContext() = default;

  TLogViewerId ViewerId() const noexcept { return FViewerId; }
  const std::string& ViewerData() const noexcept { return FData; }
  void AppendLine(std::string_view ALine) {
    FData.append(ALine);
    FData.push_back('\n');
  }
  void Clear() noexcept { FData.clear(); }

private:
  TLogViewerId FViewerId;
  std::string FData;
};

} // namespace quil
