#include "core/logging/UlvexLoggerSession.h"

#include "core/logging/ModuleName.h"
#include "platform/Posix.h"
#include "platform/logging/LogTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/windows/WindowsErrors.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <fstream>

namespace quil {

namespace {

constexpr std::string_view kSeparator =
    "------------------------------------------------------------";
// Files and streams beyond this size are cut: one entry must not fill the queue's memory.
constexpr size_t kMaxData = 1024 * 1024;

// Logging leaves the caller's errno as it found it.
class TErrnoKeeper {
public:
  TErrnoKeeper() noexcept : FErrno(errno) {}
  ~TErrnoKeeper() { errno = FErrno; }
  TErrnoKeeper(const TErrnoKeeper&) = delete;
  TErrnoKeeper& operator=(const TErrnoKeeper&) = delete;

private:
  int FErrno;
};

std::string Value(char AValue) {
  return std::string(1, AValue);
}
std::string Value(std::string_view AValue) {
  return std::string(AValue);
}
std::string Value(std::u16string_view AValue) {
  return Utf16ToUtf8(AValue);
}
std::string Value(const char* AValue) {
  return AValue != nullptr ? std::string(AValue) : "nil";
}
std::string Value(const char16_t* AValue) {
  return AValue != nullptr ? Utf16ToUtf8(std::u16string_view(AValue)) : "nil";
}
std::string Value(bool AValue) {
  return AValue ? "True" : "False";
}
std::string Value(const void* AValue) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "$%016" PRIXPTR, reinterpret_cast<uintptr_t>(AValue));
  return buffer;
}
template <std::integral T> std::string Value(T AValue) {
  return std::to_string(AValue);
}
std::string Value(long double AValue) {
  return UlvexFormatSafe("%g", std::array{TVarRec(AValue)});
}
std::string Value(double AValue) {
  return Value(static_cast<long double>(AValue));
}
std::string Value(float AValue) {
  return Value(static_cast<long double>(AValue));
}

template <std::integral T> std::string Hex(T AValue) {
  using U = std::make_unsigned_t<T>;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, " (0x%.*" PRIX64 ")", static_cast<int>(sizeof(T) * 2),
                static_cast<uint64_t>(static_cast<U>(AValue)));
  return std::to_string(AValue) + buffer;
}

std::string CurrencyValue(double AValue) {
  return UlvexFormatSafe("%.4f", std::array{TVarRec(AValue)});
}

std::string DateTimeValue(double AValue) {
  try {
    // From 0001-01-01 to 9999-12-31, the calendar's range.
    if (AValue >= -693593.0 && AValue < 2958466.0)
      return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", AValue);
  } catch (const Exception&) {
    // Out of the calendar's range: shown as the number below.
  }
  return "invalid date (" + std::to_string(AValue) + ")";
}

std::string EnumName(TUlvexEnumNames ANames, int AValue) {
  if (AValue >= 0 && static_cast<size_t>(AValue) < ANames.size())
    return std::string(ANames[static_cast<size_t>(AValue)]);
  return std::to_string(AValue);
}

std::string HexDump(const void* APointer, int64_t ASize) {
  if (APointer == nullptr || ASize <= 0)
    return {};
  size_t size = std::min(static_cast<size_t>(ASize), kMaxData);
  const auto* bytes = static_cast<const unsigned char*>(APointer);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(size * 3 + size / 16 * 12);
  for (size_t row = 0; row < size; row += 16) {
    char offset[24];
    std::snprintf(offset, sizeof offset, "%08zX  ", row);
    text += offset;
    for (size_t i = row; i < std::min(row + 16, size); ++i) {
      text += kDigits[bytes[i] >> 4];
      text += kDigits[bytes[i] & 15];
      text += ' ';
    }
    text.back() = '\n';
  }
  if (static_cast<size_t>(ASize) > size)
    text += "(cut after " + std::to_string(size) + " bytes)\n";
  return text;
}

std::string ReadFileData(std::string_view AFileName, bool& AFound) {
  std::ifstream in{std::string(AFileName), std::ios::binary};
  AFound = static_cast<bool>(in);
  std::string data;
  if (!in)
    return data;
  data.resize(kMaxData);
  in.read(data.data(), static_cast<std::streamsize>(kMaxData));
  data.resize(static_cast<size_t>(in.gcount()));
  return data;
}

// The stream's bytes from its start; its position is left as it was.
std::string ReadStreamData(TStream& AStream) {
  std::string data;
  int64_t position = AStream.GetPosition();
  AStream.SetPosition(0);
  char buffer[8192];
  while (data.size() < kMaxData) {
    int64_t n =
        AStream.Read(buffer, static_cast<int64_t>(std::min(sizeof buffer, kMaxData - data.size())));
    if (n <= 0)
      break;
    data.append(buffer, static_cast<size_t>(n));
  }
  AStream.SetPosition(position);
  return data;
}

std::string ObjectText(const TLogObject& AInstance) {
  if (!AInstance.Assigned())
    return "nil";
  return AInstance.ClassName() + " at " + Value(AInstance.Instance());
}

std::string StringsText(const TStringList* AStrings) {
  if (AStrings == nullptr)
    return {};
  std::string text;
  for (int i = 0; i < AStrings->Count(); ++i) {
    text += AStrings->Get(i);
    text += '\n';
  }
  return text;
}

std::string MemoryStatisticText() {
  std::ifstream in("/proc/self/status");
  std::string line, text;
  while (std::getline(in, line))
    if (line.starts_with("Vm") || line.starts_with("Rss") || line.starts_with("Threads"))
      text += line + '\n';
  return text;
}

std::string SystemText(const TLogBackend& ABackend) {
  std::string text = "Application: " + ABackend.AppName() + '\n';
  text += "Process ID: " + std::to_string(platform::ProcessId()) + '\n';
  if (const auto names = platform::KernelNames()) {
    text += "Host name: " + names->HostName + '\n';
    text += "Operating system: " + names->System + ' ' + names->Release + ' ' + names->Machine +
            '\n';
  }
  return text;
}

std::string ExceptionText(const std::exception& AException) {
  if (const auto* error = dynamic_cast<const Exception*>(&AException))
    return std::string(error->ClassName()) + ": " + error->Message();
  return UlvexClassNameOf(typeid(AException)) + ": " + AException.what();
}

