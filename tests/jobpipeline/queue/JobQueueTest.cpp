// The priority order, the queue's one job per content ID, the restart task first, and when the
// queue saves its manual jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "jobpipeline/queue/AgentTaskJobQueue.h"
#include "jobpipeline/queue/JobPriorityComparer.h"
#include "jobpipeline/queue/JobQueue.h"

namespace quil {
namespace {

// Checks the job queue against short hand-written orders and against a plain list model driven by
// random operations. MakeJob builds the jobs, a recording saver and a list loader take the place
// of the stored manual jobs, and Drain empties a queue to show its order. Ownership matters
// throughout: an automatic job stays with the test and must outlive its time in the queue, while a
// manual job is copied on entry, so a dequeued manual job belongs to the caller.
constexpr TDateTime kNone = CNextExecutionNotComputed;
// A time on one fixed day, so that only the clock time differs between jobs.
TDateTime At(int h, int m, int ms = 0) {
  return EncodeDateTime(2024, 5, 1, h, m, 0, ms);
}

// ID and name come from the content ID, so two jobs made for "a" share the ID {JOB-a} and differ
// only as objects. The queue position is not set here; the queue fills it in on entry.
std::unique_ptr<TJob> MakeJob(const std::string& AContentId, bool AManual = false, TDateTime ANext = At(8, 0),
                              std::int32_t APriority = 0) {
  auto LJob = std::make_unique<TJob>();
  LJob->SetID("{JOB-" + AContentId + "}");
  LJob->SetName("job " + AContentId);
  LJob->SetJobAction(std::make_unique<TScannerJobAction>());
  LJob->SetContentId(AContentId);
  LJob->SetIsManualJob(AManual);
  LJob->SetNextExecution(ANext);
  LJob->SetPriority(APriority);
  return LJob;
}

// The compared values in the order they count: each one matters only when those before it are
// equal.
struct TKeys {
  bool Manual;
  TDateTime Next;
  std::int32_t Priority;
  std::int32_t Position;
};

// Most rows give the winning side worse values in the later keys, so a comparer with its keys in
// the wrong order fails. For example, 8:00 with priority 9 and position 9 must still go before
// 9:00 with 0 and 0. Adding 1e-10 of a day is about 9 microseconds, so those two times count as
// equal and the priority decides.
TEST(JobPriorityComparer, FourKeysInOrder) {
  struct TCase {
    const char* Name;
    TKeys Left, Right;
    std::int32_t Expected;
  } LCases[] = {
      {"manual before automatic", {true, kNone, 9, 9}, {false, At(8, 0), 0, 0}, -1},
      {"automatic after manual", {false, At(8, 0), 0, 0}, {true, kNone, 9, 9}, 1},
      {"earlier next execution", {false, At(8, 0), 9, 9}, {false, At(9, 0), 0, 0}, -1},
      {"later next execution", {true, At(9, 0), 0, 0}, {true, At(8, 0), 9, 9}, 1},
      {"unset left goes last", {false, kNone, 0, 0}, {false, At(23, 0), 9, 9}, 1},
      {"unset right goes last", {false, At(23, 0), 9, 9}, {false, kNone, 0, 0}, -1},
      {"equal times: smaller priority", {false, At(8, 0), 1, 9}, {false, At(8, 0), 2, 0}, -1},
      {"times equal to the millisecond", {false, At(8, 0), 2, 0}, {false, At(8, 0) + 1e-10, 1, 9}, 1},
      {"both unset: priority decides", {false, kNone, 3, 0}, {false, kNone, 1, 9}, 1},
      {"equal priority: smaller position", {false, At(8, 0), 1, 2}, {false, At(8, 0), 1, 5}, -1},
      {"all equal", {true, At(8, 0), 1, 2}, {true, At(8, 0), 1, 2}, 0},
  };
  for (const TCase& c : LCases) {
    auto Make = [](const TKeys& k) {
      auto LJob = MakeJob("{C}", k.Manual, k.Next, k.Priority);
      LJob->SetQueuePosition(k.Position);
      return LJob;
    };
    EXPECT_EQ(TJobPriorityComparer::Compare(*Make(c.Left), *Make(c.Right)), c.Expected) << c.Name;
  }
}

// Records what the queue saved, in the order of the saves.
class TRecordingSaver : public IManualJobSaver {
public:
  // Goes through SaveItems, so a single save is recorded in the same form as a batch.
  std::int32_t SaveItem(TJob& AItem) override {
    TJob* LOne[] = {&AItem};
    return SaveItems(LOne);
  }
  std::int32_t SaveItems(std::span<TJob* const> AItems) override {
    // IDs are stored instead of pointers, because the tests delete jobs after they were saved.
    std::vector<std::string> LIds;
    for (TJob* LJob : AItems)
      LIds.push_back(LJob->GetContentId());
    // Sorted, so that a test can compare a save with a fixed list whatever order the queue passed
    // the jobs in.
    std::sort(LIds.begin(), LIds.end());
    // Saves can arrive on the queue's writer, so the push is locked. The tests read Saves without
    // the lock and therefore let SaveQueuedManualJobs wait first, once manual jobs are queued.
    std::lock_guard LLock(FLock);
    Saves.push_back(std::move(LIds));
    return Result;
  }
  TNotifyEvent& GetAfterSave() override { return FAfterSave; }
  TAfterSaveItemEvent<TJob>& GetAfterSaveItem() override { return FAfterSaveItem; }
  const TClassInfo& GetItemClass() const override { return TJob::StaticClassInfo(); }

