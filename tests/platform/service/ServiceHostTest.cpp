// The service thread's loop, the service host's signals and status, and the service database.

#include "platform/windows/ServiceHost.h"
#include "platform/MainLoop.h"
#include "platform/PlatformPaths.h"
#include "platform/windows/Registry.h"
#include "platform/windows/ServiceDatabase.h"
#include "tests/support/TestSupport.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace quil;
using namespace quil::platform;

namespace {

// A file that cannot be opened gives an empty text, so a missing status file shows up as a failed
// search in the caller.
std::string ReadText(const std::filesystem::path& APath) {
  std::ifstream in(APath);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every key and value of HKLM as one text, to compare the store before and after.
void DumpKey(TRegistry& ARegistry, const std::string& AKey, std::string& AOut) {
  if (!ARegistry.OpenKeyReadOnly(AKey))
    return;
  // A value that does not read as a string is listed with "?", so that its coming or going still
  // changes the dump.
  for (const auto& value : ARegistry.GetValueNames())
    AOut += AKey + "|" + value + "=" + ARegistry.ReadStringValue(value).value_or("?") + "\n";
  // The names are collected before descending, because the recursion opens other keys on the same
  // ARegistry and so moves it away from AKey.
  const auto keys = ARegistry.GetKeyNames();
  for (const auto& key : keys)
    DumpKey(ARegistry, AKey + "\\" + key, AOut);
}

std::string DumpMachine() {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  std::string out;
  DumpKey(registry, "\\", out);
  return out;
}

} // namespace

TEST(MainLoop, RunsPostedAndSentWorkAndTimersOnItsThread) {
  TMainLoop loop;
  std::thread::id loopThread;
  std::vector<std::string> order;
  std::thread worker;
  bool workerPosted = false;
  // Posted before Run, so this also shows that work waits in the queue until the loop starts. The
  // worker is started from inside the loop and therefore finds it running.
  loop.Post([&] {
    loopThread = std::this_thread::get_id();
    order.push_back("posted");
    worker = std::thread([&] {
      int answer = 0;
      // Send returns only after the work has run on the loop thread, so the lambda may write to
      // the local answer and the worker may read it straight afterwards without a lock.
      EXPECT_TRUE(loop.Send([&] {
        EXPECT_TRUE(loop.IsLoopThread());
        answer = 42;
      }));
      EXPECT_EQ(42, answer);
      loop.Post([&] {
        order.push_back("from worker");
        // A plain bool is enough: it is set by posted work and read by the timer, both on the loop
        // thread.
        workerPosted = true;
      });
    });
  });
  // The timer ends the loop, but never before the worker's work has run however slow it is.
  int ticks = 0;
  bool quitting = false;
  loop.AddTimer(std::chrono::milliseconds(1), [&] {
    // The timer keeps firing until the loop ends, so quitting stops a further tick from adding a
    // second "timer" entry before the zero-delay timer has called Quit.
    if (++ticks >= 3 && workerPosted && !quitting) {
      quitting = true;
      order.push_back("timer");
      loop.AddTimer(
          std::chrono::milliseconds(0), [&] { loop.Quit(); }, false);
    }
  });
  loop.Run();
  worker.join();
  EXPECT_GE(ticks, 3);
  EXPECT_EQ((std::vector<std::string>{"posted", "from worker", "timer"}), order);
  EXPECT_NE(std::this_thread::get_id(), std::thread::id{});
  // Run works on the thread that calls it and starts none of its own for the posted work.
  EXPECT_EQ(std::this_thread::get_id(), loopThread);
}

TEST(MainLoop, SendInlineOnTheLoopAndAfterTheEndAnswersFalse) {
  TMainLoop loop;
  bool inlineRan = false;
  loop.Post([&] {
    // On the loop thread Send has to run the work at once; if it queued the work and waited, the
    // loop would be waiting for itself.
    EXPECT_TRUE(loop.Send([&] { inlineRan = true; }));
    EXPECT_TRUE(inlineRan);
    loop.Quit();
  });
  loop.Run();
  EXPECT_TRUE(inlineRan);
  bool ran = false;
  // Once Run has returned nothing serves the queue, so Send must refuse instead of waiting;
  // otherwise the join would hang.
  std::thread late([&] { EXPECT_FALSE(loop.Send([&] { ran = true; })); });
  late.join();
  EXPECT_FALSE(ran);
}

TEST(MainLoop, AnExceptionOfSentWorkReachesTheSender) {
  TMainLoop loop;
  std::thread worker([&] {
    // The exception is thrown on the loop thread but must surface here, leaving the loop able to
    // go on until Quit. The worker may get here before Run has begun, in which case Send waits for
    // the loop to start.
    EXPECT_THROW((void)loop.Send([] { throw std::runtime_error("boom"); }), std::runtime_error);
    loop.Quit();
  });
  loop.Run();
  worker.join();
}

TEST(ServiceHost, SwitchesInAnyCaseWithSlashOrHyphen) {
  auto line = ParseServiceCommandLine({"/Debug", "other", "debug"});
  EXPECT_TRUE(line.Debug);
  // A word that is no switch is refused like an unknown switch, the first one named.
  EXPECT_EQ("other", line.Unknown);
  line = ParseServiceCommandLine({"-INSTALL", "/silent"});
  EXPECT_TRUE(line.Install);
  EXPECT_TRUE(line.Silent);
  EXPECT_FALSE(line.Debug);
  // A bare "debug" after a valid switch does not turn on Debug: the slash or hyphen is required.
  line = ParseServiceCommandLine({"/uninstall", "debug"});
  EXPECT_TRUE(line.Uninstall);
  EXPECT_FALSE(line.Debug);
}

TEST(ServiceHost, StopSignalsArePostedToTheLoopAndTheStatusFileFollowsTheStates) {
  // Comes before any thread is started, because a new thread inherits the signal mask of its
  // creator. With the signal left unblocked, the SIGTERM sent below could end the test process by
  // its default action.
  TServiceHost::BlockStopSignals();
  // The readiness socket the init system would listen on.
  const std::string socketPath = (RunDir() / "notify.sock").string();
  std::filesystem::create_directories(RunDir());
  // A datagram socket keeps message boundaries, so each status report arrives as one message and
  // can be counted.
  int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; as address is zeroed, the path stays
  // terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ::unlink(socketPath.c_str());
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
  setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);

