#pragma once
// Multicast events: any number of handlers, each added with a subscription that removes it
// again. Handlers run in the order they were added, on the thread that invokes the event. A
// handler may add or remove handlers (itself included) while the event runs; removed handlers
// that have not run yet are skipped, added ones run from the next invocation on.

#include <atomic>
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
  TSubscription(TSubscription&& AOther) noexcept
      : FState(std::move(AOther.FState)), FId(std::exchange(AOther.FId, 0)) {}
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
      if (auto s = FState.lock())
        s->Remove(FId);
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

  // Most events never get a handler: the state with its lock is made by the first subscriber.
  TMulticastEvent() noexcept = default;
  ~TMulticastEvent() { delete FState.load(std::memory_order_acquire); }
  TMulticastEvent(const TMulticastEvent&) = delete;
  TMulticastEvent& operator=(const TMulticastEvent&) = delete;

  [[nodiscard]] TSubscription Subscribe(THandler AHandler) {
    const std::shared_ptr<TState>& state = MadeState();
    std::lock_guard guard(state->Lock);
    const auto id = ++state->NextId;
    state->Handlers.push_back({id, std::make_shared<THandler>(std::move(AHandler))});
    return TSubscription(state, id);
  }
  void Clear() noexcept {
    if (TState* state = State()) {
      std::lock_guard guard(state->Lock);
      state->Handlers.clear();
    }
  }
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool AValue) noexcept { FEnabled = AValue; }
  std::size_t Count() const noexcept {
    TState* state = State();
    if (!state)
      return 0;
    std::lock_guard guard(state->Lock);
    return state->Handlers.size();
  }
  // Enabled and at least one handler.
  bool CanInvoke() const noexcept { return Enabled() && Count() > 0; }

  void Invoke(Args... AArgs) const {
    if (!FEnabled)
      return;
    TState* state = State();
    if (!state)
      return;
    std::vector<TEntry> snapshot;
    {
      std::lock_guard guard(state->Lock);
      if (state->Handlers.empty())
        return;
      snapshot = state->Handlers;
    }
    for (const auto& e : snapshot) {
      if (!state->Contains(e.Id))
        continue;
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
    void Remove(std::uint64_t AId) noexcept override {
      std::lock_guard guard(Lock);
      std::erase_if(Handlers, [AId](const TEntry& e) { return e.Id == AId; });
    }
    bool Contains(std::uint64_t AId) const noexcept {
      std::lock_guard guard(Lock);
      for (const auto& e : Handlers)
        if (e.Id == AId)
          return true;
      return false;
    }
  };
  using TStateRef = std::shared_ptr<TState>;

  TState* State() const noexcept {
    const TStateRef* ref = FState.load(std::memory_order_acquire);
    return ref ? ref->get() : nullptr;
  }
  // Subscribers on several threads may come first at once: one state wins, the others go.
  const TStateRef& MadeState() {
    const TStateRef* ref = FState.load(std::memory_order_acquire);
    if (ref)
      return *ref;
    auto* made = new TStateRef(std::make_shared<TState>());
    if (FState.compare_exchange_strong(ref, made, std::memory_order_acq_rel, std::memory_order_acquire))
      return *made;
    delete made;
    return *ref;
  }

  // subscriptions hold the state weakly, so that they may outlive the event
  std::atomic<const TStateRef*> FState{nullptr};
  bool FEnabled = true;
};

// The notify event of the data items: each handler takes the sender.
class TObject;
using TNotifyEvent = TMulticastEvent<TObject*>;

} // namespace quil
