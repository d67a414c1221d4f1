/*
 * Listens on a local pipe for one-line suspend and resume notices and turns each into a call of
 * the matching handler. The thread that Start creates waits for a client or the waker, serves one
 * connection at a time and gives the handler to the post function, or calls it itself where there
 * is none. Stop wakes and joins that thread before it closes the pipe, so the thread does not wait
 * on a closed handle.
 */
#include "service/sessions/PowerControl.h"

#include "core/logging/UlvexLogger.h"
#include "platform/windows/NamedPipes.h"
#include "platform/windows/PipeMultiplex.h"

#include <chrono>
#include <string>

namespace quil {

namespace {

constexpr std::size_t MaxNoticeBytes = 64;
constexpr int NoticeTimeoutMs = 2000;

} // namespace

TPowerControl::TPowerControl(TMainThreadPost APost, std::function<void()> AOnSuspend, std::function<void()> AOnResume)
    : FPost(std::move(APost)), FOnSuspend(std::move(AOnSuspend)), FOnResume(std::move(AOnResume)),
      FWaker(std::make_unique<platform::TPipeWaker>()) {}

TPowerControl::~TPowerControl() {
  Stop();
}

bool TPowerControl::Start() {
  FListen = platform::PipeCreateInstance(PowerEventsPipeName, 1);
  if (FListen == platform::InvalidPipeHandle)
    return false;
  FStop = false;
  FThread = std::thread([this] {
    platform::NameThisThread("PowerControl");
    Run();
  });
  return true;
}

void TPowerControl::Stop() {
  if (FThread.joinable()) {
    // The flag must be set before the signal: the thread sleeps without a timeout, and if it woke
    // to an unset flag it would clear the signal and sleep again.
    FStop = true;
    FWaker->Signal();
    FThread.join();
  }
  if (FListen != platform::InvalidPipeHandle)
    platform::PipeCloseInstance(FListen);
  FListen = platform::InvalidPipeHandle;
}

void TPowerControl::Run() {
  while (!FStop) {
    std::vector<platform::TPipeWaitItem> items{{FWaker->Handle()}, {FListen}};
    (void)platform::PipeWaitAny(items, -1); // the loop looks again after any wake
    FWaker->Clear();
    if (FStop)
      break;
    int connection = platform::PipeAccept(FListen, 0);
    if (connection != platform::InvalidPipeHandle) {
      Serve(connection);
      platform::PipeDisconnect(connection);
    }
  }
}

void TPowerControl::Serve(int AConnection) {
  auto peer = platform::PipePeerCredentials(AConnection);
  // Missing credentials are refused as well, and logged as user -1.
  if (!peer || peer->Uid != 0) {
    UlvexLogger()->LogWarning("A power notice from user %d was refused", peer ? static_cast<int>(peer->Uid) : -1);
    return;
  }
  // One short line; a peer that does not finish it in time is dropped.
  std::string text;
  // One deadline covers the whole notice and not each read: after 1500 ms of slow bytes the next
  // wait gets at most 500 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NoticeTimeoutMs);
  while (text.size() < MaxNoticeBytes && text.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    std::vector<platform::TPipeWaitItem> items{{AConnection}};
    // The loop looks again after any wake.
    (void)platform::PipeWaitAny(items, static_cast<int>(left.count()));
    char buffer[MaxNoticeBytes];
    bool wouldBlock = false;
    // Asks only for the room left, so the text stays within 64 bytes: with 60 held, at most 4 more
    // are taken.
    long got = platform::PipeReceiveNoWait(AConnection, buffer, MaxNoticeBytes - text.size(), wouldBlock);
    if (got > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    else if (!wouldBlock)
      break;
  }
  // Without a line end the whole text is kept, so "suspend" followed by a close still counts, and
  // "suspend\r\n" is cut to "suspend".
  const std::string notice = text.substr(0, text.find_first_of("\r\n"));
  std::function<void()> handler;
  if (notice == "suspend")
    handler = FOnSuspend;
  else if (notice == "resume")
    handler = FOnResume;
  else {
    UlvexLogger()->LogWarning("Unknown power notice %s", notice);
    return;
  }
  if (!handler)
    return;
  if (FPost)
    FPost(handler);
  else
    handler();
}

} // namespace quil
