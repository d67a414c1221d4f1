// Squash against its baselines on the same data: a raw zlib loop, zip, unzip and 7z.
// Each benchmark times both sides in every iteration and reports ours / baseline as "ratio"
// (below 1: we are faster). Run by hand: build/release/bench/compression/bench_compression

#include "bench/support/BenchSupport.h"

#include "compression/squash/Squash.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Looks up an export of libSquash.so by name and gives it the type T. A missing library or export
// throws at once, so no benchmark runs with a null function pointer.
template <typename T>
T Bind(const char* AName) {
  // A static in a template exists once for each T, so each function type opens the library for
  // itself; dlopen returns the same loaded library and counts the references. The handle is not
  // closed, which keeps the returned pointers valid until the process ends.
  static void* handle = [] {
    // appended, not added: GCC 12 warns falsely on the sum when inlined here (array-bounds)
    std::string path = QUIL_STAGE_DIR;
    path += "/libSquash.so";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr)
      throw std::runtime_error(dlerror());
    return h;
  }();
  auto f = reinterpret_cast<T>(dlsym(handle, AName));
  if (f == nullptr)
    throw std::runtime_error(std::string("missing export ") + AName);
  return f;
}
// The type comes from the declaration in Squash.h and the name from the same token, so the two
// cannot drift apart. SQUASH(ZipStream) becomes Bind<decltype(&::ZipStream)>("ZipStream");
// decltype does not evaluate its operand, so the program needs no link to the library.
#define SQUASH(NAME) Bind<decltype(&::NAME)>(#NAME)

// Text-like data that compresses about as well as logs and XML do.
std::string SampleData(std::size_t ASize, unsigned ASeed) {
  // The same seed and size give the same bytes in every run, so ratios of different runs rest on
  // the same data.
  std::mt19937 random(ASeed);
  static const char* words[] = {"<Item ", "Name=\"", "Value", "\" ID=\"", "{", "}", "client", "job ", "state",
                                "\n",     "  ",      "0",     "1",        "2", "3", "4",      "5"};
  std::string data;
  // The last round may overshoot by a few bytes: from ASize - 1, a word of six characters and a
  // letter end at ASize + 6. The spare 64 bytes spare a reallocation, and the resize below cuts
  // the excess.
  data.reserve(ASize + 64);
  while (data.size() < ASize) {
    data += words[random() % std::size(words)];
    // About one word in eight is followed by a random letter, which breaks up the repeats that
    // would otherwise compress too well.
    if (random() % 8 == 0)
      data += static_cast<char>('a' + random() % 26);
  }
  data.resize(ASize);
  return data;
}

void WriteFile(const fs::path& APath, const std::string& AData) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AData;
}

// Runs a peer tool without a shell, so the arguments reach it unquoted and unexpanded. An empty
// AFolder leaves the working folder as it is.
void RunQuiet(const std::vector<std::string>& AArgs, const fs::path& AFolder = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (!AFolder.empty() && chdir(AFolder.c_str()) != 0)
      _exit(126);
    std::vector<char*> argv;
    for (const auto& a : AArgs)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit, unlike exit, does not run the exit handlers or flush
    // the stdio buffers that the child has copied from the benchmark process.
    _exit(127);
  }
  int status = 0;
  // Waiting also adds the child's CPU time to the figures the system keeps for this process's
  // finished children.
  waitpid(pid, &status, 0);
  // A tool killed by a signal fails here as well as one with a non-zero code, including the 126
  // and 127 from above, so a missing tool cannot pass for a very fast one.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("peer failed: " + AArgs[0]);
}

