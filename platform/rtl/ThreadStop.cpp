/*
 * Keeps one stop token per thread; nested scopes must end in reverse order, on the thread that
 * opened them.
 */
#include "platform/rtl/ThreadStop.h"

#include <utility>

namespace quil {

namespace {
thread_local std::stop_token GThreadStop;
} // namespace

TThreadStopScope::TThreadStopScope(std::stop_token AToken) : FPrevious(std::exchange(GThreadStop, std::move(AToken))) {}

TThreadStopScope::~TThreadStopScope() { GThreadStop = std::move(FPrevious); }

std::stop_token ThisThreadStopToken() noexcept { return GThreadStop; }

} // namespace quil
