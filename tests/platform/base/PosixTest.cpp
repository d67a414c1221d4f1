/*
 * Exercises the thin layer over POSIX calls with real pipes, threads and child processes:
 * descriptor ownership, error texts, interrupted calls, full writes, idle priority, waiting,
 * module lookup and process start. Descriptors made with pipe2 are handed to TFileDescriptor where
 * ownership matters and are closed by hand otherwise. Several tests set errno themselves, because
 * leaving it intact or reporting through it is part of what the helpers promise.
 */
#include "platform/Posix.h"
#include "platform/PlatformPaths.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quil::platform {
namespace {

// F_GETFD changes nothing and fails for a number that is not open, so it can probe a descriptor
// that someone else owns.
bool IsOpen(int AFd) {
  return ::fcntl(AFd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesOnceWhenItsLastOwnerGoes) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[1]);
  {
    TFileDescriptor first(fds[0]);
    TFileDescriptor second(std::move(first));
    // A move must empty its source; otherwise two owners would close the same number, which may by
    // then belong to another file.
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), fds[0]);
    TFileDescriptor third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(fds[0]));
  }
  EXPECT_FALSE(IsOpen(fds[0]));

  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  TFileDescriptor kept(fds[0]);
  // Release() hands the number back without closing it, so closing becomes the test's job.
  EXPECT_EQ(kept.Release(), fds[0]);
  EXPECT_FALSE(kept.Valid());
  EXPECT_TRUE(IsOpen(fds[0]));
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ErrnoText, WordsEveryCodeAsStrerrorDoesAndLeavesErrnoAlone) {
  for (int code : {0, EPERM, ENOENT, EACCES, ENOSPC, EPIPE, ECONNREFUSED, 4711, -3}) {
    // Copied into a string at once, because a later strerror call may overwrite its buffer. The
    // codes 4711 and -3 cover numbers that name no error.
    const std::string expected = std::strerror(code);
    errno = EINTR;
    EXPECT_EQ(ErrnoText(code), expected) << code;
    EXPECT_EQ(errno, EINTR);
  }
}

TEST(RetryOnInterrupt, RepeatsOnlyInterruptedCalls) {
  int calls = 0;
  auto interruptedTwice = [&] {
    ++calls;
    // Calls 1 and 2 fail with EINTR and call 3 returns 7, so the count must end at 3.
    errno = calls < 3 ? EINTR : 0;
    return calls < 3 ? -1 : 7;
  };
  EXPECT_EQ(RetryOnInterrupt(interruptedTwice), 7);
  EXPECT_EQ(calls, 3);
  calls = 0;
  EXPECT_EQ(RetryOnInterrupt([&] {
              ++calls;
              errno = EBADF;
              return -1;
            }),
            -1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(errno, EBADF);
}

TEST(WriteAll, WritesMoreThanAPipeHoldsAndReportsAClosedReader) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  TFileDescriptor reader(fds[0]), writer(fds[1]);
  // One MiB is more than a Linux pipe holds by default (64 KiB), so the write has to continue in
  // pieces while the other thread reads.
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 7);
  std::string got(data.size(), '\0');
  long read = -2;
  std::thread drain([&] { read = ReadFull(reader.Get(), got.data(), got.size()); });
  EXPECT_TRUE(WriteAll(writer.Get(), data.data(), data.size()));
  (void)writer.Close();
  // The writer is closed before the join, so a reader still short of data would meet the end of
  // the stream instead of waiting forever.
  drain.join();
  EXPECT_EQ(read, static_cast<long>(data.size()));
  EXPECT_TRUE(got == data);

  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  TFileDescriptor orphan(fds[1]);
  // Without this the write to a pipe with no reader would kill the test process by SIGPIPE before
  // EPIPE could be seen.
  std::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(WriteAll(orphan.Get(), "x", 1));
  EXPECT_EQ(errno, EPIPE);
}

