// Loading and saving 100 000 small records through the XML serializer, against a raw pugixml
// parse and save of the same file; and the serializer's peak memory against the file size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "bench/support/BenchSupport.h"
#include "core/data/ElementAction.h"
#include "core/serialization/Serializers.h"
#include "core/serialization/SmartSerializers.h"

namespace {

using namespace quil;
constexpr int CRecords = 100000;

struct TItem {
  std::string Id, Name;
  std::int32_t Count = 0;
  bool Enabled = false;
  TElementAction Action = TElementAction::eaNone;
};

std::vector<TItem> MakeItems() {
  std::vector<TItem> v(CRecords);
  for (int i = 0; i < CRecords; ++i) {
    char LId[40];
    std::snprintf(LId, sizeof LId, "{%08X-1234-4ABC-8DEF-%012d}", i, i);
    v[i] = {LId, "Item " + std::to_string(i), i, i % 2 == 0, TElementAction::eaEdit};
  }
  return v;
}

void WriteItems(TXmlSerializer& s, const std::vector<TItem>& AItems) {
  s.BeginObjectWrite("TItemCollection");
  s.BeginObjectWrite("TItemList");
  for (const auto& r : AItems) {
    s.BeginObjectWrite("TItem");
    s.AddString("Id", r.Id);
    s.AddString("Name", r.Name);
    s.AddInteger("Count", r.Count);
    s.AddBoolean("Enabled", r.Enabled);
    s.AddEnum("Action", r.Action);
    s.EndObjectWrite("TItem");
  }
  s.EndObjectWrite("TItemList");
  s.EndObjectWrite("TItemCollection");
}

std::vector<TItem> ReadItems(TXmlSerializer& s) {
  std::vector<TItem> LItems;
  s.BeginObjectRead("TItemCollection");
  if (s.BeginObjectRead("TItemList")) {
    auto it = s.GetIterator("");
    LItems.reserve(static_cast<std::size_t>(it->GetItemCount()));
    while (it->MoveNext()) {
      s.PrepareForIterator(*it);
      s.BeginObjectRead("TItem");
      TItem r;
      s.TryGetString("Id", r.Id);
      s.TryGetString("Name", r.Name);
      s.TryGetInteger("Count", r.Count);
      s.TryGetBoolean("Enabled", r.Enabled);
      s.TryGetEnum("Action", r.Action);
      LItems.push_back(std::move(r));
      s.EndObjectRead("TItem");
    }
    s.EndObjectRead("TItemList");
  }
  return LItems;
}

const std::string& FileBytes() {
  static const std::string LBytes = [] {
    TXmlSerializer s;
    WriteItems(s, MakeItems());
    TMemoryStream m;
    s.SaveToStream(&m);
    return std::string(m.Bytes());
  }();
  return LBytes;
}

// The serializer's round: load and read every record, then write them all and save.
template <class TSer>
std::size_t SerializerRound() {
  TSer LIn;
  TPointerStream LSource(FileBytes().data(), static_cast<std::int64_t>(FileBytes().size()));
  LIn.LoadFromStream(&LSource);
  const auto LItems = ReadItems(LIn);
  TSer LOut;
  WriteItems(LOut, LItems);
  TMemoryStream LTarget;
  LOut.SaveToStream(&LTarget);
  return static_cast<std::size_t>(LTarget.GetSize());
}

struct TStringWriter : pugi::xml_writer {
  std::string Text;
  void write(const void* AData, size_t ASize) override { Text.append(static_cast<const char*>(AData), ASize); }
};

std::size_t RawRound() {
  pugi::xml_document d;
  d.load_buffer(FileBytes().data(), FileBytes().size());
  TStringWriter w;
  d.save(w, "\t", pugi::format_default, pugi::encoding_utf8);
  return w.Text.size();
}

// The same job written by hand against pugixml: parse, take every record's values, build a
// new document of them and save it.
std::size_t RawSameWorkRound() {
  pugi::xml_document d;
  d.load_buffer(FileBytes().data(), FileBytes().size());
  std::vector<TItem> LItems;
  LItems.reserve(CRecords);
  for (auto n : d.document_element().child("TItemList").children("TItem")) {
    TItem r;
    r.Id = n.child("Id").text().get();
    r.Name = n.child("Name").text().get();
    r.Count = n.child("Count").text().as_int();
    r.Enabled = n.child("Enabled").text().as_bool();
    r.Action = static_cast<TElementAction>(
        QuilEnumInfo(TElementAction{}).OrdinalOf(n.child("Action").text().get()).value_or(0));
    LItems.push_back(std::move(r));
  }
  pugi::xml_document o;
  auto LList = o.append_child("TItemCollection").append_child("TItemList");
  for (const auto& r : LItems) {
    auto e = LList.append_child("TItem");
    e.append_child("Id").text().set(r.Id.c_str());
    e.append_child("Name").text().set(r.Name.c_str());
    e.append_child("Count").text().set(r.Count);
    e.append_child("Enabled").text().set(r.Enabled ? "true" : "false");
    e.append_child("Action").text().set(QuilEnumInfo(TElementAction{}).NameOf(static_cast<int>(r.Action)).c_str());
  }
  TStringWriter w;
  o.save(w, "\t", pugi::format_default, pugi::encoding_utf8);
  return w.Text.size();
}

using quil::bench::TCost;

// Wall and CPU time of one call.
template <class F>
TCost Seconds(F&& AFunc) {
  return quil::bench::Cost([&] { benchmark::DoNotOptimize(AFunc()); });
}

long ResidentKiB(const char* AField) {
  std::ifstream f("/proc/self/status");
  std::string LLine;
  while (std::getline(f, LLine))
    if (LLine.rfind(AField, 0) == 0)
      return std::stol(LLine.substr(std::string(AField).size()));
  return 0;
}

// Peak memory of loading and reading the document, measured in a child process so that
// nothing else this process did counts.
double PeakLoadBytes() {
  int p[2];
  if (pipe(p) != 0)
    return 0;
  const pid_t LPid = fork();
  if (LPid == 0) {
    // memory freed earlier goes back, and the peak starts anew at what is resident now
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long LBefore = ResidentKiB("VmRSS:");
    {
      TXmlSerializer s;
      TPointerStream LSource(FileBytes().data(), static_cast<std::int64_t>(FileBytes().size()));
      s.LoadFromStream(&LSource);
      benchmark::DoNotOptimize(ReadItems(s));
    }
    const long LPeak = ResidentKiB("VmHWM:") - LBefore;
    [[maybe_unused]] auto n = write(p[1], &LPeak, sizeof LPeak);
    _exit(0);
  }
  long LPeak = 0;
  close(p[1]);
  [[maybe_unused]] auto n = read(p[0], &LPeak, sizeof LPeak);
  close(p[0]);
  waitpid(LPid, nullptr, 0);
  return static_cast<double>(LPeak) * 1024.0;
}

template <class TSer>
void BM_LoadAndSaveRecords(benchmark::State& AState) {
  FileBytes();
  benchmark::DoNotOptimize(RawRound());
  benchmark::DoNotOptimize(RawSameWorkRound());
  benchmark::DoNotOptimize(SerializerRound<TSer>());
  // The rounds take turns, so that the memory the process holds and the machine's other load
  // weigh on all alike; the fastest of each counts, as other load only ever adds time.
  TCost LRaw{1e30, 1e30}, LRawSameWork{1e30, 1e30}, LOurs{1e30, 1e30};
  for (auto _ : AState) {
    LRaw = TCost::Min(LRaw, Seconds(RawRound));
    LRawSameWork = TCost::Min(LRawSameWork, Seconds(RawSameWorkRound));
    LOurs = TCost::Min(LOurs, Seconds(SerializerRound<TSer>));
  }
  AState.counters["records"] = CRecords;
  AState.counters["file_MB"] = static_cast<double>(FileBytes().size()) / 1e6;
  AState.counters["ms_ours"] = LOurs.Wall * 1e3;
  AState.counters["ms_raw"] = LRaw.Wall * 1e3;
  // against a bare parse and save of the file, and against the same job done by hand
  quil::bench::ReportRatio(AState, "x_raw_parse_save", LOurs, LRaw);
  quil::bench::ReportRatio(AState, "x_raw_same_work", LOurs, LRawSameWork);
}
BENCHMARK_TEMPLATE(BM_LoadAndSaveRecords, TXmlSerializer)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_TEMPLATE(BM_LoadAndSaveRecords, TSmartXmlSerializer)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_RawPugixmlLoadAndSave(benchmark::State& AState) {
  FileBytes();
  for (auto _ : AState)
    benchmark::DoNotOptimize(RawRound());
}
BENCHMARK(BM_RawPugixmlLoadAndSave)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RawPugixmlSameWork(benchmark::State& AState) {
  FileBytes();
  for (auto _ : AState)
    benchmark::DoNotOptimize(RawSameWorkRound());
}
BENCHMARK(BM_RawPugixmlSameWork)->Unit(benchmark::kMillisecond)->Iterations(5);

// Loading alone. A loaded document keeps the white space between its elements as text nodes,
// so that it is written back as it was read; the file is in the readable layout, one line an
// element. Against pugixml parsing the same bytes with those nodes and without them.
std::size_t OurLoad() {
  TXmlSerializer s;
  TPointerStream LSource(FileBytes().data(), static_cast<std::int64_t>(FileBytes().size()));
  s.LoadFromStream(&LSource);
  return s.GetRootNodeName().size();
}

template <unsigned AOptions>
std::size_t RawLoad() {
  pugi::xml_document d;
  d.load_buffer(FileBytes().data(), FileBytes().size(), AOptions, pugi::encoding_utf8);
  return std::string_view(d.document_element().name()).size();
}

void BM_LoadKeepingLayout(benchmark::State& AState) {
  constexpr unsigned CWithLayout = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_embed_pcdata;
  constexpr unsigned CWithoutLayout = pugi::parse_default | pugi::parse_embed_pcdata;
  benchmark::DoNotOptimize(OurLoad());
  TCost LOurs{1e30, 1e30}, LRawLayout{1e30, 1e30}, LRawPlain{1e30, 1e30};
  for (auto _ : AState) {
    LOurs = TCost::Min(LOurs, Seconds(OurLoad));
    LRawLayout = TCost::Min(LRawLayout, Seconds(RawLoad<CWithLayout>));
    LRawPlain = TCost::Min(LRawPlain, Seconds(RawLoad<CWithoutLayout>));
  }
  AState.counters["ms_ours"] = LOurs.Wall * 1e3;
  quil::bench::ReportRatio(AState, "x_raw_with_layout", LOurs, LRawLayout);
  quil::bench::ReportRatio(AState, "x_raw_without_layout", LOurs, LRawPlain);
  // what keeping the layout costs pugixml itself
  quil::bench::ReportRatio(AState, "x_layout_in_raw", LRawLayout, LRawPlain);
}
BENCHMARK(BM_LoadKeepingLayout)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_PeakMemoryOfLoading(benchmark::State& AState) {
  double LPeak = 0;
  for (auto _ : AState)
    LPeak = PeakLoadBytes();
  AState.counters["x_file_size"] = LPeak / static_cast<double>(FileBytes().size());
}
BENCHMARK(BM_PeakMemoryOfLoading)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
