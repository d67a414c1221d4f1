#pragma once
// A stack of objects, owning them when asked to.

namespace quil {

template <typename T>
class TObjectStack {
public:
  explicit TObjectStack(bool AFreeContentOnDestroy) : FFreeContentOnDestroy(AFreeContentOnDestroy) {}
  ~TObjectStack() {
    while (FCount > 0) {
      T* data = Pop();
      if (FFreeContentOnDestroy)
        delete data;
    }
  }
  TObjectStack(const TObjectStack&) = delete;
  TObjectStack& operator=(const TObjectStack&) = delete;

  void Push(T* AObject) {
    FPLastElement = new TElement{AObject, FPLastElement};
    ++FCount;
  }
  // The top object, removed; null when the stack is empty.
  T* Pop() {
    if (FPLastElement == nullptr)
      return nullptr;
    TElement* top = FPLastElement;
    T* data = top->data;
    FPLastElement = top->prev;
    delete top;
    --FCount;
    return data;
  }
  T* Peek() const noexcept { return FPLastElement != nullptr ? FPLastElement->data : nullptr; }
  int Count() const noexcept { return FCount; }

private:
  struct TElement {
    T* data;
    TElement* prev;
  };

  bool FFreeContentOnDestroy;
  TElement* FPLastElement = nullptr;
  int FCount = 0;
};

} // namespace quil
