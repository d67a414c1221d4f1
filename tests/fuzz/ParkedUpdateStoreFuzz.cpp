// libFuzzer target: the parked-update store read from any bytes, as a store file that came from
// the update location. Loading either succeeds or leaves the store empty, and a store that could
// not read a file does not write over it; what a loaded store writes, it reads back to the same
// content; comparing with it ends with a result.
#include "selfupdate/ParkedUpdatesManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string GFolder;

std::string FileText(const std::string& APath) {
  std::ifstream in(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The store's named mutex and files go to a folder of this run.
  char folder[] = "/tmp/quil-fuzz-store-XXXXXX";
  if (::mkdtemp(folder) == nullptr)
    std::abort();
  GFolder = folder;
  std::filesystem::create_directories(GFolder + "/run");
  ::setenv("QUIL_RUN", (GFolder + "/run").c_str(), 1);
  ::setenv("QUIL_DATA", GFolder.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(GFolder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize > 1024 * 1024)
    return 0;
  const std::string file = GFolder + "/Updates.xml";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
  }
  using quil::TUpdateAffectedSender;
  const quil::TUpdateAffectedSenders all{TUpdateAffectedSender::uaClient, TUpdateAffectedSender::uaConsole,
                                         TUpdateAffectedSender::uaServer, TUpdateAffectedSender::uaPatcher};
  quil::TParkedUpdatesManager store(quil::ParkedUpdatesManagerClientMutex);
  if (!store.LoadFromFile(file)) {
    if (store.GetPatchCount() != 0 || store.GetSolutionCount() != 0)
      std::abort();
    if (ASize > 0 && (store.SaveToFile(file) || FileText(file).size() != ASize))
      std::abort();
  } else {
    (void)store.GetHighestUsedVersion();
    (void)store.GetInstalledQuilVersion();
    for (auto it = store.GetPatchIterator(quil::TUpdateStatus::usPublished, all); !it->Eol(); it->Next()) {
    }
    for (quil::TPatch* patch : store.GetPatches())
      if (store.GetPatch(*patch) == nullptr)
        std::abort();
    // Written and read again, the store writes the same file.
    const std::string first = GFolder + "/first.xml";
    const std::string second = GFolder + "/second.xml";
    if (store.SaveToFile(first)) {
      quil::TParkedUpdatesManager again(quil::ParkedUpdatesManagerClientMutex);
      if (!again.LoadFromFile(first) || !again.SaveToFile(second) || FileText(first) != FileText(second))
        std::abort();
    }
  }
  // An empty store compared with the file, as the update manager compares the server's store.
  quil::TParkedUpdatesManager empty(quil::ParkedUpdatesManagerClientMutex);
  quil::TPatchRefList differences;
  (void)empty.CompareFile(file, all, &differences, true);
  return 0;
}
