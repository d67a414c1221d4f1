// Objects, texts, files, streams and data of the system.
#include "core/logging/UlvexLoggerSession.h"
#include "core/logging/UlvexLoggerText.h"

namespace quil {

using namespace logtext;

// Loads the whole file into memory in each mode, even when just its size is logged, and sends one
// entry. The file forms call it inside their open gate and pass the level the gate carries, so
// there is no level check here.
void TUlvexLogger::EmitFile(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, std::string_view AFileName,
                            TDataMode AMode) {
  bool found = false;
  std::string data = ReadFileData(AFileName, found);
  // The flag decides, not the length of the data: a file that is found but empty goes on and gives
  // "0 bytes" in Size mode. The entry for a missing file keeps the caller's type, so a Graphic or
  // Binary entry can hold this plain sentence.
  if (!found) {
    Emit(ALevel, AType, ATitle, "File not found: " + std::string(AFileName));
    return;
  }
  // Text has no branch of its own, so the bytes go out as they were read. In Hex mode the dump is
  // finished before the assignment replaces the bytes it was made from. In Size mode a file of
  // 1536 bytes gives "1536 bytes".
  if (AMode == TDataMode::Hex)
    data = HexDump(data.data(), static_cast<int64_t>(data.size()));
  else if (AMode == TDataMode::Size)
    data = std::to_string(data.size()) + " bytes";
  Emit(ALevel, AType, ATitle, data);
}

// Accepts a null stream and treats it as no data: empty details in Text mode, "0 bytes" in Size
// mode. The entry is still sent, so its title appears in the log.
void TUlvexLogger::EmitStream(TLogLevel ALevel, TLogEntryType AType, std::string_view ATitle, TStream* AStream,
                              TDataMode AMode) {
  std::string data;
  if (AStream != nullptr) {
    try {
      // A std::exception thrown while reading must not reach a caller who merely wanted to log, so
      // its text becomes the content of the entry.
      data = ReadStreamData(*AStream);
    } catch (const std::exception& error) {
      data = "Stream not readable: " + std::string(error.what());
      // Without this switch the error text would itself be dumped as hex, or in Size mode be
      // replaced by its own length.
      AMode = TDataMode::Text;
    }
  }
  if (AMode == TDataMode::Hex)
    data = HexDump(data.data(), static_cast<int64_t>(data.size()));
  else if (AMode == TDataMode::Size)
    data = std::to_string(data.size()) + " bytes";
  Emit(ALevel, AType, ATitle, data);
}

// Has three outcomes: a viewer context sends its ViewerData, an unassigned object sends the title
// with empty details, and an assigned object of another kind sends nothing.
void TUlvexLogger::LogCustomContext(TUlvexLevel ALevel, std::string_view ATitle, TUlvexLogEntryType ALogEntryType,
                                    const TLogObject& AContext) {
  if (const auto entry = Wants(ALevel)) {
    const TLogViewerContext* context = AContext.AsViewerContext();
    // Only a viewer context says what to show; any other object is a caller's mistake, which
    // must not end the caller's work.
    if (AContext.Assigned() && context == nullptr)
      return;
    Emit(entry.Level(), ToLog(ALogEntryType), ATitle, context != nullptr ? context->ViewerData() : std::string());
  }
}

// The gate lives until the end of the if statement. Errno is therefore put back after the entry
// has been sent and its temporary strings are freed, which could change errno too.
void TUlvexLogger::LogText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::Text, ATitle, AText);
}

void TUlvexLogger::LogTextFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), TLogEntryType::Text, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogTextStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::Text, ATitle, AStream, TDataMode::Text);
}

// The markup is sent unchanged; the WebContent type alone tells it apart from a LogText entry.
void TUlvexLogger::LogHtml(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AHtml) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::WebContent, ATitle, AHtml);
}

void TUlvexLogger::LogHtmlFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), TLogEntryType::WebContent, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogHtmlStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::WebContent, ATitle, AStream, TDataMode::Text);
}

// Bytes of unknown content may hold zeros and control characters, so they go out as a hex dump
// instead of as text.
void TUlvexLogger::LogBinaryStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::Binary, ATitle, AStream, TDataMode::Hex);
}

void TUlvexLogger::LogBinaryFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), TLogEntryType::Binary, ATitle, AFileName, TDataMode::Hex);
}

