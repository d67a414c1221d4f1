/*
 * Merges login-record changes and clock jumps into calls of the service's handlers. The watch
 * reports sessions and the resume thread asks the detector about the clocks; both go through Post,
 * which runs the call on the calling thread when there is no post function. Stop may be followed
 * by another Start.
 */
#include "service/sessions/SessionEventSource.h"

namespace quil {

TSessionEventSource::TSessionEventSource(TMainThreadPost APost, TSessionEventHandlers AHandlers,
                                         std::filesystem::path AUtmpFile,
                                         std::unique_ptr<platform::TResumeDetector> AResume,
                                         std::chrono::milliseconds AResumeCheckEvery)
    : FPost(std::move(APost)), FHandlers(std::move(AHandlers)),
      FWatch(std::move(AUtmpFile),
             [this](const platform::TUserSession& ASession, bool ALoggedOn) {
               // Only the id goes into the posted call, because the session reference may be gone
               // by the time it runs.
               const auto id = ASession.SessionId;
               Post([this, id, ALoggedOn] {
                 auto& handler = ALoggedOn ? FHandlers.OnUserLoggedOn : FHandlers.OnUserLoggedOff;
                 if (handler)
                   handler(id);
               });
             }),
      FResume(AResume ? std::move(AResume) : std::make_unique<platform::TResumeDetector>()), FEvery(AResumeCheckEvery) {
}

TSessionEventSource::~TSessionEventSource() {
  Stop();
}

void TSessionEventSource::Post(std::function<void()> ACall) {
  if (FPost)
    FPost(std::move(ACall));
  else
    ACall();
}

bool TSessionEventSource::Start() {
  const bool watching = FWatch.Start();
  {
    std::lock_guard guard(FLock);
    FStop = false;
  }
  FClockJumps = std::make_unique<platform::TClockJumpWatch>();
  FResumeThread = std::thread([this] {
    platform::NameThisThread("ResumeWatch");
    // The clocks are looked at when the kernel tells of a jump; where it cannot, every FEvery.
    if (FClockJumps->Valid()) {
      // When Wait returns false the thread goes on to the timed loop, which ends at once if FStop
      // is set and otherwise looks every FEvery.
      while (FClockJumps->Wait())
        CheckResume();
    }
    std::unique_lock guard(FLock);
    while (!FStopChanged.wait_for(guard, FEvery, [this] { return FStop; })) {
      // The lock is released during the look so that Stop can set the flag meanwhile, and because
      // the resume handler may run right here.
      guard.unlock();
      CheckResume();
      guard.lock();
    }
  });
  return watching;
}

void TSessionEventSource::Stop() {
  {
    std::lock_guard guard(FLock);
    FStop = true;
  }
  FStopChanged.notify_all();
  if (FClockJumps)
    FClockJumps->Interrupt();
  if (FResumeThread.joinable())
    FResumeThread.join();
  // Released only after the join, since the thread uses this object until it ends.
  FClockJumps.reset();
  FWatch.Stop();
}

void TSessionEventSource::CheckResume() {
  if (FResume->CheckResumed())
    Post([this] {
      if (FHandlers.OnSystemResume)
        FHandlers.OnSystemResume();
    });
}

} // namespace quil
