#include "service/jobstate/JobStateServices.h"

#include "core/logging/UlvexLogger.h"

namespace quil {

void RegisterJobStatePipeServices(TContainer& AContainer, TMainThreadPost APost) {
  AContainer
      .RegisterType<TPipeServer>([LPost = std::move(APost)](TContainer&) {
        return std::make_shared<TPipeServer>(JobStateSessionName, LPost);
      })
      .Implements<TPipeServer>()
      .AsSingleton();
  AContainer
      .RegisterType<TJobStateNotifier>([](TContainer& C) {
        // The notifier keeps the server alive as long as it broadcasts to it.
        auto LServer = C.Resolve<TPipeServer>();
        return std::make_shared<TJobStateNotifier>(
            [LServer](std::uint8_t AMSGID, const std::string& AData) { LServer->SendBroadCast(AMSGID, AData); });
      })
      .Implements<IJobStateNotifier>()
      .AsSingleton();
}

void WireJobStatePipe(TPipeServer& AServer, std::shared_ptr<TJobStateNotifier> ANotifier,
                      std::function<void()> AOnSystemShutdown) {
  // The notifier holds the server; a strong hold back would keep both alive for good.
  AServer.SetOnConnect([&AServer, LNotifier = std::weak_ptr<TJobStateNotifier>(ANotifier)](std::uint8_t ASlot) {
    UlvexLogger()->LogMessage("HandleConnect");
    AServer.SendData(JobStateMessage::Welcome, ASlot, JobStateWelcomeText);
    if (const auto LHeld = LNotifier.lock())
      LHeld->SyncQueue();
  });
  AServer.SetOnDataReceived([LShutdown = std::move(AOnSystemShutdown)](std::uint8_t AMSGID, std::uint8_t,
                                                                       const std::string&) {
    if (AMSGID == JobStateMessage::SystemShutdown && LShutdown)
      LShutdown();
  });
}

} // namespace quil
