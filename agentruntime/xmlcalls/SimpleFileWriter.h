#pragma once
// Writes each further streamed part of an answer to a file of its own.

#include <string>
#include <vector>

#include "model/servercalls/ServerCommandXML.h"

namespace quil {

// A name the writer will not write to.
QUIL_DECLARE_EXCEPTION(ESimpleFileWriterError, Exception);

// Part n goes to the n-th name of the list; with auto naming every part gets a new braced GUID
// in the target folder, appended to the list. With a target folder, relative names are taken
// below it and absolute ones must lie below it; ".." is refused everywhere, so an answer can
// never choose where the agent writes. A part without a name is not written. With a list of
// allowed names, a part is written only under one of them (ignoring case, spelled as listed,
// directly in the target folder); any other is logged and skipped.
class TSimpleFileWriter : public IStreamAnswerReader {
public:
  explicit TSimpleFileWriter(const std::string& ATargetFile);
  // The list stays the caller's and must outlive the writer.
  TSimpleFileWriter(std::vector<std::string>& ATargetFiles, std::string ATargetDir, bool AAutoNameFiles);

  bool GetAutoNameFiles() const noexcept { return FAutoNameFiles; }
  void SetAutoNameFiles(bool AValue) noexcept { FAutoNameFiles = AValue; }
  const std::string& GetTargetDir() const noexcept { return FTargetDir; }
  void SetTargetDir(std::string AValue) { FTargetDir = std::move(AValue); }
  void SetAllowedNames(std::vector<std::string> ANames) { FAllowedNames = std::move(ANames); }

  // Replaces the file whole; file-system errors and refused names raise.
  void ReadStreamAnswer(TObject* ACall, TStream& AStream, int AIndex) override;

private:
  std::vector<std::string> FOwnedFiles;
  std::vector<std::string>* FTargetFiles;
  bool FAutoNameFiles = false;
  std::string FTargetDir;
  std::vector<std::string> FAllowedNames; // empty: any name below the target folder
};

} // namespace quil
