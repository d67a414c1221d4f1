// Adding N patches one by one to a parked-update store (each add looks for the version and
// keeps the patches in version order) against putting the same patches into a std::map keyed
// by version. "ratio" is ours / map. In version order (as a server lists them) an add costs
// a search and ns_per_patch stays flat; shuffled, moving the pointers behind the new patch
// grows with N and shows from 30000 on. (A search by walking the list and a sort after each add
// took 1 s for 3000 patches in version order, ratio 470.)
// Run by hand: build/release/bench/selfupdate/bench_selfupdate --benchmark_filter=AddPatches

#include "bench/support/BenchSupport.h"

#include "selfupdate/ParkedUpdatesManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

using TKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

std::vector<TKey> Versions(std::size_t ACount, bool AShuffled) {
  std::vector<TKey> LKeys;
  for (std::size_t i = 0; i < ACount; ++i)
    LKeys.emplace_back(7, static_cast<std::int32_t>(i / 1000), static_cast<std::int32_t>(i % 1000));
  if (AShuffled)
    std::shuffle(LKeys.begin(), LKeys.end(), std::mt19937(7));
  return LKeys;
}

std::vector<std::unique_ptr<quil::TPatch>> Patches(const std::vector<TKey>& AKeys) {
  std::vector<std::unique_ptr<quil::TPatch>> LPatches;
  for (const auto& [LMajor, LMinor, LLevel] : AKeys) {
    auto LPatch = std::make_unique<quil::TPatch>();
    LPatch->SetMajorVersion(LMajor);
    LPatch->SetMinorVersion(LMinor);
    LPatch->SetPatchLevel(LLevel);
    LPatches.push_back(std::move(LPatch));
  }
  return LPatches;
}

void BM_AddPatches(benchmark::State& AState) {
  const auto LCount = static_cast<std::size_t>(AState.range(0));
  const std::vector<TKey> LKeys = Versions(LCount, AState.range(1) != 0);
  quil::bench::TCost LOurs, LBaseline;
  for (auto _ : AState) {
    auto LMine = Patches(LKeys);
    auto LTheirs = Patches(LKeys);
    quil::TParkedUpdatesManager LStore(quil::ParkedUpdatesManagerClientMutex);
    std::map<TKey, std::unique_ptr<quil::TPatch>> LMap;
    LOurs += quil::bench::Cost([&] {
      for (auto& LPatch : LMine)
        benchmark::DoNotOptimize(LStore.AddPatch(LPatch));
    });
    LBaseline += quil::bench::Cost([&] {
      for (auto& LPatch : LTheirs) {
        const TKey LKey(LPatch->GetMajorVersion(), LPatch->GetMinorVersion(), LPatch->GetPatchLevel());
        benchmark::DoNotOptimize(LMap.try_emplace(LKey, std::move(LPatch)));
      }
    });
    if (LStore.GetPatchCount() != static_cast<int>(LCount) || LMap.size() != LCount) {
      AState.SkipWithError("a patch was refused");
      return;
    }
  }
  quil::bench::ReportRatio(AState, "ratio", LOurs, LBaseline);
  const double LPatches = static_cast<double>(AState.iterations()) * static_cast<double>(LCount);
  AState.counters["ns_per_patch"] = 1e9 * LOurs.Wall / LPatches;
  AState.counters["baseline_ns_per_patch"] = 1e9 * LBaseline.Wall / LPatches;
}
BENCHMARK(BM_AddPatches)
    ->ArgsProduct({{300, 3000, 30000}, {0, 1}})
    ->ArgNames({"patches", "shuffled"})
    ->Unit(benchmark::kMillisecond);

} // namespace
