#pragma once
// The stop request of the running thread, for work far below the thread's owner: the owner
// names it for the thread's work, and the platform's long transfers end when it is raised,
// through whatever plug-in they run in.

#include <stop_token>

namespace quil {

// AToken is the running thread's stop request while the scope lives; the one before comes back
// after it.
class TThreadStopScope {
public:
  explicit TThreadStopScope(std::stop_token AToken);
  ~TThreadStopScope();
  TThreadStopScope(const TThreadStopScope&) = delete;
  TThreadStopScope& operator=(const TThreadStopScope&) = delete;

private:
  std::stop_token FPrevious;
};

// The running thread's stop request; one that is never raised where no scope named one.
std::stop_token ThisThreadStopToken() noexcept;

} // namespace quil
