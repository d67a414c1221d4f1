// The test patch program: appends its arguments as one JSON array per call to the file named
// by QUIL_PATCHRUNNER_LOG (else "PatchRunner.calls" beside itself). With QUIL_PATCHRUNNER_HOLD
// set, a StopService call waits until that file exists, so a test can act while the install
// script is half-way.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  nlohmann::json LCall = nlohmann::json::array();
  bool LStop = false;
  for (int I = 1; I < argc; ++I) {
    LCall.push_back(argv[I]);
    LStop = LStop || std::string(argv[I]) == "/Action=StopService";
  }
  const char* LLog = std::getenv("QUIL_PATCHRUNNER_LOG");
  const fs::path LFile = LLog ? fs::path(LLog) : fs::absolute(argv[0]).parent_path() / "PatchRunner.calls";
  {
    std::ofstream LOut(LFile, std::ios::app);
    LOut << LCall.dump() << "\n";
  }
  if (const char* LHold = std::getenv("QUIL_PATCHRUNNER_HOLD"); LHold && LStop) {
    const auto LEnd = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(LHold) && std::chrono::steady_clock::now() < LEnd)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
