#pragma once
// Which servers a request goes to, and how often: the servers of the list in order until one is
// reached (failover), which then moves to the head of the list (promotion), and a busy server
// asked again after 2 to 9 s, five times in all (busy retry).

#include <functional>
#include <memory>

#include "agentruntime/interfaces/GlobalTypes.h"
#include "model/servercalls/ServerCallResult.h"
#include "model/wire/Buffer.h"
#include "platform/rtl/StopSignal.h"
#include "service/communication/ServerListProvider.h"
#include "service/communication/ServerRequestProtocol.h"

namespace quil {

class TServerRetryPolicy {
public:
  static constexpr int kBusyAttempts = 5;
  using TExchangeFunc = std::function<TServerExchange(const TSrvConnInfo& AServer)>;
  using TWalkFunc = std::function<TServerCallResult()>;

  // APromoter: null when the list keeps its order.
  TServerRetryPolicy(IServerListProviderPtr AServers, IServerPromoterPtr APromoter, IStoppableWaitPtr AWaits);

  // Off: a busy answer is returned at once, for callers that retry it themselves.
  void SetBusyRetry(bool AValue) noexcept { FBusyRetry = AValue; }

  // The servers in their current order until one is reached, which is promoted; -3 and 29 end
  // the walk. -1 when none was reached: the administrator hears of it once while it lasts.
  TServerCallResult WalkServers(const TExchangeFunc& AExchange, TUlvexBuffer& AAnswer);
  // AWalk again while it answers busy; 29 when a stop ends a pause.
  TServerCallResult RetryWhileBusy(const TWalkFunc& AWalk);

private:
  void Promote(const TSrvConnInfo& AServer);

  IServerListProviderPtr FServers;
  IServerPromoterPtr FPromoter;
  IStoppableWaitPtr FWaits;
  bool FBusyRetry = true;
};

} // namespace quil
