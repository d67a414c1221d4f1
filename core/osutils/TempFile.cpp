/*
 * Gives each process a private folder named after its process ID and clears away those left by
 * ended processes. A named mutex, kept as long as the object, tells other processes that the
 * folder is in use; CleanUp probes the mutexes of the others to decide what to delete. The free
 * functions share one object, built on first use. If its setup fails, FPath stays empty for good:
 * Path returns an empty string, while GetTempFilename and GetTempDir raise.
 */
#include "core/osutils/TempFile.h"

#include "core/logging/UlvexLogger.h"
#include "core/osutils/IOUtils.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/FileOps.h"

#include "platform/Posix.h"
#include "platform/windows/Security.h"

#include <cerrno>
#include <vector>

namespace quil {

namespace fs = std::filesystem;

TPrivateTempDirectory::TPrivateTempDirectory(fs::path ABase)
    : FBase(std::move(ABase)), FProcessId(std::to_string(platform::ProcessId())) {
  try {
    // Created before the folder, so that another process's CleanUp does not find the folder
    // without its mutex and delete it.
    FMutex = std::make_unique<TNamedMutex>(MutexName(FProcessId));
  } catch (const Exception& e) {
    UlvexLogger()->LogException(e, "while creating the temp-directory lock");
  }
  const fs::path path = FBase / FProcessId;
  FPath = path.string() + "/";
  if (!FMutex || !EnsureFolder()) {
    FPath.clear();
    UlvexLogger()->LogWarning("Could not create directory \"%s\"", path.string());
    return;
  }
  CleanUp();
}

TPrivateTempDirectory::~TPrivateTempDirectory() {
  if (!FPath.empty())
    (void)platform::RemoveTree(FBase / FProcessId); // what stays goes with the next start's CleanUp
  FMutex.reset();
  FPath.clear();
}

std::string TPrivateTempDirectory::MutexName(const std::string& AProcessId) {
  return "Global\\ULVEX_QUIL_TEMPLOCK_" + AProcessId;
}

fs::path TPrivateTempDirectory::DefaultBase() {
  std::string temp = GetWindowsTempPath();
  if (temp.empty())
    return {};
  const auto uid = platform::EffectiveUserId();
  // With /tmp as the temporary folder, root gets /tmp/Ulvex and user 1000 gets /tmp/Ulvex-1000.
  return fs::path(temp) / (uid == 0 ? std::string("Ulvex") : "Ulvex-" + std::to_string(uid));
}

bool TPrivateTempDirectory::EnsureFolder() const {
  if (FBase.empty())
    return false;
  std::error_code ec;
  fs::create_directories(FBase.parent_path(), ec);
  // The base comes first: the process's folder is made only below a base that has passed.
  return platform::EnsurePrivateFolder(FBase, true) && platform::EnsurePrivateFolder(FBase / FProcessId, true);
}

std::string TPrivateTempDirectory::Path() const {
  if (FPath.empty() || !EnsureFolder())
    return {};
  return FPath;
}

std::string TPrivateTempDirectory::GetTempFilename() const {
  std::string folder = Path();
  if (folder.empty())
    throw EInOutError("No private temporary directory");
  std::string name = folder + NewGuidString();
  (void)platform::RemoveTree(name); // a name left standing fails the caller's create
  return name;
}

std::string TPrivateTempDirectory::GetTempDir() const {
  std::string name = GetTempFilename();
  std::error_code ec;
  // An existing folder makes create_directory return false without setting an error, so EEXIST is
  // reported in that case.
  if (!fs::create_directory(name, ec))
    throw EInOutError(SysErrorMessage(WindowsErrorFromErrno(ec ? ec.value() : EEXIST)));
  fs::permissions(name, fs::perms::owner_all, ec);
  return name + "/";
}

void TPrivateTempDirectory::CleanUp() {
  try {
    std::vector<std::string> others;
    std::error_code ec;
    for (fs::directory_iterator it(FBase, ec), end; !ec && it != end; it.increment(ec)) {
      // Only real folders: a link is never taken for one.
      if (it->symlink_status().type() == fs::file_type::directory && it->path().filename() != FProcessId)
        others.push_back(it->path().filename().string());
    }
    if (ec)
      throw EInOutError(ec.message());
    // The names are gathered first because removing entries during a directory iteration leaves
    // open what the iterator still sees. A folder is judged by its mutex alone, not by whether its
    // name is a number, so nothing else may be kept in the base.
    for (const auto& name : others) {
      int error = 0;
      if (TNamedMutex::OpenExisting(MutexName(name), &error) || error == ERROR_ACCESS_DENIED)
        continue; // its process is alive
      const fs::path folder = FBase / name;
      if (platform::RemoveTree(folder) != 0)
        UlvexLogger()->LogWarning("Could not delete directory \"%s\"", folder.string());
    }
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "while iterating existing temp-directories");
  }
}

namespace {

const TPrivateTempDirectory& ProcessTempDirectory() {
  static TPrivateTempDirectory directory(TPrivateTempDirectory::DefaultBase());
  return directory;
}

} // namespace

std::string PrivateTempPath() {
  return ProcessTempDirectory().Path();
}
std::string GetBaseTempDir() {
  return ProcessTempDirectory().Path();
}
std::string GetTempFilename() {
  return ProcessTempDirectory().GetTempFilename();
}
std::string GetTempDir() {
  return ProcessTempDirectory().GetTempDir();
}

} // namespace quil
