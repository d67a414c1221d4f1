// Logons and logoffs from login-record files written by utmpdump, and resume from a jump of
// the boot-time clock.

#include "platform/PowerEvents.h"
#include "platform/SessionWatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// One user-process line in utmpdump's padded text form.
std::string Entry(int APid, const std::string& AUser, const std::string& ALine) {
  // ALine needs at least two characters, because its last two become the id field: "tty1" gives
  // "y1" and "pts/1" gives "/1". With fewer, size() - 2 wraps round and substr throws.
  char line[256];
  std::snprintf(line, sizeof line,
                "[7] [%05d] [%-4s] [%-8s] [%-12s] [%-20s] [%-15s] [2026-12-16T08:00:00,000000+00:00]\n", APid,
                ALine.substr(ALine.size() - 2).c_str(), AUser.c_str(), ALine.c_str(), "host", "0.0.0.0");
  return line;
}

// Writes the text form as a binary login-records file, replacing it in one step.
void WriteUtmp(const std::filesystem::path& AFile, const std::string& AText) {
  const auto text = AFile.string() + ".txt";
  // The stream is a temporary that closes at the end of this statement, so the text is on file
  // before the command reads it.
  std::ofstream(text) << AText;
  // The binary form goes to a ".new" file in the same folder and is renamed over the old one, so a
  // watcher never reads a half-written file. If utmpdump fails, the old file stays.
  const std::string command = "utmpdump -r < '" + text + "' > '" + AFile.string() + ".new' 2>/dev/null && mv '" +
                              AFile.string() + ".new' '" + AFile.string() + "'";
  // A failed assertion leaves only this helper, and the calling test runs on.
  ASSERT_EQ(0, std::system(command.c_str()));
}

TEST(SessionWatch, ReportsLogonsAndLogoffsAsTheRecordsChange) {
  test::TempDir dir;
  const auto file = dir.Path() / "utmp";
  // The boot record, type 2, is no user session, so one session is expected from the two lines.
  // Its SessionId is the pid of the record.
  WriteUtmp(file,
            "[2] [00000] [~~  ] [reboot  ] [~           ] [6.1.0] [0.0.0.0] [2026-12-16T07:00:00,000000+00:00]\n" +
                Entry(100, "alice", "tty1"));
  auto present = platform::ReadUserSessions(file);
  ASSERT_EQ(1u, present.size());
  EXPECT_EQ("alice", present[0].UserName);
  EXPECT_EQ(100u, present[0].SessionId);
  EXPECT_EQ("tty1", present[0].Line);

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> events;
  platform::TSessionWatch watch(file, [&](const platform::TUserSession& ASession, bool ALoggedOn) {
    std::lock_guard guard(lock);
    events.push_back((ALoggedOn ? "on " : "off ") + ASession.UserName);
    changed.notify_all();
  });
  ASSERT_TRUE(watch.Start());
  // The predicate is checked before waiting, so events that came before the call count too. A
  // false result means that ten seconds passed without them.
  auto waitFor = [&](std::size_t ACount) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, 10s, [&] { return events.size() >= ACount; });
  };

  // Alice is in both versions, so only bob and carol are reported.
  WriteUtmp(file, Entry(100, "alice", "tty1") + Entry(200, "bob", "pts/1") + Entry(300, "carol", "pts/2"));
  ASSERT_TRUE(waitFor(2));
  // Written only after the first two events came. If the watch saw both changes as one, carol
  // would never show up.
  WriteUtmp(file, Entry(200, "bob", "pts/1"));
  ASSERT_TRUE(waitFor(4));
  // Stopped before the lock is taken, as the callback needs the same lock.
  watch.Stop();
  std::lock_guard guard(lock);
  EXPECT_EQ((std::vector<std::string>{"on bob", "on carol", "off alice", "off carol"}), events);
}

