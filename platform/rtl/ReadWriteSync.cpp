#include "platform/rtl/ReadWriteSync.h"

namespace quil {

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  const auto LSelf = std::this_thread::get_id();
  std::unique_lock LGuard(FLock);
  if (FWriter == LSelf) {
    ++FWriterReadDepth;
    return;
  }
  if (auto it = FReaders.find(LSelf); it != FReaders.end()) {
    // a nested read must not wait for a waiting writer: that writer waits for us
    ++it->second;
    return;
  }
  FChanged.wait(LGuard, [this] { return FWriter == std::thread::id() && FWaitingWriters == 0; });
  FReaders.emplace(LSelf, 1);
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  const auto LSelf = std::this_thread::get_id();
  std::lock_guard LGuard(FLock);
  if (FWriter == LSelf) {
    if (FWriterReadDepth > 0) --FWriterReadDepth;
    return;
  }
  auto it = FReaders.find(LSelf);
  if (it == FReaders.end()) return; // unbalanced: nothing held
  if (--it->second == 0) {
    FReaders.erase(it);
    if (FReaders.empty()) FChanged.notify_all();
  }
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const auto LSelf = std::this_thread::get_id();
  std::unique_lock LGuard(FLock);
  if (FWriter == LSelf) {
    ++FWriteDepth;
    return true;
  }
  int LOwnReads = 0;
  if (auto it = FReaders.find(LSelf); it != FReaders.end()) {
    // two readers that both write would wait for each other: give the read hold up
    LOwnReads = it->second;
    FReaders.erase(it);
    if (FReaders.empty()) FChanged.notify_all();
  }
  const auto LWritesBefore = FWriteCount;
  ++FWaitingWriters;
  FChanged.wait(LGuard, [this] { return FWriter == std::thread::id() && FReaders.empty(); });
  --FWaitingWriters;
  FWriter = LSelf;
  FWriteDepth = 1;
  FWriterReadDepth = LOwnReads;
  const bool LUndisturbed = LOwnReads == 0 || FWriteCount == LWritesBefore;
  ++FWriteCount;
  return LUndisturbed;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  const auto LSelf = std::this_thread::get_id();
  std::lock_guard LGuard(FLock);
  if (FWriter != LSelf) return; // unbalanced: nothing held
  if (--FWriteDepth > 0) return;
  FWriter = std::thread::id();
  // reads still open become an ordinary read hold, without a gap another writer could use
  if (FWriterReadDepth > 0) FReaders.emplace(LSelf, FWriterReadDepth);
  FWriterReadDepth = 0;
  FChanged.notify_all();
}

} // namespace quil
