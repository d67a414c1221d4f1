// The file log on a full disk: what it loses is counted and said, and no entry is torn.

#include "platform/logging/LogBackend.h"
#include "tests/platform/SmallTmpfs.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace quil;
namespace fs = std::filesystem;

namespace {

// Splits the file into lines and reports separately whether the last one was finished, because
// getline gives the same text with or without a final newline. An empty file counts as finished.
std::vector<std::string> Lines(const fs::path& APath, bool& AEndsWithNewline) {
  std::ifstream in(APath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  AEndsWithNewline = all.empty() || all.back() == '\n';
  std::vector<std::string> lines;
  std::istringstream split(all);
  for (std::string line; std::getline(split, line);)
    lines.push_back(line);
  return lines;
}

} // namespace

TEST(FullDiskLog, CountsWhatItDroppedAndWritesNoTornEntry) {
  quil::test::TempDir dir;
  quil::test::TSmallTmpfs disk(dir / "disk", "64k");
  if (!disk.Mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Reason();
  const fs::path filler = disk.Path() / "filler";
  {
    // The filler takes 32 of the 64 KiB, which leaves the log less than it needs: the x runs
    // average 61.5 characters, so 600 entries carry 36900 bytes of them alone. The inner scope
    // closes the stream before the log starts.
    std::ofstream out(filler, std::ios::binary);
    out << std::string(32 * 1024, 'f');
  }
  const fs::path log = disk.Path() / "agent.sil";
  TLogBackend backend("app");
  backend.SetEnabled(true);
  backend.SetConnections("file(filename=\"" + log.string() + "\")");
  TLogSession session(&backend, "s");
  session.SetActive(true);
  // Uneven sizes, so that the disk fills up in the middle of an entry.
  for (int i = 0; i < 600; ++i) {
    session.Send(TLogLevel::Warning, TLogEntryType::Warning,
                 "entry " + std::to_string(i) + " " + std::string(37 + i % 50, 'x'));
    // Flushes at 0, 50, 100 and so on, so no more than 50 entries wait in the queue at a time.
    if (i % 50 == 0)
      backend.Flush();
  }
  backend.Flush();
  // Taken while the disk is still full, since the notice written after the filler is gone must
  // name this same number.
  const uint64_t lost = backend.LostCount();
  EXPECT_GT(lost, 0u);

  fs::remove(filler);
  session.Send(TLogLevel::Warning, TLogEntryType::Warning, "after the disk had room again");
  backend.Flush();

  bool endsWithNewline = false;
  const std::vector<std::string> lines = Lines(log, endsWithNewline);
  EXPECT_TRUE(endsWithNewline);
  // Both names are allowed because a line may carry the session's name s or the back end's own
  // name app.
  const std::regex entry(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} warning (s|app) \[\d+\] .*)");
  std::size_t written = 0;
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_match(line, entry)) << "torn: " << line;
    // The spaces around the word keep the notice, which says "log entries", and the closing
    // message out of the count.
    written += line.find(" entry ") != std::string::npos;
  }
  ASSERT_GE(lines.size(), 2u);
  // The notice stands directly before the first entry that fits again, so the gap shows at its
  // place in the log.
  EXPECT_NE(
      lines[lines.size() - 2].find(std::to_string(lost) + " log entries dropped: the output could not be written"),
      std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_NE(lines.back().find("after the disk had room again"), std::string::npos);
  EXPECT_EQ(600u, written + lost) << "every entry is either in the file or counted";
}
