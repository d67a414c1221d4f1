#pragma once
// The edit state of a data item and its transition rule.

#include <cstdint>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TElementAction, std::uint8_t, eaNone, eaMove, eaEdit, eaCopy, eaDelete, eaAddedButDeleted, eaAdd);
using TElementActions = EnumSet<TElementAction>;

// Applies the requested state to the current one: the same state changes nothing; a new item
// (eaAdd, eaCopy) that is deleted becomes eaAddedButDeleted; a deleted item that is added or
// copied becomes eaNone; otherwise the state only moves up. Answers whether it changed.
bool ChangeAction(TElementAction& ACurrent, TElementAction ARequested) noexcept;

} // namespace quil
