#pragma once
// The deletion-veto event: a handler sets AAllowed to false to keep AItem.

#include <functional>

#include "platform/typeinfo/TypeInfo.h"

namespace quil {

using TDeletingEvent = std::function<void(TObject* AItem, bool& AAllowed)>;

} // namespace quil
