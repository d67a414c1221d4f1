// Rights for every user, seen by getfacl and by a process running as nobody.

#include "compression/grantall/GrantAll.h"
#include "platform/windows/PathTranslation.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Loads the library on the first call and returns the same function pointer from then on. The
// handle is never closed, so the pointer stays valid for the whole run. If the lambda throws, the
// static stays unset and the next call tries again.
decltype(&::SetAllRightsForEverybody) Grant() {
  static auto function = [] {
    // Where the agent service looks for it, in the agent folder.
    std::string path = quil::platform::ToAgentPath("Plugins\\Sys\\GrantAll.dll", QUIL_STAGE_DIR);
    // RTLD_NOW resolves every symbol here, so a library with an unmet dependency fails at this
    // line with a dlerror text and not later inside a call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      throw std::runtime_error(dlerror());
    auto f = reinterpret_cast<decltype(&::SetAllRightsForEverybody)>(dlsym(handle, "SetAllRightsForEverybody"));
    if (f == nullptr)
      throw std::runtime_error("export missing");
    return f;
  }();
  return function;
}

std::string GetFacl(const fs::path& APath) {
  // -c drops the comment header, so the output can be compared as a whole, and -p keeps the
  // leading slash without a warning. Error output is merged in, so a failing getfacl shows up in
  // the assertion message.
  std::string command = "getfacl -cp '" + APath.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr)
    output += buffer;
  pclose(pipe);
  return output;
}

// The mode given to open is cut by the umask, so the chmod at the end sets it exactly. The five
// bytes written are what the child process in the last test expects to read.
void Touch(const fs::path& APath, mode_t AMode) {
  int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, AMode);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "data\n", 5), 5);
  ::close(fd);
  ::chmod(APath.c_str(), AMode);
}

mode_t Mode(const fs::path& APath) {
  struct stat st {};
  ::stat(APath.c_str(), &st);
  // The mask drops the file type but keeps the sticky bit, which the folder test looks for.
  return st.st_mode & 07777;
}

// A folder that every user can reach, unlike the private test root.
class GrantAllTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, hence the writable string and data(). Both
    // folders start closed to other users, so any access they gain comes from the grant or from a
    // test's own chmod.
    std::string tmpl = "/tmp/grantall-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    Root = tmpl;
    Folder = Root / "shared";
    fs::create_directory(Folder);
    ::chmod(Folder.c_str(), 0700);
  }
  void TearDown() override { fs::remove_all(Root); }
  fs::path Root;
  fs::path Folder;
};

TEST_F(GrantAllTest, AFileGetsReadForEveryoneAndKeepsItsOwnersRights) {
  fs::path file = Root / "data.txt";
  fs::path tool = Root / "tool.sh";
  Touch(file, 0600);
  Touch(tool, 0700);
  ASSERT_TRUE(Grant()(file.c_str(), false));
  ASSERT_TRUE(Grant()(tool.c_str(), false));
  // Execute follows the owner's bits: 0600 becomes 0644, while 0700 becomes 0755.
  EXPECT_EQ(Mode(file), 0644u) << "no execute on a plain data file";
  EXPECT_EQ(Mode(tool), 0755u);
  EXPECT_EQ(GetFacl(file), "user::rw-\ngroup::r--\nother::r--\n\n");
  // A second grant on the same file adds write to what the first one gave: 0644 becomes 0666.
  ASSERT_TRUE(Grant()(file.c_str(), true));
  EXPECT_EQ(Mode(file), 0666u);
}

TEST_F(GrantAllTest, AFolderPassesItsRightsToWhatIsCreatedInItLater) {
  ASSERT_TRUE(Grant()(Folder.c_str(), true));
  std::string acl = GetFacl(Folder);
  // The leading newline matters: without it the search would also match inside the
  // "default:other::rwx" line and prove nothing about the folder itself.
  EXPECT_NE(acl.find("\nother::rwx\n"), std::string::npos) << acl;
  EXPECT_NE(acl.find("default:other::rwx\n"), std::string::npos) << acl;
  fs::path later = Folder / "later.txt";
  {
    std::ofstream out(later); // as programs create files, under the process's umask
  }
  // A default ACL takes the place of the umask. The stream asks for 0666, so rwx from the folder's
  // default entry comes down to rw-.
  EXPECT_NE(GetFacl(later).find("other::rw-"), std::string::npos) << GetFacl(later);
  EXPECT_EQ(Mode(Folder) & S_ISVTX, static_cast<mode_t>(S_ISVTX)) << "write on a folder makes it sticky";

  ASSERT_TRUE(Grant()((Root).c_str(), false));
  acl = GetFacl(Root);
  EXPECT_NE(acl.find("\nother::r-x\n"), std::string::npos) << acl;
  EXPECT_NE(acl.find("default:other::r-x\n"), std::string::npos) << acl;
  EXPECT_EQ(Mode(Root) & S_ISVTX, 0u);
}

