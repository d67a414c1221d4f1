/*
 * Checks TWindowsEventLog against a Unix datagram socket in a temporary folder that plays the
 * syslog daemon. FormatRecord is tested on its own with a fixed time and process number; events
 * are then sent through the log and read back from the socket. A path with nothing bound to it
 * gives a log without a handle, whose events fail. The last tests cover the registry entry for a
 * message file and the lock shared through ServerConnectorSynchronizer.
 */
#include "agentruntime/host/WindowsEventLog.h"
#include "platform/rtl/DateUtils.h"
#include "platform/windows/Registry.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quil {
namespace {

// A syslog daemon's socket in a test folder.
class FakeSyslog {
public:
  explicit FakeSyslog(const std::string& APath) {
    FHandle = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and one byte is held back, so the copied path stays
    // null-terminated whatever its length.
    APath.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  ~FakeSyslog() { ::close(FHandle); }
  std::string Receive() {
    char buffer[4096];
    // Blocks until a datagram arrives, so call it only after a send that succeeded. One call takes
    // one record.
    const ssize_t size = ::recv(FHandle, buffer, sizeof buffer, 0);
    return size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : std::string();
  }

private:
  int FHandle = -1;
};

TEST(EventLogTest, RecordsInTheSyslogFormat) {
  const TDateTime when = EncodeDateTime(2026, 3, 5, 7, 8, 9, 0);
  // The number in brackets is the syslog priority, facility times 8 plus severity: user facility 1
  // gives 8, so information (6) is 14, error (3) is 11 and warning (4) is 12. A one-digit day is
  // padded with a blank. Blanks and colons in the source name become underscores, which keeps the
  // tag in one piece.
  EXPECT_EQ(TWindowsEventLog::FormatRecord("Quil Agent", TEventLogType::etInformation, "hello", when, 42),
            "<14>Mar  5 07:08:09 Quil_Agent[42]: hello");
  EXPECT_EQ(TWindowsEventLog::FormatRecord("a:b", TEventLogType::etError, "x", when, 1),
            "<11>Mar  5 07:08:09 a_b[1]: x");
  EXPECT_EQ(TWindowsEventLog::FormatRecord("s", TEventLogType::etWarning, "", when, 1), "<12>Mar  5 07:08:09 s[1]: ");
}

TEST(EventLogTest, EventsReachTheDaemon) {
  test::TempDir dir;
  const std::string socket = (dir / "log").string();
  FakeSyslog daemon(socket);
  TWindowsEventLog log("QuilAgent", "", socket);
  ASSERT_TRUE(log.HasHandle());
  EXPECT_EQ(log.LogError("disk full"), 0);
  const std::string record = daemon.Receive();
  // The time in the middle changes from run to run, so only the priority and the tail are
  // compared.
  EXPECT_TRUE(record.starts_with("<11>")) << record;
  EXPECT_TRUE(record.ends_with(" QuilAgent[" + std::to_string(::getpid()) + "]: disk full")) << record;
  EXPECT_EQ(log.LogWarning("w"), 0);
  EXPECT_TRUE(daemon.Receive().starts_with("<12>"));
}

TEST(EventLogTest, WithoutADaemonEventsFail) {
  test::TempDir dir;
  TWindowsEventLog log("QuilAgent", "", (dir / "none").string());
  EXPECT_FALSE(log.HasHandle());
  EXPECT_EQ(log.LogInformation("lost"), -1);
}

TEST(EventLogTest, MessageFileIsRegisteredOnlyWhenItExists) {
  test::TempDir dir;
  const std::string dll = (dir / "messages.so").string();
  std::ofstream(dll) << "x";
  // Neither log has a daemon, so the message file must be registered without a working socket.
  TWindowsEventLog withFile("WithFile", dll, (dir / "none").string());
  TWindowsEventLog without("Without", (dir / "missing.so").string(), (dir / "none").string());
  EXPECT_EQ(withFile.GetDLL(), dll);
  EXPECT_EQ(without.GetDLL(), "");

  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\WithFile"));
  EXPECT_EQ(registry.ReadString("EventMessageFile"), dll);
  // The leading backslash makes the path start at the root key and not at the WithFile key opened
  // above.
  EXPECT_FALSE(registry.KeyExists("\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\Without"));
}

TEST(EventLogTest, ServerConnectorLockIsOneRecursiveLock) {
  std::lock_guard outer(ServerConnectorSynchronizer());
  // The same thread already holds the lock here; a lock that is not recursive could not be taken
  // again.
  std::lock_guard inner(ServerConnectorSynchronizer());
  EXPECT_EQ(&ServerConnectorSynchronizer(), &ServerConnectorSynchronizer());
}

} // namespace
} // namespace quil
