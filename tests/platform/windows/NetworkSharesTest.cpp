/*
 * Checks the two guards against entry names that could lead out of a target folder: the test for a
 * single name, and the directory listing, which returns the plain names and hands the others back
 * in a separate list.
 */
#include "platform/windows/NetworkShares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

using namespace quil::platform;
using namespace std::string_literals;

TEST(NetworkShares, NamesThatCouldLeaveTheTargetAreNotPlain) {
  // The s suffix keeps embedded zero bytes: "a\0b"s has three characters, while a plain literal
  // would stop at "a", which is a plain name.
  for (const std::string& LName : {""s, "."s, ".."s, "a/b"s, "/"s, "..\\x"s, "a\\b"s, "a\0b"s, "\0"s})
    EXPECT_FALSE(IsPlainEntryName(LName)) << LName;
  for (const std::string& LName : {"a"s, "..."s, ".hidden"s, "a..b"s, "name with blanks.txt"s})
    EXPECT_TRUE(IsPlainEntryName(LName)) << LName;
}

TEST(NetworkShares, ListingLeavesOutAndReportsNamesThatAreNotPlain) {
  const auto LDir = std::filesystem::path(::testing::TempDir()) / "NetListDirectory";
  std::filesystem::remove_all(LDir);
  std::filesystem::create_directories(LDir / "sub");
  std::ofstream(LDir / "ok.txt") << "x";
  // Linux treats the backslash as an ordinary character, so this makes one file inside LDir.
  std::ofstream(LDir / "..\\evil") << "x";
  std::vector<std::string> LDropped;
  auto LEntries = NetListDirectory(LDir.string(), &LDropped);
  std::sort(LEntries.begin(), LEntries.end(), [](const auto& A, const auto& B) { return A.Name < B.Name; });
  ASSERT_EQ(LEntries.size(), 2u);
  EXPECT_EQ(LEntries[0].Name, "ok.txt");
  EXPECT_FALSE(LEntries[0].IsDirectory);
  EXPECT_EQ(LEntries[1].Name, "sub");
  EXPECT_TRUE(LEntries[1].IsDirectory);
  EXPECT_EQ(LDropped, std::vector<std::string>{"..\\evil"});
  std::filesystem::remove_all(LDir);
}