  TMainLoop loop;
  TServiceHost host("QuilTest");
  std::vector<std::string> states;
  int stopSignal = 0;
  // Runs as work posted to the loop, not in a signal context, so it may write files, push to
  // states and call Quit.
  host.WatchStopSignals(loop, [&](int ASignal) {
    stopSignal = ASignal;
    EXPECT_TRUE(loop.IsLoopThread());
    host.ReportStatus(TServiceState::ssStopping, 30000);
    // Read between the two reports, since the file shows only the latest state and the next report
    // replaces this one.
    states.push_back(ReadText(host.StatusFile()));
    host.ReportStatus(TServiceState::ssStopped);
    states.push_back(ReadText(host.StatusFile()));
    loop.Quit();
  });
  loop.Post([&] {
    host.ReportStatus(TServiceState::ssStarting, 30000);
    states.push_back(ReadText(host.StatusFile()));
    host.ReportStatus(TServiceState::ssRunning);
    states.push_back(ReadText(host.StatusFile()));
    // Sent from inside the loop after both reports, so the stop handler cannot run before this
    // work ends and the four states come in a fixed order.
    kill(getpid(), SIGTERM);
  });
  loop.Run();
  unsetenv("NOTIFY_SOCKET");

  EXPECT_EQ(SIGTERM, stopSignal);
  // Stops the test here if a state is missing, as the lines below index up to states[3].
  ASSERT_EQ(4u, states.size());
  EXPECT_NE(std::string::npos, states[0].find("State=starting\nWaitHint=30000\n"));
  EXPECT_NE(std::string::npos, states[1].find("State=running\n"));
  EXPECT_NE(std::string::npos, states[2].find("State=stopping\nWaitHint=30000\n"));
  EXPECT_NE(std::string::npos, states[3].find("State=stopped\n"));