class TMethodTracker final : public IUlvexMethodTracker {
public:
  TMethodTracker(TUlvexLogger& ALogger, TUlvexLevel ALevel, std::string AMethodName)
      : FLogger(ALogger), FLevel(ALevel), FMethodName(std::move(AMethodName)) {}
  ~TMethodTracker() override { FLogger.LeaveMethod(FLevel, std::string_view(FMethodName)); }

private:
  TUlvexLogger& FLogger;
  TUlvexLevel FLevel;
  std::string FMethodName;
};

} // namespace

#define QUIL_LOG_AT(LEVEL, RESULT)                                                                 \
  const TLogLevel level = (LEVEL);                                                                 \
  if (!IsOnAt(level))                                                                              \
    return RESULT;                                                                                 \
  const TErrnoKeeper keep

TUlvexLogger::TUlvexLogger(TLogBackend* AParent, std::string AName)
    : TLogSession(AParent, std::move(AName)) {}

std::string TUlvexLogger::Text(std::string_view AFormat, TVarRecs AArgs) {
  return UlvexFormatSafe(AFormat, AArgs);
}

std::string TUlvexLogger::Qualify(const TLogObject& AInstance, std::string_view AMethodName) {
  if (!AInstance.Assigned())
    return std::string(AMethodName);
  return AInstance.ClassName() + "." + std::string(AMethodName);
}

void TUlvexLogger::Emit(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle,
                        std::string_view ADetails) {
  TLogSession::Send(ALevel, AType, ATitle, ADetails);
}

void TUlvexLogger::EmitTitle(TLogLevel ALevel, TLogEntryType AType, std::string&& ATitle,
                             std::string_view ADetails) {
  TLogSession::SendOwned(ALevel, AType, std::move(ATitle), ADetails);
}

void TUlvexLogger::EmitValue(TLogLevel ALevel, std::string_view AName, std::string_view AValue) {
  std::string title(AName);
  title += " = ";
  title += AValue;
  EmitTitle(ALevel, TLogEntryType::VariableValue, std::move(title));
}

void TUlvexLogger::EmitWatch(TLogLevel ALevel, std::string_view AName, std::string_view AValue,
                             TLogWatchType) {
  std::string title = "Watch ";
  title += AName;
  title += " = ";
  title += AValue;
  EmitTitle(ALevel, TLogEntryType::VariableValue, std::move(title));
}

void TUlvexLogger::EmitFlow(TLogLevel ALevel, TLogProcessFlowType AType, std::string_view AName) {
  static constexpr std::pair<std::string_view, TLogEntryType> kFlows[] = {
      {"Enter method: ", TLogEntryType::EnterMethod},
      {"Leave method: ", TLogEntryType::LeaveMethod},
      {"Enter thread: ", TLogEntryType::EnterMethod},
      {"Leave thread: ", TLogEntryType::LeaveMethod},
      {"Enter process: ", TLogEntryType::EnterMethod},
      {"Leave process: ", TLogEntryType::LeaveMethod}};
  const auto& flow = kFlows[static_cast<size_t>(AType) % std::size(kFlows)];
  std::string title(flow.first);
  title += AName;
  EmitTitle(ALevel, flow.second, std::move(title));
}

void TUlvexLogger::EmitControl(TLogLevel ALevel, TLogControlCommandType AType, TStream* AData) {
  static constexpr std::string_view kCommands[] = {"Clear log", "Clear watches", "Clear auto views",
                                                   "Clear all", "Clear process flow"};
  std::string details;
  if (AData != nullptr) {
    try {
      std::string data = ReadStreamData(*AData);
      details = HexDump(data.data(), static_cast<int64_t>(data.size()));
    } catch (const std::exception&) {
      // The command goes out without its data.
    }
  }
  Emit(ALevel, TLogEntryType::Comment,
       "Control: " + std::string(kCommands[static_cast<size_t>(AType) % std::size(kCommands)]),
       details);
}

void TUlvexLogger::EmitCheckpoint(TLogLevel ALevel, std::string_view AName,
                                  std::string_view ADetails) {
  int64_t number = NextCheckpoint(AName);
  EmitTitle(ALevel, TLogEntryType::Checkpoint, std::string(AName) + " #" + std::to_string(number),
            ADetails);
}

void TUlvexLogger::EmitFile(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle,
                            std::string_view AFileName, TDataMode AMode) {
  bool found = false;
  std::string data = ReadFileData(AFileName, found);
  if (!found) {
    Emit(ALevel, AType, ATitle, "File not found: " + std::string(AFileName));
    return;
  }
  if (AMode == TDataMode::Hex)
    data = HexDump(data.data(), static_cast<int64_t>(data.size()));
  else if (AMode == TDataMode::Size)
    data = std::to_string(data.size()) + " bytes";
  Emit(ALevel, AType, ATitle, data);
}

void TUlvexLogger::EmitStream(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle,
                              TStream* AStream, TDataMode AMode) {
  std::string data;
  if (AStream != nullptr) {
    try {
      data = ReadStreamData(*AStream);
    } catch (const std::exception& error) {
      data = "Stream not readable: " + std::string(error.what());
      AMode = TDataMode::Text;
    }
  }
  if (AMode == TDataMode::Hex)
    data = HexDump(data.data(), static_cast<int64_t>(data.size()));
  else if (AMode == TDataMode::Size)
    data = std::to_string(data.size()) + " bytes";
  Emit(ALevel, AType, ATitle, data);
}

TUlvexMethodTracker TUlvexLogger::Track(TLogLevel ALevel, std::string_view AMethodName) {
  EmitFlow(ALevel, TLogProcessFlowType::EnterMethod, AMethodName);
  return std::make_shared<TMethodTracker>(*this, static_cast<TUlvexLevel>(ALevel),
                                          std::string(AMethodName));
}

// ---- operations answered by the logger itself ----

bool TUlvexLogger::IsOn(TUlvexLevel ALevel) const noexcept {
  return TLogSession::IsOn(ToLog(ALevel));
}

bool TUlvexLogger::IsOn() const noexcept {
  return TLogSession::IsOn();
}

void TUlvexLogger::LogCustomContext(std::string_view ATitle, TUlvexLogEntryType ALogEntryType,
                                    const TLogObject& AContext) {
  LogCustomContext(static_cast<TUlvexLevel>(DefLevel()), ATitle, ALogEntryType, AContext);
}

