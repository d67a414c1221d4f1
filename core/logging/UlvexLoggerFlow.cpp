// Process flow: methods, threads, processes, checkpoints and separators.
#include "core/logging/UlvexLoggerSession.h"
#include "core/logging/UlvexLoggerText.h"

namespace quil {

using namespace logtext;

namespace {

constexpr std::string_view kSeparator = "------------------------------------------------------------";

// Writes the "leave" entry when the last holder lets go, so a scope is closed on early returns and
// exceptions too. It keeps a reference to the logger, which must therefore outlive every tracker.
class TMethodTracker final : public IUlvexMethodTracker {
public:
  TMethodTracker(TUlvexLogger& ALogger, TUlvexLevel ALevel, std::string AMethodName)
      : FLogger(ALogger), FLevel(ALevel), FMethodName(std::move(AMethodName)) {}
  // Picks the overload that takes a finished name, not a format. That overload asks Wants again,
  // so the entry is dropped if the level is no longer wanted by then.
  ~TMethodTracker() override { FLogger.LeaveMethod(FLevel, std::string_view(FMethodName)); }

private:
  TUlvexLogger& FLogger;
  TUlvexLevel FLevel;
  // An own copy, because the caller's text may be gone when the tracker ends.
  std::string FMethodName;
};

} // namespace

// Builds the title from a fixed prefix and the name: EnterThread with "Worker" gives "Enter
// thread: Worker". Threads and processes share the entry types of methods, so only the prefix
// tells them apart.
void TUlvexLogger::EmitFlow(TLogLevel ALevel, TLogProcessFlowType AType, std::string_view AName) {
  // The order must follow the numeric values of TLogProcessFlowType, enter before leave for
  // method, thread and process.
  static constexpr std::pair<std::string_view, TLogEntryType> kFlows[] = {
      {"Enter method: ", TLogEntryType::EnterMethod},  {"Leave method: ", TLogEntryType::LeaveMethod},
      {"Enter thread: ", TLogEntryType::EnterMethod},  {"Leave thread: ", TLogEntryType::LeaveMethod},
      {"Enter process: ", TLogEntryType::EnterMethod}, {"Leave process: ", TLogEntryType::LeaveMethod}};
  const auto& flow = kFlows[static_cast<size_t>(AType) % std::size(kFlows)];
  std::string title(flow.first);
  title += AName;
  EmitTitle(ALevel, flow.second, std::move(title));
}

// Each call draws a new number for the name, so "Load" with number 3 is titled "Load #3".
// AddCheckpoint comes here only after Wants agreed, so a filtered checkpoint uses up no number.
void TUlvexLogger::EmitCheckpoint(TLogLevel ALevel, std::string_view AName, std::string_view ADetails) {
  int64_t number = NextCheckpoint(AName);
  EmitTitle(ALevel, TLogEntryType::Checkpoint, std::string(AName) + " #" + std::to_string(number), ADetails);
}

// Expects that the caller has already asked Wants. The enter entry is written before the tracker
// exists, so the pair comes out in order. A caller that ignores the result gets the leave entry at
// once.
TUlvexMethodTracker TUlvexLogger::Track(TLogLevel ALevel, std::string_view AMethodName) {
  EmitFlow(ALevel, TLogProcessFlowType::EnterMethod, AMethodName);
  return std::make_shared<TMethodTracker>(*this, static_cast<TUlvexLevel>(ALevel), std::string(AMethodName));
}

// Resets only the counter named "Checkpoint"; counters under other names need the overload below.
void TUlvexLogger::ResetCheckpoint() {
  TLogSession::ResetCheckpoint("Checkpoint");
}

void TUlvexLogger::ResetCheckpoint(std::string_view AName) {
  TLogSession::ResetCheckpoint(AName);
}

// The variant without a level uses DefLevel. Name and formatted text are joined with nothing
// between them: "Run" and a text of "(5)" give "Enter method: Run(5)", so a wanted space must be
// part of the format.
void TUlvexLogger::EnterMethod(std::string_view AMethodName, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(DefLevel()))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterMethod, std::string(AMethodName) + Text(AFormat, AArgs));
}

void TUlvexLogger::LogSeparator(TUlvexLevel ALevel) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::Separator, kSeparator);
}

// Only sends an entry; nothing in the logger itself is changed here.
void TUlvexLogger::ResetCallstack(TUlvexLevel ALevel) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::ResetCallstack, "Reset call stack");
}

// Returns an empty pointer when the level is not wanted, so callers should hold the result but not
// dereference it unchecked. As no tracker exists then, no leave entry appears without its enter
// entry.
TUlvexMethodTracker TUlvexLogger::TrackMethod(TUlvexLevel ALevel, std::string_view AMethodName) {
  if (const auto entry = Wants(ALevel))
    return Track(entry.Level(), AMethodName);
  return nullptr;
}

