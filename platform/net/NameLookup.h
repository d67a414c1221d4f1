#pragma once
// Host-name lookups that a hanging resolver cannot hold: getaddrinfo runs on the C library's
// resolver threads while the caller waits in slices, and the wait ends at the process's stop,
// at the calling thread's stop, at the caller's deadline and when its wait hook raises. An
// address written as numbers is read at once, without a resolver.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

struct addrinfo;

namespace quil {

// A negative time-out waits without limit.
using TTimeout = std::chrono::milliseconds;
inline constexpr TTimeout kNoTimeout{-1};

// Called at least every kWaitHookSlice while a call waits (lookup, connect, handshake, read,
// write); it raises to end the wait, for a stop or a deadline of the caller's.
using TWaitHook = std::function<void()>;
inline constexpr TTimeout kWaitHookSlice{100};

struct TAddressInfoFree {
  void operator()(addrinfo* AList) const noexcept;
};
using TAddressInfo = std::unique_ptr<addrinfo, TAddressInfoFree>;

struct TLookupLimits {
  TTimeout Timeout = kNoTimeout;
  TWaitHook Hook;
  // Off for work that must go on through a stop (the log's outputs).
  bool EndAtStop = true;
};

// Lookups given up while the resolver still works on them; beyond this many, a lookup fails at
// once until some have ended.
inline constexpr std::size_t kMaxAbandonedLookups = 16;

// getaddrinfo within ALimits: 0 with the addresses in AList, else getaddrinfo's error code,
// EAI_CANCELED at a stop and EAI_AGAIN at the deadline or while too many lookups hang. What the
// hook raises passes on. The hook of a TLookupHookScope of the calling thread is called too.
int LookUpAddresses(const char* AHost, const char* AService, const addrinfo& AHints, TAddressInfo& AList,
                    const TLookupLimits& ALimits = {});

// While it lives, every lookup of the calling thread also calls AHook: for lookups made far
// below a caller that has a deadline.
class TLookupHookScope {
public:
  explicit TLookupHookScope(TWaitHook AHook);
  ~TLookupHookScope();
  TLookupHookScope(const TLookupHookScope&) = delete;
  TLookupHookScope& operator=(const TLookupHookScope&) = delete;
  void Call() const {
    if (FHook)
      FHook();
  }
  const TLookupHookScope* Outer() const noexcept { return FOuter; }

private:
  TWaitHook FHook;
  const TLookupHookScope* FOuter;
};

} // namespace quil