void TUlvexLogger::LogCustomContext(TUlvexLevel ALevel, std::string_view ATitle,
                                    TUlvexLogEntryType ALogEntryType, const TLogObject& AContext) {
  QUIL_LOG_AT(ToLog(ALevel), );
  const TLogViewerContext* context = AContext.AsViewerContext();
  // Only a viewer context says what to show; any other object is a caller's mistake, which
  // must not end the caller's work.
  if (AContext.Assigned() && context == nullptr)
    return;
  Emit(level, ToLog(ALogEntryType), ATitle,
       context != nullptr ? context->ViewerData() : std::string());
}

void TUlvexLogger::LogLastError(std::string_view ATitle, bool AAsError) {
  LogWin32Error(ATitle, static_cast<uint32_t>(GetLastError()), AAsError);
}

void TUlvexLogger::LogWin32Error(std::string_view ATitle, uint32_t AErrorCode, bool AAsError) {
  QUIL_LOG_AT(AAsError ? TLogLevel::Error : DefLevel(), );
  Emit(level, AAsError ? TLogEntryType::Error : TLogEntryType::Message,
       std::string(ATitle) + ": " + SysErrorMessage(static_cast<int>(AErrorCode)) + " (" +
           std::to_string(AErrorCode) + ")");
}

void TUlvexLogger::LogException(std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Error, );
  std::string message = "unknown exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      message = ExceptionText(error);
    } catch (...) {
    }
  }
  Emit(level, TLogEntryType::Error,
       ATitle.empty() ? message : std::string(ATitle) + ": " + message);
}

void TUlvexLogger::LogException(const std::exception& AException, std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Error, );
  std::string message = ExceptionText(AException);
  Emit(level, TLogEntryType::Error,
       ATitle.empty() ? message : std::string(ATitle) + ": " + message);
}

void TUlvexLogger::ExceptionHandler(const TLogObject& ASender, const std::exception& AException) {
  QUIL_LOG_AT(TLogLevel::Error, );
  std::string title = ASender.Assigned() ? "Exception in " + ASender.ClassName() : std::string();
  LogException(AException, title);
}

void TUlvexLogger::ResetCheckpoint() {
  TLogSession::ResetCheckpoint("Checkpoint");
}

void TUlvexLogger::ResetCheckpoint(std::string_view AName) {
  TLogSession::ResetCheckpoint(AName);
}

void TUlvexLogger::ResetCounter(std::string_view AName) {
  const TErrnoKeeper keep;
  TLogSession::ResetCounter(AName);
  if (IsOnAt(DefLevel()))
    EmitWatch(DefLevel(), AName, "0", TLogWatchType::Integer);
}

void TUlvexLogger::ResetColor() {
  TLogSession::ResetColor();
}
TUlvexColor TUlvexLogger::GetColor() const {
  return Color();
}
void TUlvexLogger::SetColor(TUlvexColor AValue) {
  TLogSession::SetColor(AValue);
}
std::string TUlvexLogger::GetName() const {
  const TErrnoKeeper keep;
  return Name();
}
void TUlvexLogger::SetName(std::string_view AValue) {
  const TErrnoKeeper keep;
  TLogSession::SetName(AValue);
}
TLogBackend* TUlvexLogger::GetParent() const {
  return Parent();
}
bool TUlvexLogger::GetActive() const {
  return Active();
}
void TUlvexLogger::SetActive(bool AValue) {
  TLogSession::SetActive(AValue);
}
TUlvexLevel TUlvexLogger::GetLevel() const {
  return static_cast<TUlvexLevel>(Level());
}
void TUlvexLogger::SetLevel(TUlvexLevel AValue) {
  TLogSession::SetLevel(ToLog(AValue));
}

// ---- message-style operations ----

void TUlvexLogger::EnterMethod(std::string_view AMethodName, std::string_view AFormat,
                               TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod,
           std::string(AMethodName) + Text(AFormat, AArgs));
}

void TUlvexLogger::SendEnum(std::string_view AText, TUlvexEnumNames ATypeInfo, int AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AText, EnumName(ATypeInfo, AValue));
}

void TUlvexLogger::WriteFmtMsg(std::string_view AName, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Text(AFormat, AArgs), TLogWatchType::String);
}

// ---- the operations of IUlvexLogger that pass to the session ----

void TUlvexLogger::LogSeparator() {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::Separator, kSeparator);
}

void TUlvexLogger::LogSeparator(TUlvexLevel ALevel) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::Separator, kSeparator);
}

void TUlvexLogger::ResetCallstack() {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::ResetCallstack, "Reset call stack");
}

void TUlvexLogger::ResetCallstack(TUlvexLevel ALevel) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::ResetCallstack, "Reset call stack");
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(std::string_view AMethodName) {
  QUIL_LOG_AT(DefLevel(), nullptr);
  return Track(level, AMethodName);
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(TUlvexLevel ALevel, std::string_view AMethodName) {
  QUIL_LOG_AT(ToLog(ALevel), nullptr);
  return Track(level, AMethodName);
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), nullptr);
  return Track(level, Text(AFormat, AArgs));
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(TUlvexLevel ALevel, std::string_view AFormat,
                                              TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), nullptr);
  return Track(level, Text(AFormat, AArgs));
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(const TLogObject& AInstance,
                                              std::string_view AMethodName) {
  QUIL_LOG_AT(DefLevel(), nullptr);
  return Track(level, Qualify(AInstance, AMethodName));
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance,
                                              std::string_view AMethodName) {
  QUIL_LOG_AT(ToLog(ALevel), nullptr);
  return Track(level, Qualify(AInstance, AMethodName));
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(const TLogObject& AInstance, std::string_view AFormat,
                                              TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), nullptr);
  return Track(level, Qualify(AInstance, Text(AFormat, AArgs)));
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance,
                                              std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), nullptr);
  return Track(level, Qualify(AInstance, Text(AFormat, AArgs)));
}

void TUlvexLogger::EnterMethod(std::string_view AMethodName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod, AMethodName);
}

void TUlvexLogger::EnterMethod(TUlvexLevel ALevel, std::string_view AMethodName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod, AMethodName);
}

void TUlvexLogger::EnterMethod(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod, Text(AFormat, AArgs));
}

void TUlvexLogger::EnterMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod, Text(AFormat, AArgs));
}

void TUlvexLogger::EnterMethod(const TLogObject& AInstance, std::string_view AMethodName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod, Qualify(AInstance, AMethodName));
}

void TUlvexLogger::EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance,
                               std::string_view AMethodName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod, Qualify(AInstance, AMethodName));
}

void TUlvexLogger::EnterMethod(const TLogObject& AInstance, std::string_view AFormat,
                               TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod, Qualify(AInstance, Text(AFormat, AArgs)));
}

