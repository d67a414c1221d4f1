// The launcher's start and stop of a service and TServiceManager, over real services of the
// test service program; the waits between status queries run on a fake clock.

#include "launcher/LauncherServerRequestDispatcher.h"
#include "launcher/ServiceManagerFunctions.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/ServiceControl.h"
#include "platform/windows/ServiceControlNetwork.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/platform/servicecontrol/EndServices.h"
#include "tests/platform/servicecontrol/TestAccount.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace quil;
using namespace quil::launcher;
using namespace quil::platform;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// GTEST_SKIP returns from the function it stands in, so the macro belongs straight in SetUp or a
// test body, not in a helper. A skip in SetUp keeps the test body from running, but TearDown still
// runs.
#define QUIL_REQUIRE_ROOT()                                                                                            \
  if (::geteuid() != 0)                                                                                                \
  GTEST_SKIP() << "needs root: services are started and stopped as root"

// The agent's service as the agent installs it; the launcher names it "QUILCLIENT".
void InstallService(const std::string& AName, const std::string& AMode, std::uint32_t AStartType = SERVICE_AUTO_START,
                    const std::string& AExtra = {}) {
  TServiceEntry entry;
  entry.Name = AName;
  entry.DisplayName = AName;
  // The command line is the quoted program, the service name and the mode, which picks how the
  // test program behaves, for example QuilSlow slow. AExtra follows in quotes because it may be a
  // path with spaces.
  entry.ImagePath = "\"" + std::string(QUIL_TEST_SERVICE) + "\" " + AName + " " + AMode;
  if (!AExtra.empty())
    entry.ImagePath += " \"" + AExtra + "\"";
  entry.StartType = AStartType;
  entry.Dependencies = {"Tcpip"};
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  ASSERT_TRUE(CreateService(manager, entry, SERVICE_ALL_ACCESS)) << GetLastError();
}

// EXPECT stands here because ASSERT cannot be used in a function that returns a value; after a
// failed query the caller gets the status object as it is.
TServiceStatus Status(const std::string& AName) {
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_CONNECT);
  TServiceHandle service = OpenService(manager, AName, SERVICE_QUERY_STATUS);
  TServiceStatus status;
  EXPECT_TRUE(QueryServiceStatusEx(service, status)) << GetLastError();
  return status;
}

// Polls (at most 20 seconds) until the service's state or check point differs from AFrom.
TServiceStatus WaitForChange(const std::string& AName, const TServiceStatus& AFrom) {
  TServiceStatus status = Status(AName);
  for (int i = 0; i < 2000 && status.CurrentState == AFrom.CurrentState && status.CheckPoint == AFrom.CheckPoint; ++i) {
    // This sleep is real and not on the fake clock, since the service is a real process and needs
    // real time to move.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = Status(AName);
  }
  return status;
}

// Polls up to 2000 times, 10 ms apart. On a timeout it returns the last status seen, so a caller
// that depends on the state has to check it. A state shorter than one poll can be missed, so wait
// for one that lasts.
TServiceStatus WaitForState(const std::string& AName, std::uint32_t AState) {
  TServiceStatus status = Status(AName);
  for (int i = 0; i < 2000 && status.CurrentState != AState; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    status = Status(AName);
  }
  return status;
}

// Starts the service past the launcher, so a test can begin from a running service with no
// launcher lines in the log and no counted waits. The platform prefix is needed because the
// launcher has a StartService too.
void StartDirectly(const std::string& AName) {
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  TServiceHandle service = OpenService(manager, AName, SERVICE_ALL_ACCESS);
  ASSERT_TRUE(platform::StartService(service)) << GetLastError();
  ASSERT_EQ(SERVICE_RUNNING, WaitForState(AName, SERVICE_RUNNING).CurrentState);
}

void KillService(const std::string& AName) {
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  TServiceHandle service = OpenService(manager, AName, SERVICE_ALL_ACCESS);
  TServiceStatus status;
  TFileDescriptor process = OpenServiceProcess(service, status);
  if (process)
    (void)KillProcess(process);
  WaitForState(AName, SERVICE_STOPPED);
}

