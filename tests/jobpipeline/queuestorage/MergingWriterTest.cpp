// The merging writer's own end: a write that lets go of the writer's owner, and with it of the
// writer, ends with that write, on the writer's thread as on a caller's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "jobpipeline/storage/MergingWriter.h"

namespace quil {
namespace {

using namespace std::chrono_literals;

TEST(MergingWriter, AWriterDestroyedInsideItsOwnWriteEndsWithThatWrite) {
  struct TCase {
    const char* Name;
    bool OnCaller;
    std::function<void(TMergingWriter&)> Save;
    int Writes; // the last one lets go of the writer
  };
  const auto LFlush = [](TMergingWriter& A) {
    A.ChangedForLater();
    A.Flush();
  };
  const TCase LCases[] = {
      {"on its writer thread", false, [](TMergingWriter& A) { A.Changed(); }, 1},
      {"on the caller of a change", true, [](TMergingWriter& A) { A.Changed(); }, 1},
      {"on the caller of a flush", false, LFlush, 1},
      {"on the caller of the last release", false,
       [](TMergingWriter& A) {
         A.Hold();
         A.Changed();
         A.Release();
       },
       1},
      // its thread, asked for a save inside the caller's write, waits for that write to end
      {"on the caller while its writer thread waits to write", false,
       [&](TMergingWriter& A) {
         A.Changed();
         while (A.SaveCount() == 0)
           std::this_thread::yield();
         LFlush(A);
       },
       2},
  };
  for (const TCase& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    std::unique_ptr<TMergingWriter> LOwner;
    std::atomic<int> LWrites{0};
    std::promise<void> LGone;
    LOwner = std::make_unique<TMergingWriter>(
        "Test",
        [&] {
          if (++LWrites < LCase.Writes)
            return true;
          if (LCase.Writes > 1)
            LOwner->Changed();
          LOwner.reset(); // the owner goes, and its writer with it
          LGone.set_value();
          return true;
        },
        LCase.OnCaller);
    TMergingWriter* LWriter = LOwner.get();
    // a save that hangs in the writer's end is shown, not waited for
    auto LSaved = std::make_shared<std::promise<void>>();
    auto LSavedFuture = LSaved->get_future();
    std::thread([&LCase, LWriter, LSaved] {
      LCase.Save(*LWriter);
      LSaved->set_value();
    }).detach();
    ASSERT_EQ(std::future_status::ready, LSavedFuture.wait_for(60s)) << "the save hangs in the writer's end";
    ASSERT_EQ(std::future_status::ready, LGone.get_future().wait_for(60s)) << "the write hangs in the writer's end";
    // a writer thread still about to write finds the writer gone
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(LCase.Writes, LWrites.load()) << "nothing is written for a writer that is gone";
  }
}

} // namespace
} // namespace quil
