#pragma once
// A local account made for one test (useradd, chpasswd) and removed after it. Its name is the
// one given with the process's number after it, as the machine's accounts are shared by every
// test process on it.

#include "platform/rtl/AtomicFile.h"
#include "platform/windows/ServiceControlInternal.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quil::test {

class TTestAccount {
public:
  TTestAccount(const std::string& AName, const std::string& APassword) : FName(AName + std::to_string(::getpid())) {
    (void)platform::RunProgram({"userdel", FName}); // an account left by an earlier run
    FMade = Retried({"useradd", "-M", "-s", "/usr/sbin/nologin", FName}) && SetPassword(APassword);
  }
  ~TTestAccount() { Retried({"userdel", FName}); }
  TTestAccount(const TTestAccount&) = delete;
  TTestAccount& operator=(const TTestAccount&) = delete;
  bool Made() const { return FMade; }
  const std::string& Name() const { return FName; }

private:
  // The account tools refuse while another process holds the password files' lock.
  static bool Retried(const std::vector<std::string>& AArgs) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (platform::RunProgram(AArgs) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool SetPassword(const std::string& APassword) {
    const auto input = TestRoot() / "chpasswd.txt";
    AtomicSaveFile(input.string(), FName + ":" + APassword + "\n");
    return Retried({"sh", "-c", "chpasswd < \"$0\"", input.string()});
  }
  std::string FName;
  bool FMade = false;
};

} // namespace quil::test
