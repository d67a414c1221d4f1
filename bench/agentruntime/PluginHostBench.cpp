// The plug-in host against its baseline: one load, initialise, message, finalise and unload
// of a plug-in against a bare dlopen and dlclose of the same file. Each iteration times both
// sides and the benchmark reports ours / baseline as "ratio".
// Run by hand: build/release/bench/agentruntime/bench_agentruntime

#include "agentruntime/plugins/UlvexPlugins.h"
#include "platform/PlatformPaths.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <dlfcn.h>
#include <stdexcept>

namespace {

double Seconds(std::chrono::steady_clock::time_point AStart) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

void BM_PluginRoundTrip_vs_DlopenDlclose(benchmark::State& AState) {
  const std::string file = (quil::platform::ProgramDir() / "benchplugin.mgp").string();
  quil::TUlvexPluginManager manager;
  manager.SetOnMessage([](int32_t, quil::TPluginArgs) { return true; });
  double ours = 0;
  double baseline = 0;
  for (auto _ : AState) {
    auto start = std::chrono::steady_clock::now();
    quil::TUlvexPlugin* plugin = nullptr;
    if (!manager.LoadPlugin(file, plugin))
      throw std::runtime_error("cannot load " + file);
    benchmark::DoNotOptimize(manager.SendMessage(plugin, 1));
    manager.Delete(plugin);
    ours += Seconds(start);

    start = std::chrono::steady_clock::now();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
      throw std::runtime_error(dlerror());
    dlclose(handle);
    baseline += Seconds(start);
  }
  AState.counters["ours_s"] = ours / static_cast<double>(AState.iterations());
  AState.counters["baseline_s"] = baseline / static_cast<double>(AState.iterations());
  AState.counters["ratio"] = baseline > 0 ? ours / baseline : 0;
}
BENCHMARK(BM_PluginRoundTrip_vs_DlopenDlclose)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
