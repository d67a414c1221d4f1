// The two lists the agent reads back through the object mapper: the manual jobs of the queue
// ("ManualJobsInJobQueue.xml", as the queue's saver writes it) and the repository list
// ("RepoMesh.xml", passwords encrypted). Each load against its floor, measured in the same
// rounds: the same file read and parsed by pugixml as the serializer parses it, one walk over
// its elements and the encrypted texts decrypted (ms_floor_parse), and the same objects of the
// same classes made in code with the same values (ms_floor_objects). x_floor is the load's
// time over the floor's, x_floor_pairs the median of the rounds' own ratios; the target is 2.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "bench/support/BenchSupport.h"
#include "core/common/HashGuid.h"
#include "core/crypto/KeyholdLibrary.h"
#include "datamodel/repos/DistribFileRepoIds.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "jobpipeline/storage/FileJobListProvider.h"
#include "jobpipeline/storage/FileJobListSaver.h"
#include "model/jobactions/ScannerJobAction.h"
#include "model/jobs/StartConditions.h"
#include "model/pipeline/JobListProviderIntf.h"
#include "platform/PlatformPaths.h"

namespace {

using namespace quil;
using quil::bench::Cost;
using quil::bench::TCost;

std::string ReadFile(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  std::string text(static_cast<std::size_t>(std::filesystem::file_size(AFile)), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size())))
    throw std::runtime_error("cannot read " + AFile.string());
  return text;
}

// As the serializer parses: element texts kept in their elements, the layout kept.
constexpr unsigned CParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_ws_pcdata | pugi::parse_pi | pugi::parse_comments |
                                   pugi::parse_doctype | pugi::parse_fragment | pugi::parse_embed_pcdata;

// Every element visited once, its name and text looked at: what any reader of the tree costs.
long WalkElements(pugi::xml_node ANode) {
  long sum = 0;
  for (auto c = ANode.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element)
      continue;
    sum += static_cast<long>(std::strlen(c.name())) + *c.child_value();
    sum += WalkElements(c);
  }
  return sum;
}

// The load and the floor's two parts take turns, so that the machine's other load weighs on
// all alike; the fastest of each counts, as other load only ever adds time (x_floor), and each
// round's load against its own floor is a pair (x_floor_pairs, the median of the rounds).
template <class TLoad, class TParse, class TObjects>
void Compare(benchmark::State& AState, std::size_t AFileSize, TLoad&& ALoad, TParse&& AParse, TObjects&& AObjects) {
  ALoad();
  AParse();
  AObjects();
  TCost load{1e30, 1e30}, parse{1e30, 1e30}, objects{1e30, 1e30};
  std::vector<double> pairs;
  for (auto _ : AState) {
    const TCost roundParse = Cost(AParse);
    const TCost roundObjects = Cost(AObjects);
    const TCost roundLoad = Cost(ALoad);
    parse = TCost::Min(parse, roundParse);
    objects = TCost::Min(objects, roundObjects);
    load = TCost::Min(load, roundLoad);
    pairs.push_back(roundLoad.Wall / (roundParse.Wall + roundObjects.Wall));
  }
  const TCost floor{parse.Wall + objects.Wall, parse.Cpu + objects.Cpu};
  AState.counters["file_kB"] = static_cast<double>(AFileSize) / 1e3;
  AState.counters["ms_load"] = load.Wall * 1e3;
  AState.counters["ms_floor"] = floor.Wall * 1e3;
  AState.counters["ms_floor_parse"] = parse.Wall * 1e3;
  AState.counters["ms_floor_objects"] = objects.Wall * 1e3;
  quil::bench::ReportRatio(AState, "x_floor", load, floor);
  AState.counters["x_floor_pairs"] = quil::bench::Median(pairs);
  AState.counters["x_floor_target"] = 2;
}

// --- the manual-job file ---------------------------------------------------------------------

// The values' texts are made once: the floor sets them, as a load does, and computes none.
struct TJobValues {
  std::vector<std::string> Ids, Names, ContentIds;
  explicit TJobValues(int ACount) {
    for (int i = 0; i < ACount; ++i) {
      Ids.push_back(GetHashGUID("job" + std::to_string(i)));
      Names.push_back("Manual job " + std::to_string(i));
      ContentIds.push_back(GetHashGUID("content" + std::to_string(i)));
    }
  }
};