// Times ours and the baseline in each iteration; reports the ratio of the sums, wall and CPU
// time (a peer tool's CPU time counts once it has been waited for).
void Compare(benchmark::State& AState, const std::function<void()>& AOurs, const std::function<void()>& ABaseline,
             const std::function<void()>& AReset = {}) {
  quil::bench::TCost ours, baseline;
  for (auto _ : AState) {
    // The reset runs before each side and outside Cost, so both start from the same state and its
    // time counts for neither.
    if (AReset)
      AReset();
    baseline += quil::bench::Cost(ABaseline, true);
    if (AReset)
      AReset();
    ours += quil::bench::Cost(AOurs, true);
  }
  AState.counters["ours_s"] = ours.Wall / static_cast<double>(AState.iterations());
  AState.counters["baseline_s"] = baseline.Wall / static_cast<double>(AState.iterations());
  quil::bench::ReportRatio(AState, "ratio", ours, baseline);
}

// The shared data of the archive benchmarks, made once.
struct TFixture {
  quil::bench::TScratchFolder Folder{"squash-bench"};
  // Folder must stay declared before Root: members are made in the order of their declaration, and
  // Root is taken from Folder.
  const fs::path& Root = Folder.Path();
  fs::path SmallFiles; // 10 000 files of about 1 KiB in 100 folders
  fs::path LargeFile;  // one file of 64 MiB
  fs::path SmallZip, LargeZip, Iso;

  TFixture() {
    SmallFiles = Root / "small";
    // The sizes run from 512 to 1535 bytes and then start again: file 1023 has 1535 bytes, file
    // 1024 has 512. The division puts f0 to f99 into d0 and f9900 to f9999 into d99. The index is
    // also the seed, so the files differ.
    for (int i = 0; i < 10000; ++i)
      WriteFile(SmallFiles / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".xml"),
                SampleData(512 + i % 1024, static_cast<unsigned>(i)));
    LargeFile = Root / "large";
    WriteFile(LargeFile / "payload.bin", SampleData(64 << 20, 99));
    SmallZip = Root / "small.zip";
    LargeZip = Root / "large.zip";
    Iso = Root / "tree.iso";
    // Run inside the folder with ".", so the entries carry relative paths. The archives come from
    // zip, so the extraction benchmarks do not depend on what CompressDir writes.
    RunQuiet({"zip", "-q", "-r", SmallZip.string(), "."}, SmallFiles);
    RunQuiet({"zip", "-q", "-r", LargeZip.string(), "."}, LargeFile);
    RunQuiet({"genisoimage", "-quiet", "-J", "-R", "-o", Iso.string(), SmallFiles.string(), LargeFile.string()});
  }
  fs::path Scratch(const std::string& AName) const { return Root / "out" / AName; }
  // Removes only the output below "out"; the sources and the prepared archives stay for later
  // benchmarks.
  void Clear() const {
    std::error_code ec;
    fs::remove_all(Root / "out", ec);
    fs::create_directories(Root / "out");
  }
};

const TFixture& Fixture() {
  // Made on first use, so a run filtered to the stream benchmarks does not wait for the files and
  // archives.
  static TFixture fixture;
  return fixture;
}

// ---- streams --------------------------------------------------------------------------------

struct TMemory {
  std::string Data;
  int64_t Position = 0;
  // The callbacks get this object back as their context, so it must outlive the returned struct
  // and stay at its address. The lambdas capture nothing, which is what lets them become plain C
  // function pointers.
  SquashStream Api() {
    return {this,
            [](void* C, void* B, int64_t N) -> int64_t {
              auto& s = *static_cast<TMemory*>(C);
              // A read is cut to what is left: with 10 bytes of data and position 8, a request for
              // 4 returns 2, and the next one returns 0.
              N = std::min<int64_t>(N, static_cast<int64_t>(s.Data.size()) - s.Position);
              std::memcpy(B, s.Data.data() + s.Position, static_cast<std::size_t>(N));
              s.Position += N;
              return N;
            },
            [](void* C, const void* B, int64_t N) -> int64_t {
              auto& s = *static_cast<TMemory*>(C);
              // Writes overwrite in place and grow the data only past its end: 8 bytes written at
              // position 6 of 10 make it 14 long.
              if (s.Position + N > static_cast<int64_t>(s.Data.size()))
                s.Data.resize(static_cast<std::size_t>(s.Position + N));
              std::memcpy(s.Data.data() + s.Position, B, static_cast<std::size_t>(N));
              s.Position += N;
              return N;
            },
            [](void* C, int64_t O, int W) -> int64_t {
              auto& s = *static_cast<TMemory*>(C);
              // W selects the base as in lseek: 0 the start, 1 the current position, otherwise the
              // end. With 10 bytes, W = 2 and O = -4 lead to position 6.
              s.Position = (W == 0 ? 0 : W == 1 ? s.Position : static_cast<int64_t>(s.Data.size())) + O;
              return s.Position;
            },
            [](void* C, int64_t N) -> int {
              static_cast<TMemory*>(C)->Data.resize(static_cast<std::size_t>(N));
              return 0;
            },
            [](void* C) -> void* { return static_cast<TMemory*>(C)->Data.data(); }};
  }
};

