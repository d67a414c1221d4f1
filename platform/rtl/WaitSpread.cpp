#include "platform/rtl/WaitSpread.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <unistd.h>

namespace quil {

namespace {

// A negative value: no fixed share.
std::atomic<double> GFixedShare{-1.0};

double RandomShare() {
  static std::mutex lock;
  // Seeded from the system's entropy and the process ID, so agents cloned from one image and
  // started in the same second still draw apart.
  static std::mt19937_64 random{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
  std::lock_guard guard(lock);
  return std::uniform_real_distribution<double>(0.0, 1.0)(random);
}

} // namespace

std::chrono::milliseconds SpreadWait(std::chrono::milliseconds ALeast) {
  if (ALeast.count() <= 0) {
    return ALeast;
  }
  const double fixed = GFixedShare.load();
  const double share = fixed >= 0.0 ? fixed : RandomShare();
  const auto extra = static_cast<std::chrono::milliseconds::rep>(static_cast<double>(ALeast.count()) / 2.0 * share);
  return ALeast + std::chrono::milliseconds(extra);
}

void SetWaitSpreadForTests(std::optional<double> AShare) {
  GFixedShare.store(AShare ? std::clamp(*AShare, 0.0, 1.0) : -1.0);
}

} // namespace quil
