// Logons, logoffs and the announced shutdown as the run informations see them.

#include "service/sessions/SystemEvents.h"

#include <gtest/gtest.h>

#include <map>

using namespace quil;

namespace {

// Counts only AllJobsDone. The counter is atomic because the shutdown is worked off on a worker
// thread.
class TCountingNotifier : public IJobStateNotifier {
public:
  void JobsInQueue(std::span<TJob* const>) override {}
  void JobStarted(TJob&) override {}
  void JobFinished(TJob&) override {}
  void JobDropped(TJob&) override {}
  void JobAborted(TJob&) override {}
  void AllJobsDone() override { ++Done; }
  void RegisterJobListProvider(const IJobListProviderPtr&) override {}
  void UnregisterJobListProvider(const IJobListProviderPtr&) override {}
  std::atomic<int> Done{0};
};

class TLoginTimes : public IUserLoginTimeQuery {
public:
  // An unknown user gets 0, which as a count of days lies far outside the login threshold.
  TDateTime GetLoginTimeOfUser(const std::string& AUserName) override {
    auto found = Times.find(AUserName);
    return found == Times.end() ? 0 : found->second;
  }
  std::map<std::string, TDateTime> Times;
};

// The callbacks capture this and read the members at each call, so a test can change Sessions or
// the flags after construction. For the same reason a fixture must not be copied or moved. Events
// is declared last and so destroyed first, while all that its callbacks refer to still exists.
struct TFixture {
  TFixture() {
    TSystemEventsDeps deps;
    deps.Sessions = [this] { return Sessions; };
    deps.AnyPluginLoaded = [this] { return PluginsLoaded; };
    deps.IsStarted = [this] { return Started; };
    deps.SetIsSystemShutdownInProgress = [this](bool AValue) { ShutdownInProgress = AValue; };
    deps.Notifier = Notifier;
    deps.LoginTimeQuery = [this] { return LoginTimes; };
    deps.LoginThresholdSeconds = [] { return 30; };
    deps.Clock = &Clock;
    Events = std::make_unique<TSystemEvents>(std::move(deps));
  }
  std::vector<platform::TUserSession> Sessions{{7, "alice", "tty1", 0}, {9, "bob", "pts/0", 0}};
  bool PluginsLoaded = false, Started = false;
  // Empty until the callback is called, which tells "never set" from "set to false".
  std::optional<bool> ShutdownInProgress;
  std::shared_ptr<TCountingNotifier> Notifier = std::make_shared<TCountingNotifier>();
  std::shared_ptr<TLoginTimes> LoginTimes = std::make_shared<TLoginTimes>();
  TFakeClock Clock{EncodeDateTime(2026, 12, 16, 9, 0, 0, 0)};
  std::unique_ptr<TSystemEvents> Events;
};

TEST(SystemEvents, ALogonWhileStartingFillsRunInfosButRaisesOnlyTheMaster) {
  TFixture f;
  TSystemRunInfo& plugin = f.Events->CreateRunInfo();
  int pluginLogins = 0, masterLogins = 0;
  auto s1 = plugin.GetOnUserLogin().Subscribe([&](TObject*) { ++pluginLogins; });
  auto s2 = f.Events->MasterRunInfo().GetOnUserLogin().Subscribe([&](TObject*) { ++masterLogins; });
  // Both flags are still false, so the plugin's run info gets name and session but its event stays
  // silent, while the master's event is raised.
  f.Events->OnUserLogin(9);
  EXPECT_EQ("bob", plugin.GetLoggedOnUserName());
  EXPECT_EQ(9u, plugin.GetLoggedOnUserSessionId());
  EXPECT_TRUE(f.Events->MasterRunInfo().GetIsLoginReceivedBeforeClientStartUp());
  EXPECT_EQ(0, pluginLogins);
  EXPECT_EQ(1, masterLogins);

  // The single call after this takes pluginLogins from 0 to 2 and clears the mark of an early
  // login. The -1 matches neither of the fixture's sessions, 7 and 9.
  f.Started = f.PluginsLoaded = true;
  f.Events->OnUserLogin(-1);
  EXPECT_EQ(2, pluginLogins);
  EXPECT_FALSE(f.Events->MasterRunInfo().GetIsLoginReceivedBeforeClientStartUp());
}

TEST(SystemEvents, ALogoffTakesTheConsoleUserOrNobody) {
  TFixture f;
  TSystemRunInfo& info = f.Events->CreateRunInfo();
  // Bob's session 9 is still listed when his logoff arrives, yet alice on tty1 must be chosen.
  f.Events->OnUserLogout(9);
  EXPECT_EQ("alice", info.GetLoggedOnUserName());
  // Now only the session that is logging off is left. It must not be taken as the current user, so
  // the name is emptied while the session id stays 9.
  f.Sessions = {{9, "bob", "pts/0", 0}};
  f.Events->OnUserLogout(9);
  EXPECT_EQ("", info.GetLoggedOnUserName());
  EXPECT_EQ(9u, info.GetLoggedOnUserSessionId());
}

TEST(SystemEvents, TheShutdownMessageReachesEveryRunInfoOnce) {
  TFixture f;
  TSystemRunInfo& a = f.Events->CreateRunInfo();
  TSystemRunInfo& b = f.Events->CreateRunInfo();
  std::atomic<int> shutdowns{0};
  auto s1 = a.GetSystemShutdown().Subscribe([&](TObject*) { ++shutdowns; });
  auto s2 = b.GetSystemShutdown().Subscribe([&](TObject*) { ++shutdowns; });
  // Code 3 must change nothing. Code 5 is then sent twice, and two run infos with one event each
  // make the 2 expected below.
  f.Events->HandleData(3, 0, "");
  EXPECT_FALSE(f.ShutdownInProgress.has_value());
  f.Events->HandleData(5, 0, "");
  f.Events->HandleData(5, 1, "");
  // The checks below depend on the worker having finished.
  f.Events->WaitForShutdownWorker();
  EXPECT_EQ(std::optional<bool>(true), f.ShutdownInProgress);
  EXPECT_TRUE(a.GetIsShuttingDown() && b.GetIsShuttingDown());
  EXPECT_EQ(2, shutdowns.load());
  EXPECT_EQ(1, f.Notifier->Done.load());
  // A run info created after the announcement starts out as shutting down.
  EXPECT_TRUE(f.Events->CreateRunInfo().GetIsShuttingDown());
}

TEST(SystemEvents, UsersWhoLoggedOnJustBeforeTheServiceWasReadyAreAnnounced) {
  TFixture f;
  f.Sessions = {{7, "alice", "tty1", 0}, {9, "bob", "pts/0", 0}, {11, "carol", "pts/1", 0}};
  // TDateTime counts in days, so a second is 1/86400.
  const TDateTime now = f.Clock.Now(), second = 1.0 / 86400;
  // Against the threshold of 30 s, alice at 10 s is announced, while bob at 40 s and carol at just
  // 30 s are not.
  f.LoginTimes->Times = {{"alice", now - 10 * second}, {"bob", now - 40 * second}, {"carol", now - 30 * second}};
  TSystemRunInfo& plugin = f.Events->CreateRunInfo();
  std::vector<std::string> order;
  // The names are read inside the handlers, which proves that each run info is filled before its
  // event is raised. The plugin's event comes before the master's, and here it is raised although
  // both flags of the fixture are false.
  auto s1 =
      plugin.GetOnUserLogin().Subscribe([&](TObject*) { order.push_back("plugin " + plugin.GetLoggedOnUserName()); });
  auto s2 = f.Events->MasterRunInfo().GetOnUserLogin().Subscribe(
      [&](TObject*) { order.push_back("master " + f.Events->MasterRunInfo().GetLoggedOnUserName()); });
  f.Events->CheckForAlreadyLoggedInUsersAndTriggerUserLoginEvent();
  EXPECT_EQ((std::vector<std::string>{"plugin alice", "master alice"}), order);
  EXPECT_EQ(7u, plugin.GetLoggedOnUserSessionId());
}

} // namespace