// Another user's rm, as the tool runs it.
TEST_F(GrantAllTest, AnotherUserAddsFilesToAFolderGrantedWriteButRemovesNoneOfRoots) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  if (::access("/usr/bin/setpriv", X_OK) != 0)
    GTEST_SKIP() << "setpriv is missing";
  ::chmod(Root.c_str(), 0711);
  fs::path file = Folder / "roots.txt";
  Touch(file, 0644);
  ASSERT_TRUE(Grant()(Folder.c_str(), true));
  // Yields the wait status of the command, which is 0 only if it ran and succeeded. Refusals are
  // expected here, so their error text is dropped.
  auto asNobody = [](const std::string& ACommand) {
    return std::system(
        ("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + ACommand + " 2>/dev/null").c_str());
  };
  fs::path own = Folder / "nobodys.txt";
  ASSERT_EQ(asNobody("touch '" + own.string() + "'"), 0) << "the folder takes files of others";
  // Removing or renaming depends on the folder's rights, not the file's. The folder is writable
  // for everyone, so only its sticky bit stops these two commands.
  EXPECT_NE(asNobody("rm -f '" + file.string() + "'"), 0);
  EXPECT_NE(asNobody("mv '" + file.string() + "' '" + (Folder / "moved.txt").string() + "'"), 0);
  EXPECT_TRUE(fs::exists(file)) << "another user removed a file of root's";
  EXPECT_EQ(asNobody("rm -f '" + own.string() + "'"), 0) << "a user still removes their own files";
  EXPECT_FALSE(fs::exists(own));
}

TEST_F(GrantAllTest, ExistingAclEntriesAreWidenedNotReplaced) {
  fs::path file = Root / "acl.txt";
  Touch(file, 0600);
  // Puts a named entry without rights in place first, so the grant has to raise it to r-- while
  // the owner's rw- stays.
  ASSERT_EQ(std::system(("setfacl -m u:nobody:--- '" + file.string() + "'").c_str()), 0);
  ASSERT_TRUE(Grant()(file.c_str(), false));
  std::string acl = GetFacl(file);
  EXPECT_NE(acl.find("user:nobody:r--"), std::string::npos) << acl;
  EXPECT_NE(acl.find("user::rw-"), std::string::npos) << acl;
}

TEST_F(GrantAllTest, AMissingPathAnswersFalse) {
  EXPECT_FALSE(Grant()((Root / "missing").c_str(), false));
  EXPECT_FALSE(Grant()("", true));
  EXPECT_FALSE(Grant()(nullptr, true));
}

TEST_F(GrantAllTest, NobodyReadsTheFileListsTheFolderAndWritesIntoIt) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as nobody";
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ::chmod(Root.c_str(), 0711);
  fs::path file = Folder / "before.txt";
  Touch(file, 0600);
  ASSERT_TRUE(Grant()(file.c_str(), false));
  ASSERT_TRUE(Grant()(Folder.c_str(), true));
  fs::path later = Folder / "after.txt";
  {
    std::ofstream out(later);
    out << "later\n";
  }

  // The change of user can't be undone, so it happens in a child. The child leaves through _exit,
  // which skips the fixture's clean-up and the test framework, and its exit code tells which step
  // failed.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The order is fixed: once setuid has given up root, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
      _exit(10);
    char buffer[16];
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0 || ::read(fd, buffer, sizeof buffer) != 5)
      _exit(11);
    ::close(fd);
    if (::open(file.c_str(), O_WRONLY) >= 0)
      _exit(12); // the file was granted without write
    fd = ::open(later.c_str(), O_RDONLY);
    if (fd < 0)
      _exit(13);
    ::close(fd);
    std::error_code ec;
    // Counts before.txt and after.txt, so it must run before by-nobody.txt is created. If the
    // folder can't be listed, ec is set and the step fails.
    auto count = std::distance(fs::directory_iterator(Folder, ec), fs::directory_iterator());
    if (ec || count != 2)
      _exit(14);
    fd = ::open((Folder / "by-nobody.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
      _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
