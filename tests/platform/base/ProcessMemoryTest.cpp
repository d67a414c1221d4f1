#include "platform/ProcessMemory.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace quil;
using quil::platform::ReleaseStartupMemory;

// Relocated read-only data is a private file mapping that was written and then made read-only:
// its pages must keep what was written, which dropping them instead of paging them out loses.
TEST(ProcessMemory, TheReleaseKeepsWrittenAndUnwrittenFilePages) {
  test::TempDir dir;
  const std::string path = (dir.Path() / "pages").string();
  const std::string content(3 * 4096, 'f');
  std::ofstream(path, std::ios::binary) << content;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto* relocated = static_cast<char*>(::mmap(nullptr, content.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
  auto* plain = static_cast<char*>(::mmap(nullptr, content.size(), PROT_READ, MAP_PRIVATE, fd, 0));
  ::close(fd);
  ASSERT_NE(relocated, MAP_FAILED);
  ASSERT_NE(plain, MAP_FAILED);
  relocated[4096] = 'r';
  ASSERT_EQ(::mprotect(relocated, content.size(), PROT_READ), 0);
  ASSERT_EQ(plain[8191], 'f');

  ReleaseStartupMemory();

  EXPECT_EQ(relocated[4096], 'r');
  EXPECT_EQ(relocated[0], 'f');
  EXPECT_EQ(plain[8191], 'f');
  ::munmap(relocated, content.size());
  ::munmap(plain, content.size());
}
