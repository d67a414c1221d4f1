// The plug-in host against its baseline: one load, initialise, message, finalise and unload
// of a plug-in against a bare dlopen and dlclose of the same file. Each iteration times both
// sides and the benchmark reports ours / baseline as "ratio" (wall time) and "ratio_cpu".
// Run by hand: build/release/bench/agentruntime/bench_agentruntime

#include "agentruntime/plugins/UlvexPlugins.h"
#include "bench/support/BenchSupport.h"
#include "platform/PlatformPaths.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdexcept>

namespace {

using quil::bench::Cost;
using quil::bench::TCost;

void BM_PluginRoundTrip_vs_DlopenDlclose(benchmark::State& AState) {
  const std::string file = (quil::platform::ProgramDir() / "benchplugin.mgp").string();
  quil::TUlvexPluginManager manager;
  manager.SetOnMessage([](int32_t, quil::TPluginArgs) { return true; });
  TCost ours, baseline;
  for (auto _ : AState) {
    ours += Cost([&] {
      quil::TUlvexPlugin* plugin = nullptr;
      if (!manager.LoadPlugin(file, plugin))
        throw std::runtime_error("cannot load " + file);
      benchmark::DoNotOptimize(manager.SendMessage(plugin, 1));
      manager.Delete(plugin);
    });
    baseline += Cost([&] {
      void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr)
        throw std::runtime_error(dlerror());
      dlclose(handle);
    });
  }
  AState.counters["ours_s"] = ours.Wall / static_cast<double>(AState.iterations());
  AState.counters["baseline_s"] = baseline.Wall / static_cast<double>(AState.iterations());
  quil::bench::ReportRatio(AState, "ratio", ours, baseline);
}
BENCHMARK(BM_PluginRoundTrip_vs_DlopenDlclose)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
