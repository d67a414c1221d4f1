#pragma once
// A user-interface control of the console that a record holds for it. The records never look
// inside: they keep the handle and, when asked, destroy it with the function the console gave.

namespace quil {

class TConsoleFrame {
public:
  using TDeleter = void (*)(void* AHandle);

  TConsoleFrame() = default;
  TConsoleFrame(void* AHandle, TDeleter ADeleter) noexcept : FHandle(AHandle), FDeleter(ADeleter) {}

  void* Handle() const noexcept { return FHandle; }
  explicit operator bool() const noexcept { return FHandle != nullptr; }
  // Destroys the control once and forgets it; without a deleter it is only forgotten.
  void Free() {
    void* handle = FHandle;
    TDeleter deleter = FDeleter;
    FHandle = nullptr;
    FDeleter = nullptr;
    if (handle && deleter)
      deleter(handle);
  }

private:
  void* FHandle = nullptr;
  TDeleter FDeleter = nullptr;
};

} // namespace quil
