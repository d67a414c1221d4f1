// The built-in cipher and the cheapest-path search against plain baselines on the same data.
// Each benchmark times both sides in every iteration and reports ours / baseline as "ratio"
// (below 1: we are faster). Run by hand: build/release/bench/crypto/bench_crypto

#include "bench/support/BenchSupport.h"

#include "core/crypto/Crypter.h"
#include "core/graphs/Dijkstra.h"
#include "platform/rtl/Classes.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <crypto++/blowfish.h>
#include <crypto++/modes.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using quil::bench::Cost;
using quil::bench::ReportRatio;
using quil::bench::TCost;

// Private folders for the settings, the pass phrase and the scratch files of this run.
struct TEnvironment {
  // Must stay ahead of Root, which is bound from it: members are initialised in declaration order,
  // and both are ready before the constructor body runs.
  quil::bench::TScratchFolder Folder{"crypto-bench"};
  const fs::path& Root = Folder.Path();
  TEnvironment() {
    // The last argument 1 overwrites values inherited from the shell. The variables are set before
    // PassPhraseFile is called below, so that any of them read from there on already point into
    // the scratch folder.
    setenv("QUIL_DATA", Root.c_str(), 1);
    setenv("QUIL_REGISTRY", (Root / "registry.db").c_str(), 1);
    setenv("TMPDIR", Root.c_str(), 1);
    const std::string phrase(quil::dcuCrypter::PassPhraseLength, 'p');
    int fd = ::open(quil::dcuCrypter::PassPhraseFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A short write counts as a failure too, so the run does not go on with a truncated phrase.
    if (fd < 0 || ::write(fd, phrase.data(), phrase.size()) != static_cast<ssize_t>(phrase.size()))
      throw std::runtime_error("cannot write the pass phrase");
    ::close(fd);
  }
};

// Built on the first call and kept until the process exits; later calls return the same object
// without setting anything up again.
TEnvironment& Environment() {
  static TEnvironment environment;
  return environment;
}

// What `openssl speed -evp bf-cbc` measures: OpenSSL's Blowfish in CBC over a buffer.
void OpenSslBlowfishCbc(std::vector<std::uint8_t>& AData) {
  // Function statics, so the providers are loaded and the cipher fetched on the first call only.
  // Blowfish lives in the legacy provider, and loading a provider explicitly stops OpenSSL from
  // loading the default one by itself, hence the second load.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
  static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "BF-CBC", nullptr);
  (void)legacy;
  (void)fallback;
  if (cipher == nullptr)
    throw std::runtime_error("OpenSSL's legacy provider is missing");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const std::uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::uint8_t iv[8] = {};
  EVP_EncryptInit_ex2(ctx.get(), cipher, key, iv, nullptr);
  // Without padding the output is as long as the input and no final block is left to write, but
  // the buffer must be a multiple of Blowfish's 8-byte block.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  constexpr std::size_t piece = 1 << 20;
  // EVP_EncryptUpdate takes its length as an int, so the buffer goes in by pieces of 1 MiB, 100 of
  // them for 100 MiB; std::min shortens a last piece that is not full. The context carries the CBC
  // chain from one piece to the next, so the result equals that of a single pass.
  for (std::size_t at = 0; at < AData.size(); at += piece) {
    int length = 0;
    EVP_EncryptUpdate(ctx.get(), AData.data() + at, &length, AData.data() + at,
                      static_cast<int>(std::min(piece, AData.size() - at)));
  }
}

// The same Blowfish that the cipher uses, in the library's own CBC mode.
void CryptoPPBlowfishCbc(std::vector<std::uint8_t>& AData) {
  // Three bytes are given and the language sets the other 29 to zero; sizeof passes all 32 as the
  // key.
  const std::uint8_t key[32] = {1, 2, 3};
  const std::uint8_t iv[8] = {};
  CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption cbc(key, sizeof key, iv);
  // Input and output are the same buffer, so the data is encrypted in place; its size must be a
  // whole number of blocks.
  cbc.ProcessData(AData.data(), AData.data(), AData.size());
}

