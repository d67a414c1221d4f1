/*
 * Takes one request through the server list in order and repeats the whole walk while the answer
 * is busy. RetryWhileBusy runs the caller's walk function; WalkServers calls the exchange function
 * once per server until one is reached or a code cuts the walk short. Its pauses go through the
 * stoppable wait, which must not be null here.
 */
#include "service/communication/ServerRetryPolicy.h"

#include "core/logging/UlvexLogger.h"
#include "platform/windows/EventLog.h"

#include <random>

namespace quil {

namespace {

constexpr const char* kNoServerCondition = "management server";
// The servers named in the text of the condition; the others are counted.
constexpr int kNamedFailures = 4;

// An error text as the event log may show it: a server's bytes may be in it.
std::string PlainText(const std::string& AText) {
  std::string text = AText.substr(0, 200);
  // The cast matters: where char is signed, bytes from 0x80 up would be negative and turn into
  // spaces too.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F)
      c = ' ';
  return text;
}

} // namespace

TServerRetryPolicy::TServerRetryPolicy(IServerListProviderPtr AServers, IServerPromoterPtr APromoter,
                                       IStoppableWaitPtr AWaits)
    : FServers(std::move(AServers)), FPromoter(std::move(APromoter)), FWaits(std::move(AWaits)) {}

void TServerRetryPolicy::Promote(const TSrvConnInfo& AServer) {
  if (FPromoter)
    FPromoter->PromoteServerToPrimaryServer(AServer);
}

TServerCallResult TServerRetryPolicy::WalkServers(const TExchangeFunc& AExchange, TUlvexBuffer& AAnswer) {
  if (!FServers)
    return TServerCallResult(ResultCodes::UnspecifiedError);
  // Told once while it lasts, not at every retry; the first servers name why.
  std::string failures;
  int failed = 0;
  // With six unreachable servers the text names four and ends in "; 2 more". An empty list leaves
  // the count at 0, so no condition is raised.
  for (const TSrvConnInfo& server : CopyServerList(*FServers)) {
    const TServerExchange exchange = AExchange(server);
    if (exchange.Reached) {
      platform::EndCondition(kNoServerCondition);
      Promote(server);
      return exchange.Result;
    }
    // Neither code says anything about the server, so the walk stops without raising or ending the
    // condition.
    if (exchange.Result.Code() == ResultCodes::RequestInProgress ||
        exchange.Result.Code() == ResultCodes::AbortedByUser)
      return exchange.Result;
    if (++failed <= kNamedFailures)
      failures += fmt::format("{}{}:{} ({})", failures.empty() ? "" : "; ", server.GetServer(), server.GetPort(),
                              PlainText(exchange.Failure));
    // Whatever a failed exchange left in the answer must not mix with the next server's records.
    AAnswer.Clear();
  }
  if (failed > 0)
    platform::RaiseCondition(kNoServerCondition,
                             "The agent cannot reach any management server: " + failures +
                                 (failed > kNamedFailures ? fmt::format("; {} more", failed - kNamedFailures) : ""));
  return TServerCallResult(ResultCodes::UnspecifiedError);
}

TServerCallResult TServerRetryPolicy::RetryWhileBusy(const TWalkFunc& AWalk) {
  TServerCallResult result(ResultCodes::UnspecifiedError);
  thread_local std::mt19937 random{std::random_device{}()};
  const TBackOff backOff{kBusyAttempts, [](int) {
                           const int seconds = std::uniform_int_distribution<int>(2, 9)(random);
                           UlvexLogger()->LogMessage(
                               fmt::format("Server is busy, will try again in {} seconds.", seconds));
                           return std::chrono::milliseconds(std::chrono::seconds(seconds));
                         }};
  // When the attempts run out, the last busy answer is returned. With the busy retry off, the
  // first answer counts as done whatever its code.
  const TRetryOutcome outcome = RetryWithBackOff(*FWaits, backOff, [&](int) {
    result = AWalk();
    return !result.ServerBusy() || !FBusyRetry;
  });
  if (outcome == TRetryOutcome::roStopped)
    result = TServerCallResult(ResultCodes::AbortedByUser);
  return result;
}

} // namespace quil
