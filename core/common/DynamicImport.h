#pragma once
// One routine of a library, found by name; the library stays loaded while the routine is in
// use. Libraries are loaded by absolute path only, so no search path decides what runs.

#include <memory>
#include <string>
#include <string_view>

#include "platform/windows/DynamicLibrary.h"

namespace quil {

template <class T>
class IImport {
public:
  virtual ~IImport() = default;
  virtual T Invoke() const = 0;
};

// Holds the library loaded until the last reference to it goes.
class TImport final : public IImport<void*> {
public:
  TImport(TDynamicLibrary AModule, void* ARoutine) noexcept : FRoutine(ARoutine), FHandle(std::move(AModule)) {}
  void* Invoke() const override { return FRoutine; }
  // The routine as a function pointer of type F.
  template <class F>
  F As() const noexcept {
    return reinterpret_cast<F>(FRoutine);
  }

private:
  void* FRoutine;
  TDynamicLibrary FHandle;
};

// Loads the library (a Windows name is translated to its Linux form first; the result must be
// an absolute path) and looks the routine up. False, with AImport cleared and the library
// released, when the library cannot be loaded or lacks the routine.
bool DllImport(std::string_view ALibraryName, const std::string& ARoutineName, std::shared_ptr<TImport>& AImport);

} // namespace quil
