#pragma once
// The base of every worker thread: an exception that escapes the work is logged before the
// thread ends, waits end as soon as the thread is asked to stop.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <semaphore>
#include <stop_token>
#include <string>
#include <thread>

namespace quil {

class TUlvexThread {
public:
  // A thread is created suspended; Start runs it. (Constructing and starting are two steps
  // because the work is a virtual operation of the derived class.)
  TUlvexThread();
  virtual ~TUlvexThread();
  TUlvexThread(const TUlvexThread&) = delete;
  TUlvexThread& operator=(const TUlvexThread&) = delete;

  // A suspended thread that runs AProc, frees itself when it ends; the caller starts it.
  static TUlvexThread* CreateAnonymousThread(std::function<void()> AThreadProc);

  void Start();
  // Asks the thread to stop: Terminated becomes true and every wait of the thread ends.
  void Terminate();
  bool GetTerminated() const { return FStopSource.stop_requested(); }
  // Waits until the thread has finished. Not for threads that free themselves.
  void WaitFor();
  bool GetFinished() const { return FFinished.load(); }

  // The kernel's ID of the running thread; 0 before it runs.
  std::int32_t GetThreadID() const { return FThreadID.load(); }
  bool GetFreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool AValue) { FFreeOnTerminate = AValue; }
  // The exception that escaped Execute, if any.
  std::exception_ptr GetFatalException() const { return FFatalException; }
  // Runs on the thread when it finishes.
  void SetOnTerminate(std::function<void(TUlvexThread&)> AHandler) { FOnTerminate = std::move(AHandler); }
  // The class name of the thread object as the log shows it.
  std::string ClassName() const;

protected:
  virtual void Execute() = 0;
  // Reports an escaped exception, then raises the termination event.
  virtual void DoTerminate();
  // Waits ASeconds, or less when the thread is asked to stop.
  virtual void WaitSeconds(std::int32_t ASeconds);
  std::stop_token StopToken() const { return FStopSource.get_token(); }

private:
  void Run();

  std::thread FThread;
  std::stop_source FStopSource;
  std::binary_semaphore FStartGate{0};
  std::mutex FWaitLock;
  std::condition_variable_any FWaitCondition;
  std::atomic<std::int32_t> FThreadID{0};
  std::atomic<bool> FFinished{false};
  bool FStarted = false;
  bool FFreeOnTerminate = false;
  std::exception_ptr FFatalException;
  std::string FFatalTypeName; // the thrown type when it is no exception class
  std::function<void(TUlvexThread&)> FOnTerminate;
};

class TUlvexAnonymousThread : public TUlvexThread {
public:
  explicit TUlvexAnonymousThread(std::function<void()> AProc);

protected:
  void Execute() override;

private:
  std::function<void()> FProc;
};

} // namespace quil