  std::vector<std::vector<std::string>> Saves;
  // What each save returns: 0 counts as saved, 1 plays a failure that the queue has to try again.
  std::int32_t Result = 0;

private:
  std::mutex FLock;
  TNotifyEvent FAfterSave;
  TAfterSaveItemEvent<TJob> FAfterSaveItem;
};

// Hands out the jobs it was given, once per LoadData.
class TListLoader : public TCustomListProvider<TJob> {
public:
  TListLoader() : TCustomListProvider<TJob>(true) {}
  std::vector<std::unique_ptr<TJob>> Pending;

protected:
  std::int32_t InternalLoadData() override {
    for (auto& LJob : Pending)
      FItemList.Add(std::move(LJob));
    // After the moves Pending holds only null pointers, which a second load would otherwise add to
    // the list.
    Pending.clear();
    return 0;
  }
};

// Takes jobs until the queue returns null. The ID is read before the delete, because a manual job
// is gone afterwards, while an automatic one lives on with its owner.
std::vector<std::string> Drain(IJobQueue& AQueue) {
  std::vector<std::string> LOrder;
  while (TJob* LJob = AQueue.DequeueNextJob()) {
    LOrder.push_back(LJob->GetContentId());
    if (LJob->GetIsManualJob())
      delete LJob;
  }
  return LOrder;
}

// The five automatic jobs enter as late, early-2, early-1, tie-a and unset, so early-1 gets
// position 2 and tie-a position 3. Both are due at 8:00 with priority 1, and the smaller position
// lets early-1 out first.
TEST(JobQueue, HandsOutByPriorityAndKeepsOneJobPerContent) {
  TJobQueue LQueue(nullptr, nullptr);
  auto LLate = MakeJob("late", false, At(9, 0));
  auto LEarlyLow = MakeJob("early-2", false, At(8, 0), 2);
  auto LEarlyHigh = MakeJob("early-1", false, At(8, 0), 1);
  auto LTieFirst = MakeJob("tie-a", false, At(8, 0), 1);
  auto LUnset = MakeJob("unset", false, kNone);
  auto LManual = MakeJob("manual", true, kNone);
  for (TJob* j : {LLate.get(), LEarlyLow.get(), LEarlyHigh.get(), LTieFirst.get(), LUnset.get()})
    EXPECT_TRUE(LQueue.EnqueueJob(*j));
  EXPECT_EQ(LEarlyHigh->GetState(), TJobState::jsEnqueued);
  EXPECT_EQ(LTieFirst->GetQueuePosition(), 3) << "its index on entry";

  // Manual and due at 7:00, this job would go to the front if it were accepted; the shared content
  // ID alone keeps it out.
  auto LSameContent = MakeJob("late", true, At(7, 0));
  EXPECT_FALSE(LQueue.EnqueueJob(*LSameContent));
  EXPECT_EQ(LQueue.CreateSnapshot()->Count(), 5u) << "the queue stays as it was";

  EXPECT_TRUE(LQueue.EnqueueJob(*LManual));
  EXPECT_EQ(LManual->GetState(), TJobState::jsWaiting) << "the queue copies a manual job";
  EXPECT_NE(LQueue.PeekNextJob(), LManual.get());
  EXPECT_EQ(LQueue.PeekNextJob()->GetContentId(), "manual") << "manual first, even without a time";

  EXPECT_EQ(Drain(LQueue), (std::vector<std::string>{"manual", "early-1", "tie-a", "early-2", "late", "unset"}));
  EXPECT_EQ(LLate->GetState(), TJobState::jsWaiting);
  EXPECT_TRUE(LQueue.EnqueueJob(*LSameContent)) << "its content left with the job";
  // The only job left is the queue's copy of LSameContent, which now belongs to the test.
  delete LQueue.DequeueNextJob();
}

// EnqueueJob answers false for a job that is already queued, yet it must take the changed time
// into account: moved goes from 9:00 to 7:00 and so overtakes first at 8:00.
TEST(JobQueue, AQueuedJobOfferedAgainWithANewTimeTakesItsNewPlace) {
  TJobQueue queue(nullptr, nullptr);
  auto first = MakeJob("first", false, At(8, 0));
  auto moved = MakeJob("moved", false, At(9, 0));
  EXPECT_TRUE(queue.EnqueueJob(*first));
  EXPECT_TRUE(queue.EnqueueJob(*moved));
  moved->SetNextExecution(At(7, 0));
  EXPECT_FALSE(queue.EnqueueJob(*moved)) << "still one job per content";
  EXPECT_EQ(Drain(queue), (std::vector<std::string>{"moved", "first"}));
}

TEST(JobQueue, EqualJobsLeaveInTheOrderTheyCame) {
  TJobQueue LQueue(nullptr, nullptr);
  std::vector<std::unique_ptr<TJob>> LJobs;
  for (const char* c : {"c", "a", "b"}) {
    LJobs.push_back(MakeJob(c));
    // Equal positions leave the comparer nothing to decide by, so arrival has to. Left unset, they
    // would become 0, 1 and 2 and settle the order themselves.
    LJobs.back()->SetQueuePosition(0);
    LQueue.EnqueueJob(*LJobs.back());
  }
  EXPECT_EQ(Drain(LQueue), (std::vector<std::string>{"c", "a", "b"}));
}

// Against the order of a plain list scanned for the first job no other goes before (ties keep
// the earlier one), over random enqueues, dequeues, removals, syncs and refreshed priorities
// of queued jobs; the keys come from small sets, so that every kind of tie occurs.
TEST(JobQueue, HandsOutWhatAScanOfTheListWouldHandOut) {
  // The fixed seed makes a failure at a given step come back in the next run of the same build.
  std::mt19937 LRandom(20240501);
  auto Pick = [&](int n) { return static_cast<int>(LRandom() % static_cast<unsigned>(n)); };
  const TDateTime LTimes[] = {kNone, At(8, 0), At(8, 0, 1), At(8, 0, 3), At(9, 0)};
  std::vector<std::unique_ptr<TJob>> LAutomatic; // owned here, like the provider's
  TJobQueue LQueue(nullptr, nullptr);
  // Points at the automatic jobs themselves but, for manual ones, at the objects in LModelCopies,
  // because the queue's own copies are out of reach until they are dequeued.
  std::vector<TJob*> LModel; // the queued jobs in arrival order
  // Keeps each accepted manual job until the test ends, so the pointers in LModel stay valid;
  // growth moves the unique_ptrs, not the jobs.
  std::vector<std::unique_ptr<TJob>> LModelCopies;
  // Needs at least one job in LModel, since it returns 0 for an empty list too; the dequeue branch
  // checks for that before calling it.
  auto ScanNext = [&]() -> std::size_t {
    std::size_t LBest = 0;
    for (std::size_t i = 1; i < LModel.size(); ++i)
      if (TJobPriorityComparer::Compare(*LModel[i], *LModel[LBest]) < 0)
        LBest = i;
    return LBest;
  };
  int LContent = 0, LDequeued = 0;
  for (int LStep = 0; LStep < 10000; ++LStep) {
    // Values 0 to 3 enqueue, 4 to 7 dequeue, 8 removes and 9 syncs. An 8 with an empty model ends
    // up in the sync as well.
    const int LOp = Pick(10);
    if (LOp < 4) {
      const bool LManual = Pick(4) == 0;
      // One time in three an earlier content number is drawn again; it is a duplicate only if that
      // job is still queued. Otherwise LContent++ gives a new number.
      auto LJob = MakeJob(std::to_string(Pick(3) == 0 && LContent > 0 ? Pick(LContent) : LContent++), LManual,
                          LTimes[Pick(5)], Pick(3));
      if (Pick(2) == 0)
        LJob->SetQueuePosition(Pick(4));
      const bool LDuplicate =
          std::any_of(LModel.begin(), LModel.end(), [&](TJob* j) { return j->GetContentId() == LJob->GetContentId(); });
      ASSERT_EQ(!LDuplicate, LQueue.EnqueueJob(*LJob));
      if (LDuplicate)
        continue;
      // An unset position is -1. The queue numbers its own copy, not LJob, so the model's object
      // is given the same index here: 5 when five jobs are queued.
      if (LManual) {
        // the queue keeps its own copy, which the model follows
        if (LJob->GetQueuePosition() == -1)
          LJob->SetQueuePosition(static_cast<std::int32_t>(LModel.size()));
        LModelCopies.push_back(std::move(LJob));
        LModel.push_back(LModelCopies.back().get());
      } else {
        // The queue holds this very object and has numbered it already. The raw pointer must be
        // taken before the move empties LJob.
        LModel.push_back(LJob.get());
        LAutomatic.push_back(std::move(LJob));
      }
    } else if (LOp < 8) {
      // Owns a dequeued manual job, so that it is freed even when a failed assertion below leaves
      // the test early.
      std::unique_ptr<TJob> LTaken;
      TJob* LJob = LQueue.DequeueNextJob();
      if (LModel.empty()) {
        ASSERT_EQ(nullptr, LJob);
        continue;
      }
      ASSERT_NE(nullptr, LJob);
      if (LJob->GetIsManualJob())
        LTaken.reset(LJob);
      const std::size_t LExpected = ScanNext();
      // Compared by content ID, since the queue's copy of a manual job and the model's are
      // different objects.
      ASSERT_EQ(LModel[LExpected]->GetContentId(), LJob->GetContentId()) << "step " << LStep;
      LModel.erase(LModel.begin() + static_cast<std::ptrdiff_t>(LExpected));
      ++LDequeued;
    } else if (LOp == 8 && !LModel.empty()) {
      const std::size_t LAt = static_cast<std::size_t>(Pick(static_cast<int>(LModel.size())));
      if (LModel[LAt]->GetIsManualJob())
        continue; // only the queue holds its copy
      LQueue.RemoveJob(*LModel[LAt]);
      LModel.erase(LModel.begin() + static_cast<std::ptrdiff_t>(LAt));
    } else {
      // a refresh of the provider: some queued jobs get new priorities, some vanish
      std::vector<TJob*> LKept;
      // Priorities change here without a new enqueue, so SyncQueue has to notice them, or a later
      // dequeue would disagree with ScanNext. About one job in twenty is left out of LKept and
      // counts as vanished.
      for (auto& LJob : LAutomatic) {
        if (LJob->GetState() == TJobState::jsEnqueued && Pick(3) == 0)
          LJob->SetPriority(Pick(3));
        if (Pick(20) != 0)
          LKept.push_back(LJob.get());
      }
      LQueue.SyncQueue(LKept);
      // Repeats on the model what SyncQueue must have done: automatic jobs whose ID is not among
      // the kept ones go, manual ones stay.
      std::set<std::string> LKeptIds;
      for (TJob* LJob : LKept)
        LKeptIds.insert(LJob->GetID());
      std::erase_if(LModel, [&](TJob* j) { return !j->GetIsManualJob() && !LKeptIds.contains(j->GetID()); });
      // the jobs out of the queue are of no further use
      std::erase_if(LAutomatic, [](const auto& j) { return j->GetState() != TJobState::jsEnqueued; });
    }
  }
  // Guards against a run that compares too little: about 4000 of the 10000 steps try a dequeue,
  // and more than 2000 must have found a job.
  EXPECT_GT(LDequeued, 2000);
  while (TJob* LJob = LQueue.DequeueNextJob())
    if (LJob->GetIsManualJob())
      delete LJob;
}

// Allows each job start and reports no reboot, which leaves Restart as the one answer a test can
// change.
class TServant : public IJobServant {
public:
  TNotifyEvent& GetOnJobStartAllowed() override { return FEvent; }
  TNotifyEvent& GetOnJobStartDenied() override { return FEvent; }
  bool GetIsSystemShutdownInProgress() override { return false; }
  void SetIsSystemShutdownInProgress(bool) override {}
  bool IsJobStartAllowed(const TJob&) override { return true; }
  bool IsRestartRequested() override { return Restart; }
  bool IsRebootRequested() override { return false; }
  bool IsJobStartDuringRebootAllowed(const std::string&) override { return true; }
  void SetRebootRequested(bool) override {}
  bool Restart = false;

private:
  TNotifyEvent FEvent;
};

TEST(AgentTaskJobQueue, PendingRestartPutsTheRestartTaskFirst) {
  auto LServant = std::make_shared<TServant>();
  TAgentTaskJobQueue LQueue(nullptr, nullptr, LServant);
  auto LManual = MakeJob("manual", true, At(7, 0));
  // The worst candidate by the normal keys, being automatic, without a time and of priority 9, so
  // only the pending restart can bring it to the front.
  auto LRestart = MakeJob(std::string(kRestartAgentTaskContentId), false, kNone, 9);
  LQueue.EnqueueJob(*LManual);
  LQueue.EnqueueJob(*LRestart);
  EXPECT_EQ(LQueue.PeekNextJob()->GetContentId(), "manual");
  // Switched while both jobs are already queued, so the queue has to ask the servant when it hands
  // out a job, not just when one comes in.
  LServant->Restart = true;
  EXPECT_EQ(LQueue.DequeueNextJob(), LRestart.get());
  EXPECT_EQ(LQueue.PeekNextJob()->GetContentId(), "manual") << "without a restart task the order holds";

  // a manual restart task is taken when no automatic one is queued
  auto LManualRestart = MakeJob("{d1831d0f-0620-4a5c-a0be-0ebe5f41d040}", true, kNone);
  // Due at 6:00, it would lead the normal order, ahead of the 7:00 job and of the restart task
  // without a time.
  auto LEarlier = MakeJob("earlier", true, At(6, 0));
  LQueue.EnqueueJob(*LEarlier);
  LQueue.EnqueueJob(*LManualRestart);
  EXPECT_EQ(Drain(LQueue).front(), LManualRestart->GetContentId());
}

TEST(JobQueue, SyncQueueRemovesVanishedAutomaticJobsOnly) {
  TJobQueue LQueue(nullptr, nullptr);
  auto a = MakeJob("a"), b = MakeJob("b"), m = MakeJob("m", true);
  for (TJob* j : {a.get(), b.get(), m.get()})
    LQueue.EnqueueJob(*j);
  // The manual job is missing from this list too and must stay all the same.
  TJob* LStillThere[] = {b.get()};
  LQueue.SyncQueue(LStillThere);
  EXPECT_EQ(a->GetState(), TJobState::jsWaiting);
  EXPECT_EQ(Drain(LQueue), (std::vector<std::string>{"m", "b"}));

  for (TJob* j : {a.get(), b.get(), m.get()})
    LQueue.EnqueueJob(*j);
  // An empty list is a valid answer of the provider, not a missing one: both automatic jobs have
  // to go.
  LQueue.SyncQueue({});
  EXPECT_EQ(Drain(LQueue), (std::vector<std::string>{"m"}));
  EXPECT_TRUE(LQueue.EnqueueJob(*a)) << "content IDs left with their jobs";
}

TEST(JobQueue, RemoveJobTakesOnlyThatObject) {
  TJobQueue LQueue(nullptr, nullptr);
  // Both have the content and the ID of "a", so only the object's address tells them apart.
  auto a = MakeJob("a"), LOther = MakeJob("a");
  LQueue.EnqueueJob(*a);
  LQueue.RemoveJob(*LOther);
  EXPECT_FALSE(LQueue.EnqueueJob(*LOther)) << "an object that is not queued leaves the queue alone";
  LQueue.RemoveJob(*a);
  EXPECT_EQ(LQueue.PeekNextJob(), nullptr);
  EXPECT_TRUE(LQueue.EnqueueJob(*LOther));
}

// Saves run on the queue's writer; SaveQueuedManualJobs waits for the file.
TEST(JobQueue, SavesTheManualJobsWhenTheyChange) {
  auto LSaver = std::make_shared<TRecordingSaver>();
  TJobQueue LQueue(LSaver, nullptr);
  auto a = MakeJob("a"), m1 = MakeJob("m1", true), m2 = MakeJob("m2", true, At(9, 0));
  LQueue.EnqueueJob(*a);
  EXPECT_TRUE(LSaver->Saves.empty()) << "automatic jobs are not saved";
  LQueue.EnqueueJob(*m1);
  LQueue.EnqueueJob(*m2);
  // Refused as a duplicate, so the saved list must still name m2 once.
  LQueue.EnqueueJob(*m2);
  LQueue.SaveQueuedManualJobs();
  using V = std::vector<std::string>;
  // How many saves came before is left open; only the last one has to show both jobs.
  EXPECT_EQ(LSaver->Saves.back(), (V{"m1", "m2"}));
  std::size_t LCount = LSaver->Saves.size();
  LQueue.SaveQueuedManualJobs();
  EXPECT_EQ(LSaver->Saves.size(), LCount) << "the file holds them already";

  LSaver->Result = 1;
  // Takes m1, due at 8:00 before m2 at 9:00. The changed list is then saved with result 1, so the
  // queue may not regard it as stored.
  delete LQueue.DequeueNextJob();
  LQueue.SaveQueuedManualJobs();
  EXPECT_EQ(LSaver->Saves.back(), V{"m2"});
  LCount = LSaver->Saves.size();
  LQueue.SaveQueuedManualJobs();
  EXPECT_GT(LSaver->Saves.size(), LCount) << "a failed save is tried again";
  LSaver->Result = 0;
  // This attempt succeeds, after which another call must find nothing to write.
  LQueue.SaveQueuedManualJobs();
  LCount = LSaver->Saves.size();
  LQueue.SaveQueuedManualJobs();
  EXPECT_EQ(LSaver->Saves.size(), LCount);

  delete LQueue.DequeueNextJob();
  LQueue.SaveQueuedManualJobs();
  EXPECT_EQ(LSaver->Saves.back(), V{}) << "the last manual job leaves an empty list";
  LCount = LSaver->Saves.size();
  // Taking an automatic job leaves the manual list unchanged, so no further save may follow.
  EXPECT_EQ(LQueue.DequeueNextJob(), a.get());
  LQueue.SaveQueuedManualJobs();
  EXPECT_EQ(LSaver->Saves.size(), LCount);
}

TEST(JobQueue, LoadQueuesTheSavedJobsOnce) {
  auto LLoader = std::make_shared<TListLoader>();
  LLoader->Pending.push_back(MakeJob("m1", true));
  // A repeated content in the saved list: only one m1 gets in, which puts m2 at index 1 of the
  // snapshot.
  LLoader->Pending.push_back(MakeJob("m1", true));
  LLoader->Pending.push_back(MakeJob("m2", true));
  TJobQueue LQueue(nullptr, LLoader);
  LQueue.LoadQueuedManualJobs();
  auto LSnapshot = LQueue.CreateSnapshot();
  ASSERT_EQ(LSnapshot->Count(), 2u);
  EXPECT_EQ((*LSnapshot)[1]->GetContentId(), "m2");
  EXPECT_NE((*LSnapshot)[0], LQueue.PeekNextJob()) << "a snapshot holds copies";
  EXPECT_EQ(Drain(LQueue).size(), 2u);
  LQueue.LoadQueuedManualJobs();
  EXPECT_EQ(LQueue.PeekNextJob(), nullptr) << "jobs that ran do not come back";
}

// Threads change the manual jobs while the writer saves; the last save shows the final state.
TEST(JobQueue, ConcurrentSavesEndWithTheNewestState) {
  auto LSaver = std::make_shared<TRecordingSaver>();
  TJobQueue LQueue(LSaver, nullptr);
  constexpr int kThreads = 4, kRounds = 200;
  std::vector<std::thread> LThreads;
  for (int t = 0; t < kThreads; ++t)
    LThreads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Three contents for each of four threads keep the queue at twelve jobs or fewer and make
        // many enqueues hit a duplicate.
        auto LJob = MakeJob("t" + std::to_string(t) + "-" + std::to_string(i % 3), true);
        LQueue.EnqueueJob(*LJob);
        // The job taken may come from another thread. With an empty queue the result is null,
        // which delete ignores.
        if (i % 2)
          delete LQueue.DequeueNextJob();
      }
    });
  for (auto& LThread : LThreads)
    LThread.join();
  // Runs after the joins, so no change can follow the save it waits for.
  LQueue.SaveQueuedManualJobs();
  std::vector<std::string> LFinal;
  const auto LSnapshot = LQueue.CreateSnapshot();
  for (TJob* LJob : *LSnapshot)
    LFinal.push_back(LJob->GetContentId());
  // The saver sorts its IDs, so these must be sorted as well to compare equal.
  std::sort(LFinal.begin(), LFinal.end());
  ASSERT_FALSE(LSaver->Saves.empty());
  EXPECT_EQ(LSaver->Saves.back(), LFinal);
  Drain(LQueue);
}

} // namespace
} // namespace quil
