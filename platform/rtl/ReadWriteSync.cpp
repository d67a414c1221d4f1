#include "platform/rtl/ReadWriteSync.h"

namespace quil {

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  const auto self = std::this_thread::get_id();
  std::unique_lock guard(FLock);
  if (FWriter == self) {
    ++FWriterReadDepth;
    return;
  }
  if (auto it = FReaders.find(self); it != FReaders.end()) {
    // a nested read must not wait for a waiting writer: that writer waits for us
    ++it->second;
    return;
  }
  FChanged.wait(guard, [this] { return FWriter == std::thread::id() && FWaitingWriters == 0; });
  FReaders.emplace(self, 1);
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  const auto self = std::this_thread::get_id();
  std::lock_guard guard(FLock);
  if (FWriter == self) {
    if (FWriterReadDepth > 0)
      --FWriterReadDepth;
    return;
  }
  auto it = FReaders.find(self);
  if (it == FReaders.end())
    return; // unbalanced: nothing held
  if (--it->second == 0) {
    FReaders.erase(it);
    if (FReaders.empty())
      FChanged.notify_all();
  }
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const auto self = std::this_thread::get_id();
  std::unique_lock guard(FLock);
  if (FWriter == self) {
    ++FWriteDepth;
    return true;
  }
  int ownReads = 0;
  if (auto it = FReaders.find(self); it != FReaders.end()) {
    // two readers that both write would wait for each other: give the read hold up
    ownReads = it->second;
    FReaders.erase(it);
    if (FReaders.empty())
      FChanged.notify_all();
  }
  const auto writesBefore = FWriteCount;
  ++FWaitingWriters;
  FChanged.wait(guard, [this] { return FWriter == std::thread::id() && FReaders.empty(); });
  --FWaitingWriters;
  FWriter = self;
  FWriteDepth = 1;
  FWriterReadDepth = ownReads;
  const bool undisturbed = ownReads == 0 || FWriteCount == writesBefore;
  ++FWriteCount;
  return undisturbed;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  const auto self = std::this_thread::get_id();
  std::lock_guard guard(FLock);
  if (FWriter != self)
    return; // unbalanced: nothing held
  if (--FWriteDepth > 0)
    return;
  FWriter = std::thread::id();
  // reads still open become an ordinary read hold, without a gap another writer could use
  if (FWriterReadDepth > 0)
    FReaders.emplace(self, FWriterReadDepth);
  FWriterReadDepth = 0;
  FChanged.notify_all();
}

} // namespace quil
