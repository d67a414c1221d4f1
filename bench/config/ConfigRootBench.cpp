// Loading and saving a full configuration with realistic list sizes (hundreds of mailboxes,
// categories and escalations), against a raw pugixml parse and save of the same document.
// The counters x_raw_* give the ratios to the raw work; the load's target is 1.5 times its
// floor (x_floor), measured in the same rounds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <pugixml.hpp>

#include "bench/support/BenchSupport.h"
#include "core/crypto/KeyholdLibrary.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/root/UlvexConfigQuil.h"
#include "platform/PlatformPaths.h"

namespace {

using namespace quil;
using quil::bench::Cost;
using quil::bench::TCost;

// Crypted properties need the encryption library and a key: a private data folder holds one.
void PrepareEncryption() {
  char LTemplate[] = "/tmp/bench_config.XXXXXX";
  const char* LDir = mkdtemp(LTemplate);
  if (!LDir)
    std::abort();
  setenv("QUIL_DATA", LDir, 1);
  TKeyholdLibrary::SetLibraryFolder(QUIL_STAGE_DIR);
  const auto LKey = platform::DataDir() / "keyhold.key";
  std::ofstream(LKey) << "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  chmod(LKey.c_str(), 0600);
}

constexpr int CListSize = 300;

// The document's objects with the values it holds: the rest of it are the defaults. Each
// item gets its values before it joins its list, as code that builds them would do.
void Fill(TQuilConfig& ARoot) {
  for (int i = 0; i < CListSize; ++i) {
    auto LBox = std::make_unique<TMailbox>();
    LBox->SetName("mailbox " + std::to_string(i));
    LBox->SetInboxServer("imap" + std::to_string(i) + ".example.org");
    LBox->SetOutboxServer("smtp" + std::to_string(i) + ".example.org");
    ARoot.GetMailConfig().GetMailboxes().Add(std::move(LBox));
  }
  auto& LCategories = ARoot.GetHelpdeskConfig().GetCategoryConfig().GetCategories();
  for (int i = 0; i < CListSize; ++i) {
    auto LCategory = std::make_unique<TCategory>();
    LCategory->SetCaption_en("Category " + std::to_string(i));
    LCategory->SetCaption_de("Kategorie " + std::to_string(i));
    LCategories.Add(std::move(LCategory));
  }
  auto& LEscalations = ARoot.GetHelpdeskConfig().GetEscalationConfig().GetEscalations();
  for (int i = 0; i < CListSize; ++i) {
    auto LEscalation = std::make_unique<THDEscalationData>();
    LEscalation->SetName("E" + std::to_string(i));
    LEscalations.Add(std::move(LEscalation));
  }
}

std::string FullConfigXml() {
  PrepareEncryption();
  TQuilConfig LRoot;
  Fill(LRoot);
  std::string LXml = LRoot.SaveToXml();
  if (LXml.empty())
    std::abort();
  return LXml;
}

const std::string& Document() {
  static const std::string LXml = FullConfigXml();
  return LXml;
}

struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* AData, std::size_t ASize) override { Text.append(static_cast<const char*>(AData), ASize); }
};

// The rounds take turns, so that the machine's other load weighs on both alike; the fastest
// of each counts, as other load only ever adds time.
template <class TOurs, class TRaw>
void Compare(benchmark::State& AState, const char* ARatio, TOurs&& AOurs, TRaw&& ARaw) {
  AOurs();
  ARaw();
  TCost LOurs{1e30, 1e30}, LRaw{1e30, 1e30};
  for (auto _ : AState) {
    LRaw = TCost::Min(LRaw, Cost(ARaw));
    LOurs = TCost::Min(LOurs, Cost(AOurs));
  }
  AState.counters["file_MB"] = static_cast<double>(Document().size()) / 1e6;
  AState.counters["ms_ours"] = LOurs.Wall * 1e3;
  AState.counters["ms_raw"] = LRaw.Wall * 1e3;
  quil::bench::ReportRatio(AState, ARatio, LOurs, LRaw);
}

// Every element of a parsed document visited once, its type, name and text looked at: what
// any read over the document tree costs at least, through the library's calls.
long WalkElements(pugi::xml_node ANode) {
  long LSum = 0;
  for (auto c = ANode.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element)
      continue;
    LSum += static_cast<long>(std::strlen(c.name())) + *c.value();
    LSum += WalkElements(c);
  }
  return LSum;
}