// Two clocks are at work: the services live in real time, while waits made through FakeWaits move
// a fake clock by the amount asked. WaitsUntilChange joins the two by holding such a wait in real
// time until the service has moved on. TearDown ends the services before it deletes their entries,
// so the next test can use the same names.
class LauncherServiceControl : public ::testing::Test {
protected:
  void SetUp() override {
    QUIL_REQUIRE_ROOT();
    // Also on a host where systemd runs: the tests read the supervisor's files.
    OverrideServiceRunner(TServiceRunner::srSupervisor);
  }
  void TearDown() override {
    // Reached even when SetUp skipped the test; no service was made then, so there is nothing to
    // end.
    if (::geteuid() != 0)
      return;
    test::EndEveryService();
    // The next case of the same process starts from an empty database.
    for (const std::string& name : ServiceEntryNames())
      (void)DeleteServiceEntry(name);
  }

  // Each wait moves the fake clock on by what was asked; AThen runs after that.
  TServiceWaitOptions FakeWaits(std::function<void()> AThen = {}) {
    TServiceWaitOptions options;
    // The lambda counts in FWaits through this, so the options must not be used after the test
    // object is gone. Without AThen a wait takes no real time, which suits a service that is not
    // expected to change.
    options.Sleep = [this, AThen](std::chrono::milliseconds AWait) {
      ++FWaits;
      FClock->Advance(AWait);
      if (AThen)
        AThen();
    };
    return options;
  }
  // The wait lasts until the service has moved on (on the fake clock: only what was asked).
  TServiceWaitOptions WaitsUntilChange(const std::string& AName, std::function<void()> ABefore = {}) {
    return FakeWaits([AName, ABefore] {
      // Taken before ABefore runs: a change that ABefore sets off may be over by the time it
      // returns, and would then become the starting point and cost the full 20 seconds of polling.
      const TServiceStatus from = Status(AName);
      if (ABefore)
        ABefore();
      WaitForChange(AName, from);
    });
  }

  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  test::TLogCapture FLog;
  int FWaits = 0;
};

} // namespace

TEST_F(LauncherServiceControl, StartServiceStartsTheAgentAndAnswersTrueWhenItRunsAlready) {
  // Installed as QuilClient, asked for as QUILCLIENT by the launcher and as quilclient below:
  // service names are matched without regard to case.
  InstallService("QuilClient", "normal");
  StartAgentService(WaitsUntilChange("QuilClient"));
  EXPECT_EQ(SERVICE_RUNNING, Status("QuilClient").CurrentState);
  EXPECT_THAT(FLog.Text(), HasSubstr("Starting service \"QUILCLIENT\""));
  EXPECT_THAT(FLog.Text(), HasSubstr("Service start pending..."));
  EXPECT_THAT(FLog.Text(), HasSubstr("Service started successfully."));

  EXPECT_TRUE(launcher::StartService("quilclient", FakeWaits()));
  EXPECT_THAT(FLog.Text(), HasSubstr("Cannot start the service because it is already running"));
  StopAgentService();
}

TEST_F(LauncherServiceControl, ASlowStartIsWaitedForWhileItsCheckPointAdvances) {
  InstallService("QuilSlow", "slow");
  const auto gate = RunDir() / "QuilSlow.gate";
  int calls = 0;
  // Longer than the wait hint in all before the gate opens: only the advancing check point
  // keeps the launcher waiting.
  EXPECT_TRUE(launcher::StartService("QuilSlow", WaitsUntilChange("QuilSlow", [&] {
                                       // The gate file appears during the eighth wait and lets the
                                       // service finish its start. The earlier waits end once the
                                       // state or check point has changed, so the launcher finds
                                       // progress after them.
                                       if (++calls == 8)
                                         AtomicSaveFile(gate.string(), "");
                                     })));
  // Fewer calls would mean that the launcher gave up, or saw the service running, before the gate
  // was opened.
  EXPECT_GE(calls, 8);
  EXPECT_EQ(SERVICE_RUNNING, Status("QuilSlow").CurrentState);
  StopServiceAndWaitInfiniteForProcess("QuilSlow");
}

TEST_F(LauncherServiceControl, AServiceStuckInStopPendingTimesTheStartOut) {
  InstallService("QuilStuck", "stuck");
  StartDirectly("QuilStuck");
  {
    TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
    TServiceHandle service = OpenService(manager, "QuilStuck", SERVICE_ALL_ACCESS);
    TServiceStatus status;
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, status));
  }
  // The launcher must find the stop already pending; any earlier it might still see a running
  // service and answer at once.
  ASSERT_EQ(SERVICE_STOP_PENDING, WaitForState("QuilStuck", SERVICE_STOP_PENDING).CurrentState);
  EXPECT_FALSE(launcher::StartService("QuilStuck", FakeWaits()));
  EXPECT_THAT(FLog.Text(), HasSubstr("Timeout waiting for service to stop"));
  EXPECT_THAT(FLog.Text(), Not(HasSubstr("Service start pending...")));
  // Waits of 1000 ms against the wait hint of 1000 ms: the second one passes it.
  EXPECT_EQ(2, FWaits);
  KillService("QuilStuck");
}

TEST_F(LauncherServiceControl, AStartThatFailsAnswersFalseWithWhatWasSeen) {
  InstallService("QuilCrash", "crash");
  EXPECT_FALSE(launcher::StartService("QuilCrash", WaitsUntilChange("QuilCrash")));
  const std::string log = FLog.Text();
  EXPECT_THAT(log, HasSubstr("Service not started."));
  EXPECT_THAT(log, HasSubstr("Exit Code"));
  EXPECT_THAT(log, HasSubstr("1067"));
  EXPECT_THAT(log, HasSubstr("The process terminated unexpectedly"));

  // A disabled service can be opened but not started, which gives 1058, while an absent one fails
  // already at opening with 1060. The log keeps growing, so each check looks for its own text.
  InstallService("QuilOff", "normal", SERVICE_DISABLED);
  EXPECT_FALSE(launcher::StartService("QuilOff", FakeWaits()));
  EXPECT_THAT(FLog.Text(), HasSubstr("StartService failed (1058)"));
  EXPECT_FALSE(launcher::StartService("QuilAbsent", FakeWaits()));
  EXPECT_THAT(FLog.Text(), HasSubstr("OpenService failed (1060)"));
}

