// A desktop communicator for the tests: connects to the pipe given with -Pipe and answers the
// agent's commands. "parley.conf" beside the program sets the run folder ("run=") and the way
// it answers ("mode="): echo (every command's streams back), fail (result code 3 after the
// announcement), hang (no answer to the tear-down), foreign (a child of it connects first).
// It appends one line per command to "parley.log" and keeps the announcement in
// "announce.xml".

#include "platform/windows/NamedPipes.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path Folder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

void Log(const std::string& ALine) {
  std::ofstream(Folder() / "parley.log", std::ios::app) << ALine << "\n";
}

bool Read(int AHandle, void* AData, std::size_t ASize) {
  return quil::platform::PipeReceiveAll(AHandle, AData, ASize, 10000);
}
bool Write(int AHandle, const void* AData, std::size_t ASize) {
  return quil::platform::PipeSendAll(AHandle, AData, ASize, 10000);
}
bool WriteInt(int AHandle, std::int32_t AValue) {
  return Write(AHandle, &AValue, sizeof AValue);
}

} // namespace

int main(int argc, char** argv) {
  std::string pipe;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "-Pipe")
      pipe = argv[i + 1];
  std::string mode = "echo";
  std::ifstream conf(Folder() / "parley.conf");
  for (std::string line; std::getline(conf, line);) {
    if (line.rfind("run=", 0) == 0)
      ::setenv("QUIL_RUN", line.substr(4).c_str(), 1);
    if (line.rfind("mode=", 0) == 0)
      mode = line.substr(5);
  }
  Log("start pid=" + std::to_string(::getpid()) + " uid=" + std::to_string(::getuid()) +
      " args=" + std::to_string(argc - 1) + " pipe=" + pipe);
  if (mode == "silent")
    ::pause();
  if (mode == "foreign") {
    const pid_t child = ::fork();
    if (child == 0) {
      int handle = quil::platform::PipeConnect(pipe, 5000);
      char byte;
      // A refused connection is closed at once by the server.
      const bool closed = handle >= 0 && ::read(handle, &byte, 1) <= 0;
      Log(closed ? "foreign refused" : "foreign accepted");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  const int handle = quil::platform::PipeConnect(pipe, 5000);
  if (handle < 0) {
    Log("connect failed");
    return 2;
  }
  for (;;) {
    std::int32_t command = 0, count = 0;
    if (!Read(handle, &command, 4) || !Read(handle, &count, 4))
      return 0;
    std::vector<std::string> streams;
    for (std::int32_t i = 0; i < count && i < 1000; ++i) {
      std::int64_t size = 0;
      if (!Read(handle, &size, 8) || size < 0 || size > (1 << 24))
        return 3;
      std::string bytes(static_cast<std::size_t>(size), '\0');
      if (size > 0 && !Read(handle, bytes.data(), bytes.size()))
        return 3;
      streams.push_back(std::move(bytes));
    }
    Log("command=" + std::to_string(command) + " count=" + std::to_string(count));
    if (command == 0 && !streams.empty())
      std::ofstream(Folder() / "announce.xml") << streams[0];
    if (command == 7 && mode == "hang") {
      Log("hanging");
      ::pause();
    }
    if (command != 0 && mode == "fail") {
      WriteInt(handle, 3);
      continue;
    }
    WriteInt(handle, 0);
    WriteInt(handle, static_cast<std::int32_t>(streams.size()));
    for (const auto& bytes : streams) {
      const std::int64_t size = static_cast<std::int64_t>(bytes.size());
      Write(handle, &size, 8);
      Write(handle, bytes.data(), bytes.size());
    }
    if (command == 7) {
      Log("torn down");
      return 0;
    }
  }
}
