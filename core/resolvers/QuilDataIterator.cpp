/*
 * Walks data-item trees in pre-order without recursion. TryMoveNext asks the current enumerator
 * for an item and, if that item is a hierarchy node, parks the enumerator on a stack and carries
 * on in the node's children; a level that is used up pops back to its parent. Items are held as
 * raw pointers, so they must outlive the walk.
 */
#include "core/resolvers/QuilDataIterator.h"

namespace quil {

TQuilDataIterator::TQuilDataIterator(TQuilData& AItem) : TQuilDataIterator(std::vector<TQuilData*>{&AItem}) {}

TQuilDataIterator::TQuilDataIterator(std::vector<TQuilData*> AItems) : FItems(std::move(AItems)) {}

bool TQuilDataIterator::TEnumerator::Next(TQuilData*& AItem) {
  if (Roots) {
    while (Index < Roots->size())
      if ((AItem = (*Roots)[Index++]))
        return true;
    return false;
  }
  while (Children && Index < Children->Count())
    if ((AItem = dynamic_cast<TQuilData*>(Children->ObjectAt(Index++))))
      return true;
  return false;
}

void TQuilDataIterator::Start() {
  FEnumerators.clear();
  FEnumerator = TEnumerator{&FItems, nullptr, 0};
  FStarted = true;
}

bool TQuilDataIterator::TryMoveNext(TQuilData*& ACurrent) {
  if (!FStarted)
    Start();
  for (;;) {
    TQuilData* item;
    if (FEnumerator.Next(item)) {
      ACurrent = item;
      if (auto* hierarchy = dynamic_cast<TQuilHierarchyData*>(item)) {
        // The parked copy already points past this item: for roots A(B), C it resumes at C once B
        // is done.
        FEnumerators.push_back(FEnumerator);
        FEnumerator = TEnumerator{nullptr, &hierarchy->GetChildren(), 0};
      }
      return true;
    }
    if (FEnumerators.empty()) {
      ACurrent = nullptr;
      return false;
    }
    FEnumerator = FEnumerators.back();
    FEnumerators.pop_back();
  }
}

std::unique_ptr<TQuilDataIterator> TQuilDataIterator::Clone() const {
  // The clone begins before the first root, wherever this walk has got to.
  return std::make_unique<TQuilDataIterator>(FItems);
}

std::unique_ptr<TQuilDataIterator> CreateQuilDataIterator(TQuilData& AItem) {
  return std::make_unique<TQuilDataIterator>(AItem);
}

std::unique_ptr<TQuilDataIterator> CreateQuilDataIterator(std::vector<TQuilData*> AItems) {
  return std::make_unique<TQuilDataIterator>(std::move(AItems));
}

} // namespace quil