void TUlvexLogger::EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance,
                               std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterMethod, Qualify(AInstance, Text(AFormat, AArgs)));
}

void TUlvexLogger::LeaveMethod(std::string_view AMethodName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveMethod, AMethodName);
}

void TUlvexLogger::LeaveMethod(TUlvexLevel ALevel, std::string_view AMethodName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveMethod, AMethodName);
}

void TUlvexLogger::LeaveMethod(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveMethod, Text(AFormat, AArgs));
}

void TUlvexLogger::LeaveMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveMethod, Text(AFormat, AArgs));
}

void TUlvexLogger::LeaveMethod(const TLogObject& AInstance, std::string_view AMethodName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveMethod, Qualify(AInstance, AMethodName));
}

void TUlvexLogger::LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance,
                               std::string_view AMethodName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveMethod, Qualify(AInstance, AMethodName));
}

void TUlvexLogger::LeaveMethod(const TLogObject& AInstance, std::string_view AFormat,
                               TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveMethod, Qualify(AInstance, Text(AFormat, AArgs)));
}

void TUlvexLogger::LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance,
                               std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveMethod, Qualify(AInstance, Text(AFormat, AArgs)));
}

void TUlvexLogger::EnterThread(std::string_view AThreadName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterThread, AThreadName);
}

void TUlvexLogger::EnterThread(TUlvexLevel ALevel, std::string_view AThreadName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterThread, AThreadName);
}

void TUlvexLogger::EnterThread(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterThread, Text(AFormat, AArgs));
}

void TUlvexLogger::EnterThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterThread, Text(AFormat, AArgs));
}

void TUlvexLogger::LeaveThread(std::string_view AThreadName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveThread, AThreadName);
}

void TUlvexLogger::LeaveThread(TUlvexLevel ALevel, std::string_view AThreadName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveThread, AThreadName);
}

void TUlvexLogger::LeaveThread(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveThread, Text(AFormat, AArgs));
}

void TUlvexLogger::LeaveThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveThread, Text(AFormat, AArgs));
}

void TUlvexLogger::EnterProcess() {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterProcess, Parent()->AppName());
}

void TUlvexLogger::EnterProcess(TUlvexLevel ALevel) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterProcess, Parent()->AppName());
}

void TUlvexLogger::EnterProcess(std::string_view AProcessName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterProcess, AProcessName);
}

void TUlvexLogger::EnterProcess(TUlvexLevel ALevel, std::string_view AProcessName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterProcess, AProcessName);
}

void TUlvexLogger::EnterProcess(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::EnterProcess, Text(AFormat, AArgs));
}

void TUlvexLogger::EnterProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::EnterProcess, Text(AFormat, AArgs));
}

void TUlvexLogger::LeaveProcess() {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveProcess, Parent()->AppName());
}

void TUlvexLogger::LeaveProcess(TUlvexLevel ALevel) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveProcess, Parent()->AppName());
}

void TUlvexLogger::LeaveProcess(std::string_view AProcessName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveProcess, AProcessName);
}

void TUlvexLogger::LeaveProcess(TUlvexLevel ALevel, std::string_view AProcessName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveProcess, AProcessName);
}

void TUlvexLogger::LeaveProcess(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, TLogProcessFlowType::LeaveProcess, Text(AFormat, AArgs));
}

void TUlvexLogger::LeaveProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, TLogProcessFlowType::LeaveProcess, Text(AFormat, AArgs));
}

void TUlvexLogger::LogColored(TUlvexColor, std::string_view ATitle) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::Message, ATitle);
}

void TUlvexLogger::LogColored(TUlvexLevel ALevel, TUlvexColor, std::string_view ATitle) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::Message, ATitle);
}

void TUlvexLogger::LogColored(TUlvexColor, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  EmitTitle(level, TLogEntryType::Message, Text(AFormat, AArgs));
}

void TUlvexLogger::LogColored(TUlvexLevel ALevel, TUlvexColor, std::string_view AFormat,
                              TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitTitle(level, TLogEntryType::Message, Text(AFormat, AArgs));
}

void TUlvexLogger::LogDebug(std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Debug, );
  Emit(level, TLogEntryType::Debug, ATitle);
}

void TUlvexLogger::LogDebug(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(TLogLevel::Debug, );
  EmitTitle(level, TLogEntryType::Debug, Text(AFormat, AArgs));
}

void TUlvexLogger::LogVerbose(std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Verbose, );
  Emit(level, TLogEntryType::Verbose, ATitle);
}

void TUlvexLogger::LogVerbose(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(TLogLevel::Verbose, );
  EmitTitle(level, TLogEntryType::Verbose, Text(AFormat, AArgs));
}

void TUlvexLogger::LogMessage(std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Message, );
  Emit(level, TLogEntryType::Message, ATitle);
}

void TUlvexLogger::LogMessage(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(TLogLevel::Message, );
  EmitTitle(level, TLogEntryType::Message, Text(AFormat, AArgs));
}

void TUlvexLogger::LogWarning(std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Warning, );
  Emit(level, TLogEntryType::Warning, ATitle);
}

void TUlvexLogger::LogWarning(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(TLogLevel::Warning, );
  EmitTitle(level, TLogEntryType::Warning, Text(AFormat, AArgs));
}

void TUlvexLogger::LogEnum(std::string_view ATitle, TUlvexEnumNames ATypeInfo, int AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, ATitle, EnumName(ATypeInfo, AValue));
}

void TUlvexLogger::LogEnum(TUlvexLevel ALevel, std::string_view ATitle, TUlvexEnumNames ATypeInfo,
                           int AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, ATitle, EnumName(ATypeInfo, AValue));
}

void TUlvexLogger::LogError(std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Error, );
  Emit(level, TLogEntryType::Error, ATitle);
}

void TUlvexLogger::LogError(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(TLogLevel::Error, );
  EmitTitle(level, TLogEntryType::Error, Text(AFormat, AArgs));
}

void TUlvexLogger::LogFatal(std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Fatal, );
  Emit(level, TLogEntryType::Fatal, ATitle);
}

void TUlvexLogger::LogFatal(std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(TLogLevel::Fatal, );
  EmitTitle(level, TLogEntryType::Fatal, Text(AFormat, AArgs));
}

