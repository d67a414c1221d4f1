// The logger's core: its entries, messages and errors.
#include "core/logging/UlvexLoggerSession.h"
#include "core/logging/UlvexLoggerText.h"

#include "platform/rtl/WindowsErrors.h"

#include <cstring>
#include <exception>

namespace quil {

using namespace logtext;

// The name is taken by value and moved on, so a caller who passes a temporary string pays for no
// copy.
TUlvexLogger::TUlvexLogger(TLogBackend* AParent, std::string AName) : TLogSession(AParent, std::move(AName)) {}

std::string TUlvexLogger::Text(std::string_view AFormat, TVarRecs AArgs) {
  return UlvexFormatSafe(AFormat, AArgs);
}

// An object of class TFoo and the method Run give "TFoo.Run"; an unassigned object gives "Run".
// ClassName is asked for after the check, as an unassigned object has no class to name.
std::string TUlvexLogger::Qualify(const TLogObject& AInstance, std::string_view AMethodName) {
  if (!AInstance.Assigned())
    return std::string(AMethodName);
  return AInstance.ClassName() + "." + std::string(AMethodName);
}

// The base name is required: this class declares its own Send overloads, which hide the session's,
// so an unqualified call would not find the four-argument one.
void TUlvexLogger::Emit(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, std::string_view ADetails) {
  TLogSession::Send(ALevel, AType, ATitle, ADetails);
}

// Takes over the caller's string, which must not be used for its old content afterwards. It suits
// titles fresh from Text(), which nobody else holds.
void TUlvexLogger::EmitTitle(TLogLevel ALevel, TLogEntryType AType, std::string&& ATitle, std::string_view ADetails) {
  TLogSession::SendOwned(ALevel, AType, std::move(ATitle), ADetails);
}

bool TUlvexLogger::IsOn(TUlvexLevel ALevel) const noexcept {
  return TLogSession::IsOn(ToLog(ALevel));
}

// Without the base name this function would call itself without end.
bool TUlvexLogger::IsOn() const noexcept {
  return TLogSession::IsOn();
}

// GetLastError is read as an argument, before the level check and any text building, since either
// could make system calls that replace the code.
void TUlvexLogger::LogLastError(std::string_view ATitle, bool AAsError) {
  LogWin32Error(ATitle, static_cast<uint32_t>(GetLastError()), AAsError);
}

// The flag picks both level and type: Error for both, or the default level with type Message. Code
// 0x80004005 is looked up as the int -2147467259 but printed unsigned, so the entry ends in
// "(2147500037)".
void TUlvexLogger::LogWin32Error(std::string_view ATitle, uint32_t AErrorCode, bool AAsError) {
  if (const auto entry = Wants(AAsError ? TLogLevel::Error : DefLevel())) {
    Emit(entry.Level(), AAsError ? TLogEntryType::Error : TLogEntryType::Message,
         std::string(ATitle) + ": " + SysErrorMessage(static_cast<int>(AErrorCode)) + " (" +
             std::to_string(AErrorCode) + ")");
  }
}

// Takes the exception being handled, so it has to be called from a catch block. Elsewhere there is
// no current exception and the first text, "unknown exception", stays.
void TUlvexLogger::LogException(std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Error)) {
    std::string message = "unknown exception";
    if (std::exception_ptr current = std::current_exception()) {
      try {
        // Rethrowing is the way to get at the object behind an exception_ptr. Both handlers keep
        // it inside this function; a type not derived from std::exception leaves the message
        // unchanged.
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        message = ExceptionText(error);
      } catch (...) {
      }
    }
    Emit(entry.Level(), TLogEntryType::Error, ATitle.empty() ? message : std::string(ATitle) + ": " + message);
  }
}

void TUlvexLogger::LogException(const std::exception& AException, std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Error)) {
    std::string message = ExceptionText(AException);
    Emit(entry.Level(), TLogEntryType::Error, ATitle.empty() ? message : std::string(ATitle) + ": " + message);
  }
}

