#include "platform/rtl/ReadWriteSync.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace quil {
namespace {

// A one-shot gate between two threads.
class TGate {
public:
  void Open() {
    std::lock_guard LGuard(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  void Wait() {
    std::unique_lock LGuard(FLock);
    FChanged.wait(LGuard, [this] { return FOpen; });
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
};

TEST(ReadWriteSyncTest, TheWriterNestsAndReadsWithoutWaitingForItself) {
  TMultiReadExclusiveWriteSynchronizer LSync;
  EXPECT_TRUE(LSync.BeginWrite());
  EXPECT_TRUE(LSync.BeginWrite());
  LSync.BeginRead();
  LSync.EndRead();
  LSync.EndWrite();
  LSync.EndWrite();
  // free again for another thread
  std::thread([&] {
    EXPECT_TRUE(LSync.BeginWrite());
    LSync.EndWrite();
  }).join();
}

TEST(ReadWriteSyncTest, AReadOpenedInsideTheWriteOutlivesIt) {
  TMultiReadExclusiveWriteSynchronizer LSync;
  LSync.BeginWrite();
  LSync.BeginRead();
  LSync.EndWrite();
  // still a reader: other readers come in, a writer waits for the read to end
  std::thread([&] {
    LSync.BeginRead();
    LSync.EndRead();
  }).join();
  std::atomic<bool> LWritten{false};
  std::thread LWriter([&] {
    LSync.BeginWrite();
    LWritten = true;
    LSync.EndWrite();
  });
  const bool LWrittenBeforeEndRead = LWritten;
  LSync.EndRead();
  LWriter.join();
  EXPECT_FALSE(LWrittenBeforeEndRead);
  EXPECT_TRUE(LWritten);
}

// A reader that writes gives its read hold up while it waits: the answer tells whether
// another writer came in between, and the read hold is back after the write.
TEST(ReadWriteSyncTest, AReaderThatWritesLearnsWhetherAnotherWriterCameFirst) {
  for (int round = 0; round < 20; ++round) {
    TMultiReadExclusiveWriteSynchronizer LSync;
    int LWrites = 0; // guarded by the lock itself
    LSync.BeginRead();
    TGate LStarted;
    std::thread LOther([&] {
      LStarted.Open();
      LSync.BeginWrite();
      ++LWrites;
      LSync.EndWrite();
    });
    LStarted.Wait();
    const bool LUndisturbed = LSync.BeginWrite();
    EXPECT_EQ(LUndisturbed, LWrites == 0);
    ++LWrites;
    LSync.EndWrite();
    LSync.EndRead();
    LOther.join();
    EXPECT_EQ(LWrites, 2);
  }
}

// Readers that nest their reads and writers that keep an invariant of shared data; breaking
// exclusion shows as a broken invariant, and under ThreadSanitizer as a race. Nested reads
// that waited for a waiting writer would deadlock.
TEST(ReadWriteSyncTest, ReadersAndWritersUnderLoad) {
  TMultiReadExclusiveWriteSynchronizer LSync;
  std::vector<int> LData(16, 0);
  std::atomic<int> LBroken{0};
  std::vector<std::thread> LThreads;
  for (int r = 0; r < 4; ++r) {
    LThreads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        LSync.BeginRead();
        LSync.BeginRead();
        for (int v : LData)
          if (v != LData[0])
            ++LBroken;
        LSync.EndRead();
        LSync.EndRead();
      }
    });
  }
  for (int w = 0; w < 2; ++w) {
    LThreads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        LSync.BeginWrite();
        LSync.BeginRead();
        for (int& v : LData)
          ++v;
        LSync.EndRead();
        LSync.EndWrite();
      }
    });
  }
  for (auto& t : LThreads)
    t.join();
  EXPECT_EQ(LBroken, 0);
  EXPECT_EQ(LData[15], 2000);
}

class TLoadItem : public TQuilData {
  QUIL_RECORD(TLoadItem, TQuilData);
  QUIL_PROPERTY(std::int32_t, Value, 0);
};

class TLoadSection : public TCustomQuilConfig {
  QUIL_RECORD(TLoadSection, TCustomQuilConfig);
  QUIL_PROPERTY(std::int32_t, Counter, 0);
  QUIL_OBJECT(TObjectList<TLoadItem>, Items, (true));

public:
  TLoadSection() { RegisterConfigList(FItems); }
};

// Two sections under one lock, as a configuration root shares it: readers look at state
// and items while a writer edits, adds, deletes and resets with change events running.
TEST(ReadWriteSyncTest, SectionsReadAndWrittenUnderTheSharedLock) {
  auto LSync = std::make_shared<TMultiReadExclusiveWriteSynchronizer>();
  TLoadSection LFirst, LSecond;
  LFirst.SetSynchronizer(LSync);
  LSecond.SetSynchronizer(LSync);
  int LEvents = 0; // changed by the writer only
  auto LSubscription = LFirst.OnChanged().Subscribe([&](TObject*) { ++LEvents; });
  std::atomic<int> LBroken{0};
  std::vector<std::thread> LThreads;
  for (int r = 0; r < 3; ++r) {
    LThreads.emplace_back([&] {
      for (int i = 0; i < 1500; ++i) {
        LFirst.BeginRead();
        std::int64_t LSum = 0;
        for (auto* item : LFirst.GetItems())
          LSum += item->GetValue();
        if (LFirst.GetCounter() != LSecond.GetCounter() || LSum != LFirst.GetCounter())
          ++LBroken;
        static_cast<void>(LFirst.GetAction());
        LFirst.EndRead();
      }
    });
  }
  LThreads.emplace_back([&] {
    for (int i = 1; i <= 500; ++i) {
      LSecond.BeginWrite();
      auto LItem = std::make_unique<TLoadItem>();
      LItem->SetValue(1);
      LFirst.GetItems().Add(std::move(LItem));
      LFirst.SetCounter(i);
      LSecond.SetCounter(i);
      if (i % 50 == 0) {
        // fold the items into one, as a save would
        std::int32_t n = 0;
        for (auto* item : LFirst.GetItems()) {
          n += item->GetValue();
          item->ForceAction(TElementAction::eaDelete);
        }
        LFirst.GetItems().Add(std::make_unique<TLoadItem>()).SetValue(n);
        LFirst.ResetAction();
      }
      LSecond.EndWrite();
    }
  });
  for (auto& t : LThreads)
    t.join();
  EXPECT_EQ(LBroken, 0);
  EXPECT_EQ(LFirst.GetCounter(), 500);
  EXPECT_GT(LEvents, 0);
}

} // namespace

QUIL_DEFINE_CLASSES(TLoadItem, TLoadSection);

} // namespace quil