// The text is formatted only after Wants agreed, so a filtered call does not pay for it. The
// tracker keeps the finished text, and the leave entry repeats it even if the arguments have
// changed since.
TUlvexMethodTracker TUlvexLogger::TrackMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    return Track(entry.Level(), Text(AFormat, AArgs));
  return nullptr;
}

TUlvexMethodTracker TUlvexLogger::TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance,
                                              std::string_view AMethodName) {
  if (const auto entry = Wants(ALevel))
    return Track(entry.Level(), Qualify(AInstance, AMethodName));
  return nullptr;
}

// Formats first and qualifies afterwards, so a percent sign coming from the instance's part is not
// read as a format.
TUlvexMethodTracker TUlvexLogger::TrackMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat,
                                              TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    return Track(entry.Level(), Qualify(AInstance, Text(AFormat, AArgs)));
  return nullptr;
}

// Nothing closes this entry by itself: the caller owes a LeaveMethod on every way out, with the
// same level and name. TrackMethod does that through its tracker.
void TUlvexLogger::EnterMethod(TUlvexLevel ALevel, std::string_view AMethodName) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterMethod, AMethodName);
}

void TUlvexLogger::EnterMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterMethod, Text(AFormat, AArgs));
}

// The matching leave call should pass the instance as well, or the two titles will differ.
void TUlvexLogger::EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterMethod, Qualify(AInstance, AMethodName));
}

void TUlvexLogger::EnterMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat,
                               TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterMethod, Qualify(AInstance, Text(AFormat, AArgs)));
}

// Also the way a tracker ends its method. No check is made that an enter entry went before.
void TUlvexLogger::LeaveMethod(TUlvexLevel ALevel, std::string_view AMethodName) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::LeaveMethod, AMethodName);
}

void TUlvexLogger::LeaveMethod(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::LeaveMethod, Text(AFormat, AArgs));
}

void TUlvexLogger::LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AMethodName) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::LeaveMethod, Qualify(AInstance, AMethodName));
}

// Formats anew, so the arguments must still have the values they had on entry if the titles are to
// match.
void TUlvexLogger::LeaveMethod(TUlvexLevel ALevel, const TLogObject& AInstance, std::string_view AFormat,
                               TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::LeaveMethod, Qualify(AInstance, Text(AFormat, AArgs)));
}

// AThreadName is only text for the title; the running thread is neither looked up nor renamed.
void TUlvexLogger::EnterThread(TUlvexLevel ALevel, std::string_view AThreadName) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterThread, AThreadName);
}

void TUlvexLogger::EnterThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterThread, Text(AFormat, AArgs));
}

// Written for whichever thread makes the call, so it belongs at the end of the thread's own code,
// where EnterThread was called.
void TUlvexLogger::LeaveThread(TUlvexLevel ALevel, std::string_view AThreadName) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::LeaveThread, AThreadName);
}

void TUlvexLogger::LeaveThread(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::LeaveThread, Text(AFormat, AArgs));
}

// Like the thread entries, this differs from EnterMethod only in its prefix: "Enter process: " and
// the name.
void TUlvexLogger::EnterProcess(TUlvexLevel ALevel, std::string_view AProcessName) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterProcess, AProcessName);
}

void TUlvexLogger::EnterProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::EnterProcess, Text(AFormat, AArgs));
}

void TUlvexLogger::LeaveProcess(TUlvexLevel ALevel, std::string_view AProcessName) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::LeaveProcess, AProcessName);
}

// Shares the LeaveMethod entry type, so an unpaired call looks like a method that was left without
// being entered.
void TUlvexLogger::LeaveProcess(TUlvexLevel ALevel, std::string_view AFormat, TVarRecs AArgs) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), TLogProcessFlowType::LeaveProcess, Text(AFormat, AArgs));
}

// AName selects the counter as well as the title, so a changing value belongs in ADetails; put
// into the name, it would start a separate count each time.
void TUlvexLogger::AddCheckpoint(TUlvexLevel ALevel, std::string_view AName, std::string_view ADetails) {
  if (const auto entry = Wants(ALevel))
    EmitCheckpoint(entry.Level(), AName, ADetails);
}

// ATitle is treated as a name and still gets the prefix of its type: "Import" with the
// enter-process type becomes "Enter process: Import".
void TUlvexLogger::SendCustomProcessFlow(TUlvexLevel ALevel, std::string_view ATitle,
                                         TUlvexProcessFlowType AProcessFlowType) {
  if (const auto entry = Wants(ALevel))
    EmitFlow(entry.Level(), ToLog(AProcessFlowType), ATitle);
}

} // namespace quil
