/*
 * Translates each container log entry into the matching call of the agent's logger. The entry's
 * kind is looked at first, then its level or value kind, and each handled case returns at once.
 * Since logging runs inside container operations, Log lets no exception out and does nothing
 * without a logger.
 */
#include "service/container/QuilDIContainerLogger.h"

#include <fmt/format.h>

namespace quil {

TQuilDIContainerLogger::TQuilDIContainerLogger(IUlvexLoggerPtr ALogger) : FLogger(std::move(ALogger)) {}

void TQuilDIContainerLogger::Log(const TContainerLogEntry& AEntry) noexcept {
  if (!FLogger)
    return;
  try {
    switch (AEntry.Kind) {
    case TContainerLogKind::Text:
      // An entry with an exception is logged as such and its level is ignored. Rethrowing is the
      // only way to get at the object behind an exception_ptr; one not derived from std::exception
      // leaves just the entry's text.
      if (AEntry.Exception) {
        try {
          std::rethrow_exception(AEntry.Exception);
        } catch (const std::exception& e) {
          FLogger->LogException(e, AEntry.Text);
        } catch (...) {
          FLogger->LogError(AEntry.Text);
        }
        return;
      }
      switch (AEntry.Level) {
      case TContainerLogLevel::Trace:
        FLogger->LogVerbose(AEntry.Text);
        return;
      case TContainerLogLevel::Debug:
        FLogger->LogDebug(AEntry.Text);
        return;
      case TContainerLogLevel::Text:
      case TContainerLogLevel::Info:
        FLogger->LogMessage(AEntry.Text);
        return;
      case TContainerLogLevel::Warning:
        FLogger->LogWarning(AEntry.Text);
        return;
      case TContainerLogLevel::Error:
        FLogger->LogError(AEntry.Text);
        return;
      case TContainerLogLevel::Fatal:
        FLogger->LogFatal(AEntry.Text);
        return;
      }
      // Reached only by a level outside the enumerators above; such an entry is dropped.
      return;
    case TContainerLogKind::Value:
      switch (AEntry.ValueKind) {
      case TContainerValueKind::Integer:
        // IntValue also carries the Int64 kind, so it is narrowed here to pick the 32-bit
        // overload.
        FLogger->LogValue(AEntry.Text, static_cast<int32_t>(AEntry.IntValue));
        return;
      case TContainerValueKind::Boolean:
        FLogger->LogValue(AEntry.Text, AEntry.BoolValue);
        return;
      case TContainerValueKind::Enumeration:
      case TContainerValueKind::String:
        // Enumerations and strings share one form: a Text of "Mode" with the value "Fast" gives
        // the title "Mode = Fast", and the bare value goes along as the data.
        FLogger->LogCustomText(fmt::format("{} = {}", AEntry.Text, AEntry.ValueText), AEntry.ValueText,
                               TUlvexLogEntryType::ltVariableValue, TUlvexViewerId::viData);
        return;
      case TContainerValueKind::Float:
        FLogger->LogValue(AEntry.Text, static_cast<long double>(AEntry.FloatValue));
        return;
      case TContainerValueKind::Object:
        FLogger->LogText(AEntry.Text, AEntry.ValueText);
        return;
      case TContainerValueKind::Int64:
        FLogger->LogValue(AEntry.Text, AEntry.IntValue);
        return;
      case TContainerValueKind::Pointer:
        FLogger->LogPointer(AEntry.Text, AEntry.PointerValue);
        return;
      case TContainerValueKind::Other:
        FLogger->LogValue(AEntry.Text, AEntry.ValueText);
        return;
      }
      return;
    // Entering and Leaving must come in pairs with the same text for the log to show matching
    // method blocks.
    case TContainerLogKind::Entering:
      FLogger->EnterMethod(AEntry.Text);
      return;
    case TContainerLogKind::Leaving:
      FLogger->LeaveMethod(AEntry.Text);
      return;
    }
    // Each known kind has returned by now, so this keeps the text of an entry whose kind is not
    // listed.
    FLogger->LogMessage(AEntry.Text);
  } catch (...) {
    // logging never fails the container
  }
}

void InstallDIContainerLogger(TContainer& AContainer) {
  AContainer.SetLogger(std::make_shared<TQuilDIContainerLogger>());
}

} // namespace quil
