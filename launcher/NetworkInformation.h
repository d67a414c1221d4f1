#pragma once
// The error of a failed network connection, as the network provider describes it.

#include "platform/rtl/SysUtils.h"

#include <string>

namespace quil::launcher {

class EWNetGetLastError : public Exception {
public:
  // Reads the provider's last error: "<caller's text><error text><provider name>: <code>".
  explicit EWNetGetLastError(const std::string& AText);
  int ErrorCode() const noexcept { return FErrorCode; }
  const char* ClassName() const noexcept override { return "EWNetGetLastError"; }

private:
  int FErrorCode = 0;
};

} // namespace quil::launcher
