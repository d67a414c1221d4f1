// quil-unit PROGRAM: prints the systemd unit of the agent service for the agent program at
// PROGRAM, as "QuilClientService /INSTALL" writes it; the install writes it beside the agent.

#include "platform/AgentNames.h"
#include "platform/windows/ServiceControl.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace quil::platform;
  if (argc != 2) {
    std::cerr << "usage: quil-unit PROGRAM\n";
    return 2;
  }
  // The service's entry as the agent's own install makes it (service/main.cpp).
  TServiceEntry entry;
  entry.Name = quil::kQuilClientServiceName;
  entry.DisplayName = quil::kQuilClientDisplayName;
  entry.ImagePath = argv[1];
  entry.Dependencies = {"Tcpip"};
  const std::string text = SystemdUnitText(entry);
  if (text.empty()) {
    std::cerr << "quil-unit: no unit for \"" << argv[1] << "\"\n";
    return 1;
  }
  std::cout << text;
  return 0;
}
