#pragma once
// Depth-first iteration over trees of data items: each item before its children, children in
// list order, then the next sibling.

#include <cstddef>
#include <memory>
#include <vector>

#include "core/data/QuilData.h"

namespace quil {

class TQuilDataIterator {
public:
  explicit TQuilDataIterator(TQuilData& AItem);
  explicit TQuilDataIterator(std::vector<TQuilData*> AItems);

  // Back to before the first root.
  void Start();
  bool TryMoveNext(TQuilData*& ACurrent);
  // A new iterator over the same roots.
  std::unique_ptr<TQuilDataIterator> Clone() const;

  class iterator {
  public:
    using value_type = TQuilData*;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(TQuilDataIterator* AOwner) : FOwner(AOwner) { ++*this; }
    TQuilData* operator*() const { return FCurrent; }
    iterator& operator++() {
      if (!FOwner->TryMoveNext(FCurrent))
        FOwner = nullptr;
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& AOther) const { return FOwner == AOther.FOwner; }

  private:
    TQuilDataIterator* FOwner = nullptr;
    TQuilData* FCurrent = nullptr;
  };
  // Starts again from the first root.
  iterator begin() {
    Start();
    return iterator(this);
  }
  iterator end() { return iterator(); }

private:
  // A position in the roots or in one item's children.
  struct TEnumerator {
    const std::vector<TQuilData*>* Roots = nullptr;
    const TObjectListBase* Children = nullptr;
    std::size_t Index = 0;
    bool Next(TQuilData*& AItem);
  };

  std::vector<TQuilData*> FItems;
  TEnumerator FEnumerator;
  std::vector<TEnumerator> FEnumerators;
  bool FStarted = false;
};

std::unique_ptr<TQuilDataIterator> CreateQuilDataIterator(TQuilData& AItem);
std::unique_ptr<TQuilDataIterator> CreateQuilDataIterator(std::vector<TQuilData*> AItems);

} // namespace quil
