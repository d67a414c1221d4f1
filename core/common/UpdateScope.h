#pragma once
// Holds an update of a data item open for a scope, so that its edit state stays and nothing is
// announced; the update ends also when the scope is left by an exception.

#include "core/data/QuilData.h"

namespace quil {

class TUpdateScope {
public:
  explicit TUpdateScope(TQuilData& AItem) : FItem(AItem) { FItem.BeginUpdate(); }
  ~TUpdateScope() { FItem.EndUpdate(); }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
  TQuilData& FItem;
};

} // namespace quil