// What a load cannot avoid, each against the bare parse: the document parsed by the
// serializer (with its checks and the options that keep the layout), an empty root made and
// destroyed, and the root with the document's objects and values made in code and destroyed.
// Their sum is the floor that the load's ratio stands on; x_floor_walk adds one walk over the
// tree.
void BM_ConfigLoadFloor(benchmark::State& AState) {
  const auto LRaw = [] {
    pugi::xml_document LDoc;
    benchmark::DoNotOptimize(LDoc.load_buffer(Document().data(), Document().size()));
  };
  const auto LParse = [] {
    TXmlSerializer LSerializer;
    LSerializer.SetXml(Document());
  };
  const auto LEmptyRoot = [] { benchmark::DoNotOptimize(std::make_unique<TQuilConfig>()); };
  const auto LObjects = [] {
    auto LRoot = std::make_unique<TQuilConfig>();
    Fill(*LRoot);
    benchmark::DoNotOptimize(LRoot);
  };
  // parsed as the serializer parses: element texts kept in their elements
  pugi::xml_document LTree;
  LTree.load_buffer(Document().data(), Document().size(),
                    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                        pugi::parse_ws_pcdata | pugi::parse_pi | pugi::parse_comments | pugi::parse_doctype |
                        pugi::parse_fragment | pugi::parse_embed_pcdata,
                    pugi::encoding_utf8);
  const auto LWalk = [&LTree] { benchmark::DoNotOptimize(WalkElements(LTree)); };
  LRaw();
  LParse();
  LObjects();
  LWalk();
  TCost LBestRaw{1e30, 1e30}, LBestParse{1e30, 1e30}, LBestEmpty{1e30, 1e30}, LBestObjects{1e30, 1e30},
      LBestWalk{1e30, 1e30};
  for (auto _ : AState) {
    LBestRaw = TCost::Min(LBestRaw, Cost(LRaw));
    LBestParse = TCost::Min(LBestParse, Cost(LParse));
    LBestEmpty = TCost::Min(LBestEmpty, Cost(LEmptyRoot));
    LBestObjects = TCost::Min(LBestObjects, Cost(LObjects));
    LBestWalk = TCost::Min(LBestWalk, Cost(LWalk));
  }
  AState.counters["ms_walk"] = LBestWalk.Wall * 1e3;
  AState.counters["x_floor_walk"] = (LBestParse.Wall + LBestObjects.Wall + LBestWalk.Wall) / LBestRaw.Wall;
  AState.counters["ms_raw"] = LBestRaw.Wall * 1e3;
  AState.counters["ms_parse"] = LBestParse.Wall * 1e3;
  AState.counters["ms_empty_root"] = LBestEmpty.Wall * 1e3;
  AState.counters["ms_objects"] = LBestObjects.Wall * 1e3;
  AState.counters["x_floor"] = (LBestParse.Wall + LBestObjects.Wall) / LBestRaw.Wall;
}
BENCHMARK(BM_ConfigLoadFloor)->Unit(benchmark::kMillisecond)->Iterations(15);

// A new root filled from the document, against a bare parse of it and, in the same rounds,
// against its floor: the serializer's parse, the document's objects and values made in code
// and one walk over the tree (x_floor; the target is 1.5).
void BM_ConfigLoad(benchmark::State& AState) {
  const auto LOurs = [] {
    TQuilConfig LRoot;
    if (!LRoot.LoadFromXml(Document()))
      std::abort();
  };
  const auto LRaw = [] {
    pugi::xml_document LDoc;
    benchmark::DoNotOptimize(LDoc.load_buffer(Document().data(), Document().size()));
  };
  const auto LParse = [] {
    TXmlSerializer LSerializer;
    LSerializer.SetXml(Document());
  };
  const auto LObjects = [] {
    auto LRoot = std::make_unique<TQuilConfig>();
    Fill(*LRoot);
    benchmark::DoNotOptimize(LRoot);
  };
  pugi::xml_document LTree;
  LTree.load_buffer(Document().data(), Document().size(),
                    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                        pugi::parse_ws_pcdata | pugi::parse_pi | pugi::parse_comments | pugi::parse_doctype |
                        pugi::parse_fragment | pugi::parse_embed_pcdata,
                    pugi::encoding_utf8);
  const auto LWalk = [&LTree] { benchmark::DoNotOptimize(WalkElements(LTree)); };
  LOurs();
  LRaw();
  LParse();
  LObjects();
  LWalk();
  TCost LBestOurs{1e30, 1e30}, LBestRaw{1e30, 1e30}, LBestParse{1e30, 1e30}, LBestObjects{1e30, 1e30},
      LBestWalk{1e30, 1e30};
  for (auto _ : AState) {
    LBestRaw = TCost::Min(LBestRaw, Cost(LRaw));
    LBestOurs = TCost::Min(LBestOurs, Cost(LOurs));
    LBestParse = TCost::Min(LBestParse, Cost(LParse));
    LBestObjects = TCost::Min(LBestObjects, Cost(LObjects));
    LBestWalk = TCost::Min(LBestWalk, Cost(LWalk));
  }
  const double LFloor = LBestParse.Wall + LBestObjects.Wall + LBestWalk.Wall;
  AState.counters["file_MB"] = static_cast<double>(Document().size()) / 1e6;
  AState.counters["ms_ours"] = LBestOurs.Wall * 1e3;
  AState.counters["ms_raw"] = LBestRaw.Wall * 1e3;
  AState.counters["ms_floor"] = LFloor * 1e3;
  AState.counters["x_floor"] = LBestOurs.Wall / LFloor;
  quil::bench::ReportRatio(AState, "x_raw_parse", LBestOurs, LBestRaw);
}
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMillisecond)->Iterations(15);

// The loaded root written, against a bare save of the parsed document in the same compact form.
void BM_ConfigSave(benchmark::State& AState) {
  TQuilConfig LRoot;
  if (!LRoot.LoadFromXml(Document()))
    std::abort();
  pugi::xml_document LDoc;
  LDoc.load_buffer(Document().data(), Document().size());
  Compare(
      AState, "x_raw_save", [&] { benchmark::DoNotOptimize(LRoot.SaveToXml()); },
      [&] {
        TStringWriter LOut;
        LDoc.save(LOut, "", pugi::format_raw, pugi::encoding_utf8);
        benchmark::DoNotOptimize(LOut.Text);
      });
}
BENCHMARK(BM_ConfigSave)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
