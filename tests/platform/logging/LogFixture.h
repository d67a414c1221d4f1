#pragma once
// A back end with one session, switched on and given its outputs, as most tests need it.

#include "platform/logging/LogBackend.h"

#include <string>
#include <string_view>

namespace quil::test {

struct TLoggedBackend {
  explicit TLoggedBackend(const std::string& AConnections, std::string ASession = "s",
                          size_t ACapacity = TLogBackend::kDefaultQueueCapacity)
      : Backend("app", ACapacity), Session(&Backend, std::move(ASession)) {
    Backend.SetEnabled(true);
    Backend.SetConnections(AConnections);
  }
  void Log(std::string_view ATitle, TLogLevel ALevel = TLogLevel::Message) {
    Session.Send(ALevel, TLogEntryType::Message, ATitle);
  }
  // Logs and waits until the entry has reached the outputs.
  void Write(std::string_view ATitle, TLogLevel ALevel = TLogLevel::Message) {
    Log(ATitle, ALevel);
    Backend.Flush();
  }

  TLogBackend Backend;
  TLogSession Session;
};

} // namespace quil::test
