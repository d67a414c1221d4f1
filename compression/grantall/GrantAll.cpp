#include "compression/grantall/GrantAll.h"

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WindowsErrors.h"

#include <acl/libacl.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::grantall {

namespace {

constexpr const char* MethodName = "SetAllRightsForEverybody";

[[noreturn]] void RaiseLastOSError(const std::string& AWhat) {
  const int code = WindowsErrorFromErrno(errno);
  throw EOSError(fmt::format("{}: {}", AWhat, SysErrorMessage(code)), code);
}

class TAcl {
public:
  explicit TAcl(acl_t AAcl) : FAcl(AAcl) {}
  ~TAcl() {
    if (FAcl != nullptr)
      acl_free(FAcl);
  }
  TAcl(const TAcl&) = delete;
  TAcl& operator=(const TAcl&) = delete;
  acl_t Get() const { return FAcl; }
  explicit operator bool() const { return FAcl != nullptr; }

private:
  acl_t FAcl;
};

// Adds the rights to every entry, so that no user, group or the mask holds anyone back.
void AddToEveryEntry(acl_t AAcl, bool AExecute, bool AWrite) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(AAcl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_permset_t permset;
    if (acl_get_permset(entry, &permset) != 0)
      RaiseLastOSError("acl_get_permset");
    acl_add_perm(permset, ACL_READ);
    if (AExecute)
      acl_add_perm(permset, ACL_EXECUTE);
    if (AWrite)
      acl_add_perm(permset, ACL_WRITE);
    if (acl_set_permset(entry, permset) != 0)
      RaiseLastOSError("acl_set_permset");
  }
}

void Grant(const std::string& APath, bool AWrite) {
  // Work on the object opened once, so that a rename under us cannot redirect the change.
  int fd = ::open(APath.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0)
    RaiseLastOSError(fmt::format("Cannot open \"{}\"", APath));
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    RaiseLastOSError(fmt::format("Cannot read \"{}\"", APath));
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  bool isDirectory = S_ISDIR(st.st_mode);
  // Execute where it means something: folders, and files somebody may already run.
  bool execute = isDirectory || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  // Writing into a folder lets one add files, not remove or rename those of others: the
  // folder is made sticky before anyone else may write into it.
  const mode_t sticky = isDirectory && AWrite ? S_ISVTX : 0;
  if (sticky != 0 && (st.st_mode & S_ISVTX) == 0 && ::chmod(self.c_str(), (st.st_mode & 07777) | S_ISVTX) != 0)
    RaiseLastOSError(fmt::format("Cannot set the rights of \"{}\"", APath));

  TAcl access(acl_get_file(self.c_str(), ACL_TYPE_ACCESS));
  if (!access && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
    // A file system without access lists: the mode bits are all there is to widen.
    mode_t add = S_IRUSR | S_IRGRP | S_IROTH | sticky;
    if (execute)
      add |= S_IXUSR | S_IXGRP | S_IXOTH;
    if (AWrite)
      add |= S_IWUSR | S_IWGRP | S_IWOTH;
    if (::chmod(self.c_str(), (st.st_mode & 07777) | add) != 0)
      RaiseLastOSError(fmt::format("Cannot set the rights of \"{}\"", APath));
    if (isDirectory)
      UlvexLogger()->LogWarning(
          fmt::format("\"{}\" cannot pass its rights on: its file system has no access lists", APath));
    return;
  }
  if (!access)
    RaiseLastOSError(fmt::format("Cannot read the rights of \"{}\"", APath));
  AddToEveryEntry(access.Get(), execute, AWrite);
  if (acl_set_file(self.c_str(), ACL_TYPE_ACCESS, access.Get()) != 0)
    RaiseLastOSError(fmt::format("Cannot set the rights of \"{}\"", APath));
  if (!isDirectory)
    return;

  TAcl inherited(acl_get_file(self.c_str(), ACL_TYPE_DEFAULT));
  if (!inherited)
    RaiseLastOSError(fmt::format("Cannot read the inherited rights of \"{}\"", APath));
  TAcl fresh(acl_entries(inherited.Get()) > 0 ? nullptr : acl_dup(access.Get()));
  acl_t target = fresh ? fresh.Get() : inherited.Get();
  AddToEveryEntry(target, true, AWrite);
  if (acl_set_file(self.c_str(), ACL_TYPE_DEFAULT, target) != 0)
    RaiseLastOSError(fmt::format("Cannot set the inherited rights of \"{}\"", APath));
}

} // namespace

} // namespace quil::grantall

extern "C" bool SetAllRightsForEverybody(const char* ADirOrFileName, bool AIncludeWritePrivilege) {
  using namespace quil;
  auto log = UlvexLogger();
  log->EnterMethod(TUlvexLevel::lvDebug, grantall::MethodName);
  bool done = false;
  try {
    if (ADirOrFileName == nullptr || *ADirOrFileName == '\0')
      throw EArgumentException("Parameter [ADirOrFileName] is empty");
    grantall::Grant(ADirOrFileName, AIncludeWritePrivilege);
    done = true;
  } catch (const std::exception& e) {
    log->LogException(e, "");
  } catch (...) {
    log->LogException("");
  }
  log->LeaveMethod(TUlvexLevel::lvDebug, grantall::MethodName);
  return done;
}