TEST_F(LauncherServiceControl, StopWaitsForTheProcessAndLeavesItsDetachedChild) {
  const auto childFile = RunDir() / "child.pid";
  InstallService("QuilClient", "normal", SERVICE_AUTO_START, childFile.string());
  StartDirectly("QuilClient");
  int childPid = 0;
  // The file may not exist yet or may still be empty; the ID then stays 0 and the loop tries
  // again, for about 20 seconds at most.
  for (int i = 0; i < 2000 && !childPid; ++i) {
    std::ifstream(childFile) >> childPid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A pidfd stays tied to this one process, so a reused process ID cannot mislead the check after
  // the stop.
  TFileDescriptor child(static_cast<int>(::syscall(SYS_pidfd_open, childPid, 0)));
  ASSERT_TRUE(child);

  StopAgentService();
  EXPECT_THAT(FLog.Text(), HasSubstr("Service \"QUILCLIENT\" stopped"));
  const TServiceStatus status = Status("QuilClient");
  // The process is gone; the supervisor may still be writing down how it ended.
  EXPECT_TRUE(status.CurrentState == SERVICE_STOPPED || status.CurrentState == SERVICE_STOP_PENDING);
  EXPECT_EQ(0u, WaitForState("QuilClient", SERVICE_STOPPED).Win32ExitCode);
  // A zero timeout asks without waiting; false means that the child has outlived the service.
  EXPECT_FALSE(WaitForProcessEnd(child, std::chrono::milliseconds(0)));
  ::syscall(SYS_pidfd_send_signal, child.Get(), SIGKILL, nullptr, 0);

  StopAgentService();
  EXPECT_THAT(FLog.Text(), HasSubstr("The service is not active."));
}

TEST_F(LauncherServiceControl, StoppingAHungServiceEndsItAfterTheBoundedWait) {
  InstallService("QuilHung", "stuck");
  StartDirectly("QuilHung");
  TServiceWaitOptions options;
  // The stuck service takes the stop request but does not end, so a short bound is enough to reach
  // the forced end and keeps the test quick.
  options.StopTimeout = std::chrono::milliseconds(100);
  StopServiceAndWaitInfiniteForProcess("QuilHung", options);
  const std::string log = FLog.Text();
  EXPECT_THAT(log, HasSubstr("Service \"QuilHung\" did not stop within 100 ms, ending its process"));
  EXPECT_THAT(log, HasSubstr("Service \"QuilHung\" stopped"));
  const TServiceStatus status = WaitForState("QuilHung", SERVICE_STOPPED);
  EXPECT_EQ(SERVICE_STOPPED, status.CurrentState);
  // Death by a signal is recorded as 128 plus its number; SIGKILL is 9, so the value is 137.
  EXPECT_EQ(128u + SIGKILL, status.ServiceSpecificExitCode);

  // A service that accepts no stop is told so and left running.
  InstallService("QuilRefuse", "refuse");
  StartDirectly("QuilRefuse");
  // The service can be seen running before it reports that it accepts no controls, and a stop sent
  // in between might be taken, so the test waits for the empty mask.
  for (int i = 0; i < 2000 && Status("QuilRefuse").ControlsAccepted != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  StopServiceAndWaitInfiniteForProcess("QuilRefuse", options);
  EXPECT_THAT(FLog.Text(), HasSubstr("Code: 1052."));
  // The forced end applies to a stop that was accepted and not finished in time; a refused stop
  // leaves the process alone.
  EXPECT_EQ(SERVICE_RUNNING, Status("QuilRefuse").CurrentState);
  KillService("QuilRefuse");
}

// The machine and the service cannot change places in a call: a swapped one does not compile.
template <class... TArgs>
concept CanStart = requires(TServiceManager AManager, TArgs... AArgs) {
  AManager.StartService(AArgs...);
};
template <class... TArgs>
concept CanStop = requires(TServiceManager AManager, TArgs... AArgs) {
  AManager.StopService(AArgs...);
};
template <class... TArgs>
concept CanFind = requires(TServiceManager AManager, TArgs... AArgs) {
  AManager.ServiceExists(AArgs...);
};
// StartService takes the service first, while StopService and ServiceExists take the machine
// first. A plain string does not turn into a TMachineName by itself, and that is what makes a
// swapped call fail; an implicit conversion added to that type would break these checks.
static_assert(CanStart<std::string, TMachineName> && !CanStart<TMachineName, std::string> &&
              !CanStart<std::string, std::string>);
static_assert(CanStart<std::string, TMachineName, std::string, std::string> &&
              !CanStart<std::string, std::string, std::string, std::string>);
static_assert(CanStop<TMachineName, std::string> && !CanStop<std::string, TMachineName> &&
              !CanStop<std::string, std::string>);
static_assert(CanFind<TMachineName, std::string> && !CanFind<std::string, TMachineName>);

TEST_F(LauncherServiceControl, TheServiceManagerCreatesListsStartsAndStops) {
  // The manager quotes the whole program path, so the service's arguments live in a script.
  const auto script = RunDir() / "managed service.sh";
  // With exec the service program replaces the shell, so the process started for the service is
  // the service itself. The space in the script's name tests that the path is quoted as a whole.
  AtomicSaveFile(script.string(), "#!/bin/sh\nexec \"" + std::string(QUIL_TEST_SERVICE) + "\" QuilManaged normal\n");
  ::chmod(script.c_str(), 0755);
  TServiceManager manager({TServiceType::stServiceWindows32});
  manager.CreateService({.ServiceName = "QuilManaged",
                         .DisplayName = "Quil Managed",
                         .BinaryPathName = script.string(),
                         .MachineName = TMachineName(kLocalMachineName)});
  const auto entry = ReadServiceEntry("QuilManaged");
  ASSERT_TRUE(entry);
  EXPECT_EQ("\"" + script.string() + "\"", entry->ImagePath);
  // The call above names no dependency and no start type; both come from the manager's side.
  EXPECT_EQ(std::vector<std::string>{"TCPIP"}, entry->Dependencies);
  EXPECT_EQ(SERVICE_AUTO_START, entry->StartType);
  EXPECT_TRUE(WriteServiceDescription("QuilManaged", "Managed by the tests"));
  // A second service, with another start type and left stopped, tells the full list of two from
  // the active list of one further down.
  InstallService("QuilOnDemand", "normal", SERVICE_DEMAND_START);

  EXPECT_TRUE(manager.ServiceExists(TMachineName(), "quilmanaged"));
  EXPECT_FALSE(manager.ServiceExists(TMachineName(), "QuilAbsent"));
  TServiceDataList list;
  manager.AppendServiceList(TMachineName(), SERVICE_STATE_ALL, list);
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ("QuilManaged", list[0]->ServiceName());
  EXPECT_EQ("Quil Managed", list[0]->DisplayName());
  EXPECT_EQ("Managed by the tests", list[0]->Description());
  EXPECT_EQ(TStartupType::stAutoStart, list[0]->StartupType());
  EXPECT_EQ(TStartupType::stDemandStart, list[1]->StartupType());

  manager.StartService("QuilManaged", TMachineName());
  ASSERT_EQ(SERVICE_RUNNING, WaitForState("QuilManaged", SERVICE_RUNNING).CurrentState);
  TCurrentState state = TCurrentState::csService_STOPPED;
  ASSERT_TRUE(manager.GetCurrentState("QUILMANAGED", state));
  EXPECT_EQ(TCurrentState::csService_RUNNING, state);
  // AppendServiceList adds to what is already there, so the list is emptied before it is used
  // again.
  list.clear();
  manager.AppendServiceList(TMachineName(), SERVICE_ACTIVE, list);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(TCurrentState::csService_RUNNING, list[0]->CurrentState());

  manager.StopService(TMachineName(), "QuilManaged");
  // The first case below expects 1062, so the service has to be fully stopped by then and not
  // merely stopping.
  ASSERT_EQ(SERVICE_STOPPED, WaitForState("QuilManaged", SERVICE_STOPPED).CurrentState);

  struct TCase {
    std::function<void()> Call;
    std::string Message;
    int Code;
  };
  // Messages are compared whole, wording and spaces included. The lower-case quilmanaged shows
  // that a new name may not differ from an existing one by case alone. The last two cases name the
  // same remote machine: without an account the call fails on opening the service manager, 1722;
  // with one it fails sooner, on the network connection, 53.
  const TCase cases[] = {
      {[&] { manager.StopService(TMachineName(), "QuilManaged"); },
       "Error on stoping service \"QuilManaged\".  Code: 1062.\nThe service has not been started", 1062},
      {[&] { manager.StartService("QuilAbsent", TMachineName()); },
       "Error on opening service.  Code: 1060.\nThe specified service does not exist as an installed service", 1060},
      {[&] {
         manager.CreateService({.ServiceName = "quilmanaged", .DisplayName = "x", .BinaryPathName = "/bin/true"});
       },
       "Error on creating service.  Code: 1073.\nThe specified service already exists", 1073},
      {[&] { manager.StartService("QuilManaged", TMachineName("\\\\other.example")); },
       "Error on opening service control manager database.  Code: 1722.\nThe RPC server is unavailable", 1722},
      {[&] { manager.StartService("QuilManaged", TMachineName("\\\\other.example"), "x", "someone"); },
       "Error on connecting network resource.  Code: 53.\nThe network path was not found", 53},
  };
  for (const TCase& c : cases) {
    try {
      c.Call();
      ADD_FAILURE() << "no error: " << c.Message;
    } catch (const EOSError& E) {
      EXPECT_EQ(c.Message, E.Message());
      EXPECT_EQ(c.Code, E.ErrorCode());
    }
  }
  // The order of the handlers decides here: the first match is taken, so an EOSError is reported
  // as a failure before the general handler can accept it. The blank name is refused without a
  // system error code.
  try {
    manager.StartService(" ", TMachineName());
    ADD_FAILURE() << "a blank name was taken";
  } catch (const EOSError&) {
    ADD_FAILURE() << "a blank name is a plain exception";
  } catch (const Exception& E) {
    EXPECT_EQ("Error on opening service: Service name is empty.", E.Message());
  }
}

TEST_F(LauncherServiceControl, StartUnderAccountChecksTheAccountAndDisconnectsAfter) {
  test::TTestAccount account("quillaunch", "Launch-pass 1");
  ASSERT_TRUE(account.Made());
  test::TTestAccount other("quilother", "Other-pass 2");
  ASSERT_TRUE(other.Made());
  InstallService("QuilClient", "normal");
  const std::string share = std::string(kLocalMachineName) + "\\IPC$";

  // A wrong password ends up in the log and not in an exception, and the service is left stopped.
  StartUnderAccount(account.Name(), "wrong");
  EXPECT_THAT(FLog.Text(), HasSubstr("Error on connecting network resource.  Code: 1326."));
  EXPECT_EQ(SERVICE_STOPPED, Status("QuilClient").CurrentState);

  // A connection of this process under another user is cancelled and the connection made once
  // more.
  ASSERT_EQ(ERROR_SUCCESS, WNetAddConnection2(share, "Other-pass 2", other.Name()));
  // Windows networking allows a process one user per server at a time, so the connection made
  // above for the other user is in the way until it is dropped.
  StartUnderAccount(account.Name(), "Launch-pass 1");
  EXPECT_EQ("", WNetConnectionUser(share)) << "disconnected after the start";
  EXPECT_EQ(SERVICE_RUNNING, WaitForState("QuilClient", SERVICE_RUNNING).CurrentState);
}

TEST(LauncherServiceTypes, WindowsValuesMapToTheEnumerations) {
  // The known states are 1 to 7; 0 and 8 lie just outside that range and read as stopped.
  const std::pair<std::uint32_t, TCurrentState> states[] = {
      {0, TCurrentState::csService_STOPPED},
      {SERVICE_STOPPED, TCurrentState::csService_STOPPED},
      {SERVICE_START_PENDING, TCurrentState::csService_START_PENDING},
      {SERVICE_STOP_PENDING, TCurrentState::csService_STOP_PENDING},
      {SERVICE_RUNNING, TCurrentState::csService_RUNNING},
      {SERVICE_CONTINUE_PENDING, TCurrentState::csService_CONTINUE_PENDING},
      {SERVICE_PAUSE_PENDING, TCurrentState::csService_PAUSE_PENDING},
      {SERVICE_PAUSED, TCurrentState::csService_PAUSED},
      {8, TCurrentState::csService_STOPPED},
  };
  for (const auto& [value, state] : states)
    EXPECT_EQ(state, CurrentStateFromWindows(value)) << value;
  // Start types run from 0 to 4, so 5 is the first unknown one; it gets a value of its own, unlike
  // an unknown state.
  const std::pair<std::uint32_t, TStartupType> starts[] = {
      {SERVICE_BOOT_START, TStartupType::stBootStart}, {SERVICE_SYSTEM_START, TStartupType::stSystemStart},
      {SERVICE_AUTO_START, TStartupType::stAutoStart}, {SERVICE_DEMAND_START, TStartupType::stDemandStart},
      {SERVICE_DISABLED, TStartupType::stDisabled},    {5, TStartupType::stUnknown},
  };
  for (const auto& [value, type] : starts)
    EXPECT_EQ(type, StartupTypeFromWindows(value)) << value;
  // The sums are Windows type bits: drivers are 1 + 2 + 8 = 11 and services 16 + 32 = 48. The two
  // sets share no bit, so together they give 59.
  EXPECT_EQ(11u, TServiceManager({TServiceType::stDriver}).ServiceTypes());
  EXPECT_EQ(48u, TServiceManager({TServiceType::stServiceWindows32}).ServiceTypes());
  EXPECT_EQ(59u, TServiceManager({TServiceType::stDriver, TServiceType::stServiceWindows32}).ServiceTypes());
}