std::unique_ptr<TJobList> MakeJobs(const TJobValues& AValues) {
  auto list = std::make_unique<TJobList>(true);
  for (int i = 0; i < static_cast<int>(AValues.Ids.size()); ++i) {
    auto job = std::make_unique<TJob>();
    job->SetID(AValues.Ids[i]);
    job->SetName(AValues.Names[i]);
    job->SetIsManualJob(true);
    job->SetNextExecution(EncodeDateTime(2024, 5, 1, i % 24, i % 60, 0, 0));
    job->SetPriority(i % 7);
    job->SetJobAction(std::make_unique<TScannerJobAction>());
    job->SetContentId(AValues.ContentIds[i]);
    job->GetCondition().GetConditions().Add(std::make_unique<TStartConditionOnNow>());
    list->Add(std::move(job));
  }
  return list;
}

void BM_JobFileLoad(benchmark::State& AState) {
  const int count = static_cast<int>(AState.range(0));
  quil::bench::TScratchFolder folder("stored-jobs-bench");
  const auto file = folder.Path() / "ManualJobsInJobQueue.xml";
  const TJobValues values(count);
  {
    auto jobs = MakeJobs(values);
    std::vector<TJob*> items;
    for (TJob* job : *jobs)
      items.push_back(job);
    if (TFileJobListSaver(file.string()).SaveItems(items) != 0)
      throw std::runtime_error("no job file");
  }
  const auto load = [&] {
    TFileJobListProvider provider(file.string());
    if (provider.LoadData() != count)
      throw std::runtime_error("the job file did not load");
  };
  const auto parse = [&] {
    const std::string text = ReadFile(file);
    pugi::xml_document tree;
    if (!tree.load_buffer(text.data(), text.size(), CParseOptions, pugi::encoding_utf8))
      throw std::runtime_error("the job file did not parse");
    benchmark::DoNotOptimize(WalkElements(tree));
  };
  const auto objects = [&] { benchmark::DoNotOptimize(MakeJobs(values)); };
  Compare(AState, static_cast<std::size_t>(std::filesystem::file_size(file)), load, parse, objects);
}
BENCHMARK(BM_JobFileLoad)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(30);

// --- the repository list ---------------------------------------------------------------------

// Crypted properties need the encryption library and a key: a private data folder holds one.
void PrepareEncryption(const std::filesystem::path& AFolder) {
  setenv("QUIL_DATA", AFolder.c_str(), 1);
  TKeyholdLibrary::SetLibraryFolder(QUIL_STAGE_DIR);
  const auto key = platform::DataDir() / "keyhold.key";
  std::ofstream(key) << "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  chmod(key.c_str(), 0600);
}

// Repositories of every connection type with their own credentials, time frames and items;
// their texts are made once, as for the jobs.
struct TRepoValues {
  struct TRepo {
    std::string Id, Name, Line, User, ServerPassword, ClientPassword, Unc, Ftp, LastError, ItemId;
  };
  std::vector<TRepo> Repos;
  explicit TRepoValues(int ACount) {
    for (int n = 1; n <= ACount; ++n) {
      const std::string t = std::to_string(n);
      Repos.push_back({n == 1 ? std::string(TDistribFileRepoIds::GetQuilServerRepoId()) : GetHashGUID("repo" + t),
                       "Repository " + t, "Line one of " + t, "sync" + t, "Pw-" + t + "-server", "Pw-" + t + "-client",
                       "\\\\srv" + t + "\\share", "ftp" + t + ".example.test", "Timeout " + t,
                       GetHashGUID("item" + t)});
    }
  }
};

