// quil-registry-set KEY NAME (string VALUE | dword NUMBER): one value below HKEY_LOCAL_MACHINE of
// the registry store that QUIL_REGISTRY names.

#include "platform/windows/Registry.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  using namespace quil;
  if (argc != 5) {
    std::cerr << "usage: quil-registry-set KEY NAME (string VALUE | dword NUMBER)\n";
    return 2;
  }
  try {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(argv[1], true)) {
      std::cerr << "cannot open " << argv[1] << "\n";
      return 1;
    }
    const std::string type = argv[3];
    if (type == "string")
      registry.WriteString(argv[2], argv[4]);
    else if (type == "dword")
      registry.WriteInteger(argv[2], std::stoi(argv[4]));
    else {
      std::cerr << "unknown type " << type << "\n";
      return 2;
    }
    return 0;
  } catch (const std::exception& E) {
    std::cerr << E.what() << "\n";
    return 1;
  }
}
