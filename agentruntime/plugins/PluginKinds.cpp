/*
 * Splits a kind's export list and finds the kind for a name or a plug-in file by searching the
 * PluginKinds table. The pointers returned lead into that static table, so callers must not free
 * them.
 */
#include "agentruntime/plugins/PluginKinds.h"

#include "platform/rtl/TextCompare.h"

namespace quil {

std::vector<std::string_view> TPluginKind::RequiredExportList() const {
  std::vector<std::string_view> result;
  std::string_view rest = RequiredExports;
  while (!rest.empty()) {
    const auto end = rest.find(' ');
    // An empty piece is skipped, so "A  B" with two spaces still gives just A and B.
    if (end != 0)
      result.push_back(rest.substr(0, end));
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  return result;
}

const TPluginKind* FindPluginKind(std::string_view AName) noexcept {
  for (const TPluginKind& kind : PluginKinds)
    if (kind.Name == AName)
      return &kind;
  return nullptr;
}

namespace {

// Whether the folder ends with the kind's folder, compared by whole names ignoring case, as
// the agent folder's names are on the original platform.
bool LiesIn(const std::filesystem::path& AFolder, std::string_view AKindFolder) {
  std::filesystem::path folder = AFolder;
  const std::filesystem::path kindFolder{std::string(AKindFolder)};
  std::vector<std::string> wanted;
  for (const auto& part : kindFolder)
    wanted.push_back(part.string());
  // Names are compared from the last one backwards: "/x/agent/a/b" lies in "a/b", whatever comes
  // before it.
  for (auto part = wanted.rbegin(); part != wanted.rend(); ++part) {
    if (folder.empty() || !SameText(folder.filename().string(), *part))
      return false;
    folder = folder.parent_path();
  }
  return true;
}

} // namespace

const TPluginKind* PluginKindOfFile(const std::filesystem::path& AFileName) noexcept {
  try {
    std::string extension = AFileName.extension().string();
    if (!extension.empty())
      extension.erase(0, 1);
    const TPluginKind* onlyByExtension = nullptr;
    int withExtension = 0;
    for (const TPluginKind& kind : PluginKinds) {
      if (!SameText(kind.Extension, extension))
        continue;
      if (LiesIn(AFileName.parent_path(), kind.Folder))
        return &kind;
      // Kept in case no folder matches; it counts only if a single kind has this extension.
      onlyByExtension = &kind;
      ++withExtension;
    }
    return withExtension == 1 ? onlyByExtension : nullptr;
  } catch (...) {
    // The path operations may allocate and throw, which must not leave a noexcept function.
    return nullptr;
  }
}

} // namespace quil