// The same deflate parameters, straight into a growing buffer.
std::string RawDeflate(const std::string& AInput) {
  z_stream zs{};
  // The negative window bits ask for raw deflate, with a 32 KiB window and no zlib header or
  // checksum. The inflate side must use -15 too.
  deflateInit2(&zs, 7, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AInput.data()));
  zs.avail_in = static_cast<uInt>(AInput.size());
  int rc;
  do {
    // Each round adds 64 KiB of room and then cuts the string to what deflate has filled: with
    // 65536 bytes used and 65000 of the new ones left over, it ends at 66072. next_out is set anew
    // each time because the resize may move the buffer.
    std::size_t used = out.size();
    out.resize(used + 65536);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    zs.avail_out = 65536;
    rc = deflate(&zs, Z_FINISH);
    out.resize(used + 65536 - zs.avail_out);
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  return out;
}

void BM_ZipStream_vs_RawDeflate(benchmark::State& AState) {
  std::string input = SampleData(static_cast<std::size_t>(AState.range(0)), 1);
  auto zip = SQUASH(ZipStream);
  TMemory stream;
  Compare(
      AState,
      [&] {
        auto api = stream.Api();
        zip(&api);
      },
      [&] { benchmark::DoNotOptimize(RawDeflate(input)); },
      [&] {
        // ZipStream has a single stream for reading and writing, so the plain input must be put
        // back before each round.
        stream.Data = input;
        stream.Position = 0;
      });
  AState.SetBytesProcessed(AState.iterations() * AState.range(0));
}
BENCHMARK(BM_ZipStream_vs_RawDeflate)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->MinTime(3)->UseRealTime();