// This outer gate saves building the title when errors are off; LogException then checks the level
// again. With sender TFoo the entry reads "Exception in TFoo: " and the message, without a sender
// just the message.
void TUlvexLogger::ExceptionHandler(const TLogObject& ASender, const std::exception& AException) {
  if (const auto entry = Wants(TLogLevel::Error)) {
    std::string title = ASender.Assigned() ? "Exception in " + ASender.ClassName() : std::string();
    LogException(AException, title);
  }
}

void TUlvexLogger::LogColored(TUlvexLevel ALevel, TUlvexColor, std::string_view ATitle) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::Message, ATitle);
}

void TUlvexLogger::LogColored(TUlvexLevel ALevel, TUlvexColor, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitTitle(entry.Level(), TLogEntryType::Message, Text(AFormat, AArgs));
}

// Plain titles skip Text(), so format markers in them stay as written. This holds for the other
// pairs below as well.
void TUlvexLogger::LogDebug(std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Debug))
    Emit(entry.Level(), TLogEntryType::Debug, ATitle);
}

void TUlvexLogger::LogDebug(std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(TLogLevel::Debug))
    EmitTitle(entry.Level(), TLogEntryType::Debug, Text(AFormat, AArgs));
}

void TUlvexLogger::LogVerbose(std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Verbose))
    Emit(entry.Level(), TLogEntryType::Verbose, ATitle);
}

void TUlvexLogger::LogVerbose(std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(TLogLevel::Verbose))
    EmitTitle(entry.Level(), TLogEntryType::Verbose, Text(AFormat, AArgs));
}

void TUlvexLogger::LogMessage(std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Message))
    Emit(entry.Level(), TLogEntryType::Message, ATitle);
}

void TUlvexLogger::LogMessage(std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(TLogLevel::Message))
    EmitTitle(entry.Level(), TLogEntryType::Message, Text(AFormat, AArgs));
}

void TUlvexLogger::LogWarning(std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Warning))
    Emit(entry.Level(), TLogEntryType::Warning, ATitle);
}

void TUlvexLogger::LogWarning(std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(TLogLevel::Warning))
    EmitTitle(entry.Level(), TLogEntryType::Warning, Text(AFormat, AArgs));
}

void TUlvexLogger::LogError(std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Error))
    Emit(entry.Level(), TLogEntryType::Error, ATitle);
}

void TUlvexLogger::LogError(std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(TLogLevel::Error))
    EmitTitle(entry.Level(), TLogEntryType::Error, Text(AFormat, AArgs));
}

void TUlvexLogger::LogFatal(std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Fatal))
    Emit(entry.Level(), TLogEntryType::Fatal, ATitle);
}

void TUlvexLogger::LogFatal(std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(TLogLevel::Fatal))
    EmitTitle(entry.Level(), TLogEntryType::Fatal, Text(AFormat, AArgs));
}

// Logs when the condition is false and then returns normally; execution is not stopped. The prefix
// and any formatting are built just for a failure.
void TUlvexLogger::LogAssert(bool ACondition, std::string_view ATitle) {
  if (const auto entry = Wants(TLogLevel::Error)) {
    if (!ACondition)
      Emit(entry.Level(), TLogEntryType::Assert, "Assertion failed: " + std::string(ATitle));
  }
}

void TUlvexLogger::LogAssert(bool ACondition, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(TLogLevel::Error)) {
    if (!ACondition)
      Emit(entry.Level(), TLogEntryType::Assert, "Assertion failed: " + std::string(Text(AFormat, AArgs)));
  }
}

// Works the opposite way to LogAssert: the entry is sent when the condition is true.
void TUlvexLogger::LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view ATitle) {
  if (const auto entry = Wants(ALevel)) {
    if (ACondition)
      Emit(entry.Level(), TLogEntryType::Conditional, ATitle);
  }
}

void TUlvexLogger::LogConditional(TUlvexLevel ALevel, bool ACondition, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel)) {
    if (ACondition)
      EmitTitle(entry.Level(), TLogEntryType::Conditional, Text(AFormat, AArgs));
  }
}

} // namespace quil
