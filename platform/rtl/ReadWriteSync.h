#pragma once
// The multi-reader, exclusive-writer lock shared by the sections of one configuration root.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace quil {

class IReadWriteSync {
public:
  virtual ~IReadWriteSync() = default;
  virtual void BeginRead() = 0;
  virtual void EndRead() = 0;
  // False when the thread held the lock for reading and another writer got in while the read
  // hold was given up for the write: what it read may have changed.
  virtual bool BeginWrite() = 0;
  virtual void EndWrite() = 0;
};

// Any number of readers or one writer. Both kinds nest on their thread; the writer may read
// and write again; a reader that writes gives up its read hold while it waits and has it back
// after the write. A waiting writer holds back readers that do not hold the lock yet.
class TMultiReadExclusiveWriteSynchronizer final : public IReadWriteSync {
public:
  void BeginRead() override;
  void EndRead() override;
  bool BeginWrite() override;
  void EndWrite() override;

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::unordered_map<std::thread::id, int> FReaders; // read depth per reading thread
  std::thread::id FWriter;                           // no thread while nobody writes
  int FWriteDepth = 0;
  int FWriterReadDepth = 0; // reads of the writer thread, nested or given up for the write
  int FWaitingWriters = 0;
  std::uint64_t FWriteCount = 0;
};

} // namespace quil