void BM_UnZipStream_vs_RawInflate(benchmark::State& AState) {
  std::string input = SampleData(static_cast<std::size_t>(AState.range(0)), 2);
  // Packed by zlib directly, so both sides unpack the very same raw deflate data.
  std::string packed = RawDeflate(input);
  auto unzip = SQUASH(UnZipStream);
  TMemory stream;
  // Allocated once and outside the timing. It has exactly the size of the unpacked data, so one
  // inflate call with Z_FINISH can complete.
  std::string out(input.size(), '\0');
  Compare(
      AState,
      [&] {
        auto api = stream.Api();
        unzip(&api);
      },
      [&] {
        z_stream zs{};
        inflateInit2(&zs, -15);
        zs.next_in = reinterpret_cast<Bytef*>(packed.data());
        zs.avail_in = static_cast<uInt>(packed.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
      },
      [&] {
        stream.Data = packed;
        stream.Position = 0;
      });
}
BENCHMARK(BM_UnZipStream_vs_RawInflate)->Arg(1 << 20)->Arg(16 << 20)->UseRealTime();

// ---- archives -------------------------------------------------------------------------------

// Arg 0: 10 000 small files; 1: one large file. Arg 1 of the pair: 0 against zip, 1 against 7z.
void BM_CompressDir_vs_Peer(benchmark::State& AState) {
  const auto& f = Fixture();
  fs::path source = AState.range(0) == 0 ? f.SmallFiles : f.LargeFile;
  bool sevenZip = AState.range(1) == 1;
  auto compress = SQUASH(CompressDir);
  // Clearing matters for the peers in particular: zip and 7z add to an archive that already
  // exists, which would be different work from making a new one.
  Compare(
      AState, [&] { compress(f.Scratch("ours.zip").c_str(), source.c_str()); },
      [&] {
        if (sevenZip)
          RunQuiet({"7z", "a", "-tzip", f.Scratch("peer.zip").string(), "."}, source);
        else
          RunQuiet({"zip", "-q", "-r", f.Scratch("peer.zip").string(), "."}, source);
      },
      [&] { f.Clear(); });
  AState.SetLabel(std::string(AState.range(0) == 0 ? "10000 files" : "one 64 MiB file") +
                  (sevenZip ? " vs 7z a -tzip" : " vs zip -r"));
}
BENCHMARK(BM_CompressDir_vs_Peer)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ExtractFile_vs_Unzip(benchmark::State& AState) {
  const auto& f = Fixture();
  fs::path archive = AState.range(0) == 0 ? f.SmallZip : f.LargeZip;
  auto extract = SQUASH(ExtractFile);
  Compare(
      AState, [&] { extract(archive.c_str(), f.Scratch("ours").c_str()); },
      [&] {
        // -o overwrites without asking, so unzip cannot stop at a prompt.
        RunQuiet({"unzip", "-q", "-o", archive.string(), "-d", f.Scratch("peer").string()});
      },
      [&] { f.Clear(); });
  AState.SetLabel(AState.range(0) == 0 ? "10000 files" : "one 64 MiB file");
}
BENCHMARK(BM_ExtractFile_vs_Unzip)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExtractIso_vs_7z(benchmark::State& AState) {
  const auto& f = Fixture();
  auto extract = SQUASH(ExtractIsoFile);
  Compare(
      AState, [&] { extract(f.Iso.c_str(), f.Scratch("ours").c_str()); },
      [&] {
        // 7z takes the output folder joined to -o without a space, and -y answers its questions.
        RunQuiet({"7z", "x", "-y", "-o" + f.Scratch("peer").string(), f.Iso.string()});
      },
      [&] { f.Clear(); });
}
BENCHMARK(BM_ExtractIso_vs_7z)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- cost of progress callbacks ---------------------------------------------------------------

void CountingCallback(void* AContext, const char*, const char*, uint8_t, uint8_t, bool*) {
  // Does as little as a callback can, so that the difference measured is the cost of making the
  // calls. The context is the caller's counter.
  ++*static_cast<uint64_t*>(AContext);
}

// Arg 0: compress the 10 000 files; 1: extract them. Baseline: the same without a callback.
void BM_Progress_vs_NoCallback(benchmark::State& AState) {
  const auto& f = Fixture();
  uint64_t calls = 0;
  if (AState.range(0) == 0) {
    auto plain = SQUASH(CompressDir);
    auto withCallback = SQUASH(CompressDirWCallBack);
    Compare(
        AState, [&] { withCallback(f.Scratch("a.zip").c_str(), f.SmallFiles.c_str(), &CountingCallback, &calls); },
        [&] { plain(f.Scratch("b.zip").c_str(), f.SmallFiles.c_str()); }, [&] { f.Clear(); });
  } else {
    auto plain = SQUASH(ExtractFile);
    auto withCallback = SQUASH(ExtractFileWCallBack);
    Compare(
        AState, [&] { withCallback(f.SmallZip.c_str(), f.Scratch("a").c_str(), &CountingCallback, &calls); },
        [&] { plain(f.SmallZip.c_str(), f.Scratch("b").c_str()); }, [&] { f.Clear(); });
  }
  // The counter runs on through all iterations, and only the side with the callback raises it, so
  // the division gives the calls of one run.
  AState.counters["callbacks"] = static_cast<double>(calls) / static_cast<double>(AState.iterations());
  AState.SetLabel(AState.range(0) == 0 ? "CompressDir" : "ExtractFile");
}
BENCHMARK(BM_Progress_vs_NoCallback)->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
