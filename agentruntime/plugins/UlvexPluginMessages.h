#pragma once
// The message ids agreed between the plug-in hosts and their plug-ins; the parameters each one
// carries are described where it is sent.

#include <cstdint>

namespace quil::PluginMessage {

// From the service to its manager plug-ins.
inline constexpr std::int32_t Start = 1;
inline constexpr std::int32_t Stop = 2;

// From a manager plug-in to the service.
inline constexpr std::int32_t Ignored100 = 100;
inline constexpr std::int32_t Ignored200 = 200;
inline constexpr std::int32_t ProcessMessages = 10000;
inline constexpr std::int32_t ReportStatus = 10001;
inline constexpr std::int32_t RestartAgent = 99999;
// Lower ids never reach the service from the manager functions' toolbox.
inline constexpr std::int32_t FirstForHost = 10000;

// The listener keeps this range to itself: it neither handles nor forwards it.
inline constexpr std::int32_t ListenerReservedFirst = 40000;
inline constexpr std::int32_t ListenerReservedLast = 50000;

// From the listener to its receiver plug-ins.
inline constexpr std::int32_t ReceivePayload = 1;
inline constexpr std::int32_t ReceiverInfo = 100;

} // namespace quil::PluginMessage
