#include "agentruntime/xmlcalls/SimpleFileWriter.h"

#include <algorithm>
#include <filesystem>

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// The system's names may carry Windows separators.
std::filesystem::path AsPath(std::string AName) {
  std::replace(AName.begin(), AName.end(), '\\', '/');
  return std::filesystem::path(AName);
}

bool HasParentStep(const std::filesystem::path& APath) {
  return std::any_of(APath.begin(), APath.end(), [](const std::filesystem::path& p) { return p == ".."; });
}

bool LiesBelow(const std::filesystem::path& APath, const std::filesystem::path& AFolder) {
  const auto LPath = APath.lexically_normal();
  const auto LFolder = AFolder.lexically_normal();
  auto LPathIt = LPath.begin();
  for (auto LIt = LFolder.begin(); LIt != LFolder.end(); ++LIt, ++LPathIt) {
    if (LIt->empty()) continue; // a trailing separator
    if (LPathIt == LPath.end() || *LPathIt != *LIt) return false;
  }
  return LPathIt != LPath.end();
}

} // namespace

TSimpleFileWriter::TSimpleFileWriter(const std::string& ATargetFile)
    : FOwnedFiles{ATargetFile}, FTargetFiles(&FOwnedFiles) {}

TSimpleFileWriter::TSimpleFileWriter(std::vector<std::string>& ATargetFiles, std::string ATargetDir,
                                     bool AAutoNameFiles)
    : FTargetFiles(&ATargetFiles), FAutoNameFiles(AAutoNameFiles), FTargetDir(std::move(ATargetDir)) {}

void TSimpleFileWriter::ReadStreamAnswer(TObject*, TStream& AStream, int AIndex) {
  const auto LLog = UlvexLogger();
  const auto LTrack = LLog->TrackMethod(this, "ReadStreamAnswer");
  if (FAutoNameFiles) FTargetFiles->push_back((AsPath(FTargetDir) / NewGuidString()).string());
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= FTargetFiles->size()) {
    LLog->LogError("No file name for streamed part %d of the answer; it is not written", AIndex);
    return;
  }
  const std::string& LName = (*FTargetFiles)[static_cast<std::size_t>(AIndex)];
  std::filesystem::path LFile = AsPath(LName);
  if (!FAllowedNames.empty()) {
    const auto LAllowed = std::find_if(FAllowedNames.begin(), FAllowedNames.end(),
                                       [&LName](const std::string& AName) { return SameText(AName, LName); });
    if (LAllowed == FAllowedNames.end()) {
      LLog->LogError("Streamed part %d of the answer is named [%s], which is not a file the answer may carry; it is "
                     "not written",
                     AIndex, LName);
      return;
    }
    LFile = AsPath(*LAllowed);
  }
  if (LFile.empty() || !LFile.has_filename() || HasParentStep(LFile))
    throw ESimpleFileWriterError::CreateFmt("Refused to write streamed part {} to [{}]", AIndex, LName);
  if (!FTargetDir.empty()) {
    if (!LFile.is_absolute())
      LFile = AsPath(FTargetDir) / LFile;
    else if (!LiesBelow(LFile, AsPath(FTargetDir)))
      throw ESimpleFileWriterError::CreateFmt("Refused to write streamed part {} to [{}] outside of [{}]", AIndex,
                                              LName, FTargetDir);
  }
  if (LFile.has_parent_path()) std::filesystem::create_directories(LFile.parent_path());
  AtomicSaveFile(LFile.string(), [&AStream](TStream& ATarget) {
    AStream.SetPosition(0);
    ATarget.CopyFrom(AStream, 0);
  });
}

} // namespace quil
