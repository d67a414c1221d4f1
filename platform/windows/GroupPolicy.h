#pragma once
// The local machine's group policy: its machine section is a key of the registry store, saving
// it counts a change, and a watch reads that count to tell of changes made by any process.

#include "platform/Posix.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quil {

inline constexpr const char* GroupPolicyKey = "\\SOFTWARE\\Quil\\GroupPolicy";

class TGroupPolicyObject {
public:
  explicit TGroupPolicyObject(std::string AKey = GroupPolicyKey) : FKey(std::move(AKey)) {}
  // The machine section below HKEY_LOCAL_MACHINE; paths of the machine's registry go below it.
  std::string MachineKey() const { return FKey + "\\Machine"; }
  // Commits the written settings: every save is one change of the policy.
  void Save(bool AAdd);
  std::uint32_t ChangeCount() const;

private:
  std::string FKey;
};

class TGroupPolicyWatch {
public:
  using TOnChanged = std::function<void()>;
  TGroupPolicyWatch(TGroupPolicyObject APolicy, TOnChanged AOnChanged,
                    std::chrono::milliseconds AInterval = std::chrono::milliseconds(1000));
  ~TGroupPolicyWatch();
  TGroupPolicyWatch(const TGroupPolicyWatch&) = delete;
  TGroupPolicyWatch& operator=(const TGroupPolicyWatch&) = delete;

  // Watches on a thread of its own until stopped; saves before the start are not told. The count
  // is read after each write of the registry store once the writes have settled, or every
  // interval where the store's folder cannot be watched.
  void Start();
  void Stop();
  // One poll: true, after telling, when the count moved since the last poll.
  bool Poll();

private:
  TGroupPolicyObject FPolicy;
  TOnChanged FOnChanged;
  std::chrono::milliseconds FInterval;
  std::uint32_t FLastCount;
  std::atomic<bool> FStopping{false};
  platform::TFileDescriptor FNotify;
  platform::TFileDescriptor FWake;
  std::thread FThread;

  void Run(const std::string& AStoreName);
};

} // namespace quil
