// The collection updater bringing a list of N records in line with another (all actions, the
// same IDs in another order and case) against a plain unordered_map join of the same IDs that
// assigns each matched record. Reports ours / baseline as "ratio" (should stay below 3 at
// every size) and the time per record of both (flat when the cost grows linearly; at the
// largest size both rise alike, as the records no longer fit in the caches).
// Run by hand: build/release/bench/lists/bench_lists

#include "bench/support/BenchSupport.h"
#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextCompare.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unordered_map>

namespace quil {
namespace {

class TBenchItem : public TQuilData {
  QUIL_RECORD(TBenchItem, TQuilData);
  QUIL_PROPERTY(std::string, Caption, {});
  QUIL_PROPERTY(int, Weight, 0);

public:
  void Assign(const TObject& ASource) override {
    inherited::Assign(ASource);
    if (auto LSource = dynamic_cast<const TBenchItem*>(&ASource))
      AssignDeclaredFields(*LSource);
  }
};

using TItems = TObjectList<TBenchItem>;

void Fill(TItems& ASource, TItems& ATarget, std::size_t ACount) {
  std::vector<std::string> LIds;
  for (std::size_t i = 0; i < ACount; ++i)
    LIds.push_back(NewGuidString());
  for (std::size_t i = 0; i < ACount; ++i) {
    auto& LItem = ASource.Emplace();
    LItem.SetID(LIds[i]);
    LItem.SetCaption("Record " + std::to_string(i));
    LItem.SetWeight(static_cast<int>(i));
  }
  std::shuffle(LIds.begin(), LIds.end(), std::mt19937(7));
  for (const auto& LId : LIds)
    ATarget.Emplace().SetID(LowerCase(LId));
}

using quil::bench::Cost;

void BM_UpdateList(benchmark::State& AState) {
  const auto LCount = static_cast<std::size_t>(AState.range(0));
  TItems LSource, LTarget;
  Fill(LSource, LTarget, LCount);
  TCollectionUpdater<TBenchItem> LUpdater(AllUpdateActions);
  quil::bench::TCost LOurs, LBaseline;
  for (auto _ : AState) {
    LOurs += Cost([&] { LUpdater.UpdateList(LSource, LTarget); });
    LBaseline += Cost([&] {
      std::unordered_map<std::string, TBenchItem*> LIndex;
      LIndex.reserve(LTarget.Count());
      for (TBenchItem* LItem : LTarget)
        LIndex.emplace(UpperCase(LItem->GetID()), LItem);
      for (const TBenchItem* LItem : LSource)
        if (auto It = LIndex.find(UpperCase(LItem->GetID())); It != LIndex.end())
          It->second->Assign(*LItem);
    });
    benchmark::DoNotOptimize(LTarget.First());
  }
  if (LTarget.Count() != LCount)
    AState.SkipWithError("the updater changed the number of records");
  quil::bench::ReportRatio(AState, "ratio", LOurs, LBaseline);
  const double LItems = static_cast<double>(AState.iterations()) * static_cast<double>(LCount);
  AState.counters["ns_per_item"] = 1e9 * LOurs.Wall / LItems;
  AState.counters["baseline_ns_per_item"] = 1e9 * LBaseline.Wall / LItems;
}

BENCHMARK(BM_UpdateList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

QUIL_DEFINE_CLASSES(TBenchItem);

} // namespace quil