  std::vector<std::string> messages;
  char buffer[512];
  // MSG_DONTWAIT makes recv fail once the queue is empty, which ends the loop; a blocking call
  // would wait for a fifth message.
  for (ssize_t n; (n = recv(listener, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
    messages.emplace_back(buffer, static_cast<std::size_t>(n));
  close(listener);
  ASSERT_EQ(4u, messages.size());
  // The wait hint is in milliseconds and the notification in microseconds: 30000 becomes 30000000.
  EXPECT_EQ("STATUS=starting\nEXTEND_TIMEOUT_USEC=30000000", messages[0]);
  EXPECT_EQ("READY=1\nSTATUS=running", messages[1]);
  EXPECT_EQ("STOPPING=1\nSTATUS=stopping\nEXTEND_TIMEOUT_USEC=30000000", messages[2]);
  EXPECT_EQ("STATUS=stopped", messages[3]);
}

// The signals are read on a thread of their own: a loop held by a start-up that waits for the
// stop still gets it, first on the signal thread and then as the posted stop.
TEST(ServiceHost, AStopReachesALoopThatIsHeldByItsStartUp) {
  TServiceHost::BlockStopSignals();
  TMainLoop loop;
  TServiceHost host("QuilTest");
  std::mutex lock;
  std::condition_variable changed;
  bool raised = false;
  std::thread::id raisedOn;
  std::vector<std::string> order;
  host.WatchStopSignals(
      loop,
      [&](int ASignal) {
        order.push_back("stop " + std::to_string(ASignal));
        loop.Quit();
      },
      [&](int) {
        std::lock_guard guard(lock);
        raised = true;
        raisedOn = std::this_thread::get_id();
        changed.notify_all();
      });
  loop.Post([&] {
    kill(getpid(), SIGINT);
    // The signal may arrive before this wait begins. That loses nothing, because raised is set
    // under the lock and the predicate is tested before sleeping.
    std::unique_lock guard(lock);
    // Without the signal thread this would wait for ever.
    changed.wait(guard, [&] { return raised; });
    order.push_back("start-up ends");
  });
  loop.Run();
  // The stop handler is queued behind the work that is still holding the loop, hence this order
  // although the signal came first.
  EXPECT_EQ((std::vector<std::string>{"start-up ends", "stop " + std::to_string(SIGINT)}), order);
  EXPECT_NE(std::this_thread::get_id(), raisedOn);
}

// The rate-limited report of the current state runs from many threads at once (checked under
// the thread sanitizer); within the interval it reports once.
TEST(ServiceHost, TheCurrentStatusIsReportedOncePerIntervalFromAnyThread) {
  TServiceHost host("QuilTest");
  host.ReportStatus(TServiceState::ssStarting, 30000);
  std::atomic<int> reported{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // Four threads with 50 turns each make 200 calls within a one-hour interval, and one of
        // them may answer true. The plain ReportStatus calls around it neither use up the interval
        // nor start it anew: the one made before the threads does not suppress the first report.
        if (host.ReportCurrentStatus(std::chrono::hours(1), 30000))
          ++reported;
        host.ReportStatus(TServiceState::ssStarting, 30000);
      }
    });
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(1, reported.load());
  EXPECT_NE(std::string::npos, ReadText(host.StatusFile()).find("State=starting\nWaitHint=30000\n"));
  EXPECT_NE(std::string::npos, ReadText(host.StatusFile()).find("ControlsAccepted=5\n"))
      << "a starting service takes a stop";
}

TEST(ServiceDatabase, CreateThenDeleteLeavesTheStoreAsBefore) {
  {
    // An unrelated key gives the dump some content, so a deletion that took too much would be
    // noticed. The inner block closes this registry object before the store is dumped.
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.OpenKey("\\SOFTWARE\\Other", true));
    registry.WriteString("Kept", "yes");
  }
  const std::string before = DumpMachine();
  TServiceEntry entry;
  entry.Name = "QuilTestService";
  entry.DisplayName = "Quil Test";
  entry.ImagePath = "/opt/quil/agent/QuilClientService";
  entry.Dependencies = {"Tcpip"};
  EXPECT_TRUE(CreateServiceEntry(entry));
  // An existing entry is not overwritten; the second call answers false.
  EXPECT_FALSE(CreateServiceEntry(entry));
  EXPECT_TRUE(ServiceEntryExists("QuilTestService"));
  auto read = ReadServiceEntry("QuilTestService");
  ASSERT_TRUE(read);
  EXPECT_EQ("Quil Test", read->DisplayName);
  EXPECT_EQ(entry.ImagePath, read->ImagePath);
  EXPECT_EQ(std::vector<std::string>{"Tcpip"}, read->Dependencies);
  // The test never set StartType, so this checks the default of TServiceEntry after a trip through
  // the store.
  EXPECT_EQ(SERVICE_AUTO_START, read->StartType);
  EXPECT_TRUE(DeleteServiceEntry("QuilTestService"));
  EXPECT_FALSE(DeleteServiceEntry("QuilTestService"));
  EXPECT_FALSE(ServiceEntryExists("QuilTestService"));
  EXPECT_EQ(before, DumpMachine());
  // The name becomes part of a key path, so one with a backslash could lead to a different key; it
  // is refused by an exception, as is an empty name.
  EXPECT_THROW(ServiceKey("..\\Other"), EArgumentException);
  EXPECT_THROW(ServiceKey(""), EArgumentException);
}
