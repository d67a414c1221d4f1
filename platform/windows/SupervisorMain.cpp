// QuilServiceSupervisor: starts one service and stays its parent (see Supervisor.h).

#include "platform/windows/Supervisor.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return quil::platform::RunServiceSupervisor(args);
}
