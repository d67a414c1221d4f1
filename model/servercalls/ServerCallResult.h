#pragma once
// What a call to the management server came to: the server's result code (0: done), or the
// sender's own: -1 no server reached or no readable answer, -3 a call already under way on this
// thread, 16 the server stayed busy, 29 stopped. It cannot be dropped: every caller says what a
// failure means to it.

#include "core/conversion/UlvexResultCodes.h"

namespace quil {

class [[nodiscard]] TServerCallResult {
public:
  constexpr explicit TServerCallResult(int ACode = ResultCodes::UnspecifiedError) noexcept : FCode(ACode) {}

  constexpr int Code() const noexcept { return FCode; }
  constexpr bool Succeeded() const noexcept { return FCode == ResultCodes::OK; }
  constexpr bool Failed() const noexcept { return FCode != ResultCodes::OK; }
  constexpr bool ServerBusy() const noexcept { return FCode == ResultCodes::ServerBusy; }
  // The code as the call objects, events and callers that pass it on keep it.
  constexpr operator int() const noexcept { return FCode; }
  // "if (result)" would read a failure as success.
  explicit operator bool() const = delete;

private:
  int FCode;
};

} // namespace quil
