/*
 * Sends one ICMP echo per call through a single client shared by the callers, and answers false
 * both for a reply other than an echo and for a std::exception, which is logged.
 */
#include "model/net/PingService.h"

#include "core/logging/UlvexLogger.h"
#include "platform/net/IcmpClient.h"

namespace quil {

namespace {

constexpr int PacketSize = 24;

} // namespace

TPingService::TPingService() : FICMP(std::make_unique<TIcmpClient>()) {}

TPingService::~TPingService() = default;

bool TPingService::Ping(const std::string& ATarget, int ATimeout) {
  auto log = UlvexLogger();
  auto track = log->TrackMethod(this, "Ping");
  try {
    // Host, timeout and packet size are state of the shared client, so the lock spans setup and
    // reply; without it a concurrent caller could redirect this echo.
    const std::lock_guard lock(FCriticalSection);
    FICMP->SetHost(ATarget);
    FICMP->SetReceiveTimeout(ATimeout);
    FICMP->SetPacketSize(PacketSize);
    const TReplyStatus reply = FICMP->Ping(std::string(PacketSize, ' '), 0);
    return reply.ReplyStatusType == TReplyStatusTypes::rsEcho;
  } catch (const std::exception& e) {
    log->LogException(e, "Exception in TPingService.Ping()");
    return false;
  }
}

} // namespace quil