void BM_CipherStream100MiB(benchmark::State& AState) {
  // Has to come before EncryptStream is first used, so that the variables and the pass phrase file
  // are in place.
  Environment();
  // 104,857,600 bytes, a whole number of 8-byte blocks, as both baselines need.
  constexpr std::size_t size = std::size_t{100} << 20;
  std::vector<std::uint8_t> data(size);
  // The fixed seed gives the same bytes on every run.
  std::mt19937 random(1);
  for (auto& byte : data)
    byte = static_cast<std::uint8_t>(random());
  quil::TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));

  TCost ours, openssl, cryptopp;
  for (auto _ : AState) {
    // Both baselines overwrite data, so each call encrypts the output of the one before; the
    // amount of work stays the same.
    openssl += Cost([&] { OpenSslBlowfishCbc(data); });
    cryptopp += Cost([&] { CryptoPPBlowfishCbc(data); });
    ours += Cost([&] { quil::dcuCrypter::EncryptStream(stream); });
  }
  const auto n = static_cast<double>(AState.iterations());
  // The 100 is the buffer size in MiB and must change together with size. Three iterations taking
  // 1.5 s in total give 200 MiB/s.
  AState.counters["ours_MiB_s"] = 100 * n / ours.Wall;
  AState.counters["openssl_bf_cbc_MiB_s"] = 100 * n / openssl.Wall;
  ReportRatio(AState, "ratio", ours, openssl);
  ReportRatio(AState, "ratio_vs_cryptopp_cbc", ours, cryptopp);
}
BENCHMARK(BM_CipherStream100MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A grid of 100 000 nodes (400 x 250), each linked to its four neighbours, with step costs
// of 1 to 9; the goal is the far corner.
constexpr int GridWidth = 400;
constexpr int GridHeight = 250;

// Gives the search a node with a fixed cost and a goal flag. The width is the same for every node
// and IsGoal ignores the one it is given, so only the costs steer the path.
class TGridNode : public quil::TDijkstraNode {
public:
  TGridNode(double ACost, bool AGoal) : FCost(ACost), FGoal(AGoal) {}
  double GetCost() const override { return FCost; }
  double GetWidth() const override { return 1; }
  bool IsGoal(double /*AWidth*/) const override { return FGoal; }

private:
  double FCost;
  bool FGoal;
};

// Holds one graph in two forms: Costs and Children by index for HeapDijkstra, and linked Nodes for
// TDijkstra. Both are filled from the same costs and neighbour lists, which is what makes the two
// timings comparable.
struct TGrid {
  std::vector<double> Costs;
  std::vector<std::vector<int>> Children;
  std::vector<quil::IDijkstraNodePtr> Nodes;

  TGrid() {
    const int count = GridWidth * GridHeight;
    std::mt19937 random(7);
    Costs.resize(count);
    Children.resize(count);
    for (int i = 0; i < count; ++i) {
      Costs[i] = 1 + static_cast<double>(random() % 9);
      // Nodes are numbered row by row. Node 401 is x = 1, y = 1, and its neighbours are 402, 801,
      // 400 and 1; the checks below leave out neighbours beyond an edge.
      int x = i % GridWidth, y = i / GridWidth;
      if (x + 1 < GridWidth)
        Children[i].push_back(i + 1);
      if (y + 1 < GridHeight)
        Children[i].push_back(i + GridWidth);
      if (x > 0)
        Children[i].push_back(i - 1);
      if (y > 0)
        Children[i].push_back(i - GridWidth);
    }
    // All nodes must exist before any is linked, since a node also points to neighbours with
    // higher numbers.
    for (int i = 0; i < count; ++i)
      Nodes.push_back(std::make_shared<TGridNode>(Costs[i], i == count - 1));
    for (int i = 0; i < count; ++i)
      for (int child : Children[i])
        Nodes[i]->GetChildren().push_back(Nodes[child]);
  }
  // Neighbours point at each other, so their shared pointers form cycles that would keep the nodes
  // alive; clearing the links lets them be freed.
  ~TGrid() {
    for (auto& node : Nodes)
      node->GetChildren().clear();
  }
};

// The textbook search: indices, a binary heap with lazy deletion, arrays for cost and parent.
std::vector<int> HeapDijkstra(const TGrid& AGrid, int AStart, int AGoal) {
  const auto count = AGrid.Costs.size();
  // Stands for "not reached yet"; a real path costs at most 9 for each of the 100,000 nodes, far
  // below it.
  std::vector<double> cost(count, 1e300);
  std::vector<int> parent(count, -1);
  std::vector<char> done(count, 0);
  using TEntry = std::pair<double, int>;
  // std::greater puts the cheapest entry on top; equal costs are ordered by node number.
  std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> heap;
  cost[AStart] = 0;
  heap.push({0, AStart});
  while (!heap.empty()) {
    auto [c, node] = heap.top();
    heap.pop();
    // A node is pushed again whenever a cheaper way to it turns up; the dearer entries left behind
    // are dropped here.
    if (done[node])
      continue;
    done[node] = 1;
    // Step costs are positive, so the cost of a node is final once it is popped, and the search
    // can stop at the goal.
    if (node == AGoal)
      break;
    for (int child : AGrid.Children[node]) {
      // A step costs what the node entered costs, so the start's own cost is not counted: reaching
      // a child of cost 4 from a node at 10 makes 14.
      double next = c + AGrid.Costs[child];
      if (!done[child] && next < cost[child]) {
        cost[child] = next;
        parent[child] = node;
        heap.push({next, child});
      }
    }
  }
  std::vector<int> path;
  // Walks back from the goal until the start, whose parent is -1. The path comes out in reverse
  // with both ends included, which is enough for comparing lengths.
  for (int at = AGoal; at >= 0; at = parent[at])
    path.push_back(at);
  return path;
}

void BM_Dijkstra100000Nodes(benchmark::State& AState) {
  // Static, so the grid is built once and outside the timed calls.
  static TGrid grid;
  const int goal = GridWidth * GridHeight - 1;
  std::size_t ourLength = 0, baselineLength = 0;
  TCost ours, baseline;
  for (auto _ : AState) {
    baseline += Cost([&] { baselineLength = HeapDijkstra(grid, 0, goal).size(); });
    ours += Cost([&] {
      quil::TDijkstra search;
      std::vector<quil::IDijkstraNodePtr> path;
      search.CalculatePath(grid.Nodes[0], path, 1);
      ourLength = path.size();
    });
  }
  if (ourLength != baselineLength)
    AState.SkipWithError("the two searches found paths of different lengths");
  const auto n = static_cast<double>(AState.iterations());
  AState.counters["ours_ms"] = 1000 * ours.Wall / n;
  AState.counters["heap_baseline_ms"] = 1000 * baseline.Wall / n;
  ReportRatio(AState, "ratio", ours, baseline);
}
BENCHMARK(BM_Dijkstra100000Nodes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
