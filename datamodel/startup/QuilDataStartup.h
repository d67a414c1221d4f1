#pragma once
// What the data-model library sets up when it is loaded and releases when it is unloaded:
// its classes in the class registry (by name, for records re-created from stored class
// names) and the collection updaters that the instances of a record class share.

#include <memory>

#include "core/lists/CollectionUpdater.h"

namespace quil {

// The updater with all three update actions that every instance of TOwner uses for its lists
// of TItem. It is made on first use, once for the whole process (thread-safe), keeps no state
// between runs and is released when the library is unloaded.
template <class TOwner, class TItem>
TCollectionUpdater<TItem>& SharedCollectionUpdater() {
  static const auto updater = std::make_shared<TCollectionUpdater<TItem>>(AllUpdateActions);
  return *updater;
}

} // namespace quil
