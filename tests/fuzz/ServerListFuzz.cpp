// "Client.ini" from arbitrary bytes through the server list: every load ends, with at least
// one server whose port is usable, whatever counts, mappings and entries the file announces.
#include "platform/rtl/IniFiles.h"
#include "service/communication/ServerListProvider.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

using namespace quil;

namespace {

std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/serverlist-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    std::abort();
  Folder() = pattern;
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(Folder(), error);
  });
  // the registry backup of the last server goes to a store of the fuzzer's own
  ::setenv("QUIL_REGISTRY", (Folder() / "registry.db").c_str(), 1);
  ::setenv("QUIL_DATA", Folder().c_str(), 1);
  ::setenv("QUIL_RUN", Folder().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  const std::filesystem::path file = Folder() / "Client.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
  TServerListProvider_Client list(file.string(), false, [] {
    return std::vector<std::string>{"192.168.7.20", "10.0.0.5", "127.0.0.1"};
  });
  (void)list.LoadData(); // whatever the file holds, the list is never empty
  const auto servers = list.GetServers();
  if (servers.empty())
    std::abort();
  for (const TSrvConnInfo& server : servers)
    if (server.GetServer().empty() || server.GetPort() < 1 || server.GetPort() > 65535)
      std::abort();
  TClientIniValidator().IsClientIniValid(TMemIniFile(file.string()));
  return 0;
}
