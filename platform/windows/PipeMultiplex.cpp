/*
 * Wraps recv, send and poll for a thread that serves many connections: PipeWaitAny marks the ends
 * with something to do, and the transfer functions move bytes without blocking and report "nothing
 * now" through AWouldBlock.
 */
#include "platform/windows/PipeMultiplex.h"

#include "platform/Posix.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quil::platform {

long PipeReceiveNoWait(int AHandle, void* AData, std::size_t ASize, bool& AWouldBlock) {
  AWouldBlock = false;
  ssize_t got = RetryOnInterrupt([&] { return ::recv(AHandle, AData, ASize, MSG_DONTWAIT); });
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    AWouldBlock = true;
  return static_cast<long>(got);
}

long PipeSendNoWait(int AHandle, const void* AData, std::size_t ASize, bool& AWouldBlock) {
  AWouldBlock = false;
  // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
  ssize_t sent = RetryOnInterrupt([&] { return ::send(AHandle, AData, ASize, MSG_DONTWAIT | MSG_NOSIGNAL); });
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
    AWouldBlock = true;
  return static_cast<long>(sent);
}

bool PipeWaitAny(std::vector<TPipeWaitItem>& AItems, int ATimeoutMs) {
  std::vector<pollfd> fds(AItems.size());
  for (std::size_t i = 0; i < AItems.size(); ++i)
    fds[i] = pollfd{AItems[i].Handle, POLLIN, 0};
  int result = ::poll(fds.data(), fds.size(), ATimeoutMs < 0 ? -1 : ATimeoutMs);
  if (result < 0)
    return errno == EINTR;
  // A hang-up or error counts as ready too, so the caller's next read finds out.
  for (std::size_t i = 0; i < AItems.size(); ++i)
    AItems[i].Ready = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return true;
}

} // namespace quil::platform
