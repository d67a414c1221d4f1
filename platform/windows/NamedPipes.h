#pragma once
// Named pipes as Unix stream sockets below RunDir()/pipes. A pipe name becomes one socket
// file; the byte stream on top is the caller's.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace quil::platform {

// The invalid-handle value of a pipe end.
constexpr int InvalidPipeHandle = -1;

// The socket file of a pipe name. Pipe names ignore case; the name is reduced to
// [a-z0-9_.-] and capped, so that no name reaches outside the pipe folder.
std::filesystem::path PipeSocketPath(std::string_view AName);

// Creates one server instance of the pipe: listening, accessible to every local user, or with
// AOwner to that user alone (mode 0600, owned by it; another user needs root to hand it over).
// Up to AMaxInstances instances of this process share a name; a name that another live
// process serves is refused. Answers the listening handle, or InvalidPipeHandle (errno set).
// The pipe folder can be passed but not listed, so a pipe's name is known only to those told.
[[nodiscard]] int PipeCreateInstance(std::string_view AName, int AMaxInstances,
                                     std::optional<uid_t> AOwner = std::nullopt);
// Closes an instance; the socket file goes with the last instance of the name.
void PipeCloseInstance(int AListenHandle);

// Waits up to ATimeoutMs (0: look once) for a client and answers its connection handle, or
// InvalidPipeHandle when none came.
[[nodiscard]] int PipeAccept(int AListenHandle, int ATimeoutMs);

// Connects to a local pipe, waiting up to ATimeoutMs for it to exist and accept.
[[nodiscard]] int PipeConnect(std::string_view AName, int ATimeoutMs);

// Closes a connection, forcing the other end's reads to see the end of the stream.
void PipeDisconnect(int AHandle);

// Sends or receives exactly ASize bytes. Each gives up when the other end goes away or when
// no byte moves for AStallTimeoutMs (a peer that stops reading or writing).
[[nodiscard]] bool PipeSendAll(int AHandle, const void* AData, std::size_t ASize, int AStallTimeoutMs);
[[nodiscard]] bool PipeReceiveAll(int AHandle, void* AData, std::size_t ASize, int AStallTimeoutMs);

enum class TPipePeek { Data, Empty, Closed };
// A non-consuming look at a connection.
TPipePeek PipePeek(int AHandle);
// Waits up to ATimeoutMs (negative: without limit) until the connection is readable or closed.
[[nodiscard]] bool PipeWaitReadable(int AHandle, int ATimeoutMs);

struct TPipePeer {
  pid_t Pid = 0;
  uid_t Uid = 0;
  gid_t Gid = 0;
};
// The credentials of the process at the other end, as the kernel saw it connect.
std::optional<TPipePeer> PipePeerCredentials(int AHandle);

} // namespace quil::platform