void TUlvexLogger::LogAssert(bool ACondition, std::string_view ATitle) {
  QUIL_LOG_AT(TLogLevel::Error, );
  if (!ACondition)
    Emit(level, TLogEntryType::Assert, "Assertion failed: " + std::string(ATitle));
}

void TUlvexLogger::LogAssert(bool ACondition, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(TLogLevel::Error, );
  if (!ACondition)
    Emit(level, TLogEntryType::Assert, "Assertion failed: " + std::string(Text(AFormat, AArgs)));
}

void TUlvexLogger::LogAssigned(std::string_view ATitle, const void* APointer) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::VariableValue,
       std::string(ATitle) + (APointer != nullptr ? " (assigned)" : " (not assigned)"));
}

void TUlvexLogger::LogAssigned(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::VariableValue,
       std::string(ATitle) + (APointer != nullptr ? " (assigned)" : " (not assigned)"));
}

void TUlvexLogger::LogConditional(bool ACondition, std::string_view ATitle) {
  QUIL_LOG_AT(DefLevel(), );
  if (ACondition)
    Emit(level, TLogEntryType::Conditional, ATitle);
}

void TUlvexLogger::LogConditional(bool ACondition, std::string_view AFormat, TVarRecs AArgs) {
  QUIL_LOG_AT(DefLevel(), );
  if (ACondition)
    EmitTitle(level, TLogEntryType::Conditional, Text(AFormat, AArgs));
}

void TUlvexLogger::LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view ATitle) {
  QUIL_LOG_AT(ToLog(ALevel), );
  if (ACondition)
    Emit(level, TLogEntryType::Conditional, ATitle);
}

void TUlvexLogger::LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view AFormat,
                                  TVarRecs AArgs) {
  QUIL_LOG_AT(ToLog(ALevel), );
  if (ACondition)
    EmitTitle(level, TLogEntryType::Conditional, Text(AFormat, AArgs));
}

void TUlvexLogger::AddCheckpoint() {
  QUIL_LOG_AT(DefLevel(), );
  EmitCheckpoint(level, "Checkpoint", {});
}

void TUlvexLogger::AddCheckpoint(TUlvexLevel ALevel) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitCheckpoint(level, "Checkpoint", {});
}

void TUlvexLogger::AddCheckpoint(std::string_view AName, std::string_view ADetails) {
  QUIL_LOG_AT(DefLevel(), );
  EmitCheckpoint(level, AName, ADetails);
}

void TUlvexLogger::AddCheckpoint(TUlvexLevel ALevel, std::string_view AName,
                                 std::string_view ADetails) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitCheckpoint(level, AName, ADetails);
}

