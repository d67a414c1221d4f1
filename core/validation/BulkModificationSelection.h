#pragma once
// For a modification of several items at once: whether a property takes part.

#include <string>

#include "platform/typeinfo/Record.h"

namespace quil {

class TBulkModificationSelection : public TObject {
  QUIL_RECORD(TBulkModificationSelection, TObject);
  QUIL_PROPERTY(bool, Active, false);
};

class TPropertyBulkModificationSelection : public TBulkModificationSelection {
  QUIL_RECORD(TPropertyBulkModificationSelection, TBulkModificationSelection);
  QUIL_PROPERTY(std::string, PropertyName, {});
};

using TBulkModificationSelectionClass = const TClassInfo*;

} // namespace quil
