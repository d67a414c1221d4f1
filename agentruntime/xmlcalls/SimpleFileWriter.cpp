/*
 * Saves streamed answer parts as files, one for each ReadStreamAnswer call. The part's index picks
 * a name from the writer's own list or the caller's; the name then passes the allowed names, the
 * path checks and the target folder before anything is written. An index or name that does not fit
 * its list is logged and the part dropped, while a refused path raises.
 */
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
  // On Linux a backslash is an ordinary character: unconverted, "..\x" would be a single component
  // and HasParentStep would miss the step up.
  std::replace(AName.begin(), AName.end(), '\\', '/');
  return std::filesystem::path(AName);
}

bool HasParentStep(const std::filesystem::path& APath) {
  return std::any_of(APath.begin(), APath.end(), [](const std::filesystem::path& p) { return p == ".."; });
}

// Compares whole components, not text: "/data/in/a.txt" lies below "/data/in", but
// "/data/inbox/a.txt" does not, nor does the folder itself, as a component must be left over.
bool LiesBelow(const std::filesystem::path& APath, const std::filesystem::path& AFolder) {
  const auto path = APath.lexically_normal();
  const auto folder = AFolder.lexically_normal();
  auto pathIt = path.begin();
  for (auto it = folder.begin(); it != folder.end(); ++it, ++pathIt) {
    if (it->empty())
      continue; // a trailing separator
    if (pathIt == path.end() || *pathIt != *it)
      return false;
  }
  return pathIt != path.end();
}

} // namespace

TSimpleFileWriter::TSimpleFileWriter(const std::string& ATargetFile)
    : FOwnedFiles{ATargetFile}, FTargetFiles(&FOwnedFiles) {}

TSimpleFileWriter::TSimpleFileWriter(std::vector<std::string>& ATargetFiles, std::string ATargetDir,
                                     bool AAutoNameFiles)
    : FTargetFiles(&ATargetFiles), FAutoNameFiles(AAutoNameFiles), FTargetDir(std::move(ATargetDir)) {}

void TSimpleFileWriter::ReadStreamAnswer(TObject*, TStream& AStream, int AIndex) {
  const auto log = UlvexLogger();
  const auto track = log->TrackMethod(this, "ReadStreamAnswer");
  if (FAutoNameFiles)
    FTargetFiles->push_back((AsPath(FTargetDir) / NewGuidString()).string());
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= FTargetFiles->size()) {
    log->LogError("No file name for streamed part %d of the answer; it is not written", AIndex);
    return;
  }
  // Bound only after the push_back above, which may move the list's strings.
  const std::string& name = (*FTargetFiles)[static_cast<std::size_t>(AIndex)];
  std::filesystem::path file = AsPath(name);
  if (!FAllowedNames.empty()) {
    const auto allowed = std::find_if(FAllowedNames.begin(), FAllowedNames.end(),
                                      [&name](const std::string& AName) { return SameText(AName, name); });
    if (allowed == FAllowedNames.end()) {
      log->LogError("Streamed part %d of the answer is named [%s], which is not a file the answer may carry; it is "
                    "not written",
                    AIndex, name);
      return;
    }
    file = AsPath(*allowed);
  }
  // Tests the name as given, before LiesBelow could normalize ".." away; "sub/" is refused too, as
  // it has no file name.
  if (file.empty() || !file.has_filename() || HasParentStep(file))
    throw ESimpleFileWriterError::CreateFmt("Refused to write streamed part {} to [{}]", AIndex, name);
  if (!FTargetDir.empty()) {
    // Joining an absolute path with "/" would discard the folder, so only relative names are
    // joined.
    if (!file.is_absolute())
      file = AsPath(FTargetDir) / file;
    else if (!LiesBelow(file, AsPath(FTargetDir)))
      throw ESimpleFileWriterError::CreateFmt("Refused to write streamed part {} to [{}] outside of [{}]", AIndex, name,
                                              FTargetDir);
  }
  // A bare name without a target folder has no parent to create.
  if (file.has_parent_path())
    std::filesystem::create_directories(file.parent_path());
  AtomicSaveFile(file.string(), [&AStream](TStream& ATarget) {
    // Rewinds, so the copy starts at the part's first byte wherever the stream stood.
    AStream.SetPosition(0);
    ATarget.CopyFrom(AStream, 0);
  });
}

} // namespace quil