std::unique_ptr<TDistribFileRepoList> MakeRepos(const TRepoValues& AValues) {
  using enum TConnectionType;
  constexpr TConnectionType kTypes[] = {ctUndefined, ctUNC, ctFTP, ctQUILServer, ctFTPS};
  auto list = std::make_unique<TDistribFileRepoList>(true);
  int n = 0;
  for (const auto& values : AValues.Repos) {
    ++n;
    const TConnectionType type = kTypes[n % 5];
    auto& repo = list->Emplace();
    repo.SetID(values.Id);
    repo.SetName(values.Name);
    repo.GetDescription().Add(values.Line);
    repo.GetDescription().Add("<second> & \"third\"");
    repo.SetIsAutoSyncEnabled(n % 2 == 0);
    repo.SetPriority(n);
    repo.SetSynchronizedContent({TDfrContentType::ctUpdates, TDfrContentType::ctAvira});
    for (auto* config : {repo.GetServerConfiguration(), repo.GetClientConfiguration()}) {
      config->SetConnectionType(type);
      config->SetUseGlobalAccount(false);
      config->SetUserName(values.User);
      config->SetPassword(config == repo.GetClientConfiguration() ? values.ClientPassword : values.ServerPassword);
      config->SetUncPath(values.Unc);
      config->SetFtpServer(values.Ftp);
      config->SetFtpPort(2100 + n);
      config->SetFtpIsPassive(true);
      config->SetIsWithBandWidthLimit(true);
      config->SetBandWidthLimit(256 * n);
      config->SetSSLVersion(TSSLVersion::sslTLS11);
      config->SetTLSMode(TTlsMode::tmExplicit);
      config->SetAcceptSelfSignedCertificates(true);
    }
    repo.GetStatus()->SetLastError(values.LastError);
    repo.GetStatus()->SetSpaceFree(5'000'000'000LL * n);
    repo.GetStatus()->SetCompletedContent({TDfrContentType::ctClientCommands});
    auto& frame = repo.GetSyncTimeFrames().Emplace();
    frame.SetStartTime(EncodeTime(1, 30, 0, 0));
    frame.SetEndWeekday(TWeekDay::wdSunday);
    frame.SetRestricted(true);
    repo.GetSyncTimeFrames().Emplace();
    auto& item = repo.GetItems().Emplace();
    item.SetID(values.ItemId);
    item.SetFileRepoId(values.Id);
    item.SetBytesTotal(9'000'000'000LL);
    item.SetBytesSent(4);
    item.SetTransferState(TItemTransferState::itWaitingForSync);
    item.SetContentType(TDfrContentType::ctOSDeployment);
    // as a load leaves them
    repo.ResetAction();
  }
  return list;
}

// Decrypts the text of every element of that name, as a reader of the file must.
std::size_t DecryptAll(TKeyholdLibrary& AKeyhold, pugi::xml_node ANode, const char* AName) {
  std::size_t length = 0;
  for (auto c = ANode.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element)
      continue;
    if (std::strcmp(c.name(), AName) == 0) {
      const auto clear = AKeyhold.Decrypt(c.child_value());
      if (!clear)
        throw std::runtime_error("a password did not decrypt");
      length += clear->size();
    } else {
      length += DecryptAll(AKeyhold, c, AName);
    }
  }
  return length;
}

void BM_RepoListLoad(benchmark::State& AState) {
  const int count = static_cast<int>(AState.range(0));
  quil::bench::TScratchFolder folder("stored-repos-bench");
  PrepareEncryption(folder.Path());
  // Held loaded as the agent's preloader holds it: each repository's mapper opens it again.
  TDynamicLibrary preloaded;
  if (!preloaded.Load(TKeyholdLibrary::LibraryPath()))
    throw std::runtime_error(preloaded.ErrorText());
  const auto file = folder.Path() / std::string(CDistribFileRepoListFileName);
  const TRepoValues values(count);
  SaveDistribFileRepoList(*MakeRepos(values), file.string());
  const auto load = [&] {
    TDistribFileRepoList list(true);
    LoadDistribFileRepoList(file.string(), list);
    if (static_cast<int>(list.Count()) != count)
      throw std::runtime_error("the repository list did not load");
  };
  const auto parse = [&] {
    const std::string text = ReadFile(file);
    pugi::xml_document tree;
    if (!tree.load_buffer(text.data(), text.size(), CParseOptions, pugi::encoding_utf8))
      throw std::runtime_error("the repository list did not parse");
    benchmark::DoNotOptimize(WalkElements(tree));
    TKeyholdLibrary keyhold;
    benchmark::DoNotOptimize(DecryptAll(keyhold, tree, "Password"));
  };
  const auto objects = [&] { benchmark::DoNotOptimize(MakeRepos(values)); };
  Compare(AState, static_cast<std::size_t>(std::filesystem::file_size(file)), load, parse, objects);
  TKeyholdLibrary::SetLibraryFolder({});
}
BENCHMARK(BM_RepoListLoad)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace
