// The service control manager over the supervisor: services of a real program are created,
// started, stopped and deleted, and outside tools (start-stop-daemon, flock, ps, systemd-analyze,
// pamtester) check what the layer says.

#include "platform/windows/ServiceControl.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/PamLogon.h"
#include "platform/windows/ServiceControlInternal.h"
#include "platform/windows/ServiceControlNetwork.h"
#include "tests/platform/servicecontrol/EndServices.h"
#include "tests/platform/servicecontrol/TestAccount.h"
#include "tests/support/FakeSyslog.h"
#include "tests/support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace quil;
using namespace quil::platform;
using quil::test::TempDir;
using quil::test::TestRoot;

namespace {

// Drives the service layer through its Windows-style calls and compares the answers with status
// files, locks and outside programs. Helpers build entries that run the test program and poll
// until a state is reached. The ServiceControl cases share one database and one run folder; each
// skips without root, and the fixture then ends what still runs and empties the database, so the
// next case starts clean. The plain TEST cases cover the supervisor's command line, the parsing of
// image paths, the systemd unit text and password checks. The macro must stand directly in a test
// body, because GTEST_SKIP returns from the enclosing function.
#define QUIL_REQUIRE_ROOT()                                                                                            \
  if (::geteuid() != 0)                                                                                                \
  GTEST_SKIP() << "needs root: services are started and stopped as root"

// Program and extra argument are quoted, so blanks in either survive the later split; AName and
// AMode are not, so they must hold no blanks. For "QuilProbe", "normal" and "/r/child.pid" the
// result is the quoted program, then QuilProbe normal "/r/child.pid". An empty AExtra adds no
// argument at all.
std::string TestServiceImage(const std::string& AName, const std::string& AMode, const std::string& AExtra = {}) {
  std::string path = "\"" + std::string(QUIL_TEST_SERVICE) + "\" " + AName + " " + AMode;
  return AExtra.empty() ? path : path + " \"" + AExtra + "\"";
}

// Start type, service type, error control and account stay at the defaults of TServiceEntry, and
// the lifecycle case checks several of them. Tcpip is named as a dependency although no case
// creates such a service: starts succeed all the same, so it must not hold one up.
TServiceEntry Entry(const std::string& AName, const std::string& AImage) {
  TServiceEntry entry;
  entry.Name = AName;
  entry.DisplayName = AName + " display";
  entry.Description = "A service of the tests";
  entry.ImagePath = AImage;
  entry.Dependencies = {"Tcpip"};
  return entry;
}

// Also on a host where systemd runs: these tests look at the supervisor's files.
TServiceHandle Manager() {
  OverrideServiceRunner(TServiceRunner::srSupervisor);
  TServiceHandle manager = OpenSCManager("", "", SC_MANAGER_ALL_ACCESS);
  // EXPECT, not ASSERT: the ASSERT macros return without a value and cannot stand in a function
  // that answers a handle. After a failure the caller goes on with an empty handle.
  EXPECT_TRUE(manager) << GetLastError();
  return manager;
}

// A failure is recorded here with its error code, but the case runs on. Callers may drop the
// handle: the entry stays in the database until it is deleted.
TServiceHandle Create(const TServiceHandle& AManager, const TServiceEntry& AEntry) {
  TServiceHandle service = CreateService(AManager, AEntry, SERVICE_ALL_ACCESS);
  EXPECT_TRUE(service) << GetLastError();
  return service;
}

// Polls until the state is reached or 20 seconds passed; answers the last status.
TServiceStatus WaitForState(const TServiceHandle& AService, std::uint32_t AState) {
  TServiceStatus status;
  // The steady clock keeps the limit at 20 seconds even if the wall clock is set meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The query comes first, so the status is fresh before it is compared, and the time is looked at
  // last. A failed query also ends the loop, so callers must still compare the state they get
  // back.
  while (QueryServiceStatusEx(AService, status) && status.CurrentState != AState &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return status;
}

// Polls until the service runs in another process than AOldPid, or 20 seconds passed.
TServiceStatus WaitForRestart(const TServiceHandle& AService, std::uint32_t AOldPid) {
  TServiceStatus status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Both conditions are needed, because the old process can still be reported as running just
  // after it was killed. With AOldPid 500, "running, 500" and "stopped, 0" poll on, while
  // "running, 612" ends the wait.
  while (QueryServiceStatusEx(AService, status) &&
         (status.CurrentState != SERVICE_RUNNING || status.ProcessId == AOldPid) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return status;
}

// The answer is compared as the program's exit code: 0 for success, and 2 for a command line the
// supervisor refuses. AOutput is given only where the text matters too.
int RunTool(const std::vector<std::string>& AArgs, std::string* AOutput = nullptr) {
  return RunProgram(AArgs, AOutput);
}

// ps pads its number columns and ends the line, so "  4711\n" has to become "4711" before it
// equals std::to_string of a process id. Line ends are removed at the back only.
std::string Trimmed(std::string AText) {
  while (!AText.empty() && (AText.back() == '\n' || AText.back() == ' '))
    AText.pop_back();
  while (!AText.empty() && AText.front() == ' ')
    AText.erase(0, 1);
  return AText;
}

// Waits up to 2000 times 10 ms, that is 20 seconds, for the file to appear. If it never does, or
// holds no number, the answer is 0, which the caller must rule out before using it as a process
// id.
int ReadPidFile(const std::filesystem::path& AFile) {
  for (int i = 0; i < 2000 && !std::filesystem::exists(AFile); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int pid = 0;
  std::ifstream(AFile) >> pid;
  return pid;
}

// The clean-up lies in the fixture and not at the end of the cases, because a failed ASSERT leaves
// a case midway and TearDown still runs.
class ServiceControl : public ::testing::Test {
protected:
  void TearDown() override {
    // TearDown also runs after a skipped case, so without root there is nothing to end or delete.
    if (::geteuid() != 0)
      return;
    // The processes are ended before the entries go: EndEveryService finds them by enumerating the
    // database, so a service deleted first would be left running.
    test::EndEveryService();
    // The next case of the same process starts from an empty database.
    for (const std::string& name : ServiceEntryNames())
      (void)DeleteServiceEntry(name);
  }
};

} // namespace

TEST_F(ServiceControl, LifecycleAgreesWithOutsideTools) {
  QUIL_REQUIRE_ROOT();
  // In this mode the test program starts a detached child and leaves its process id in this file.
  // The child later shows that a stop ends the service alone.
  const auto childFile = RunDir() / "child.pid";
  TServiceHandle manager = Manager();
  TServiceHandle service = Create(manager, Entry("QuilProbe", TestServiceImage("QuilProbe", "normal", childFile)));
  // The name differs from the first only in case, so the clash proves that names are compared
  // without regard to case.
  EXPECT_FALSE(CreateService(manager, Entry("QUILPROBE", "/bin/true"), SERVICE_ALL_ACCESS));
  EXPECT_EQ(ERROR_SERVICE_EXISTS, GetLastError());

  // The name is found in any case and keeps the case it was made with.
  TServiceHandle byOtherCase = OpenService(manager, "quilprobe", SERVICE_ALL_ACCESS);
  ASSERT_TRUE(byOtherCase);
  EXPECT_EQ("QuilProbe", byOtherCase.ServiceName());
  TServiceEntry config;
  ASSERT_TRUE(QueryServiceConfig(byOtherCase, config));
  EXPECT_EQ("QuilProbe display", config.DisplayName);
  EXPECT_EQ(SERVICE_AUTO_START, config.StartType);
  EXPECT_EQ(SERVICE_ERROR_NORMAL, config.ErrorControl);
  EXPECT_EQ("LocalSystem", config.ObjectName);
  // Changed through one handle and read through the other: both see the same stored entry, and
  // neither keeps a copy of its own.
  ASSERT_TRUE(ChangeServiceDescription(byOtherCase, "Changed"));
  ASSERT_TRUE(QueryServiceConfig(service, config));
  EXPECT_EQ("Changed", config.Description);

  TServiceStatus status;
  ASSERT_TRUE(QueryServiceStatusEx(service, status));
  EXPECT_EQ(SERVICE_STOPPED, status.CurrentState);
  ASSERT_TRUE(StartService(service)) << GetLastError();
  status = WaitForState(service, SERVICE_RUNNING);
  ASSERT_EQ(SERVICE_RUNNING, status.CurrentState);
  // Masked, so that further accepted controls do not fail the check.
  EXPECT_EQ(SERVICE_ACCEPT_STOP, status.ControlsAccepted & SERVICE_ACCEPT_STOP);
  EXPECT_FALSE(StartService(service));
  EXPECT_EQ(ERROR_SERVICE_ALREADY_RUNNING, GetLastError());

  const std::string pid = std::to_string(status.ProcessId);
  const auto pidFile = RunDir() / "probe.pid";
  AtomicSaveFile(pidFile.string(), pid + "\n");
  // With --status, start-stop-daemon exits with 0 only if the process named in the pid file runs.
  // The test writes that file itself from the id the layer reported, so the tool checks the
  // layer's answer.
  EXPECT_EQ(0, RunTool({"start-stop-daemon", "--status", "--pidfile", pidFile.string()}));
  // flock -n does not wait: it fails at once if the lock is taken. A result other than 0 therefore
  // means that the running service holds its lock; after the stop the same call must succeed.
  EXPECT_NE(0, RunTool({"flock", "-n", ServiceLockFile("QuilProbe").string(), "true"}));
  std::string session, parent;
  // The "=" after the column name leaves the heading out, so the output is the bare number.
  RunTool({"ps", "-o", "sid=", "-p", pid}, &session);
  RunTool({"ps", "-o", "ppid=", "-p", pid}, &parent);
  EXPECT_EQ(pid, Trimmed(session)) << "the service leads a session of its own";
  // The service is not a child of the test process, so its end cannot be collected here with
  // waitpid; the later checks go through the layer or a pidfd.
  EXPECT_NE(std::to_string(::getpid()), Trimmed(parent));

  std::vector<TEnumServiceStatus> active;
  std::uint32_t needed = 0, resume = 0;
  ASSERT_TRUE(EnumServicesStatusEx(manager, SERVICE_WIN32, SERVICE_ACTIVE, 100, active, needed, resume));
  // Exactly one entry is right only because earlier cases left nothing running.
  ASSERT_EQ(1u, active.size());
  EXPECT_EQ("QuilProbe", active[0].ServiceName);
  EXPECT_EQ(status.ProcessId, active[0].Status.ProcessId);

  const int childPid = ReadPidFile(childFile);
  ASSERT_GT(childPid, 0);
  // A pidfd goes on naming this very process even if its number is given to another. It is opened
  // before the stop, so the later look and the kill both concern the child.
  TFileDescriptor child(static_cast<int>(::syscall(SYS_pidfd_open, childPid, 0)));
  ASSERT_TRUE(child);

  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, status)) << GetLastError();
  // ControlService does not wait for the end. The status may be stop pending or already stopped,
  // so only running can be ruled out here.
  EXPECT_NE(SERVICE_RUNNING, status.CurrentState);
  status = WaitForState(service, SERVICE_STOPPED);
  ASSERT_EQ(SERVICE_STOPPED, status.CurrentState);
  EXPECT_EQ(0u, status.Win32ExitCode);
  EXPECT_NE(0, RunTool({"start-stop-daemon", "--status", "--pidfile", pidFile.string()}));
  EXPECT_EQ(0, RunTool({"flock", "-n", ServiceLockFile("QuilProbe").string(), "true"}));
  // A timeout of zero only looks and does not wait. The child is then killed by hand, since it
  // belongs to no service that the fixture could end.
  EXPECT_FALSE(WaitForProcessEnd(child, std::chrono::milliseconds(0))) << "the detached child lives on";
  ::syscall(SYS_pidfd_send_signal, child.Get(), SIGKILL, nullptr, 0);

  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, status));
  EXPECT_EQ(ERROR_SERVICE_NOT_ACTIVE, GetLastError());
  ASSERT_TRUE(DeleteService(service));
  EXPECT_FALSE(OpenService(manager, "QuilProbe", SERVICE_QUERY_STATUS));
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, GetLastError());
  // The handle was opened before the deletion and still names the service, but each call looks the
  // entry up again and now finds none.
  EXPECT_FALSE(QueryServiceStatusEx(service, status));
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, GetLastError());
}

TEST_F(ServiceControl, TheLocksAreTheOwnersAloneInAFolderOnlyTheOwnerMayChange) {
  QUIL_REQUIRE_ROOT();
  // Another user may reach the folder, as /run/quil.
  for (std::filesystem::path path = RunDir(); path != path.root_path(); path = path.parent_path())
    std::filesystem::permissions(path, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  // A lock that an earlier version left open to others.
  AtomicSaveFile(ServiceLockFile("QuilLocked").string(), "", 0644);
  TServiceHandle manager = Manager();
  // Starting the service has to bring the lock file made above with mode 0644 down to 0600; a lock
  // that exists is not simply used as it is.
  TServiceHandle service = Create(manager, Entry("QuilLocked", TestServiceImage("QuilLocked", "normal")));
  ASSERT_TRUE(StartService(service)) << GetLastError();
  ASSERT_EQ(SERVICE_RUNNING, WaitForState(service, SERVICE_RUNNING).CurrentState);
  for (const auto& lock : {ServiceLockFile("QuilLocked"), SupervisorLockFile("QuilLocked")}) {
    struct stat info {};
    ASSERT_EQ(0, ::stat(lock.c_str(), &info)) << lock;
    // The mask 07777 takes in the set-id and sticky bits as well as the permissions, so exactly
    // read and write for the owner must be left.
    EXPECT_EQ(0600u, info.st_mode & 07777) << lock;
    EXPECT_EQ(0u, info.st_uid) << lock;
  }
  // Without --clear-groups the tool would keep root's supplementary groups and might reach files
  // through them. The "--" ends setpriv's own options, so those of the tool behind it are left
  // alone.
  const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  auto asNobody = [&](std::vector<std::string> AArgs) {
    // Puts the prefix before the tool, so {"true"} becomes "setpriv ... -- true".
    AArgs.insert(AArgs.begin(), nobody.begin(), nobody.end());
    return RunTool(AArgs);
  };
  // The checks below expect failure, and a setpriv that cannot switch users would satisfy them for
  // the wrong reason. This run must succeed first.
  ASSERT_EQ(0, asNobody({"true"})) << "setpriv cannot take uid 65534";
  // Neither lock can be held by another user, nor a file of the folder made or replaced.
  EXPECT_NE(0, asNobody({"flock", "-n", ServiceLockFile("QuilLocked").string(), "true"}));
  EXPECT_NE(0, asNobody({"flock", "-n", SupervisorLockFile("QuilLocked").string(), "true"}));
  EXPECT_NE(0, asNobody({"touch", (RunDir() / "QuilOther.lock").string()}));
  // The attempts above must not have disturbed the service that holds the locks.
  EXPECT_EQ(SERVICE_RUNNING, WaitForState(service, SERVICE_RUNNING).CurrentState);

  // A folder others may change is not used for a lock.
  std::filesystem::permissions(RunDir(), std::filesystem::perms::all);
  // Creating the entry still works, as only the start needs a lock in the run folder. The start is
  // then refused with access denied, although the caller is root.
  TServiceHandle other = Create(manager, Entry("QuilOther", TestServiceImage("QuilOther", "normal")));
  EXPECT_FALSE(StartService(other));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // The run folder is shared with the cases that follow, and none of them could start a service
  // while group or others may write to it.
  std::filesystem::permissions(RunDir(), std::filesystem::perms::others_write | std::filesystem::perms::group_write,
                               std::filesystem::perm_options::remove);
}

TEST_F(ServiceControl, CallsFailWithTheWindowsCodes) {
  QUIL_REQUIRE_ROOT();
  // Set here directly, because the first calls are meant to fail and Manager() would report that
  // as an error.
  OverrideServiceRunner(TServiceRunner::srSupervisor);
  // Another machine is unavailable, while the loopback address counts as this one: the next call
  // gets as far as the database name and fails only on that.
  EXPECT_FALSE(OpenSCManager("\\\\other-machine.example", "", SC_MANAGER_CONNECT));
  EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE, GetLastError());
  EXPECT_FALSE(OpenSCManager("\\\\127.0.0.1", "ServicesFailed", SC_MANAGER_CONNECT));
  EXPECT_EQ(ERROR_DATABASE_DOES_NOT_EXIST, GetLastError());
  EXPECT_TRUE(OpenSCManager("\\\\127.0.0.1", kServicesActiveDatabase, SC_MANAGER_CONNECT));

  TServiceHandle manager = Manager();
  // The rights asked for at opening stay with the handle. This one can connect but not create,
  // even though the process runs as root.
  TServiceHandle readOnly = OpenSCManager("", "", SC_MANAGER_CONNECT);
  EXPECT_FALSE(CreateService(readOnly, Entry("QuilNoRight", "/bin/true"), SERVICE_ALL_ACCESS));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(OpenService(manager, "QuilMissing", SERVICE_ALL_ACCESS));
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, GetLastError());
  // Refused are a path out of the folder, a blank, a leading dot and the empty name.
  for (const char* name : {"../escape", "has space", ".hidden", ""}) {
    EXPECT_FALSE(CreateService(manager, Entry(name, "/bin/true"), SERVICE_ALL_ACCESS)) << name;
    EXPECT_EQ(ERROR_INVALID_NAME, GetLastError()) << name;
  }

  struct TCase {
    const char* Name;
    std::string Image;
    std::vector<std::string> Dependencies;
    std::uint32_t StartType;
    int Code;
  };
  // Exists but is never started, so that QuilDepDown below has a dependency that is present and
  // down.
  Create(manager, Entry("QuilStoppedDep", TestServiceImage("QuilStoppedDep", "normal")));
  // Each entry can be created and fails only at the start. QuilNoDep gets past Tcpip and fails on
  // QuilAbsent, which has no entry. QuilDepDown names its dependency in lower case, so it is found
  // regardless of case and fails because it is stopped.
  const TCase cases[] = {
      {"QuilDisabled", TestServiceImage("QuilDisabled", "normal"), {}, SERVICE_DISABLED, ERROR_SERVICE_DISABLED},
      {"QuilNoProgram", "\"/nonexistent/quil-service\" x", {}, SERVICE_DEMAND_START, ERROR_FILE_NOT_FOUND},
      {"QuilNoDep",
       TestServiceImage("QuilNoDep", "normal"),
       {"Tcpip", "QuilAbsent"},
       SERVICE_AUTO_START,
       ERROR_SERVICE_DEPENDENCY_DELETED},
      {"QuilDepDown",
       TestServiceImage("QuilDepDown", "normal"),
       {"quilstoppeddep"},
       SERVICE_AUTO_START,
       ERROR_SERVICE_DEPENDENCY_FAIL},
  };
  for (const TCase& c : cases) {
    TServiceEntry entry = Entry(c.Name, c.Image);
    entry.Dependencies = c.Dependencies;
    entry.StartType = c.StartType;
    TServiceHandle service = Create(manager, entry);
    EXPECT_FALSE(StartService(service)) << c.Name;
    EXPECT_EQ(c.Code, GetLastError()) << c.Name;
    TServiceStatus status;
    ASSERT_TRUE(QueryServiceStatusEx(service, status));
    // A refused start must leave no trace of a run: the state is still stopped.
    EXPECT_EQ(SERVICE_STOPPED, status.CurrentState) << c.Name;
  }
  // The same service gave ERROR_SERVICE_DISABLED above. With a handle that may only query, the
  // missing right is reported instead, so rights are checked before the start type.
  TServiceHandle service = OpenService(manager, "QuilDisabled", SERVICE_QUERY_STATUS);
  EXPECT_FALSE(StartService(service));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  TServiceStatus status;
  // The service is stopped and the handle has no right to stop it, yet the unknown control number
  // is what gets reported: it is checked before either.
  EXPECT_FALSE(ControlService(service, 99, status));
  EXPECT_EQ(ERROR_INVALID_SERVICE_CONTROL, GetLastError());
}

TEST_F(ServiceControl, TheEndOfAServiceIsKeptAndAStuckOneCanBeEnded) {
  QUIL_REQUIRE_ROOT();
  TServiceHandle manager = Manager();

  TServiceHandle crashing = Create(manager, Entry("QuilCrash", TestServiceImage("QuilCrash", "crash")));
  ASSERT_TRUE(StartService(crashing));
  TServiceStatus status = WaitForState(crashing, SERVICE_STOPPED);
  ASSERT_EQ(SERVICE_STOPPED, status.CurrentState);
  EXPECT_EQ(static_cast<std::uint32_t>(ERROR_PROCESS_ABORTED), status.Win32ExitCode);
  // A death by signal is given as 128 plus the signal number, as shells do: SIGABRT is 6, so 134.
  // The Win32 code says only that the process was aborted.
  EXPECT_EQ(128u + SIGABRT, status.ServiceSpecificExitCode);

  TServiceHandle refusing = Create(manager, Entry("QuilRefuse", TestServiceImage("QuilRefuse", "refuse")));
  ASSERT_TRUE(StartService(refusing));
  ASSERT_EQ(SERVICE_RUNNING, WaitForState(refusing, SERVICE_RUNNING).CurrentState);
  // Its own status line follows the host's report of running.
  for (int i = 0; i < 2000 && QueryServiceStatusEx(refusing, status) && status.ControlsAccepted != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(0u, status.ControlsAccepted);
  // The service runs but accepts no controls, so the stop is refused and never sent. It stays up
  // and is used again at the end of this case.
  EXPECT_FALSE(ControlService(refusing, SERVICE_CONTROL_STOP, status));
  EXPECT_EQ(ERROR_INVALID_SERVICE_CONTROL, GetLastError());

  TServiceHandle stuck = Create(manager, Entry("QuilStuck", TestServiceImage("QuilStuck", "stuck")));
  ASSERT_TRUE(StartService(stuck));
  ASSERT_EQ(SERVICE_RUNNING, WaitForState(stuck, SERVICE_RUNNING).CurrentState);
  // Opened while the service still runs, because the stop will not end it and the case must kill
  // this very process later. The call also fills in the status.
  TFileDescriptor process = OpenServiceProcess(stuck, status);
  ASSERT_TRUE(process);
  ASSERT_TRUE(ControlService(stuck, SERVICE_CONTROL_STOP, status));
  status = WaitForState(stuck, SERVICE_STOP_PENDING);
  EXPECT_EQ(SERVICE_STOP_PENDING, status.CurrentState);
  EXPECT_EQ(1000u, status.WaitHint);
  // A second stop during a pending one gets a code of its own, other than that of a service which
  // accepts no stop.
  EXPECT_FALSE(ControlService(stuck, SERVICE_CONTROL_STOP, status));
  EXPECT_EQ(ERROR_SERVICE_CANNOT_ACCEPT_CTRL, GetLastError());
  EXPECT_FALSE(WaitForProcessEnd(process, std::chrono::milliseconds(0)));
  ASSERT_TRUE(KillProcess(process));
  EXPECT_TRUE(WaitForProcessEnd(process, std::chrono::seconds(20)));
  status = WaitForState(stuck, SERVICE_STOPPED);
  EXPECT_EQ(SERVICE_STOPPED, status.CurrentState);
  // SIGKILL is 9, so 137. The kill fell into a pending stop and ends in stopped, unlike the kill
  // of a running service below.
  EXPECT_EQ(128u + SIGKILL, status.ServiceSpecificExitCode);

  // Killed while it runs, it is started again.
  TFileDescriptor refusingProcess = OpenServiceProcess(refusing, status);
  ASSERT_TRUE(refusingProcess);
  // The id comes from the status that OpenServiceProcess has just filled in, so it belongs to the
  // process about to be killed.
  const std::uint32_t killed = status.ProcessId;
  EXPECT_TRUE(KillProcess(refusingProcess));
  EXPECT_NE(killed, WaitForRestart(refusing, killed).ProcessId);
}

TEST_F(ServiceControl, TheSupervisorLogsTheOutputFollowsTheEndAndStartsAFailedServiceAgain) {
  QUIL_REQUIRE_ROOT();
  test::TempDir dir;
  // The receiver is bound before any service starts, so that the first lines written are not lost.
  test::TFakeSyslog syslog((dir / "log").string());
  ASSERT_TRUE(syslog.Bound());
  // Set before the start, so that the supervisor started from this process finds the address in
  // its environment.
  setenv("QUIL_SYSLOG_SOCKET", syslog.Path().c_str(), 1);
  TServiceHandle manager = Manager();

  // What the service writes goes to the event log under its name, a line a record.
  TServiceHandle service = Create(manager, Entry("QuilRevive", TestServiceImage("QuilRevive", "say")));
  ASSERT_TRUE(StartService(service));
  TServiceStatus status = WaitForState(service, SERVICE_RUNNING);
  ASSERT_EQ(SERVICE_RUNNING, status.CurrentState);
  // Kept for two uses: the line the service writes contains its own process id, and the restart is
  // recognised by a different one.
  const std::uint32_t first = status.ProcessId;
  const std::string errorLine = syslog.ReceiveUntil("a line on standard error from " + std::to_string(first));
  // A syslog priority is the facility times 8 plus the severity: 1 * 8 + 3 = 11, user level and
  // error. Standard error is thus logged as an error.
  EXPECT_TRUE(errorLine.starts_with("<11>")) << errorLine;
  EXPECT_NE(std::string::npos, errorLine.find(" QuilRevive[")) << errorLine;

  // Killed: its status file says so, the event log says why, and it runs again.
  TFileDescriptor process = OpenServiceProcess(service, status);
  ASSERT_TRUE(process);
  ASSERT_TRUE(KillProcess(process));
  ASSERT_TRUE(WaitForProcessEnd(process, std::chrono::seconds(20)));
  // ReceiveUntil gives an empty string if the text does not come, so anything else means the
  // record arrived. The text holds both the cause, signal 9, and the announced delay.
  EXPECT_NE("", syslog.ReceiveUntil("QuilRevive was ended by signal 9; starting it again in 1 s"));
  status = WaitForRestart(service, first);
  ASSERT_EQ(SERVICE_RUNNING, status.CurrentState);
  EXPECT_NE(first, status.ProcessId);
  // One kill, one restart. The count is kept in the supervisor's status file and not in the
  // service's own.
  EXPECT_EQ("1", ReadKeyValueFile(SupervisorStatusFile("QuilRevive"))["Restarts"]);

  // A stop is a stop: the supervisor ends with the service.
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, status)) << GetLastError();
  status = WaitForState(service, SERVICE_STOPPED);
  EXPECT_EQ(SERVICE_STOPPED, status.CurrentState);
  EXPECT_EQ(0u, status.Win32ExitCode);
  // Two files describe the end: the service's says "stopped" and the supervisor's "ended". The
  // second shows that no supervisor stays behind waiting to start the service again.
  EXPECT_EQ("stopped", ReadKeyValueFile(ServiceStatusFile("QuilRevive"))["State"]);
  EXPECT_EQ("ended", ReadKeyValueFile(SupervisorStatusFile("QuilRevive"))["State"]);

  // No restart for a start that never reached running, nor for the exit of a bad configuration;
  // the status file follows either end.
  struct TCase {
    const char* Name;
    const char* Mode;
    std::uint32_t Exit;
  };
  // "crash" aborts before it reports running, giving 128 + 6 = 134. "exit3" ends with code 3,
  // which comes through unchanged because no signal was involved.
  for (const TCase& c : {TCase{"QuilNoStart", "crash", 128u + SIGABRT}, TCase{"QuilBadConfig", "exit3", 3u}}) {
    TServiceHandle ending = Create(manager, Entry(c.Name, TestServiceImage(c.Name, c.Mode)));
    ASSERT_TRUE(StartService(ending)) << c.Name;
    status = WaitForState(ending, SERVICE_STOPPED);
    EXPECT_EQ(SERVICE_STOPPED, status.CurrentState) << c.Name;
    EXPECT_EQ(c.Exit, status.ServiceSpecificExitCode) << c.Name;
    const TKeyValues supervisor = ReadKeyValueFile(SupervisorStatusFile(c.Name));
    EXPECT_EQ("ended", supervisor.at("State")) << c.Name;
    // The key must be absent, not 0: it is not written for a service that was never started again.
    EXPECT_EQ(0u, supervisor.count("Restarts")) << c.Name;
    EXPECT_EQ("stopped", ReadKeyValueFile(ServiceStatusFile(c.Name))["State"]) << c.Name;
  }
  // The receiver goes away with this case, so services started later must not be pointed at its
  // socket.
  unsetenv("QUIL_SYSLOG_SOCKET");
}

// A service host takes a stop at any moment and says so while it starts: the stop is sent.
TEST_F(ServiceControl, AStartingServiceThatTakesAStopIsStopped) {
  QUIL_REQUIRE_ROOT();
  TServiceHandle manager = Manager();
  TServiceHandle slow = Create(manager, Entry("QuilSlowStop", TestServiceImage("QuilSlowStop", "slow")));
  ASSERT_TRUE(StartService(slow));
  TServiceStatus status = WaitForState(slow, SERVICE_START_PENDING);
  ASSERT_EQ(SERVICE_START_PENDING, status.CurrentState);
  // Start pending can be reported before the service says which controls it accepts, and a stop
  // sent in between would be refused. So this polls, for up to 20 seconds, until any control is
  // accepted.
  for (int i = 0; i < 2000 && QueryServiceStatusEx(slow, status) && status.ControlsAccepted == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(0u, status.ControlsAccepted & SERVICE_ACCEPT_STOP);
  ASSERT_TRUE(ControlService(slow, SERVICE_CONTROL_STOP, status)) << GetLastError();
  EXPECT_EQ(SERVICE_STOPPED, WaitForState(slow, SERVICE_STOPPED).CurrentState);
}

TEST_F(ServiceControl, AStaleProcessIdDoesNotPassForARunningService) {
  QUIL_REQUIRE_ROOT();
  TServiceHandle manager = Manager();
  TServiceHandle service = Create(manager, Entry("QuilStale", TestServiceImage("QuilStale", "normal")));
  // Files of a run whose processes were killed, naming a process that lives (this one).
  const std::string pid = std::to_string(::getpid());
  AtomicSaveFile(SupervisorStatusFile("QuilStale").string(), "State=running\nPid=" + pid + "\n");
  AtomicSaveFile(ServiceStatusFile("QuilStale").string(), "State=running\nPid=" + pid + "\n");
  TServiceStatus status;
  ASSERT_TRUE(QueryServiceStatusEx(service, status));
  EXPECT_EQ(SERVICE_STOPPED, status.CurrentState);
  // The files claim a run that nothing stands behind, so it is reported as aborted and not as an
  // orderly stop with code 0.
  EXPECT_EQ(static_cast<std::uint32_t>(ERROR_PROCESS_ABORTED), status.Win32ExitCode);
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, status));
  EXPECT_EQ(ERROR_SERVICE_NOT_ACTIVE, GetLastError());
  // No process is handed out either; otherwise a caller that kills what it gets would end this
  // test program.
  EXPECT_FALSE(OpenServiceProcess(service, status));
}

TEST_F(ServiceControl, EnumerationGoesOnFromItsResumeHandle) {
  QUIL_REQUIRE_ROOT();
  TServiceHandle manager = Manager();
  for (const char* name : {"QuilA", "QuilB", "QuilC"})
    Create(manager, Entry(name, "/bin/true"));
  // Differs in type only, so that the SERVICE_WIN32 calls have something to leave out; they count
  // three services, not four.
  TServiceEntry driver = Entry("QuilDriver", "/bin/true");
  driver.ServiceType = SERVICE_KERNEL_DRIVER;
  Create(manager, driver);

  std::vector<TEnumServiceStatus> entries;
  // resume is both input and output: 0 starts from the beginning, and the value a call leaves
  // behind tells the next one where to go on.
  std::uint32_t needed = 0, resume = 0;
  // Room for no entry is a way to ask for the number: the call fails with ERROR_MORE_DATA and
  // needed is 3.
  EXPECT_FALSE(EnumServicesStatusEx(manager, SERVICE_WIN32, SERVICE_STATE_ALL, 0, entries, needed, resume));
  EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
  EXPECT_EQ(3u, needed);
  // Two of the three fit. The call still answers false because more is left, but the entries are
  // valid and needed counts only the remaining one.
  EXPECT_FALSE(EnumServicesStatusEx(manager, SERVICE_WIN32, SERVICE_STATE_ALL, 2, entries, needed, resume));
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(1u, needed);
  // The names are copied out now, because the next call fills the same vector anew.
  std::vector<std::string> names{entries[0].ServiceName, entries[1].ServiceName};
  ASSERT_TRUE(EnumServicesStatusEx(manager, SERVICE_WIN32, SERVICE_STATE_ALL, 2, entries, needed, resume));
  ASSERT_EQ(1u, entries.size());
  names.push_back(entries[0].ServiceName);
  EXPECT_EQ((std::vector<std::string>{"QuilA", "QuilB", "QuilC"}), names);
  // Back at 0 after the last part, so the same variable serves for the new enumerations below.
  EXPECT_EQ(0u, resume);
  ASSERT_TRUE(EnumServicesStatusEx(manager, SERVICE_DRIVER, SERVICE_INACTIVE, 10, entries, needed, resume));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("QuilDriver", entries[0].ServiceName);
  ASSERT_TRUE(EnumServicesStatusEx(manager, SERVICE_WIN32, SERVICE_ACTIVE, 10, entries, needed, resume));
  EXPECT_TRUE(entries.empty());
}

TEST(Supervisor, AnswersHelpAndRefusesABadCommandLine) {
  std::string output;
  EXPECT_EQ(0, RunTool({SupervisorProgram().string(), "--help"}, &output));
  EXPECT_NE(std::string::npos, output.find("usage: QuilServiceSupervisor")) << output;
  // A word without dashes, an unknown option, a line without a program and one without
  // --report-fd: each must give exit code 2 and start nothing.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"help"},
                                             {"--bogus"},
                                             {"--service", "QuilX", "--report-fd", "5"},
                                             {"--service", "QuilX", "--", "/bin/true"}})
    EXPECT_EQ(2, RunTool([&] {
                std::vector<std::string> line = {SupervisorProgram().string()};
                line.insert(line.end(), args.begin(), args.end());
                return line;
              }()))
        << args[0];
}

TEST(ServiceDatabase, ImagePathsSplitLikeACommandLine) {
  // Only a quoted path is followed by arguments; an unquoted one is taken whole. An empty argument
  // is kept, as in {"/p", ""}, but an empty program, a missing closing quote or nothing but blanks
  // gives an empty list, which means there is no usable program.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"/opt/quil/agent/QuilClientService", {"/opt/quil/agent/QuilClientService"}},
      {"/opt/a b/prog", {"/opt/a b/prog"}}, // unquoted: never cut at a blank
      {"\"/opt/a b/prog\" -x \"two words\"", {"/opt/a b/prog", "-x", "two words"}},
      {"  \"/p\"  ", {"/p"}},
      {"\"/p\" \"\"", {"/p", ""}},
      {"\"/p", {}},
      {"\"\" x", {}},
      {"   ", {}},
  };
  for (const auto& [image, parts] : cases)
    EXPECT_EQ(parts, SplitImagePath(image)) << image;
}

TEST(SystemdUnit, PassesSystemdAnalyzeVerifyAndScoresBelowTheLightlyHardenedUnit) {
  TempDir dir;
  // A program path that needs quoting and holds what systemd would otherwise expand.
  const auto program = dir / "agent 100% $HOME";
  // A real program is copied there because systemd-analyze verify also checks that the file in
  // ExecStart exists and can be executed.
  std::filesystem::copy_file(QUIL_TEST_SERVICE, program);
  TServiceEntry entry = Entry("QuilUnit", "\"" + program.string() + "\" QuilUnit \"$HOME 5%\"");
  // The line break would end the Description line, so it has to become a blank, and the percent
  // sign is doubled because systemd expands it: "Quil Client 50%%".
  entry.DisplayName = "Quil\nClient 50%";
  // Of the two only QuilOther appears in Requires; Tcpip gets no unit, as the whole line expected
  // below shows.
  entry.Dependencies = {"Tcpip", "QuilOther"};
  const std::string text = SystemdUnitText(entry);
  // Each text is searched with a line break on both sides, so it must be a whole line. In
  // ExecStart the percent sign is doubled everywhere, but the dollar sign only in the arguments:
  // the program stays "100%% $HOME" while the argument becomes "$$HOME 5%%".
  for (const std::string& line : std::vector<std::string>{
           "Type=notify", "Restart=on-failure", "TimeoutStopSec=60", "KillMode=process", "Description=Quil Client 50%%",
           "ExecStart=\"" + dir.Path().string() + "/agent 100%% $HOME\" \"QuilUnit\" \"$$HOME 5%%\"",
           "Documentation=file:" + dir.Path().string() + "/doc/administration.md", "StateDirectory=quil",
           "RuntimeDirectory=quil", "RuntimeDirectoryPreserve=yes", "LogsDirectory=quil", "StandardOutput=journal",
           "StandardError=journal", "Requires=quil-other.service",
           "Environment=\"QUIL_REGISTRY=" + RegistryPath().string() + "\"",
           "Environment=\"QUIL_RUN=" + RunDir().string() + "\"",
           "Environment=\"QUIL_DATA=" + DataDir().string() + "\""})
    EXPECT_NE(std::string::npos, text.find("\n" + line + "\n")) << line << "\n" << text;
  // The unit requires quil-other.service, and verify would complain if it could not load it; a
  // minimal one in the same folder is enough.
  AtomicSaveFile((dir / SystemdUnitName("QuilOther")).string(), "[Service]\nExecStart=/bin/true\n");
  const auto unit = dir / SystemdUnitName("QuilUnit");
  AtomicSaveFile(unit.string(), text);
  std::string output;
  EXPECT_EQ(0, RunTool({"systemd-analyze", "verify", "--man=no", unit.string()}, &output)) << text << output;
  output.clear();
  // The exit code is not checked here; the score is read from the text instead.
  RunTool({"systemd-analyze", "security", "--offline=true", "--no-pager", unit.string()}, &output);
  const std::string marker = "Overall exposure level for " + unit.filename().string() + ": ";
  // The score follows the marker directly, and std::stod reads the number and stops at the blank
  // after it. Without the marker there is nothing to read, so the case ends here.
  const std::size_t at = output.find(marker);
  ASSERT_NE(std::string::npos, at) << output;
  // 9.6 is the score of the unit without any hardening, 8.8 that of the clock, kernel-log,
  // control-group and personality restrictions alone.
  EXPECT_LT(std::stod(output.substr(at + marker.size())), 8.8) << output;
  // A control character in the program would end the line: no unit at all.
  EXPECT_EQ("", SystemdUnitText(Entry("QuilBad", "\"/bin/tr\nue\"")));
}

TEST(SystemdUnit, NamesAreLowerCaseWithADashBetweenWords) {
  // A dash goes before a capital that follows a small letter or a digit, as in "probe2X", which
  // gives "probe2-x". Capitals in a row are not split, and an underscore stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"QuilClient", "quil-client.service"},
      {"QUILCLIENT", "quilclient.service"},
      {"Tcpip", "tcpip.service"},
      {"quil_probe2X", "quil_probe2-x.service"},
  };
  for (const auto& [service, unit] : cases)
    EXPECT_EQ(unit, SystemdUnitName(service)) << service;
}

TEST(SystemdUnit, IsWrittenWithTheServiceEntryWhateverTheDatabaseAndGoesWithIt) {
  // The supervisor is chosen as runner, and the unit file must be written all the same.
  OverrideServiceRunner(TServiceRunner::srSupervisor);
  // Written out instead of calling SystemdUnitName, so the naming is checked as well.
  const auto unit = SystemdUnitDir() / "quil-unit-probe.service";
  ASSERT_TRUE(CreateServiceEntry(Entry("QuilUnitProbe", "/bin/true")));
  EXPECT_TRUE(std::filesystem::is_regular_file(unit));
  EXPECT_TRUE(DeleteServiceEntry("QuilUnitProbe"));
  EXPECT_FALSE(std::filesystem::exists(unit));
  // Takes the override back, so that later cases in this process do not inherit the choice.
  OverrideServiceRunner(std::nullopt);
}

TEST(SystemdUnit, ShowOutputGivesTheStatus) {
  struct TCase {
    const char* Text;
    std::uint32_t State, Pid, Win32, Specific;
  };
  // ExecMainCode 1 means the process exited and 2 that a signal killed it. An exit with 3
  // therefore gives 3, and signal 9 gives 128 + 9 = 137; both appear with ERROR_PROCESS_ABORTED.
  // The last text has no MainPID, and the process id is then 0.
  const TCase cases[] = {
      {"ActiveState=active\nSubState=running\nMainPID=42\n", SERVICE_RUNNING, 42, 0, 0},
      {"ActiveState=activating\nMainPID=43\n", SERVICE_START_PENDING, 43, 0, 0},
      {"ActiveState=deactivating\nMainPID=44\n", SERVICE_STOP_PENDING, 44, 0, 0},
      {"ActiveState=inactive\nMainPID=0\nExecMainCode=1\nExecMainStatus=0\n", SERVICE_STOPPED, 0, 0, 0},
      {"ActiveState=failed\nMainPID=0\nExecMainCode=1\nExecMainStatus=3\n", SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED,
       3},
      {"ActiveState=failed\nExecMainCode=2\nExecMainStatus=9\n", SERVICE_STOPPED, 0, ERROR_PROCESS_ABORTED, 137},
  };
  for (const TCase& c : cases) {
    TServiceStatus status;
    ASSERT_TRUE(ParseSystemctlShow(c.Text, status)) << c.Text;
    EXPECT_EQ(c.State, status.CurrentState) << c.Text;
    EXPECT_EQ(c.Pid, status.ProcessId) << c.Text;
    EXPECT_EQ(c.Win32, status.Win32ExitCode) << c.Text;
    EXPECT_EQ(c.Specific, status.ServiceSpecificExitCode) << c.Text;
  }
  TServiceStatus status;
  // Without ActiveState no state can be told, so the text is refused, even though it names a
  // process.
  EXPECT_FALSE(ParseSystemctlShow("MainPID=1\n", status));
}

namespace {

// The password reaches pamtester on standard input, through a file. The three values are passed as
// shell parameters, with the file as $0, the PAM service as $1 and the user as $2, so the shell
// does not interpret characters in them. The answer is 0 if the logon is accepted.
int Pamtester(const std::string& AUser, const std::string& APassword) {
  const auto input = std::filesystem::path(TestRoot()) / "pamtester.txt";
  AtomicSaveFile(input.string(), APassword + "\n");
  return RunTool({"sh", "-c", "pamtester \"$1\" \"$2\" authenticate < \"$0\"", input.string(), kPamServiceName, AUser});
}

} // namespace

TEST(AccountLogon, PasswordsAreCheckedAsPamtesterSays) {
  QUIL_REQUIRE_ROOT();
  // The accounts are real ones on this machine, which is why the case needs root. The second is
  // there for the conflict between two users on one share.
  test::TTestAccount account("quillogon", "Right-pass 1");
  ASSERT_TRUE(account.Made());
  test::TTestAccount other("quilother", "Other-pass 2");
  ASSERT_TRUE(other.Made());

  EXPECT_EQ(ERROR_SUCCESS, CheckLogon(account.Name(), "Right-pass 1").Code);
  EXPECT_EQ(ERROR_LOGON_FAILURE, CheckLogon(account.Name(), "wrong").Code);
  EXPECT_EQ(ERROR_LOGON_FAILURE, CheckLogon(account.Name(), "").Code);
  // An unknown user gets the same code as a wrong password, so the answer does not tell whether
  // the account exists.
  EXPECT_EQ(ERROR_LOGON_FAILURE, CheckLogon("quilnosuchuser", "x").Code);
  EXPECT_EQ(0, Pamtester(account.Name(), "Right-pass 1"));
  EXPECT_NE(0, Pamtester(account.Name(), "wrong"));

  const std::string share = "\\\\127.0.0.1\\IPC$";
  EXPECT_EQ(ERROR_LOGON_FAILURE, WNetAddConnection2(share, "wrong", account.Name()));
  // The prefix ".\" stands for this machine and is not part of the user: the next line finds the
  // connection under the plain name, with the share written in another case.
  EXPECT_EQ(ERROR_SUCCESS, WNetAddConnection2(share, "Right-pass 1", ".\\" + account.Name()));
  EXPECT_EQ(account.Name(), WNetConnectionUser("\\\\127.0.0.1\\ipc$"));
  // The password is right, but the share is already connected as the first user. Only after the
  // cancel below does the same call succeed.
  EXPECT_EQ(ERROR_SESSION_CREDENTIAL_CONFLICT, WNetAddConnection2(share, "Other-pass 2", other.Name()));
  EXPECT_EQ(ERROR_SUCCESS, WNetCancelConnection2(share, true));
  EXPECT_EQ(ERROR_NOT_CONNECTED, WNetCancelConnection2(share, true));
  EXPECT_EQ(ERROR_SUCCESS, WNetAddConnection2(share, "Other-pass 2", other.Name()));
  // The password "x" is wrong here too, yet the path is what gets reported: machine and share are
  // checked before the logon. The next line does the same with a share other than IPC$.
  EXPECT_EQ(ERROR_BAD_NETPATH, WNetAddConnection2("\\\\other.example\\IPC$", "x", other.Name()));
  EXPECT_EQ(ERROR_BAD_NET_NAME, WNetAddConnection2("\\\\localhost\\C$", "x", other.Name()));
  EXPECT_EQ(ERROR_LOGON_FAILURE, WNetAddConnection2("\\\\localhost\\IPC$", "x", "OTHERDOMAIN\\" + other.Name()));
}
