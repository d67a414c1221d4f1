#pragma once
// Waits that a whole fleet shares (a back-off after a failed connect, a retry of kept
// reports, the next poll after a failed fetch) would bring every agent back to the server in
// the same second. Each such wait is spread: the given length is the least, and up to half of
// it more is added at random, from a source of this process's own.

#include <chrono>
#include <optional>

namespace quil {

// ALeast plus a random share of up to ALeast / 2.
std::chrono::milliseconds SpreadWait(std::chrono::milliseconds ALeast);

// Tests that count the lengths of waits fix the share (0 = no spread, 1 = the whole half);
// std::nullopt returns to the random source.
void SetWaitSpreadForTests(std::optional<double> AShare);

} // namespace quil
