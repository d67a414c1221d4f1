/*
 * Runs a derived class's Execute on a std::thread and gives it an orderly end. Start launches Run,
 * which passes the start gate, does the work, keeps an escaped exception, calls DoTerminate to log
 * it and fire the handler, and then sets FFinished. Terminate merely requests a stop; the work has
 * to notice it through GetTerminated, StopToken or WaitSeconds.
 */
#include "core/osutils/Threading.h"

#include "core/logging/UlvexLogger.h"
#include "platform/Posix.h"
#include "platform/rtl/Runnable.h"
#include "platform/rtl/SysUtils.h"

#include <chrono>
#include <cxxabi.h>
#include <typeinfo>

namespace quil {

TUlvexThread::TUlvexThread() = default;

TUlvexThread::~TUlvexThread() {
  Terminate();
  // The derived part is already destroyed here, so a class whose Execute uses its own members must
  // join in its own destructor. After a self-free in Run, FThread has been moved away and neither
  // branch applies.
  if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id())
    ThreadReaper().Adopt(std::move(FThread)); // freed by its own work
  else if (FThread.joinable())
    FThread.join();
}

TUlvexThread* TUlvexThread::CreateAnonymousThread(std::function<void()> AThreadProc) {
  // Once started, the object may free itself at any moment, so the caller must not use the pointer
  // after Start.
  return new TUlvexAnonymousThread(std::move(AThreadProc));
}

void TUlvexThread::Start() {
  if (FStarted)
    throw EInvalidOperation("Cannot call Start on a running or terminated thread");
  FStarted = true;
  FThread = std::thread([this] { Run(); });
  FStartGate.release(); // only now may a self-freeing thread hand FThread to the reaper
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

std::string TUlvexThread::ClassName() const {
  return UlvexClassNameOf(typeid(*this));
}

void TUlvexThread::Run() {
  FStartGate.acquire();
  FThreadID = static_cast<std::int32_t>(platform::ThreadId());
  platform::NameThisThread(ClassName());
  try {
    // Work far below (a transfer, a copy) ends at this thread's stop.
    const TThreadStopScope stopScope(FStopSource.get_token());
    Execute();
  } catch (...) {
    FFatalException = std::current_exception();
    try {
      // Rethrown to sort the exception: a standard one is left for DoTerminate to log, while
      // another has its type name taken now, as that needs an active handler.
      throw;
    } catch (const std::exception&) {
    } catch (...) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      FFatalTypeName = type != nullptr ? UlvexClassNameOf(*type) : "unknown";
    }
  }
  try {
    DoTerminate();
  } catch (...) {
    // the thread border swallows what its end handling raises
  }
  FFinished = true;
  if (FFreeOnTerminate) {
    // A thread cannot join itself, so its handle goes to the reaper first. No member may be
    // touched after the delete.
    ThreadReaper().Adopt(std::move(FThread));
    delete this;
  }
}

void TUlvexThread::DoTerminate() {
  if (FFatalException) {
    auto log = UlvexLogger();
    log->LogError("Thread " + ClassName() + " with id " + std::to_string(GetThreadID()) + " has stopped working");
    try {
      std::rethrow_exception(FFatalException);
    } catch (const std::exception& e) {
      log->LogException(e, ClassName() + " exceptiondetails");
    } catch (...) {
      log->LogError("Exceptionobject was of type " + FFatalTypeName + " which does not derive from Exception");
    }
  }
  if (FOnTerminate)
    FOnTerminate(*this);
}

void TUlvexThread::WaitSeconds(std::int32_t ASeconds) {
  if (ASeconds <= 0)
    return;
  std::unique_lock lock(FWaitLock);
  // The predicate never holds, so a spurious wake-up does not cut the wait short; the time limit
  // or a stop request ends it.
  FWaitCondition.wait_for(lock, FStopSource.get_token(), std::chrono::seconds(ASeconds), [] { return false; });
}

TUlvexAnonymousThread::TUlvexAnonymousThread(std::function<void()> AProc) : FProc(std::move(AProc)) {
  SetFreeOnTerminate(true);
}

void TUlvexAnonymousThread::Execute() {
  if (FProc)
    FProc();
}

} // namespace quil