// The detector looks at how far the boot clock gains on the monotonic one, since only the former
// runs on during a suspend. The 10 s between them at the start are no jump.
TEST(ResumeDetector, ABootClockJumpIsOneResume) {
  std::chrono::nanoseconds boot = 100s, mono = 90s;
  platform::TResumeDetector detector(
      2000ms, [&] { return boot; }, [&] { return mono; });
  boot += 1s;
  mono += 1s;
  EXPECT_FALSE(detector.CheckResumed());
  // The boot clock gains 599 s here, far over the 2000 ms threshold. The second check finds no new
  // gain, so one suspend is reported once.
  boot += 600s; // suspended ten minutes
  mono += 1s;
  EXPECT_TRUE(detector.CheckResumed());
  EXPECT_FALSE(detector.CheckResumed());
  boot += 1500ms;
  EXPECT_FALSE(detector.CheckResumed()) << "below the threshold";
}

// The interrupt may come before or after the waiter enters Wait, and both orders must end with
// false. The last Wait shows that the interrupt is not used up by the first.
TEST(ClockJumpWatch, AnInterruptEndsTheWaitAtOnceAndForLater) {
  platform::TClockJumpWatch watch;
  if (!watch.Valid())
    GTEST_SKIP() << "the kernel cannot tell of clock jumps here";
  std::thread waiter([&] { EXPECT_FALSE(watch.Wait()); });
  watch.Interrupt();
  waiter.join();
  EXPECT_FALSE(watch.Wait());
}

} // namespace

#include "service/sessions/SessionEventSource.h"

namespace {

TEST(SessionEventSource, PostsResumeFromAnInjectedClockJump) {
  test::TempDir dir;
  std::chrono::nanoseconds boot = 100s, mono = 100s;
  std::vector<std::function<void()>> posted;
  std::mutex lock;
  int resumes = 0;
  TSessionEventHandlers handlers;
  handlers.OnSystemResume = [&] { ++resumes; };
  TSessionEventSource source(
      [&](std::function<void()> ACall) {
        std::lock_guard guard(lock);
        posted.push_back(std::move(ACall));
      },
      handlers, dir.Path() / "utmp",
      std::make_unique<platform::TResumeDetector>(
          2000ms, [&] { return boot; }, [&] { return mono; }),
      1h);
  // With both clocks at 100 s the first check posts nothing. The second sees a gain of 300 s and
  // posts a single call.
  source.CheckResume();
  boot += 300s;
  source.CheckResume();
  std::lock_guard guard(lock);
  ASSERT_EQ(1u, posted.size());
  // The resume handler runs only when the posted call is run. Running it under the lock is
  // possible because this handler just counts and posts nothing.
  posted[0]();
  EXPECT_EQ(1, resumes);
}

} // namespace

#include "platform/windows/NamedPipes.h"
#include "service/sessions/PowerControl.h"

namespace {

TEST(PowerControl, TakesNoticesFromRootAndRefusesOthers) {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> notices;
  // AWhat is captured by value because it is a parameter of note and is gone by the time the
  // notice arrives. The rest refers to locals of the test, which outlive the control.
  auto note = [&](const char* AWhat) {
    return [&, AWhat] {
      std::lock_guard guard(lock);
      notices.push_back(AWhat);
      changed.notify_all();
    };
  };
  TPowerControl control(nullptr, note("suspend"), note("resume"));
  ASSERT_TRUE(control.Start());
  const std::string path = platform::PipeSocketPath(PowerEventsPipeName).string();
  ::chmod(std::getenv("QUIL_TEST_ROOT"), 0755);
  ::chmod(std::getenv("QUIL_RUN"), 0755);
  // Each command is waited for, which keeps the senders in order. Switching to user 65534 further
  // down takes root rights as well.
  ASSERT_EQ(0, std::system(("echo suspend | socat - UNIX-CONNECT:" + path).c_str()));
  // nobody's notice is refused; root's next one arrives after it.
  std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'echo suspend | socat - UNIX-CONNECT:" + path +
               "' 2>/dev/null")
                  .c_str());
  // An unknown word is delivered without error but must leave no notice.
  ASSERT_EQ(0, std::system(("printf 'bogus\\n' | socat - UNIX-CONNECT:" + path).c_str()));
  ASSERT_EQ(0, std::system(("echo resume | socat - UNIX-CONNECT:" + path).c_str()));
  std::unique_lock guard(lock);
  ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return notices.size() >= 2; }));
  // Released before Stop, since a notice still being handled needs this lock.
  guard.unlock();
  control.Stop();
  EXPECT_EQ((std::vector<std::string>{"suspend", "resume"}), notices);
}

} // namespace
