/*
 * Runs work on a std::jthread of its own, with cooperative stopping and optional self-deletion.
 * Start launches Run, which passes the start gate, calls Execute, keeps an exception that escapes
 * it, then calls DoTerminate and marks the end. Terminate only requests the stop and wakes
 * WaitSeconds, so Execute must return by itself before WaitFor or the destructor can finish.
 */
#include "core/system/Threading.h"

#include "platform/rtl/SysUtils.h"

#include <chrono>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <unistd.h>

namespace quil {

namespace {

// "quil::TJobThread" -> "TJobThread"
std::string ShortTypeName(const char* AMangled) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(AMangled, nullptr, nullptr, &status), std::free);
  std::string name = (status == 0 && demangled) ? demangled.get() : AMangled;
  auto templateStart = name.find('<');
  // Searching back from the first '<' ignores scopes inside template arguments:
  // "a::TList<b::TItem>" gives "TList<b::TItem>".
  auto scope = name.rfind("::", templateStart);
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

} // namespace

TUlvexThread::TUlvexThread() = default;

TUlvexThread::~TUlvexThread() {
  Terminate();
  // Skipped on the thread itself, which cannot join itself.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
}

TUlvexThread* TUlvexThread::CreateAnonymousThread(std::function<void()> AThreadProc) {
  return new TUlvexAnonymousThread(std::move(AThreadProc));
}

void TUlvexThread::Start() {
  if (FStarted)
    throw EInvalidOperation("Cannot call Start on a running or terminated thread");
  FStarted = true;
  FThread = std::jthread([this] { Run(); });
  FStartGate.release(); // only now may a self-freeing thread detach itself from FThread
}

void TUlvexThread::Terminate() {
  {
    // Under the wait lock, so that a waiter cannot miss the request between check and wait.
    std::lock_guard guard(FWaitLock);
    FStopSource.request_stop();
  }
  FWaitCondition.notify_all();
}

void TUlvexThread::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
}

std::string TUlvexThread::ClassName() const { return ShortTypeName(typeid(*this).name()); }

void TUlvexThread::Run() {
  FStartGate.acquire();
  FThreadID = static_cast<std::int32_t>(::gettid());
  try {
    Execute();
  } catch (...) {
    FFatalException = std::current_exception();
    // Rethrown just to tell the kinds apart: a std::exception is kept in FFatalException alone,
    // anything else also leaves its type name.
    try {
      throw;
    } catch (const std::exception&) {
    } catch (...) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      FFatalTypeName = type != nullptr ? ShortTypeName(type->name()) : "unknown";
    }
  }
  try {
    DoTerminate();
  } catch (...) {
    // the thread border swallows what its end handling raises
  }
  FFinished = true;
  if (FFreeOnTerminate) {
    // Without the detach, the jthread's destructor would try to join the thread it runs on. After
    // the delete no member may be touched.
    FThread.detach();
    delete this;
  }
}

void TUlvexThread::DoTerminate() {
  if (FOnTerminate)
    FOnTerminate(*this);
}

void TUlvexThread::WaitSeconds(std::int32_t ASeconds) {
  if (ASeconds <= 0)
    return;
  std::unique_lock lock(FWaitLock);
  // The predicate stays false, so only the timeout or a stop request ends the wait.
  FWaitCondition.wait_for(lock, FStopSource.get_token(), std::chrono::seconds(ASeconds),
                          [] { return false; });
}

TUlvexAnonymousThread::TUlvexAnonymousThread(std::function<void()> AProc)
    : FProc(std::move(AProc)) {
  SetFreeOnTerminate(true);
}

void TUlvexAnonymousThread::Execute() {
  if (FProc)
    FProc();
}

} // namespace quil