void TUlvexLogger::LogChar(std::string_view AName, char AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogChar(TUlvexLevel ALevel, std::string_view AName, char AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogString(std::string_view AName, std::string_view AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogString(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogWideString(std::string_view AName, std::u16string_view AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogWideString(TUlvexLevel ALevel, std::string_view AName,
                                 std::u16string_view AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogPChar(std::string_view AName, const char* AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogPWideChar(std::string_view AName, const char16_t* AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogPWideChar(TUlvexLevel ALevel, std::string_view AName,
                                const char16_t* AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogInteger(std::string_view AName, int32_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogInteger(std::string_view AName, int32_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue,
                              bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogCardinal(std::string_view AName, uint32_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogCardinal(std::string_view AName, uint32_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue,
                               bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogShortint(std::string_view AName, int8_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogShortint(std::string_view AName, int8_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue,
                               bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogSmallint(std::string_view AName, int16_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogSmallint(std::string_view AName, int16_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue,
                               bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogInt64(std::string_view AName, int64_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogInt64(std::string_view AName, int64_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue,
                            bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogByte(std::string_view AName, uint8_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogByte(std::string_view AName, uint8_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue,
                           bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogWord(std::string_view AName, uint16_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogWord(std::string_view AName, uint16_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue,
                           bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)));
}

void TUlvexLogger::LogSingle(std::string_view AName, float AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogSingle(TUlvexLevel ALevel, std::string_view AName, float AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogDouble(std::string_view AName, double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogDouble(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogExtended(std::string_view AName, long double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogExtended(TUlvexLevel ALevel, std::string_view AName, long double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogCurrency(std::string_view AName, double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, CurrencyValue(AValue));
}

void TUlvexLogger::LogCurrency(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, CurrencyValue(AValue));
}

void TUlvexLogger::LogBoolean(std::string_view AName, bool AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogBoolean(TUlvexLevel ALevel, std::string_view AName, bool AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogPointer(std::string_view AName, const void* AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogPointer(TUlvexLevel ALevel, std::string_view AName, const void* AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogDateTime(std::string_view AName, double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, DateTimeValue(AValue));
}

void TUlvexLogger::LogDateTime(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, DateTimeValue(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, std::string_view AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, std::u16string_view AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName,
                            std::u16string_view AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, const char* AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, const char* AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, int32_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, int8_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, int16_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, int64_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, uint8_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, uint16_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, uint32_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, long double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, long double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(std::string_view AName, bool AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogValue(TUlvexLevel ALevel, std::string_view AName, bool AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitValue(level, AName, Value(AValue));
}

void TUlvexLogger::LogText(std::string_view ATitle, std::string_view AText) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::Text, ATitle, AText);
}

void TUlvexLogger::LogText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::Text, ATitle, AText);
}

void TUlvexLogger::LogTextFile(std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Text, AFileName, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogTextFile(TUlvexLevel ALevel, std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Text, AFileName, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogTextFile(std::string_view ATitle, std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Text, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogTextFile(TUlvexLevel ALevel, std::string_view ATitle,
                               std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Text, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogTextStream(std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::Text, ATitle, AStream, TDataMode::Text);
}

void TUlvexLogger::LogTextStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::Text, ATitle, AStream, TDataMode::Text);
}

void TUlvexLogger::LogHtml(std::string_view ATitle, std::string_view AHtml) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::WebContent, ATitle, AHtml);
}

void TUlvexLogger::LogHtml(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AHtml) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::WebContent, ATitle, AHtml);
}

void TUlvexLogger::LogHtmlFile(std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::WebContent, AFileName, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogHtmlFile(TUlvexLevel ALevel, std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::WebContent, AFileName, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogHtmlFile(std::string_view ATitle, std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::WebContent, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogHtmlFile(TUlvexLevel ALevel, std::string_view ATitle,
                               std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::WebContent, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogHtmlStream(std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::WebContent, ATitle, AStream, TDataMode::Text);
}

void TUlvexLogger::LogHtmlStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::WebContent, ATitle, AStream, TDataMode::Text);
}

void TUlvexLogger::LogBinaryStream(std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::Binary, ATitle, AStream, TDataMode::Hex);
}

void TUlvexLogger::LogBinaryStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::Binary, ATitle, AStream, TDataMode::Hex);
}

void TUlvexLogger::LogBinaryFile(std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Binary, AFileName, AFileName, TDataMode::Hex);
}

void TUlvexLogger::LogBinaryFile(TUlvexLevel ALevel, std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Binary, AFileName, AFileName, TDataMode::Hex);
}

void TUlvexLogger::LogBinaryFile(std::string_view ATitle, std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Binary, ATitle, AFileName, TDataMode::Hex);
}

void TUlvexLogger::LogBinaryFile(TUlvexLevel ALevel, std::string_view ATitle,
                                 std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Binary, ATitle, AFileName, TDataMode::Hex);
}

void TUlvexLogger::LogBitmapFile(std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Graphic, AFileName, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogBitmapFile(TUlvexLevel ALevel, std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Graphic, AFileName, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogBitmapFile(std::string_view ATitle, std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogBitmapFile(TUlvexLevel ALevel, std::string_view ATitle,
                                 std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogBitmapStream(std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogBitmapStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogJpegFile(std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Graphic, AFileName, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogJpegFile(TUlvexLevel ALevel, std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Graphic, AFileName, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogJpegFile(std::string_view ATitle, std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogJpegFile(TUlvexLevel ALevel, std::string_view ATitle,
                               std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogJpegStream(std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogJpegStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogIconFile(std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Graphic, AFileName, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogIconFile(TUlvexLevel ALevel, std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Graphic, AFileName, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogIconFile(std::string_view ATitle, std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogIconFile(TUlvexLevel ALevel, std::string_view ATitle,
                               std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogIconStream(std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogIconStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogMetafileFile(std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Graphic, AFileName, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogMetafileFile(TUlvexLevel ALevel, std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Graphic, AFileName, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogMetafileFile(std::string_view ATitle, std::string_view AFileName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogMetafileFile(TUlvexLevel ALevel, std::string_view ATitle,
                                   std::string_view AFileName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogMetafileStream(std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogMetafileStream(TUlvexLevel ALevel, std::string_view ATitle,
                                     TStream* AStream) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogCustomText(std::string_view ATitle, std::string_view AText,
                                 TUlvexLogEntryType ALogEntryType, TUlvexViewerId) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, ToLog(ALogEntryType), ATitle, AText);
}

void TUlvexLogger::LogCustomText(TUlvexLevel ALevel, std::string_view ATitle,
                                 std::string_view AText, TUlvexLogEntryType ALogEntryType,
                                 TUlvexViewerId) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, ToLog(ALogEntryType), ATitle, AText);
}

void TUlvexLogger::LogCustomFile(std::string_view AFileName, TUlvexLogEntryType ALogEntryType,
                                 TUlvexViewerId AViewerId) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, ToLog(ALogEntryType), AFileName, AFileName,
           (AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text));
}

void TUlvexLogger::LogCustomFile(TUlvexLevel ALevel, std::string_view AFileName,
                                 TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, ToLog(ALogEntryType), AFileName, AFileName,
           (AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text));
}

void TUlvexLogger::LogCustomFile(std::string_view ATitle, std::string_view AFileName,
                                 TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, ToLog(ALogEntryType), ATitle, AFileName,
           (AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text));
}

void TUlvexLogger::LogCustomFile(TUlvexLevel ALevel, std::string_view ATitle,
                                 std::string_view AFileName, TUlvexLogEntryType ALogEntryType,
                                 TUlvexViewerId AViewerId) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, ToLog(ALogEntryType), ATitle, AFileName,
           (AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text));
}

void TUlvexLogger::LogCustomStream(std::string_view ATitle, TStream* AStream,
                                   TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, ToLog(ALogEntryType), ATitle, AStream,
             (AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text));
}

void TUlvexLogger::LogCustomStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream,
                                   TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, ToLog(ALogEntryType), ATitle, AStream,
             (AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text));
}

void TUlvexLogger::LogSql(std::string_view ATitle, std::string_view ASql) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::Source, ATitle, ASql);
}

void TUlvexLogger::LogSql(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASql) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::Source, ATitle, ASql);
}

void TUlvexLogger::LogSource(std::string_view ATitle, std::string_view ASource, TUlvexSourceId) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::Source, ATitle, ASource);
}

void TUlvexLogger::LogSource(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASource,
                             TUlvexSourceId) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::Source, ATitle, ASource);
}

void TUlvexLogger::LogSourceFile(std::string_view AFileName, TUlvexSourceId) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Source, AFileName, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogSourceFile(TUlvexLevel ALevel, std::string_view AFileName, TUlvexSourceId) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Source, AFileName, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogSourceFile(std::string_view ATitle, std::string_view AFileName,
                                 TUlvexSourceId) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFile(level, TLogEntryType::Source, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogSourceFile(TUlvexLevel ALevel, std::string_view ATitle,
                                 std::string_view AFileName, TUlvexSourceId) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFile(level, TLogEntryType::Source, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogSourceStream(std::string_view ATitle, TStream* AStream, TUlvexSourceId) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::Source, ATitle, AStream, TDataMode::Text);
}

void TUlvexLogger::LogSourceStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream,
                                   TUlvexSourceId) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::Source, ATitle, AStream, TDataMode::Text);
}

void TUlvexLogger::LogObject(std::string_view ATitle, const TLogObject& AInstance) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::Object, ATitle, ObjectText(AInstance));
}

void TUlvexLogger::LogObject(TUlvexLevel ALevel, std::string_view ATitle,
                             const TLogObject& AInstance) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::Object, ATitle, ObjectText(AInstance));
}

void TUlvexLogger::LogStringList(std::string_view ATitle, const TStringList* AStrings) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::Text, ATitle, StringsText(AStrings));
}

void TUlvexLogger::LogStringList(TUlvexLevel ALevel, std::string_view ATitle,
                                 const TStringList* AStrings) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::Text, ATitle, StringsText(AStrings));
}

void TUlvexLogger::LogStream(std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, TLogEntryType::Binary, ATitle, AStream, TDataMode::Hex);
}

void TUlvexLogger::LogStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, TLogEntryType::Binary, ATitle, AStream, TDataMode::Hex);
}

void TUlvexLogger::LogMemory(std::string_view ATitle, const void* APointer, int32_t ASize) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::Binary, ATitle, HexDump(APointer, ASize));
}

