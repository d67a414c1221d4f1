/*
 * Holds a block of data either in memory or in a temporary file that the object creates and
 * deletes. The methods share this one main stream and its position: the version header is written
 * ahead of the data, and when the check finds it, the position is left just behind it. Loading
 * replaces the content, adding appends to it, and whole-stream copies rewind their source.
 */
#include "agentruntime/streams/StreamObjectList.h"

#include "core/osutils/TempFile.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/TextCompare.h"

#include <cstdio>
#include <filesystem>
#include <fmt/format.h>

namespace quil {

namespace {

// The header is a text field of the GUID (4 + 38 bytes): a shorter stream has none.
constexpr int64_t MinVersionedSize = 41;

// Moves both positions: the source is read from its start whatever its position was, while the
// target is written from where it stands, so callers place the target first.
void CopyWhole(TStream& ASource, TStream& ADest) {
  ASource.SetPosition(0);
  if (ASource.GetSize() > 0)
    ADest.CopyFrom(ASource, ASource.GetSize());
}

} // namespace

TStreamObjectBase::TStreamObjectBase(bool AUseFileStream) : FUseFileStream(AUseFileStream) {
  if (FUseFileStream) {
    FFsFile = GetTempFilename();
    OpenFileStream(fmCreate);
  } else {
    FMainStream = std::make_unique<TMemoryStream>();
  }
}

TStreamObjectBase::~TStreamObjectBase() {
  // The stream goes first, so that the file is closed when it is removed.
  FMainStream.reset();
  if (!FFsFile.empty())
    std::remove(FFsFile.c_str());
}

void TStreamObjectBase::OpenFileStream(uint16_t AMode) {
  // Without this, the old stream would stay open until the new one had been made on the same file.
  FMainStream.reset();
  FMainStream = std::make_unique<TFileStream>(FFsFile, AMode, 0600);
}

TStream& TStreamObjectBase::GetStream() {
  FMainStream->SetPosition(0);
  return *FMainStream;
}

void TStreamObjectBase::AddStream(TStream& AStream) {
  FMainStream->Seek(0, TSeekOrigin::soEnd);
  CopyWhole(AStream, *FMainStream);
}

void TStreamObjectBase::WriteVersionHeader() {
  if (!FUseFileStream)
    FMainStream->SetSize(0);
  quil::AddField(StreamObjectVersionGuid, *FMainStream);
  quil::AddField(FVersion, *FMainStream);
}

void TStreamObjectBase::CheckVersion() {
  if (FMainStream->GetSize() <= MinVersionedSize)
    return;
  try {
    FMainStream->SetPosition(0);
    if (SameText(quil::ReadString(*FMainStream), StreamObjectVersionGuid)) {
      FIsVersionedStream = true;
      FCurrentVersion = quil::ReadCardinal(*FMainStream);
      return;
    }
  } catch (const std::exception&) {
    // An unversioned stream starts with its data.
  }
  FMainStream->SetPosition(0);
}

// Takes an entry to need at least one byte: with 120 bytes left, a count of 120 passes and 121
// raises EReadError. The 64-bit cast holds the full range of the count, so a large one cannot turn
// negative.
void TStreamObjectBase::CheckEntryCount(uint32_t ACount) {
  const int64_t remaining = FMainStream->GetSize() - FMainStream->GetPosition();
  if (static_cast<int64_t>(ACount) > remaining)
    throw EReadError(fmt::format("Entry count {} does not fit the {} bytes that remain", ACount, remaining));
}

void TStreamObjectBase::CompressStream() {
  if (FUseFileStream)
    return;
  ZipStreamContent(*FMainStream);
}

void TStreamObjectBase::UnCompressStream() {
  if (FUseFileStream)
    return;
  if (FMainStream->GetSize() == 0) {
    UlvexLogger()->LogError("Stream is empty");
    return;
  }
  UnZipStreamContent(*FMainStream);
}

bool TStreamObjectBase::LoadStream(TStream* AStream, bool /*AResetSourcePos*/) {
  // Checked before anything is cleared, so a null or empty source leaves the present content as it
  // was.
  if (AStream == nullptr || AStream->GetSize() == 0)
    return false;
  FMainStream->SetSize(0);
  FMainStream->SetPosition(0);
  CopyWhole(*AStream, *FMainStream);
  FMainStream->SetPosition(0);
  return true;
}

bool TStreamObjectBase::LoadFromStream(TStream* AStream, bool AResetSourcePos) {
  return LoadStream(AStream, AResetSourcePos);
}

void TStreamObjectBase::SaveToStream(TStream& AStream) {
  if (auto* memory = dynamic_cast<TMemoryStream*>(&AStream))
    memory->SetSize(0);
  AStream.SetPosition(0);
  CopyWhole(*FMainStream, AStream);
  AStream.SetPosition(0);
}

bool TStreamObjectBase::LoadFromFile(const std::string& AFileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(AFileName, ec))
    return false;
  try {
    // The file is read whole before the current content is given up, so a failed read leaves that
    // content in place.
    TMemoryStream content;
    content.LoadFromFile(AFileName);
    if (FUseFileStream) {
      FMainStream.reset();
      std::remove(FFsFile.c_str());
      OpenFileStream(fmCreate);
    } else {
      FMainStream->SetSize(0);
    }
    FMainStream->SetPosition(0);
    CopyWhole(content, *FMainStream);
    FMainStream->SetPosition(0);
    return true;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "LoadFromFile");
    return false;
  }
}

bool TStreamObjectBase::SaveToFile(const std::string& AFileName) {
  try {
    AtomicSaveFile(AFileName, [this](TStream& ATarget) { CopyWhole(*FMainStream, ATarget); });
    // The copy left the main stream at its end; later reads start from the beginning again.
    FMainStream->SetPosition(0);
    return true;
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "SaveToFile");
    return false;
  }
}

} // namespace quil
