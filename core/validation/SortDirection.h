#pragma once

#include <cstdint>

#include "platform/typeinfo/EnumSet.h"

namespace quil {

QUIL_ENUM(TSortDirection, std::uint8_t, sdNone, sdAscending, sdDescending);

// A console lock on an item: for the session or permanent.
QUIL_ENUM(TConsoleLockType, std::uint8_t, ltSession, ltPermanent);

} // namespace quil
