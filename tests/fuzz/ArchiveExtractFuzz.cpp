// Archive extraction (ZIP, ISO-9660, UDF) of arbitrary files through the library's exports:
// whatever the archive holds, nothing may appear outside the target folder, and nothing but
// plain files and folders inside it.
#include "compression/squash/Squash.h"
#include "platform/MachineLimits.h"
#include "platform/windows/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

fs::path GWork;

void CheckTarget(const fs::path& ATarget) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(ATarget, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    const fs::file_status status = it->symlink_status();
    if (!fs::is_regular_file(status) && !fs::is_directory(status))
      std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "extract-fuzz-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    std::abort();
  GWork = pattern;
  fs::create_directories(GWork / "data");
  fs::create_directories(GWork / "run");
  ::setenv("QUIL_REGISTRY", (GWork / "data" / "registry.db").c_str(), 1);
  ::setenv("QUIL_DATA", (GWork / "data").c_str(), 1);
  ::setenv("QUIL_RUN", (GWork / "run").c_str(), 1);
  // Small limits keep each run short; the refusal is what is tried.
  quil::TRegistry registry(quil::HKEY_LOCAL_MACHINE);
  if (registry.OpenKey(quil::platform::LimitsSettingsKey, true))
    registry.WriteInteger("ExtractMaxBytes", 16 << 20);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(GWork, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 1 || ASize > 1024 * 1024)
    return 0;
  const fs::path archive = GWork / "archive.bin";
  const fs::path target = GWork / "target";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(AData + 1), static_cast<std::streamsize>(ASize - 1));
  }
  // The first byte picks the kind.
  switch (AData[0] % 3) {
  case 0:
    ExtractFile(archive.c_str(), target.c_str());
    break;
  case 1:
    ExtractIsoFile(archive.c_str(), target.c_str());
    break;
  default:
    ExtractUdfFile(archive.c_str(), target.c_str());
    break;
  }
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(GWork, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "archive.bin" && name != "target" && name != "data" && name != "run")
      std::abort();
  }
  CheckTarget(target);
  fs::remove_all(target, ec);
  return 0;
}
