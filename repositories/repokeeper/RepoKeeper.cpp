// The library's exports. No exception leaves them: a failure answers -1 and leaves its reason
// as the calling thread's last error text.

#include <exception>
#include <string>

#include "repositories/repokeeper/CCFileRepoManager.h"

namespace {

// Kept per thread, so a failure on one thread cannot overwrite the text another thread is about to
// read.
thread_local std::string GLastError;

int Fail(const char* AReason) {
  GLastError = AReason;
  return -1;
}

} // namespace

#define REPOKEEPER_EXPORT extern "C" __attribute__((visibility("default")))

REPOKEEPER_EXPORT int CreateCCFileRepoManager(const quil::IServerRequestSenderPtr* ARequestSender,
                                              quil::ICCFileRepoManagerPtr* AManager) noexcept {
  try {
    if (AManager == nullptr)
      return Fail("No manager variable given");
    // The caller's pointer is emptied before the sender is checked, so a call refused for a
    // missing sender leaves no earlier manager behind.
    AManager->reset();
    if (ARequestSender == nullptr || !*ARequestSender)
      return Fail("RequestSender is not assigned");
    *AManager = std::make_shared<quil::TCCFileRepoManager>(*ARequestSender);
    GLastError.clear();
    return 0;
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    return Fail("unknown exception");
  }
}

// Unlike CreateCCFileRepoManager, this accepts a null sender and hands the manager an empty
// pointer. *AManager is not cleared first, so it keeps its old value when construction throws.
REPOKEEPER_EXPORT int GetFileRepoManager(const quil::IServerRequestSenderPtr* AServerRequestSender, int ASolution,
                                         quil::IFileRepoManagerPtr* AManager) noexcept {
  try {
    if (AManager == nullptr)
      return Fail("No manager variable given");
    *AManager = std::make_shared<quil::TFileRepoManager>(
        AServerRequestSender ? *AServerRequestSender : quil::IServerRequestSenderPtr(), ASolution);
    GLastError.clear();
    return 0;
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    return Fail("unknown exception");
  }
}

// The pointer refers to the thread's own string: copy the text before the next export call on this
// thread, which may change it. After a successful create call it is empty.
REPOKEEPER_EXPORT const char* RepoKeeperLastError() noexcept {
  return GLastError.c_str();
}
