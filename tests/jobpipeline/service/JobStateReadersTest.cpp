// Pipe clients of the job-state notifier connect while the job service reloads its list: the
// notifier copies the provider's jobs only between passes, and only the pass loads and frees.

#include "tests/jobpipeline/service/PipelineSupport.h"

#include "model/jobs/StartConditions.h"
#include "platform/rtl/TextEncoding.h"
#include "platform/windows/NamedPipes.h"
#include "service/jobstate/JobStateServices.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace quil;
using namespace quil::test;

namespace {

// Every load brings jobs of new IDs, so the jobs of the load before are freed.
class TReloadingProvider final : public TCustomJobListProvider {
public:
  TReloadingProvider() : TCustomJobListProvider(nullptr, "JobStateReadersTest", nullptr, nullptr, nullptr) {}
  int Loads() const { return FLoads.load(); }

protected:
  bool LoadJobs(TJobList& AList, std::int32_t& AManualCount) override {
    const int LRound = ++FLoads;
    for (int i = 0; i < 8; ++i) {
      auto LJob = std::make_unique<TJob>();
      LJob->SetID("job-" + std::to_string(LRound) + "-" + std::to_string(i));
      LJob->SetName(LJob->GetID());
      LJob->SetJobAction(CreateAgentTaskAction(LJob->GetID()));
      LJob->GetCondition().GetConditions().Add(std::make_unique<TStartConditionOnStartUp>());
      LJob->GetCondition().SetEnabled(true);
      AList.Add(std::move(LJob));
    }
    AManualCount = 0;
    return true;
  }

private:
  std::atomic<int> FLoads{0};
};

// A pipe's next instance may not stand yet while the server serves the last client: a client
// tries again, as it would wait for a free instance.
int ConnectPipe(const std::string& AName) {
  sockaddr_un LAddress{};
  LAddress.sun_family = AF_UNIX;
  platform::PipeSocketPath(AName).string().copy(LAddress.sun_path, sizeof LAddress.sun_path - 1);
  for (int LTry = 0; LTry < 1000; ++LTry) {
    int LHandle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(LHandle, reinterpret_cast<sockaddr*>(&LAddress), sizeof LAddress) == 0)
      return LHandle;
    ::close(LHandle);
    ::usleep(10000);
  }
  return -1;
}

std::string Receive(int AHandle, std::size_t ASize) {
  std::string LBytes;
  while (LBytes.size() < ASize) {
    pollfd LPoll{AHandle, POLLIN, 0};
    if (::poll(&LPoll, 1, 20000) <= 0)
      break;
    char LBuffer[512];
    const ssize_t LGot = ::recv(AHandle, LBuffer, std::min(sizeof LBuffer, ASize - LBytes.size()), 0);
    if (LGot <= 0)
      break;
    LBytes.append(LBuffer, static_cast<std::size_t>(LGot));
  }
  return LBytes;
}

std::string WireText(const std::string& AText) {
  const std::string LUtf16 = Utf8ToUtf16LE(AText);
  const auto LSize = static_cast<std::int32_t>(LUtf16.size());
  return std::string(reinterpret_cast<const char*>(&LSize), 4) + LUtf16;
}

// One client: its name to the connector, its own pipe, then the greeting that comes with the
// queue sync of the connect.
bool ConnectClient(const std::string& AName) {
  const int LConnector = ConnectPipe(std::string(JobStateSessionName) + "Connector");
  if (LConnector < 0)
    return false;
  const std::string LName = WireText(AName);
  const bool LSent = ::send(LConnector, LName.data(), LName.size(), 0) == static_cast<ssize_t>(LName.size());
  std::string LLength = LSent ? Receive(LConnector, 4) : std::string();
  std::int32_t LSize = 0;
  if (LLength.size() == 4)
    std::memcpy(&LSize, LLength.data(), 4);
  const std::string LPipe = LSize > 0 && LSize < 512 ? Utf16LEToUtf8(Receive(LConnector, LSize)) : std::string();
  // the connector stays open until the client's own pipe is
  const int LOwn = LPipe.empty() ? -1 : ConnectPipe(LPipe);
  ::close(LConnector);
  if (LOwn < 0)
    return false;
  // broadcasts of the passes may come before the greeting
  const std::string LWelcome = std::string(4, '\0') + WireText(JobStateWelcomeText);
  std::string LGot;
  bool LGreeted = false;
  while (!LGreeted && LGot.size() < 1 << 20) {
    pollfd LPoll{LOwn, POLLIN, 0};
    char LBuffer[4096];
    const ssize_t LRead = ::poll(&LPoll, 1, 20000) > 0 ? ::recv(LOwn, LBuffer, sizeof LBuffer, 0) : -1;
    if (LRead <= 0)
      break;
    // only the new bytes and the tail before them can complete the greeting
    const std::size_t LFrom = LGot.size() > LWelcome.size() ? LGot.size() - LWelcome.size() : 0;
    LGot.append(LBuffer, static_cast<std::size_t>(LRead));
    LGreeted = LGot.find(LWelcome, LFrom) != std::string::npos;
  }
  ::close(LOwn);
  return LGreeted;
}

TEST(JobStateReaders, PipeClientsConnectingDuringReloadsReadNoFreedJobs) {
  auto LProvider = std::make_shared<TReloadingProvider>();
  std::vector<TManualProcessor*> LLive;
  auto LPool = std::make_shared<TAgentTaskJobProcessorPool>(
      [&LLive]() -> IAgentTaskJobProcessorPtr { return std::make_shared<TManualProcessor>(&LLive); });
  auto LServant = std::make_shared<TTestServant>();
  // Nothing is started: the test is about the lists, not about running jobs.
  LServant->HoldJobs = true;
  auto LQueue = std::make_shared<TAgentTaskJobQueue>(nullptr, nullptr, LServant);
  auto LScheduler = std::make_shared<TJobScheduler>(LProvider, LQueue);
  auto LDispatcher = std::make_shared<TJobDispatcher>(LQueue, LPool, LServant, LProvider);
  auto LService =
      std::make_shared<TJobService>(LDispatcher, LScheduler, LProvider, LPool, LServant, LQueue, nullptr, 60, "Test");

  TContainer LContainer;
  RegisterJobStatePipeServices(LContainer, nullptr);
  LContainer.Build();
  auto LServer = LContainer.Resolve<TPipeServer>();
  auto LNotifier = std::dynamic_pointer_cast<TJobStateNotifier>(LContainer.Resolve<IJobStateNotifier>());
  ASSERT_TRUE(LServer && LNotifier);
  WireJobStatePipe(*LServer, LNotifier, nullptr);
  LService->SetJobStateNotifier(LNotifier);
  ASSERT_TRUE(LServer->Start());

  std::atomic<bool> LStop{false};
  std::thread LPasses([&] {
    while (!LStop.load()) {
      LProvider->SetLoadListFromServerOnNextFetch(true);
      // back to back: a waiting copy still gets its turn before the next pass
      LService->RunPass();
    }
  });
  int LGreeted = 0;
  for (int i = 0; i < 20; ++i)
    LGreeted += ConnectClient("Tray") ? 1 : 0;
  LStop = true;
  LPasses.join();
  EXPECT_EQ(20, LGreeted);
  EXPECT_GT(LProvider->Loads(), 1);
  // The copies leave the provider's own lists to its fetch.
  EXPECT_EQ(8u, LProvider->CopyJobList().size());

  LService->SetJobStateNotifier(nullptr);
  LServer->Stop();
}

} // namespace
