#pragma once
// File streams on temporary files named by a new GUID with the extension ".part"; received
// stream fields land in them.

#include "platform/rtl/Classes.h"

#include <memory>
#include <string>

namespace quil {

class TTempFileStream : public TFileStream {
public:
  TTempFileStream(const std::string& AFileName, std::uint16_t AMode, bool ACanBeDeleted);
  // Removes the file after closing it while CanBeDeleted is set.
  ~TTempFileStream() override;

  const std::string& GetFileName() const noexcept { return FFileName; }
  void SetFileName(std::string AValue) { FFileName = std::move(AValue); }
  bool GetCanBeDeleted() const noexcept { return FCanBeDeleted; }
  void SetCanBeDeleted(bool AValue) noexcept { FCanBeDeleted = AValue; }

  // Closes the file and moves it to AFileName, which must not exist yet; the directory is
  // created. A failed move raises EOSError and keeps the temporary file, so nothing is lost.
  // Afterwards the object must only be freed.
  void CloseAndMoveTo(const std::string& AFileName);

  // Closes the descriptor until the stream is used again, at the same position, so that many
  // waiting streams hold no descriptors.
  void Park();
  bool GetParked() const noexcept { return FParked; }

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  void SetSize(std::int64_t ANewSize) override;

private:
  void CloseHandle() noexcept;
  // The open stream: this one, or the file opened again after Park.
  TStream& Active();

  std::unique_ptr<TFileStream> FReopened;
  std::int64_t FParkedPosition = 0;
  bool FParked = false;

  std::string FFileName;
  bool FCanBeDeleted;
};

// A new empty temporary file in ADirectory, created with its missing parents. A blank
// directory, or one where the file cannot be made, means the "packets" folder of the
// process's private temporary folder.
std::unique_ptr<TTempFileStream> GetTempFileStream(const std::string& ADirectory);

// The "packets" folder of the process's private temporary folder, with a trailing "/".
std::string PacketsDirectory();

} // namespace quil
