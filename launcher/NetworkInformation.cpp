/*
 * Reads the last network error while the exception is being constructed, so it must be created
 * before another network call can replace that error.
 */
#include "launcher/NetworkInformation.h"

#include "platform/windows/ServiceControlNetwork.h"

#include <fmt/format.h>

namespace quil::launcher {

EWNetGetLastError::EWNetGetLastError(const std::string& AText) : Exception(AText) {
  int code = 0;
  std::string description, provider;
  platform::WNetGetLastError(code, description, provider);
  FErrorCode = code;
  SetMessage(fmt::format("{}{}{}: {}", AText, Trim(description), Trim(provider), code));
}

} // namespace quil::launcher
