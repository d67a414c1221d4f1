// Control commands, the logger's own properties and the file logger.
#include "core/logging/ModuleName.h"
#include "core/logging/UlvexLoggerSession.h"
#include "core/logging/UlvexLoggerText.h"

#include <filesystem>

namespace quil {

using namespace logtext;

// Sends a control command as an ordinary comment entry: the command's name goes into the title,
// the stream's bytes as a hex dump into the details. A null AData leaves the details empty.
void TUlvexLogger::EmitControl(TLogLevel ALevel, TLogControlCommandType AType, TStream* AData) {
  // Indexed by the numeric value of TLogControlCommandType, so the order here must follow that
  // enum. The modulo below keeps the index inside the table: with five names, a value of 5 wraps
  // to the first.
  static constexpr std::string_view kCommands[] = {"Clear log", "Clear watches", "Clear auto views", "Clear all",
                                                   "Clear process flow"};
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
       "Control: " + std::string(kCommands[static_cast<size_t>(AType) % std::size(kCommands)]), details);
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

// The plain cast relies on both level enums sharing their numeric values, while SetLevel converts
// through ToLog.
TUlvexLevel TUlvexLogger::GetLevel() const {
  return static_cast<TUlvexLevel>(Level());
}

void TUlvexLogger::SetLevel(TUlvexLevel AValue) {
  TLogSession::SetLevel(ToLog(AValue));
}

// As in the other Clear methods, the command passes the Wants filter at level Control and goes out
// with the level that the entry reports. If Wants declines, nothing is sent.
void TUlvexLogger::ClearLog() {
  if (const auto entry = Wants(TLogLevel::Control))
    EmitControl(entry.Level(), TLogControlCommandType::ClearLog, nullptr);
}

void TUlvexLogger::ClearProcessFlow() {
  if (const auto entry = Wants(TLogLevel::Control))
    EmitControl(entry.Level(), TLogControlCommandType::ClearProcessFlow, nullptr);
}

void TUlvexLogger::ClearWatches() {
  if (const auto entry = Wants(TLogLevel::Control))
    EmitControl(entry.Level(), TLogControlCommandType::ClearWatches, nullptr);
}

void TUlvexLogger::ClearAutoViews() {
  if (const auto entry = Wants(TLogLevel::Control))
    EmitControl(entry.Level(), TLogControlCommandType::ClearAutoViews, nullptr);
}

void TUlvexLogger::ClearAll() {
  if (const auto entry = Wants(TLogLevel::Control))
    EmitControl(entry.Level(), TLogControlCommandType::ClearAll, nullptr);
}

// AViewerId does not travel as such; ModeOf turns it into the mode in which EmitStream presents
// the data.
void TUlvexLogger::SendCustomLogEntry(TUlvexLevel ALevel, std::string_view ATitle, TUlvexLogEntryType ALogEntryType,
                                      TUlvexViewerId AViewerId, TStream* AData) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), ToLog(ALogEntryType), ATitle, AData, ModeOf(AViewerId));
}

// Unlike the Clear methods, this lets the caller choose the level and attach data.
void TUlvexLogger::SendCustomControlCommand(TUlvexLevel ALevel, TUlvexControlCommandType AControlCommandType,
                                            TStream* AData) {
  if (const auto entry = Wants(ALevel))
    EmitControl(entry.Level(), ToLog(AControlCommandType), AData);
}

// One back end serves all TCSFileDirect objects, so a path or size set through one of them changes
// the output of the others.
TLogBackend& TCSFileDirect::FileBackend() {
  // Created on first use and kept to the end of the process, so that no file logger outlives it.
  static TLogBackend* backend = [] {
    auto* instance = new TLogBackend(ProgramFileNameLower());
    instance->SetDefaultLevel(TLogLevel::Verbose);
    return instance;
  }();
  return *backend;
}

// The return address lies in the code that called this constructor, and the session is named after
// the module found there. Moving the expression into a helper would take the address of a
// different caller. The pointer argument is not used.
TCSFileDirect::TCSFileDirect(const void*)
    : TUlvexLogger(&FileBackend(), ModuleFileNameLower(__builtin_return_address(0))) {}

// The extension is replaced whatever it was: "/tmp/agent.log" becomes "/tmp/agent.sil".
void TCSFileDirect::SetPath(const std::string& AValue) {
  std::filesystem::path path(AValue);
  path.replace_extension(".sil");
  FFilePath = path.string();
  UpdateConnections();
}

// Before a path is set, the value is only stored; SetPath then brings it into effect.
void TCSFileDirect::SetMaxSize(int32_t AValue) {
  FMaxSize = AValue;
  UpdateConnections();
}

// Matters only while FMaxSize is not 0, since otherwise the connections string has no maxparts.
void TCSFileDirect::SetMaxParts(int32_t AValue) {
  FMaxParts = AValue;
  UpdateConnections();
}

void TCSFileDirect::UpdateConnections() {
  if (FFilePath.empty())
    return;
  std::string quoted = FFilePath;
  // Doubles each quote and resumes behind the pair: in a"b the quote at 1 becomes two, and the
  // search goes on at 3. A smaller step would find the inserted quote again and never end.
  for (size_t i = quoted.find('"'); i != std::string::npos; i = quoted.find('"', i + 2))
    quoted.insert(i, 1, '"');
  std::string connections = FMaxSize != 0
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
  // Reached only with a path set, but also after refused connections.
  FileBackend().SetEnabled(true);
}

} // namespace quil
