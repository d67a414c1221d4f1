// Loading and saving a full configuration with realistic list sizes (hundreds of mailboxes,
// categories and escalations), against a raw pugixml parse and save of the same document.
// The target is at most twice the raw time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <pugixml.hpp>

#include "core/mapping/KeyholdLibrary.h"
#include "datamodel/config/root/UlvexConfigQuil.h"
#include "platform/PlatformPaths.h"

namespace {

using namespace quil;

// Crypted properties need the encryption library and a key: a private data folder holds one.
void PrepareEncryption() {
  char LTemplate[] = "/tmp/bench_config.XXXXXX";
  const char* LDir = mkdtemp(LTemplate);
  if (!LDir) std::abort();
  setenv("QUIL_DATA", LDir, 1);
  TKeyholdLibrary::SetLibraryFolder(QUIL_STAGE_DIR);
  const auto LKey = platform::DataDir() / "keyhold.key";
  std::ofstream(LKey) << "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  chmod(LKey.c_str(), 0600);
}

std::string FullConfigXml() {
  PrepareEncryption();
  TQuilConfig LRoot;
  for (int i = 0; i < 300; ++i) {
    auto& LBox = LRoot.GetMailConfig().GetMailboxes().Add(std::make_unique<TMailbox>());
    LBox.SetName("mailbox " + std::to_string(i));
    LBox.SetInboxServer("imap" + std::to_string(i) + ".example.org");
    LBox.SetOutboxServer("smtp" + std::to_string(i) + ".example.org");
  }
  auto& LCategories = LRoot.GetHelpdeskConfig().GetCategoryConfig().GetCategories();
  for (int i = 0; i < 300; ++i) {
    auto& LCategory = LCategories.Add(std::make_unique<TCategory>());
    LCategory.SetCaption_en("Category " + std::to_string(i));
    LCategory.SetCaption_de("Kategorie " + std::to_string(i));
  }
  auto& LEscalations = LRoot.GetHelpdeskConfig().GetEscalationConfig().GetEscalations();
  for (int i = 0; i < 300; ++i) LEscalations.Add(std::make_unique<THDEscalationData>()).SetName("E" + std::to_string(i));
  std::string LXml = LRoot.SaveToXml();
  if (LXml.empty()) std::abort();
  return LXml;
}

const std::string& Document() {
  static const std::string LXml = FullConfigXml();
  return LXml;
}

void BM_ConfigLoad(benchmark::State& AState) {
  for (auto _ : AState) {
    TQuilConfig LRoot;
    benchmark::DoNotOptimize(LRoot.LoadFromXml(Document()));
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * Document().size()));
}
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMillisecond);

void BM_ConfigSave(benchmark::State& AState) {
  TQuilConfig LRoot;
  LRoot.LoadFromXml(Document());
  for (auto _ : AState) benchmark::DoNotOptimize(LRoot.SaveToXml());
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * Document().size()));
}
BENCHMARK(BM_ConfigSave)->Unit(benchmark::kMillisecond);

void BM_RawPugixmlParse(benchmark::State& AState) {
  for (auto _ : AState) {
    pugi::xml_document LDoc;
    benchmark::DoNotOptimize(LDoc.load_buffer(Document().data(), Document().size()));
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * Document().size()));
}
BENCHMARK(BM_RawPugixmlParse)->Unit(benchmark::kMillisecond);

void BM_RawPugixmlSave(benchmark::State& AState) {
  pugi::xml_document LDoc;
  LDoc.load_buffer(Document().data(), Document().size());
  for (auto _ : AState) {
    std::ostringstream LOut;
    LDoc.save(LOut);
    benchmark::DoNotOptimize(LOut.str());
  }
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * Document().size()));
}
BENCHMARK(BM_RawPugixmlSave)->Unit(benchmark::kMillisecond);

} // namespace