void TUlvexLogger::LogMemory(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer,
                             int32_t ASize) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::Binary, ATitle, HexDump(APointer, ASize));
}

void TUlvexLogger::LogMemoryStatistic() {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::MemoryStatistic, "Memory statistic", MemoryStatisticText());
}

void TUlvexLogger::LogMemoryStatistic(TUlvexLevel ALevel) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::MemoryStatistic, "Memory statistic", MemoryStatisticText());
}

void TUlvexLogger::LogMemoryStatistic(std::string_view ATitle) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::MemoryStatistic, ATitle, MemoryStatisticText());
}

void TUlvexLogger::LogMemoryStatistic(TUlvexLevel ALevel, std::string_view ATitle) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::MemoryStatistic, ATitle, MemoryStatisticText());
}

void TUlvexLogger::LogSystem() {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::System, "System information", SystemText(*Parent()));
}

void TUlvexLogger::LogSystem(TUlvexLevel ALevel) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::System, "System information", SystemText(*Parent()));
}

void TUlvexLogger::LogSystem(std::string_view ATitle) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::System, ATitle, SystemText(*Parent()));
}

void TUlvexLogger::LogSystem(TUlvexLevel ALevel, std::string_view ATitle) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::System, ATitle, SystemText(*Parent()));
}

void TUlvexLogger::LogDataSet(std::string_view ATitle, const TDataSet* ADataSet, bool) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::DatabaseResult, ATitle,
       ADataSet != nullptr ? "(data set)" : "(no data set)");
}

void TUlvexLogger::LogDataSet(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet,
                              bool) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::DatabaseResult, ATitle,
       ADataSet != nullptr ? "(data set)" : "(no data set)");
}

void TUlvexLogger::LogDataSetSchema(std::string_view ATitle, const TDataSet* ADataSet) {
  QUIL_LOG_AT(DefLevel(), );
  Emit(level, TLogEntryType::DatabaseStructure, ATitle,
       ADataSet != nullptr ? "(data set)" : "(no data set)");
}

void TUlvexLogger::LogDataSetSchema(TUlvexLevel ALevel, std::string_view ATitle,
                                    const TDataSet* ADataSet) {
  QUIL_LOG_AT(ToLog(ALevel), );
  Emit(level, TLogEntryType::DatabaseStructure, ATitle,
       ADataSet != nullptr ? "(data set)" : "(no data set)");
}

void TUlvexLogger::IncCounter(std::string_view AName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, std::to_string(ChangeCounter(AName, 1)), TLogWatchType::Integer);
}

void TUlvexLogger::IncCounter(TUlvexLevel ALevel, std::string_view AName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, std::to_string(ChangeCounter(AName, 1)), TLogWatchType::Integer);
}

void TUlvexLogger::DecCounter(std::string_view AName) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, std::to_string(ChangeCounter(AName, -1)), TLogWatchType::Integer);
}

void TUlvexLogger::DecCounter(TUlvexLevel ALevel, std::string_view AName) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, std::to_string(ChangeCounter(AName, -1)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchChar(std::string_view AName, char AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Char);
}

void TUlvexLogger::WatchChar(TUlvexLevel ALevel, std::string_view AName, char AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Char);
}

