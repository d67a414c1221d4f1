// The test patch program: appends its arguments as one JSON array per call to the file named
// by QUIL_PATCHRUNNER_LOG (else "PatchRunner.calls" beside itself). With QUIL_PATCHRUNNER_HOLD
// set, a StopService call waits until that file exists, so a test can act while the install
// script is half-way.
//
// With QUIL_PATCHRUNNER_APPLY set it also does the work, for a test of the installed agent:
// StopService and StartService run the launcher of the agent folder (the folder above the main
// patch program's "Patcher") with "/TERMINATE" and "/RESTART"; Execute copies the folder
// "Files" beside the script into the target folder (the agent folder when none is given).

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Value(const std::vector<std::string>& AArgs, const std::string& AName) {
  const std::string LPrefix = "/" + AName + "=";
  for (const std::string& LArg : AArgs)
    if (LArg.rfind(LPrefix, 0) == 0)
      return LArg.substr(LPrefix.size());
  return {};
}

int Run(const std::vector<std::string>& AArgs) {
  std::vector<char*> LArgv;
  for (const std::string& LArg : AArgs)
    LArgv.push_back(const_cast<char*>(LArg.c_str()));
  LArgv.push_back(nullptr);
  pid_t LPid = 0;
  if (::posix_spawn(&LPid, LArgv[0], nullptr, nullptr, LArgv.data(), environ) != 0)
    return 127;
  int LStatus = 0;
  while (::waitpid(LPid, &LStatus, 0) < 0)
    if (errno != EINTR)
      return 127;
  return WIFEXITED(LStatus) ? WEXITSTATUS(LStatus) : 128;
}

int Apply(const fs::path& ASelf, const std::vector<std::string>& AArgs) {
  const std::string LAction = Value(AArgs, "Action");
  const fs::path LAgent = ASelf.parent_path().parent_path();
  if (LAction == "StopService")
    return Run({(LAgent / "Launcher").string(), "/TERMINATE"});
  if (LAction == "StartService")
    return Run({(LAgent / "Launcher").string(), "/RESTART"});
  if (LAction != "Execute")
    return 2;
  const fs::path LScript = Value(AArgs, "Script");
  const std::string LTarget = Value(AArgs, "TargetDir");
  std::error_code LError;
  if (!fs::is_regular_file(LScript, LError))
    return 3;
  const fs::path LFiles = LScript.parent_path() / "Files";
  if (!fs::is_directory(LFiles, LError))
    return 0;
  fs::copy(LFiles, LTarget.empty() ? LAgent : fs::path(LTarget),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, LError);
  return LError ? 4 : 0;
}

} // namespace

int main(int argc, char** argv) {
  nlohmann::json LCall = nlohmann::json::array();
  std::vector<std::string> LArgs;
  bool LStop = false;
  for (int I = 1; I < argc; ++I) {
    LCall.push_back(argv[I]);
    LArgs.emplace_back(argv[I]);
    LStop = LStop || LArgs.back() == "/Action=StopService";
  }
  const fs::path LSelf = fs::absolute(argv[0]);
  const char* LLog = std::getenv("QUIL_PATCHRUNNER_LOG");
  const fs::path LFile = LLog ? fs::path(LLog) : LSelf.parent_path() / "PatchRunner.calls";
  {
    std::ofstream LOut(LFile, std::ios::app);
    LOut << LCall.dump() << "\n";
  }
  if (const char* LHold = std::getenv("QUIL_PATCHRUNNER_HOLD"); LHold && LStop) {
    const auto LEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(LHold) && std::chrono::steady_clock::now() < LEnd)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (std::getenv("QUIL_PATCHRUNNER_APPLY"))
    return Apply(LSelf, LArgs);
  return 0;
}
