#include "service/jobstate/JobStateServices.h"

#include "core/logging/UlvexLogger.h"

namespace quil {

void RegisterJobStatePipeServices(TContainer& AContainer, TMainThreadPost APost) {
  AContainer
      .RegisterType<TPipeServer>(
          [post = std::move(APost)](TContainer&) { return std::make_shared<TPipeServer>(JobStateSessionName, post); })
      .Implements<TPipeServer>()
      .AsSingleton();
  AContainer
      .RegisterType<TJobStateNotifier>([](TContainer& C) {
        // The notifier keeps the server alive as long as it broadcasts to it.
        auto server = C.Resolve<TPipeServer>();
        return std::make_shared<TJobStateNotifier>(
            [server](std::uint8_t AMSGID, const std::string& AData) { server->SendBroadCast(AMSGID, AData); });
      })
      .Implements<IJobStateNotifier>()
      .Implements<TJobStateNotifier>()
      .AsSingleton();
}

void WireJobStatePipe(TPipeServer& AServer, std::shared_ptr<TJobStateNotifier> ANotifier,
                      std::function<void()> AOnSystemShutdown) {
  // The notifier holds the server; a strong hold back would keep both alive for good.
  AServer.SetOnConnect([&AServer, notifier = std::weak_ptr<TJobStateNotifier>(ANotifier)](std::uint8_t ASlot) {
    UlvexLogger()->LogMessage("HandleConnect");
    AServer.SendData(JobStateMessage::Welcome, ASlot, JobStateWelcomeText);
    if (const auto held = notifier.lock())
      held->SyncQueue();
  });
  AServer.SetOnDataReceived(
      [shutdown = std::move(AOnSystemShutdown)](std::uint8_t AMSGID, std::uint8_t, const std::string&) {
        if (AMSGID == JobStateMessage::SystemShutdown && shutdown)
          shutdown();
      });
}

} // namespace quil