void TUlvexLogger::WatchString(std::string_view AName, std::string_view AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchString(TUlvexLevel ALevel, std::string_view AName,
                               std::string_view AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchWideString(std::string_view AName, std::u16string_view AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchWideString(TUlvexLevel ALevel, std::string_view AName,
                                   std::u16string_view AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchPChar(std::string_view AName, const char* AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchPChar(TUlvexLevel ALevel, std::string_view AName, const char* AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchPWideChar(std::string_view AName, const char16_t* AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchPWideChar(TUlvexLevel ALevel, std::string_view AName,
                                  const char16_t* AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::WatchInteger(std::string_view AName, int32_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchInteger(std::string_view AName, int32_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchInteger(TUlvexLevel ALevel, std::string_view AName, int32_t AValue,
                                bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchCardinal(std::string_view AName, uint32_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchCardinal(std::string_view AName, uint32_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchCardinal(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue,
                                 bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchShortint(std::string_view AName, int8_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchShortint(std::string_view AName, int8_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchShortint(TUlvexLevel ALevel, std::string_view AName, int8_t AValue,
                                 bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchSmallint(std::string_view AName, int16_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchSmallint(std::string_view AName, int16_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchSmallint(TUlvexLevel ALevel, std::string_view AName, int16_t AValue,
                                 bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchInt64(std::string_view AName, int64_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchInt64(std::string_view AName, int64_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchInt64(TUlvexLevel ALevel, std::string_view AName, int64_t AValue,
                              bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchByte(std::string_view AName, uint8_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchByte(std::string_view AName, uint8_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchByte(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue,
                             bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchWord(std::string_view AName, uint16_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::WatchWord(std::string_view AName, uint16_t AValue, bool AIncludeHex) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchWord(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue,
                             bool AIncludeHex) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, (AIncludeHex ? Hex(AValue) : Value(AValue)), TLogWatchType::Integer);
}

void TUlvexLogger::WatchSingle(std::string_view AName, float AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchSingle(TUlvexLevel ALevel, std::string_view AName, float AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchDouble(std::string_view AName, double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchDouble(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchExtended(std::string_view AName, long double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchExtended(TUlvexLevel ALevel, std::string_view AName, long double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchCurrency(std::string_view AName, double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, CurrencyValue(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchCurrency(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, CurrencyValue(AValue), TLogWatchType::Float);
}

void TUlvexLogger::WatchBoolean(std::string_view AName, bool AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Boolean);
}

void TUlvexLogger::WatchBoolean(TUlvexLevel ALevel, std::string_view AName, bool AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Boolean);
}

void TUlvexLogger::WatchDateTime(std::string_view AName, double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, DateTimeValue(AValue), TLogWatchType::Timestamp);
}

void TUlvexLogger::WatchDateTime(TUlvexLevel ALevel, std::string_view AName, double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, DateTimeValue(AValue), TLogWatchType::Timestamp);
}

void TUlvexLogger::WatchPointer(std::string_view AName, const void* AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Address);
}

void TUlvexLogger::WatchPointer(TUlvexLevel ALevel, std::string_view AName, const void* AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Address);
}

void TUlvexLogger::Watch(std::string_view AName, std::string_view AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, std::string_view AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::Watch(std::string_view AName, std::u16string_view AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, std::u16string_view AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::Watch(std::string_view AName, const char* AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, const char* AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::String);
}

void TUlvexLogger::Watch(std::string_view AName, int32_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, int32_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(std::string_view AName, uint32_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, uint32_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(std::string_view AName, int8_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, int8_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(std::string_view AName, int16_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, int16_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(std::string_view AName, uint8_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, uint8_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(std::string_view AName, uint16_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, uint16_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(std::string_view AName, int64_t AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, int64_t AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Integer);
}

void TUlvexLogger::Watch(std::string_view AName, long double AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, long double AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Float);
}

void TUlvexLogger::Watch(std::string_view AName, bool AValue) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Boolean);
}

void TUlvexLogger::Watch(TUlvexLevel ALevel, std::string_view AName, bool AValue) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, Value(AValue), TLogWatchType::Boolean);
}

void TUlvexLogger::ClearLog() {
  QUIL_LOG_AT(TLogLevel::Control, );
  EmitControl(level, TLogControlCommandType::ClearLog, nullptr);
}

void TUlvexLogger::ClearProcessFlow() {
  QUIL_LOG_AT(TLogLevel::Control, );
  EmitControl(level, TLogControlCommandType::ClearProcessFlow, nullptr);
}

void TUlvexLogger::ClearWatches() {
  QUIL_LOG_AT(TLogLevel::Control, );
  EmitControl(level, TLogControlCommandType::ClearWatches, nullptr);
}

void TUlvexLogger::ClearAutoViews() {
  QUIL_LOG_AT(TLogLevel::Control, );
  EmitControl(level, TLogControlCommandType::ClearAutoViews, nullptr);
}

void TUlvexLogger::ClearAll() {
  QUIL_LOG_AT(TLogLevel::Control, );
  EmitControl(level, TLogControlCommandType::ClearAll, nullptr);
}

void TUlvexLogger::SendCustomLogEntry(std::string_view ATitle, TUlvexLogEntryType ALogEntryType,
                                      TUlvexViewerId AViewerId, TStream* AData) {
  QUIL_LOG_AT(DefLevel(), );
  EmitStream(level, ToLog(ALogEntryType), ATitle, AData,
             (AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text));
}

void TUlvexLogger::SendCustomLogEntry(TUlvexLevel ALevel, std::string_view ATitle,
                                      TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId,
                                      TStream* AData) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitStream(level, ToLog(ALogEntryType), ATitle, AData,
             (AViewerId == TUlvexViewerId::viBinary ? TDataMode::Hex : TDataMode::Text));
}

void TUlvexLogger::SendCustomWatch(std::string_view AName, std::string_view AValue,
                                   TUlvexWatchType AWatchType) {
  QUIL_LOG_AT(DefLevel(), );
  EmitWatch(level, AName, AValue, ToLog(AWatchType));
}

void TUlvexLogger::SendCustomWatch(TUlvexLevel ALevel, std::string_view AName,
                                   std::string_view AValue, TUlvexWatchType AWatchType) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitWatch(level, AName, AValue, ToLog(AWatchType));
}

void TUlvexLogger::SendCustomControlCommand(TUlvexControlCommandType AControlCommandType,
                                            TStream* AData) {
  QUIL_LOG_AT(DefLevel(), );
  EmitControl(level, ToLog(AControlCommandType), AData);
}

void TUlvexLogger::SendCustomControlCommand(TUlvexLevel ALevel,
                                            TUlvexControlCommandType AControlCommandType,
                                            TStream* AData) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitControl(level, ToLog(AControlCommandType), AData);
}

void TUlvexLogger::SendCustomProcessFlow(std::string_view ATitle,
                                         TUlvexProcessFlowType AProcessFlowType) {
  QUIL_LOG_AT(DefLevel(), );
  EmitFlow(level, ToLog(AProcessFlowType), ATitle);
}

void TUlvexLogger::SendCustomProcessFlow(TUlvexLevel ALevel, std::string_view ATitle,
                                         TUlvexProcessFlowType AProcessFlowType) {
  QUIL_LOG_AT(ToLog(ALevel), );
  EmitFlow(level, ToLog(AProcessFlowType), ATitle);
}
#undef QUIL_LOG_AT

// ---- the file logger ----

TLogBackend& TCSFileDirect::FileBackend() {
  // Created on first use and kept to the end of the process, so that no file logger outlives it.
  static TLogBackend* backend = [] {
    auto* instance = new TLogBackend(ProgramFileNameLower());
    instance->SetDefaultLevel(TLogLevel::Verbose);
    return instance;
  }();
  return *backend;
}

TCSFileDirect::TCSFileDirect(const void*)
    : TUlvexLogger(&FileBackend(), ModuleFileNameLower(__builtin_return_address(0))) {}

void TCSFileDirect::SetPath(const std::string& AValue) {
  std::filesystem::path path(AValue);
  path.replace_extension(".sil");
  FFilePath = path.string();
  UpdateConnections();
}

void TCSFileDirect::SetMaxSize(int32_t AValue) {
  FMaxSize = AValue;
  UpdateConnections();
}

void TCSFileDirect::SetMaxParts(int32_t AValue) {
  FMaxParts = AValue;
  UpdateConnections();
}

void TCSFileDirect::UpdateConnections() {
  if (FFilePath.empty())
    return;
  std::string quoted = FFilePath;
  for (size_t i = quoted.find('"'); i != std::string::npos; i = quoted.find('"', i + 2))
    quoted.insert(i, 1, '"');
  std::string connections =
      FMaxSize != 0
          ? UlvexFormat("file(filename=\"%s\", maxsize=\"%d\", maxparts=\"%d\", append=\"true\", "
                        "reconnect=\"true\"), pipe(reconnect=\"true\")",
                        quoted, FMaxSize, FMaxParts)
          : UlvexFormat("file(filename=\"%s\", append=\"true\", reconnect=\"true\"), "
                        "pipe(reconnect=\"true\")",
                        quoted);
  try {
    FileBackend().SetConnections(connections);
  } catch (const ELogBackendError&) {
    // A path the back end refuses leaves the outputs as they were.
  }
  FileBackend().SetEnabled(true);
}

} // namespace quil
