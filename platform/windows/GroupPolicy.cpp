#include "platform/windows/GroupPolicy.h"

#include "platform/windows/Registry.h"

namespace quil {

void TGroupPolicyObject::Save(bool) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey(FKey, true))
    throw ERegistryException("The group policy cannot be saved");
  // The wrap-around of the count is a change as well.
  reg.WriteInteger("ChangeCount", static_cast<std::int32_t>(ChangeCount() + 1));
}

std::uint32_t TGroupPolicyObject::ChangeCount() const {
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!reg.OpenKeyReadOnly(FKey))
    return 0;
  return reg.ReadDWordValue("ChangeCount").value_or(0);
}

TGroupPolicyWatch::TGroupPolicyWatch(TGroupPolicyObject APolicy, TOnChanged AOnChanged,
                                     std::chrono::milliseconds AInterval)
    : FPolicy(std::move(APolicy)), FOnChanged(std::move(AOnChanged)), FInterval(AInterval),
      FLastCount(FPolicy.ChangeCount()) {}

TGroupPolicyWatch::~TGroupPolicyWatch() {
  Stop();
}

void TGroupPolicyWatch::Start() {
  if (FThread.joinable())
    return;
  // Who starts the watch has just written its own settings: only later saves are news.
  FLastCount = FPolicy.ChangeCount();
  FStopping = false;
  FThread = std::thread([this] {
    std::unique_lock lock(FLock);
    while (!FWake.wait_for(lock, FInterval, [this] { return FStopping; })) {
      lock.unlock();
      try {
        Poll();
      } catch (...) {
        // A store that cannot be read now may be readable at the next poll.
      }
      lock.lock();
    }
  });
}

void TGroupPolicyWatch::Stop() {
  {
    std::lock_guard lock(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  if (FThread.joinable())
    FThread.join();
}

bool TGroupPolicyWatch::Poll() {
  const std::uint32_t count = FPolicy.ChangeCount();
  if (count == FLastCount)
    return false;
  FLastCount = count;
  if (FOnChanged)
    FOnChanged();
  return true;
}

} // namespace quil