// The picture itself does not go into the entry, just its byte count. The JPEG, icon and metafile
// forms below produce the same kind of entry, so a useful title has to name the picture.
void TUlvexLogger::LogBitmapFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogBitmapStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogJpegFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogJpegStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogIconFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogIconStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

void TUlvexLogger::LogMetafileFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), TLogEntryType::Graphic, ATitle, AFileName, TDataMode::Size);
}

void TUlvexLogger::LogMetafileStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::Graphic, ATitle, AStream, TDataMode::Size);
}

// The text goes out as it is for each viewer. In the file and stream forms below the viewer
// matters, because ModeOf turns it into a data mode.
void TUlvexLogger::LogCustomText(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AText,
                                 TUlvexLogEntryType ALogEntryType, TUlvexViewerId) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), ToLog(ALogEntryType), ATitle, AText);
}

// Type and data mode are independent here: the caller's entry type is kept, while the viewer
// decides between hex and text. A Graphic entry sent this way holds the content of the file, not
// its size as in LogBitmapFile.
void TUlvexLogger::LogCustomFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName,
                                 TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), ToLog(ALogEntryType), ATitle, AFileName, ModeOf(AViewerId));
}

void TUlvexLogger::LogCustomStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream,
                                   TUlvexLogEntryType ALogEntryType, TUlvexViewerId AViewerId) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), ToLog(ALogEntryType), ATitle, AStream, ModeOf(AViewerId));
}

// Shares the Source type with LogSource, so in the log a statement looks like any other source
// text.
void TUlvexLogger::LogSql(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASql) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::Source, ATitle, ASql);
}

void TUlvexLogger::LogSource(TUlvexLevel ALevel, std::string_view ATitle, std::string_view ASource, TUlvexSourceId) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::Source, ATitle, ASource);
}

void TUlvexLogger::LogSourceFile(TUlvexLevel ALevel, std::string_view ATitle, std::string_view AFileName,
                                 TUlvexSourceId) {
  if (const auto entry = Wants(ALevel))
    EmitFile(entry.Level(), TLogEntryType::Source, ATitle, AFileName, TDataMode::Text);
}

void TUlvexLogger::LogSourceStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream, TUlvexSourceId) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::Source, ATitle, AStream, TDataMode::Text);
}

// ObjectText runs inside the gate, so describing an object costs nothing while the level is off.
void TUlvexLogger::LogObject(TUlvexLevel ALevel, std::string_view ATitle, const TLogObject& AInstance) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::Object, ATitle, ObjectText(AInstance));
}

void TUlvexLogger::LogStringList(TUlvexLevel ALevel, std::string_view ATitle, const TStringList* AStrings) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::Text, ATitle, StringsText(AStrings));
}

// Produces the same entry as LogBinaryStream: Binary type with a hex dump.
void TUlvexLogger::LogStream(TUlvexLevel ALevel, std::string_view ATitle, TStream* AStream) {
  if (const auto entry = Wants(ALevel))
    EmitStream(entry.Level(), TLogEntryType::Binary, ATitle, AStream, TDataMode::Hex);
}

// The dump is built from the memory itself during this call, so the block must be readable for
// ASize bytes until the call returns.
void TUlvexLogger::LogMemory(TUlvexLevel ALevel, std::string_view ATitle, const void* APointer, int32_t ASize) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::Binary, ATitle, HexDump(APointer, ASize));
}

void TUlvexLogger::LogMemoryStatistic(TUlvexLevel ALevel, std::string_view ATitle) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::MemoryStatistic, ATitle, MemoryStatisticText());
}

// Dereferences Parent(), so the session must have a back end when this is called with the level
// on.
void TUlvexLogger::LogSystem(TUlvexLevel ALevel, std::string_view ATitle) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::System, ATitle, SystemText(*Parent()));
}

void TUlvexLogger::LogDataSet(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet, bool) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::DatabaseResult, ATitle, ADataSet != nullptr ? "(data set)" : "(no data set)");
}

void TUlvexLogger::LogDataSetSchema(TUlvexLevel ALevel, std::string_view ATitle, const TDataSet* ADataSet) {
  if (const auto entry = Wants(ALevel))
    Emit(entry.Level(), TLogEntryType::DatabaseStructure, ATitle, ADataSet != nullptr ? "(data set)" : "(no data set)");
}

} // namespace quil
