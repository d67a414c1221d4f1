#pragma once
// How a module library puts its services into the container. No library registers from a
// static initialiser (an exception there would end the process inside dlopen); each exports
// one entry that the loader calls:
//
//   QUIL_MODULE_REGISTRATION(AContainer) {
//     AContainer.RegisterType<TJobService>(...).Implements<IJobService>("AgentTasks");
//   }
//
// The entry runs the body once per process, catches everything and answers null on success,
// else the failure as text (kept for the process's life). Registrations of a failed body are
// taken back.

#include "platform/container/Container.h"

#include <cstddef>
#include <exception>
#include <mutex>
#include <string>

extern "C" {
// The exported entry: null on success, else the reason.
typedef const char* (*TQuilRegisterModuleProc)(quil::TContainer* AContainer);
}

namespace quil {

inline constexpr const char* QuilRegisterModuleExport = "QuilRegisterModule";

namespace detail {

// Runs ABody; the failure text in AError. Never raises.
inline bool RunModuleRegistration(TContainer* AContainer, void (*ABody)(TContainer&), std::string& AError) noexcept {
  if (AContainer == nullptr) {
    AError = "No container given";
    return false;
  }
  std::size_t pending = 0;
  try {
    pending = AContainer->PendingCount();
    ABody(*AContainer);
    return true;
  } catch (const std::exception& e) {
    try {
      AError = e.what();
    } catch (...) {
    }
  } catch (...) {
    try {
      AError = "unknown exception";
    } catch (...) {
    }
  }
  try {
    AContainer->DiscardPending(pending);
  } catch (...) {
  }
  if (AError.empty())
    AError = "registration failed";
  return false;
}

} // namespace detail
} // namespace quil

#define QUIL_MODULE_REGISTRATION(CONTAINER)                                                                            \
  static void QuilModuleRegisterTypes(::quil::TContainer& CONTAINER);                                                  \
  extern "C" __attribute__((visibility("default"))) const char* QuilRegisterModule(                                    \
      ::quil::TContainer* AContainer) noexcept {                                                                       \
    static std::once_flag once;                                                                                        \
    static std::string error;                                                                                          \
    static bool failed = false;                                                                                        \
    try {                                                                                                              \
      std::call_once(once, [AContainer] {                                                                              \
        failed = !::quil::detail::RunModuleRegistration(AContainer, &QuilModuleRegisterTypes, error);                  \
      });                                                                                                              \
    } catch (...) {                                                                                                    \
      return "registration could not run";                                                                             \
    }                                                                                                                  \
    return failed ? error.c_str() : nullptr;                                                                           \
  }                                                                                                                    \
  static void QuilModuleRegisterTypes(::quil::TContainer& CONTAINER)
