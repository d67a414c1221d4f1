#pragma once
// The heap and the pages of a long-running process that mostly waits.

namespace quil::platform {

// Threads share two heaps rather than one each, as each heap keeps pages of what its threads
// once used. An administrator's own arena setting (GLIBC_TUNABLES) stands.
void ConfigureWaitingHeap() noexcept;

// Gives back what start-up used and a waiting process does not: the heap's free pages and the
// pages of the code and read-only data that start-up ran through. Nothing is lost: the kernel
// reads file pages back on their next use.
void ReleaseStartupMemory() noexcept;

// Gives the heap's free pages back, after a burst of work that the process is done with.
void ReturnFreeHeap() noexcept;

} // namespace quil::platform
