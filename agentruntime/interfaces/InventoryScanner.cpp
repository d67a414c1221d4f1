/*
 * Provides the scanners' common run path, in which Execute adds method tracking around the derived
 * ExecuteScan, and a wait that can be cancelled.
 */
#include "agentruntime/interfaces/InventoryScanner.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/logging/UlvexLogger.h"
#include "platform/rtl/Clock.h"

namespace quil {

TInventoryScanner::TInventoryScanner(IServerRequestSenderPtr ARequestSender, ICompressionPtr ACompression)
    : FRequestSender(std::move(ARequestSender)), FCompression(std::move(ACompression)) {}

bool TInventoryScanner::Execute(const std::string& AClientId, TScannerJobAction& AJobAction,
                                const TCanContinueProcessing& ACanContinueProcessing) {
  const auto track = UlvexLogger()->TrackMethod(this, "Execute");
  return ExecuteScan(AClientId, AJobAction, ACanContinueProcessing);
}

void TInventoryScanner::WaitSeconds(std::int32_t ASeconds, const TCanContinueProcessing& ACanContinueProcessing) {
  const auto track = UlvexLogger()->TrackMethod(this, "WaitSeconds");
  if (!ACanContinueProcessing) {
    UlvexLogger()->LogError("Parameter [ACanContinueProcessing] is not assigned");
    return;
  }
  using namespace std::chrono;
  // A negative duration counts as zero, so the loop is not entered; the steady clock keeps
  // wall-clock changes from altering the wait.
  const auto end = SteadyNow() + seconds(std::max(ASeconds, 0));
  for (auto now = SteadyNow(); now < end; now = SteadyNow()) {
    if (!ACanContinueProcessing())
      return;
    // Sleeps at most one second so that a stop is noticed soon. Rounding up turns a remaining 0.4
    // ms into 1 ms, where rounding down would give zero-length sleeps in a busy loop.
    Sleep(std::min<milliseconds>(seconds(1), ceil<milliseconds>(end - now)));
  }
}

void TInventoryScanner::Sleep(std::chrono::milliseconds ADuration) {
  std::this_thread::sleep_for(ADuration);
}

QUIL_DEFINE_CLASSES(TInventoryScanner);

} // namespace quil
