#pragma once
// Gives back what start-up used and an idle agent does not: the heap's free pages and the
// pages of the code and read-only data that start-up ran through. Nothing is lost: the kernel
// reads file pages back on their next use.

namespace quil {

void ReleaseStartupMemory() noexcept;

} // namespace quil
