#pragma once
// Brings a list of data items in line with another, matching items by ID: matched items are
// assigned in place, missing ones are added as copies of their own class, items without a
// counterpart are deleted.
//
// Stands in for the shared collection updater until that arrives in core/lists.

#include "platform/collections/ObjectList.h"

namespace quil::jobs_detail {

void UpdateDataList(const TObjectListBase& ASource, TObjectListBase& ATarget);

} // namespace quil::jobs_detail