TEST(IdleThreadPriority, RanksTheThreadLastWithoutStarvingIt) {
  int policy = -1;
  int nice = 0;
  // Runs in a thread of its own, because Linux keeps policy and niceness per thread and the test
  // runner must keep its normal rank.
  std::thread([&] {
    // even from a thread that batch scheduling was set for
    sched_param batch{};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &batch);
    IdleThreadPriority();
    sched_param param{};
    ::pthread_getschedparam(::pthread_self(), &policy, &param);
    errno = 0;
    nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  }).join();
  EXPECT_EQ(policy, SCHED_OTHER);
  EXPECT_EQ(nice, 19);
}

TEST(WaitForReadable, SeesTheWakeEventAndTheReadableDescriptorsOnly) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  TFileDescriptor reader(fds[0]), writer(fds[1]);
  TWakeEvent wake;
  std::vector<bool> ready;
  ASSERT_TRUE(WaitForReadable({wake.Handle(), reader.Get()}, ready, 0));
  EXPECT_EQ(ready, (std::vector<bool>{false, false})) << "nothing yet: the wait times out";

  wake.Signal();
  wake.Signal();
  ASSERT_TRUE(WaitForReadable({wake.Handle(), reader.Get()}, ready, -1));
  EXPECT_EQ(ready, (std::vector<bool>{true, false}));
  wake.Drain();
  ASSERT_TRUE(WaitForReadable({wake.Handle(), reader.Get()}, ready, 0));
  EXPECT_EQ(ready, (std::vector<bool>{false, false})) << "one drain takes every signal";

  (void)writer.Close();
  ASSERT_TRUE(WaitForReadable({wake.Handle(), reader.Get()}, ready, -1));
  EXPECT_EQ(ready, (std::vector<bool>{false, true})) << "a closed peer counts as readable";
}

TEST(ModulePathOf, NamesTheProgramAndTheLibraryThatHoldTheAddress) {
  // A static variable of this test lies in the test program itself, while ProgramPath below lies
  // in the shared library.
  static int inProgram = 0;
  EXPECT_EQ(ModulePathOf(&inProgram), ProgramPath());
  const std::filesystem::path library = ModulePathOf(reinterpret_cast<const void*>(&ProgramPath));
  EXPECT_EQ(library.filename(), "libQuilPlatform.so");
  EXPECT_TRUE(library.is_absolute()) << library;
  TLoadedModule module;
  EXPECT_FALSE(FindLoadedModule(nullptr, module));
  EXPECT_TRUE(ModulePathOf(nullptr).empty());
}

TEST(StartProcess, PassesEveryArgumentAsItIsAndReportsTheEnd) {
  // Blanks, quotes and a semicolon reach the program untouched: no shell reads them.
  const std::string tricky = "a b; \"c\" $HOME";
  // The "sh" after the script becomes $0, so the tricky text arrives as $1 and the script's exit
  // code tells whether it is unchanged.
  TChildProcess child = StartProcess({"/bin/sh", "-c", "test \"$1\" = 'a b; \"c\" $HOME'", "sh", tricky});
  ASSERT_TRUE(child.Started());
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(child.Started());

  TChildProcess failing = StartProcess({"false"}); // found in PATH
  ASSERT_TRUE(failing.Started());
  EXPECT_EQ(failing.Wait(), 1);

  TChildProcess missing = StartProcess({"/nonexistent/program"});
  EXPECT_FALSE(missing.Started());
  // A program that could not be started has no exit code, so Wait() answers -1.
  EXPECT_EQ(missing.Wait(), -1);
  EXPECT_FALSE(StartProcess({}).Started());
}

TEST(StartProcess, TerminateEndsTheChild) {
  TChildProcess child = StartProcess({"sleep", "600"});
  ASSERT_TRUE(child.Started());
  EXPECT_TRUE(child.Terminate());
  // An end by signal is given as 128 plus the signal number, as shells do: SIGTERM is 15, which
  // makes 143.
  EXPECT_EQ(child.Wait(), 128 + 15);
  EXPECT_FALSE(child.Terminate());
}

} // namespace
} // namespace quil::platform
