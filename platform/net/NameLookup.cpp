#include "platform/net/NameLookup.h"

#include "platform/rtl/StopSignal.h"

#include <algorithm>
#include <mutex>
#include <netdb.h>
#include <string>
#include <vector>

namespace quil {

namespace {

using TSteady = std::chrono::steady_clock;

thread_local const TLookupHookScope* tScope = nullptr;

// One request to the resolver threads, which write into it until it has ended.
struct TLookup {
  TLookup(const char* AHost, const char* AService, const addrinfo& AHints)
      : Host(AHost ? AHost : ""), Service(AService ? AService : "") {
    Hints.ai_flags = AHints.ai_flags;
    Hints.ai_family = AHints.ai_family;
    Hints.ai_socktype = AHints.ai_socktype;
    Hints.ai_protocol = AHints.ai_protocol;
    Request.ar_name = AHost ? Host.c_str() : nullptr;
    Request.ar_service = AService ? Service.c_str() : nullptr;
    Request.ar_request = &Hints;
  }
  ~TLookup() {
    if (Request.ar_result != nullptr)
      ::freeaddrinfo(Request.ar_result);
  }
  TLookup(const TLookup&) = delete;
  TLookup& operator=(const TLookup&) = delete;

  std::string Host;
  std::string Service;
  addrinfo Hints{};
  gaicb Request{};
};

// Lookups given up while a resolver thread still works on them: kept until it has ended, then
// freed by a later lookup. Never destroyed, since a resolver thread may still write at exit.
class TAbandonedLookups {
public:
  // Frees those that have ended; how many are still running.
  std::size_t Reap() {
    std::lock_guard lock(FLock);
    std::erase_if(FPending,
                  [](const std::unique_ptr<TLookup>& A) { return ::gai_error(&A->Request) != EAI_INPROGRESS; });
    return FPending.size();
  }
  void Add(std::unique_ptr<TLookup> ALookup) {
    std::lock_guard lock(FLock);
    FPending.push_back(std::move(ALookup));
  }

private:
  std::mutex FLock;
  std::vector<std::unique_ptr<TLookup>> FPending;
};

TAbandonedLookups& Abandoned() {
  static auto* const abandoned = new TAbandonedLookups;
  return *abandoned;
}

void GiveUp(std::unique_ptr<TLookup> ALookup) noexcept {
  // A request still queued is taken back; one that has ended is freed with its answer.
  if (::gai_cancel(&ALookup->Request) != EAI_NOTCANCELED)
    return;
  try {
    Abandoned().Add(std::move(ALookup));
  } catch (...) {
    // Without room to keep it, it must stay where the resolver thread can write.
    (void)ALookup.release();
  }
}

bool Stopped(const TLookupLimits& ALimits) {
  return ALimits.EndAtStop && (ServiceStopSignal()->IsStopRequested() || ThisThreadStopToken().stop_requested());
}

void CallHooks(const TLookupLimits& ALimits) {
  if (ALimits.Hook)
    ALimits.Hook();
  for (const TLookupHookScope* scope = tScope; scope != nullptr; scope = scope->Outer())
    scope->Call();
}

} // namespace

void TAddressInfoFree::operator()(addrinfo* AList) const noexcept {
  if (AList != nullptr)
    ::freeaddrinfo(AList);
}

TLookupHookScope::TLookupHookScope(TWaitHook AHook) : FHook(std::move(AHook)), FOuter(tScope) {
  tScope = this;
}

TLookupHookScope::~TLookupHookScope() {
  tScope = FOuter;
}

int LookUpAddresses(const char* AHost, const char* AService, const addrinfo& AHints, TAddressInfo& AList,
                    const TLookupLimits& ALimits) {
  AList.reset();
  {
    addrinfo numeric = AHints;
    numeric.ai_flags |= AI_NUMERICHOST;
    addrinfo* list = nullptr;
    const int code = ::getaddrinfo(AHost, AService, &numeric, &list);
    AList.reset(list);
    if (code == 0 || AHost == nullptr)
      return code;
  }
  CallHooks(ALimits);
  if (Stopped(ALimits))
    return EAI_CANCELED;
  if (Abandoned().Reap() >= kMaxAbandonedLookups)
    return EAI_AGAIN;

  auto lookup = std::make_unique<TLookup>(AHost, AService, AHints);
  gaicb* requests[] = {&lookup->Request};
  if (const int code = ::getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr); code != 0)
    return code;
  const auto deadline = ALimits.Timeout.count() < 0 ? TSteady::time_point::max() : TSteady::now() + ALimits.Timeout;
  for (;;) {
    if (const int code = ::gai_error(&lookup->Request); code != EAI_INPROGRESS) {
      AList.reset(std::exchange(lookup->Request.ar_result, nullptr));
      return code;
    }
    try {
      CallHooks(ALimits);
    } catch (...) {
      GiveUp(std::move(lookup));
      throw;
    }
    TTimeout slice = kWaitHookSlice;
    if (deadline != TSteady::time_point::max())
      slice = std::min(slice, std::chrono::ceil<TTimeout>(deadline - TSteady::now()));
    const bool stopped = Stopped(ALimits);
    if (stopped || slice.count() <= 0) {
      GiveUp(std::move(lookup));
      return stopped ? EAI_CANCELED : EAI_AGAIN;
    }
    const timespec wait{0, static_cast<long>(std::chrono::nanoseconds(slice).count())};
    ::gai_suspend(requests, 1, &wait);
  }
}

} // namespace quil
