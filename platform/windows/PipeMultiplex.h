#pragma once
// Serving many pipe connections from one thread: reads and writes that never block, a wait
// over a set of pipe ends, and a wake-up that other threads can trigger.

#include "platform/Posix.h"

#include <cstddef>
#include <vector>

namespace quil::platform {

// Moves what is there without waiting. Answers the byte count, 0 when the other end has gone,
// or -1 when nothing can move now (AWouldBlock set) or the connection failed (AWouldBlock clear).
[[nodiscard]] long PipeReceiveNoWait(int AHandle, void* AData, std::size_t ASize, bool& AWouldBlock);
[[nodiscard]] long PipeSendNoWait(int AHandle, const void* AData, std::size_t ASize, bool& AWouldBlock);

struct TPipeWaitItem {
  int Handle = -1;
  bool Ready = false; // readable, a connection waiting, or closed
};
// Waits up to ATimeoutMs (negative: without limit) until one of the ends is ready; marks them.
// Answers false on a failed wait.
[[nodiscard]] bool PipeWaitAny(std::vector<TPipeWaitItem>& AItems, int ATimeoutMs);

// A handle that becomes readable when Signal is called from any thread.
class TPipeWaker {
public:
  int Handle() const { return FEvent.Handle(); }
  void Signal() { FEvent.Signal(); }
  void Clear() { FEvent.Drain(); }

private:
  TWakeEvent FEvent;
};

} // namespace quil::platform
