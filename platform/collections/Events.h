#pragma once
// Multicast events: any number of handlers, each added with a subscription that removes it
// again. Handlers run in the order they were added, on the thread that invokes the event. A
// handler may add or remove handlers (itself included) while the event runs; removed handlers
// that have not run yet are skipped, added ones run from the next invocation on.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quil {

namespace detail {
class TEventStateBase {
public:
  virtual ~TEventStateBase() = default;
  virtual void Remove(std::uint64_t AId) noexcept = 0;
};
} // namespace detail

// Removes its handler when it goes, or on Unsubscribe(); Release() lets the handler stay for
// the event's lifetime. Outliving the event is harmless.
class TSubscription {
public:
  TSubscription() = default;
  TSubscription(std::weak_ptr<detail::TEventStateBase> AState, std::uint64_t AId) noexcept
      : FState(std::move(AState)), FId(AId) {}
  TSubscription(TSubscription&& AOther) noexcept : FState(std::move(AOther.FState)), FId(std::exchange(AOther.FId, 0)) {}
  TSubscription& operator=(TSubscription&& AOther) noexcept {
    if (this != &AOther) {
      Unsubscribe();
      FState = std::move(AOther.FState);
      FId = std::exchange(AOther.FId, 0);
    }
    return *this;
  }
  TSubscription(const TSubscription&) = delete;
  TSubscription& operator=(const TSubscription&) = delete;
  ~TSubscription() { Unsubscribe(); }

  void Unsubscribe() noexcept {
    if (FId != 0)
      if (auto s = FState.lock()) s->Remove(FId);
    FState.reset();
    FId = 0;
  }
  void Release() noexcept {
    FState.reset();
    FId = 0;
  }
  bool Active() const noexcept { return FId != 0 && !FState.expired(); }

private:
  std::weak_ptr<detail::TEventStateBase> FState;
  std::uint64_t FId = 0;
};

template <class... Args>
class TMulticastEvent {
public:
  using THandler = std::function<void(Args...)>;

  TMulticastEvent() : FState(std::make_shared<TState>()) {}
  TMulticastEvent(const TMulticastEvent&) = delete;
  TMulticastEvent& operator=(const TMulticastEvent&) = delete;

  [[nodiscard]] TSubscription Subscribe(THandler AHandler) {
    std::lock_guard guard(FState->Lock);
    const auto id = ++FState->NextId;
    FState->Handlers.push_back({id, std::make_shared<THandler>(std::move(AHandler))});
    return TSubscription(FState, id);
  }
  void Clear() noexcept {
    std::lock_guard guard(FState->Lock);
    FState->Handlers.clear();
  }
  bool Enabled() const noexcept { return FState->Enabled; }
  void SetEnabled(bool AValue) noexcept { FState->Enabled = AValue; }
  std::size_t Count() const noexcept {
    std::lock_guard guard(FState->Lock);
    return FState->Handlers.size();
  }
  // Enabled and at least one handler.
  bool CanInvoke() const noexcept { return Enabled() && Count() > 0; }

  void Invoke(Args... AArgs) const {
    if (!FState->Enabled) return;
    std::vector<TEntry> snapshot;
    {
      std::lock_guard guard(FState->Lock);
      snapshot = FState->Handlers;
    }
    for (const auto& e : snapshot) {
      if (!FState->Contains(e.Id)) continue;
      (*e.Handler)(AArgs...);
    }
  }
  void operator()(Args... AArgs) const { Invoke(AArgs...); }

private:
  struct TEntry {
    std::uint64_t Id;
    std::shared_ptr<THandler> Handler;
  };
  struct TState : detail::TEventStateBase {
    mutable std::mutex Lock;
    std::vector<TEntry> Handlers;
    std::uint64_t NextId = 0;
    bool Enabled = true;
    void Remove(std::uint64_t AId) noexcept override {
      std::lock_guard guard(Lock);
      std::erase_if(Handlers, [AId](const TEntry& e) { return e.Id == AId; });
    }
    bool Contains(std::uint64_t AId) const noexcept {
      std::lock_guard guard(Lock);
      for (const auto& e : Handlers)
        if (e.Id == AId) return true;
      return false;
    }
  };
  std::shared_ptr<TState> FState;
};

// The notify event of the data items: each handler takes the sender.
class TObject;
using TNotifyEvent = TMulticastEvent<TObject*>;

} // namespace quil
