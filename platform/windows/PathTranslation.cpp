/*
 * Turns Windows paths into Linux ones by working on the text alone. ToLinuxPath strips a long-path
 * prefix, swaps the slashes and then renames a library or program by its last component. Both
 * ToAgentPath forms build on it and anchor relative results.
 */
#include "platform/windows/PathTranslation.h"

#include "platform/PlatformPaths.h"
#include "platform/rtl/TextCompare.h"

namespace quil::platform {

namespace {

bool EndsWithText(std::string_view AText, std::string_view AEnd) {
  return AText.size() >= AEnd.size() && SameText(AText.substr(AText.size() - AEnd.size()), AEnd);
}

bool IsDriveQualified(std::string_view APath) {
  return APath.size() >= 2 && APath[1] == ':' &&
         ((APath[0] >= 'A' && APath[0] <= 'Z') || (APath[0] >= 'a' && APath[0] <= 'z'));
}

} // namespace

std::string ToLinuxPath(std::string_view AWindowsPath) {
  std::string_view path = AWindowsPath;
  std::string result;
  // The longer prefix is tested first, because the shorter one matches it too and would leave
  // "UNC/srv/x" behind.
  if (path.starts_with("\\\\?\\UNC\\")) {
    result = "//";
    path.remove_prefix(8);
  } else if (path.starts_with("\\\\?\\")) {
    path.remove_prefix(4);
  }
  result.append(path);
  for (char& c : result) {
    if (c == '\\')
      c = '/';
  }

  std::size_t slash = result.rfind('/');
  std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string_view name = std::string_view(result).substr(nameStart);
  // The length test keeps a bare ".dll" as it is.
  if (name.size() > 4 && EndsWithText(name, ".dll")) {
    std::string stem(name.substr(0, name.size() - 4));
    result.replace(nameStart, std::string::npos, "lib" + stem + ".so");
  } else if (name.size() > 4 && EndsWithText(name, ".exe")) {
    result.resize(result.size() - 4);
  }
  return result;
}

std::filesystem::path ToAgentPath(std::string_view AWindowsPath, const std::filesystem::path& ABaseDir) {
  std::filesystem::path path = ToLinuxPath(AWindowsPath);
  // "C:/x" is not absolute to std::filesystem on Linux, so without the drive test it would land
  // below ABaseDir.
  if (path.is_absolute() || IsDriveQualified(path.native()))
    return path;
  return ABaseDir / path;
}

std::filesystem::path ToAgentPath(std::string_view AWindowsPath) {
  return ToAgentPath(AWindowsPath, ProgramDir());
}

} // namespace quil::platform
