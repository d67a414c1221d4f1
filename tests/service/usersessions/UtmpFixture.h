#pragma once
// Login-record files written by utmpdump from its text form, and the sessions read from one.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quil::test {

struct TUtmpLine {
  int Pid;
  std::string User;
  std::string Line;
  std::string Time = "2026-12-16T08:00:00,000000+00:00";
  std::string Host = "";
};

inline std::string UtmpText(const std::vector<TUtmpLine>& ALines) {
  std::string text = "[2] [00000] [~~  ] [reboot  ] [~           ] [6.1.0               ] [0.0.0.0        ] "
                     "[2026-12-16T07:00:00,000000+00:00]\n";
  for (const auto& l : ALines) {
    char line[512];
    std::snprintf(line, sizeof line, "[7] [%05d] [%-4s] [%-8s] [%-12s] [%-20s] [%-15s] [%s]\n", l.Pid,
                  l.Line.substr(l.Line.size() > 2 ? l.Line.size() - 2 : 0).c_str(), l.User.c_str(), l.Line.c_str(),
                  l.Host.c_str(), "0.0.0.0", l.Time.c_str());
    text += line;
  }
  return text;
}

// The sessions of the routines under test come from this file while it lives.
class TUtmpFixture {
public:
  explicit TUtmpFixture(const std::vector<TUtmpLine>& ALines) {
    const auto text = FDir.Path() / "utmp.txt";
    std::ofstream(text) << UtmpText(ALines);
    const std::string command = "utmpdump -r < '" + text.string() + "' > '" + File().string() + "' 2>/dev/null";
    EXPECT_EQ(0, std::system(command.c_str()));
    ::setenv("QUIL_UTMP", File().c_str(), 1);
  }
  ~TUtmpFixture() { ::unsetenv("QUIL_UTMP"); }
  std::filesystem::path File() const { return FDir.Path() / "utmp"; }
  // What a command prints for the file.
  std::string Run(const std::string& ACommand) const {
    std::string output;
    if (FILE* pipe = ::popen((ACommand + " 2>/dev/null").c_str(), "r")) {
      char buffer[4096];
      std::size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
      ::pclose(pipe);
    }
    return output;
  }

private:
  TempDir FDir;
};

} // namespace quil::test
