#pragma once
// Real peers of the network tests: child programs whose first output line says they are
// ready, and test certificates made with openssl.

#include "tests/support/TestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quil::test {

// A program started with its output on a pipe; killed and reaped when the object goes.
class TPeerProcess {
public:
  explicit TPeerProcess(const std::vector<std::string>& AArgs) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : AArgs)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start " + AArgs[0]);
    }
    FOut = ::fdopen(fds[0], "r");
  }
  ~TPeerProcess() {
    ::kill(FPid, SIGTERM);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    if (FOut != nullptr)
      std::fclose(FOut);
  }
  TPeerProcess(const TPeerProcess&) = delete;
  TPeerProcess& operator=(const TPeerProcess&) = delete;

  // The next output line without its end; empty at the end of the output.
  std::string ReadLine() {
    char line[4096];
    if (std::fgets(line, sizeof line, FOut) == nullptr)
      return {};
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    return text;
  }
  // Reads lines until one starts with APrefix; answers that line.
  std::string WaitForLine(const std::string& APrefix) {
    for (;;) {
      std::string line = ReadLine();
      if (line.rfind(APrefix, 0) == 0)
        return line;
      if (line.empty() && std::feof(FOut))
        throw std::runtime_error("peer ended before \"" + APrefix + "\"");
    }
  }

private:
  pid_t FPid = -1;
  std::FILE* FOut = nullptr;
};

inline void RunOrFail(const std::string& ACommand) {
  if (std::system(ACommand.c_str()) != 0)
    throw std::runtime_error("failed: " + ACommand);
}

// A CA and a server certificate for localhost and 127.0.0.1 signed by it, as files of ADir:
// <prefix>ca.crt, <prefix>server.crt, <prefix>server.key.
inline void MakeCertificates(const std::filesystem::path& ADir, const std::string& APrefix = "") {
  const std::string d = ADir.string() + "/" + APrefix;
  const std::string quiet = " >/dev/null 2>&1";
  RunOrFail("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + APrefix +
            "Test CA' -keyout " + d + "ca.key -out " + d + "ca.crt" + quiet);
  RunOrFail("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost -keyout " + d +
            "server.key -out " + d + "server.csr" + quiet);
  RunOrFail("printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > " + d + "ext.cnf");
  RunOrFail("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.crt -CAkey " + d +
            "ca.key -CAcreateserial -days 2 -out " + d + "server.crt -extfile " + d + "ext.cnf" + quiet);
}

// The TLS 1.2 cipher list the agent configures.
inline const char* kAgentCipherList =
    "ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-SHA256:ECDHE-RSA-AES256-SHA384:"
    "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384:DHE-DSS-AES128-SHA256:"
    "DHE-DSS-AES256-SHA256:DHE-DSS-AES128-GCM-SHA256:DHE-DSS-AES256-GCM-SHA384:"
    "DHE-RSA-AES128-SHA256:DHE-RSA-AES256-SHA256:DHE-RSA-AES128-GCM-SHA256:"
    "DHE-RSA-AES256-GCM-SHA384:DH-DSS-AES128-SHA256:DH-DSS-AES256-SHA256:"
    "DH-DSS-AES128-GCM-SHA256:DH-DSS-AES256-GCM-SHA384:DH-RSA-AES128-SHA256:"
    "DH-RSA-AES256-SHA256:DH-RSA-AES128-GCM-SHA256:DH-RSA-AES256-GCM-SHA384:"
    "!RC4:!eNULL:!aNULL:!CAMELLIA:@STRENGTH";

} // namespace quil::test
