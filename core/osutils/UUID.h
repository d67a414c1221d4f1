#pragma once
// Name-based identifiers: the same name in the same name space gives the same GUID on every
// machine (version 5, SHA-1).

#include "core/osutils/UUIDNameSpaces.h"
#include "platform/rtl/Guid.h"

#include <string_view>

namespace quil {

// AName is hashed as its UTF-8 bytes.
TGUID CreateUUIDv5(const TGUID& ANameSpace, std::string_view AName);

} // namespace quil
