// The manual-job files and the start-condition file: what they hold, that a new process reads
// them back, that a damaged file costs nothing but its content, and that a save killed half-way
// leaves a whole file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "jobpipeline/queue/JobQueue.h"
#include "jobpipeline/storage/FileJobListProvider.h"
#include "jobpipeline/storage/FileJobListSaver.h"
#include "jobpipeline/storage/StartConditionStorageManager.h"
#include "jobpipeline/storage/StorageFiles.h"
#include "model/jobactions/ScannerJobAction.h"
#include "model/jobs/StartConditions.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

namespace fs = std::filesystem;

// MarkRun stores this fixed time and StateOf compares against it, so a time that comes back from
// the file can be told from a fresh state.
const TDateTime kLastRun = EncodeDateTime(2024, 5, 1, 10, 0, 0, 0);

// A manual agent-task job with a run-once and an interval condition.
std::unique_ptr<TJob> MakeJob(const std::string& AId, const std::string& AName = "Inventory & <scan>") {
  // The order in which the conditions are added is part of the contract: MarkRun and StateOf reach
  // them by index and cast without a check, the run-once one at 0 and the interval one at 1. The
  // default name holds &, < and >, so a saved job also exercises the escaping of text.
  auto LJob = std::make_unique<TJob>();
  LJob->SetID(AId);
  LJob->SetName(AName);
  LJob->SetIsManualJob(true);
  LJob->SetNextExecution(EncodeDateTime(2024, 5, 2, 8, 0, 0, 0));
  LJob->SetQueuePosition(3);
  LJob->SetPriority(2);
  LJob->SetJobAction(std::make_unique<TScannerJobAction>());
  // Jobs made here share this content ID; the queue test gives its second job another one.
  LJob->SetContentId("{072BE601-5372-4618-9A6D-2571D230278E}");
  auto LOnce = std::make_unique<TStartConditionOnStartUp>();
  LOnce->SetID("{C-ONCE}");
  LOnce->SetRunOnce(true);
  LJob->GetCondition().GetConditions().Add(std::move(LOnce));
  auto LInterval = std::make_unique<TStartConditionOnStartInterval>();
  LInterval->SetID("{C-INTERVAL}");
  LInterval->SetInterval(90);
  LJob->GetCondition().GetConditions().Add(std::move(LInterval));
  LJob->ResetAction();
  return LJob;
}

// Binary mode keeps the bytes exact for comparisons. A file that cannot be opened reads as an
// empty string, so a caller's check fails instead of throwing.
std::string ReadText(const fs::path& APath) {
  std::ifstream LFile(APath, std::ios::binary);
  return {std::istreambuf_iterator<char>(LFile), {}};
}

// Asks a parser other than the one under test whether the document is well formed. The path stands
// in single quotes in a shell command, so it must not contain one itself. Where the tool is not
// installed the shell returns non-zero and the result is false.
bool XmllintAccepts(const fs::path& APath) {
  return std::system(("xmllint --noout '" + APath.string() + "' 2>/dev/null").c_str()) == 0;
}

// Loads a job file in a process of its own and writes what it read to a second file.
QUIL_CHILD_MAIN(ReloadJobFile) {
  // Arguments: the file to load, the file to write, and the number of jobs expected. A wrong
  // number ends the child with 2, otherwise its exit code is the result of the save, 0 on success.
  TFileJobListProvider LLoader(AArgs.at(0));
  if (LLoader.LoadData() != std::stoi(AArgs.at(2)))
    return 2;
  TFileJobListSaver LSaver(AArgs.at(1), false);
  // SaveItems takes a contiguous span of pointers, so the list's pointers are gathered in a vector
  // first. LLoader has to stay alive until the save is done.
  std::vector<TJob*> LJobs;
  for (TJob* LJob : LLoader.GetItemList())
    LJobs.push_back(LJob);
  return LSaver.SaveItems(LJobs);
}

// Follows two jobs from the save through the file's text and permissions to a reload, first in a
// child process and then in this one, and ends with an empty list saved over them.
TEST(ManualJobFile, RoundTripThroughAFreshProcess) {
  test::TempDir LDir;
  // Nothing here makes the folder "sub", so the save itself has to create it.
  const fs::path LFile = LDir / "sub" / "ManualJobsInJobQueue.xml";
  auto a = MakeJob("{A}"), b = MakeJob("{B}", "second");
  int LSaved = 0;
  TFileJobListSaver LSaver(LFile.string());
  // The event comes once for each job saved, not once for the file: two jobs, so LSaved ends at 2.
  auto LSubscription = LSaver.GetAfterSaveItem().Subscribe([&](TJob&) { ++LSaved; });
  TJob* LJobs[] = {a.get(), b.get()};
  ASSERT_EQ(LSaver.SaveItems(LJobs), 0);
  EXPECT_EQ(LSaved, 2);
  // Masked with all permission bits, the mode must be exactly 0600, so a bit for group or others
  // fails the check as well.
  EXPECT_EQ(fs::status(LFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(XmllintAccepts(LFile));
  const std::string LXml = ReadText(LFile);
  for (const char* LPart :
       {"<TJobList><TJob><Id>{A}</Id>", "<Name>Inventory &amp; &lt;scan&gt;</Name>", "<IsManualJob>true</IsManualJob>",
        "<JobAction><TScannerJobAction>", "<TStartConditionOnStartInterval><Interval>90</Interval>",
        "<QueuePosition>3</QueuePosition>"})
    EXPECT_NE(LXml.find(LPart), std::string::npos) << LPart << "\n" << LXml;

  const fs::path LCopy = LDir / "copy.xml";
  ASSERT_EQ(test::RunChild("ReloadJobFile", {LFile.string(), LCopy.string(), "2"}), 0);
  // The child wrote its copy from nothing but what it had loaded. Equal bytes therefore show that
  // loading loses nothing that saving writes, and that the jobs keep their order.
  EXPECT_EQ(ReadText(LCopy), LXml);

  TFileJobListProvider LLoader(LFile.string());
  ASSERT_EQ(LLoader.LoadData(), 2);
  EXPECT_TRUE(LLoader.GetItemList()[0]->IsStateEqualTo(*a));
  EXPECT_TRUE(LLoader.GetItemList()[1]->IsStateEqualTo(*b));
  EXPECT_EQ(LLoader.LoadData(), 0) << "the file is read once";
  // The second load neither adds the jobs again nor clears the list: there are still two.
  EXPECT_EQ(LLoader.GetItemList().Count(), 2u);

  // An empty list is written as a whole document and replaces the two jobs. The xmllint check
  // matters here, because a damaged file would also load as 0 jobs.
  ASSERT_EQ(LSaver.SaveItems({}), 0);
  EXPECT_TRUE(XmllintAccepts(LFile));
  TFileJobListProvider LEmpty(LFile.string());
  EXPECT_EQ(LEmpty.LoadData(), 0);
}

// Bad input shows up as a count of 0 and an empty list, without an exception. A damaged file is
// moved to a name ending in ".corrupt"; a missing one is simply no jobs.
TEST(ManualJobFile, MissingOrDamagedFilesGiveNoJobs) {
  test::TempDir LDir;
  EXPECT_EQ(TFileJobListProvider((LDir / "none.xml").string()).LoadData(), 0);

  auto a = MakeJob("{A}");
  TJob* LJobs[] = {a.get()};
  // A real save supplies the text that the truncated case cuts in half. The check inside the
  // lambda is an EXPECT because a failing ASSERT returns no value, which a lambda returning a
  // string cannot do.
  const std::string LGood = [&] {
    TFileJobListSaver LSaver((LDir / "good.xml").string());
    EXPECT_EQ(LSaver.SaveItems(LJobs), 0);
    return ReadText(LDir / "good.xml");
  }();
  // The cases fail at different depths: two are not well-formed XML, one is well formed with a
  // foreign root, and one has the right root but holds a class that cannot be created.
  struct TCase {
    const char* Name;
    std::string Content;
  } LCases[] = {
      {"truncated", LGood.substr(0, LGood.size() / 2)},
      {"not xml", "\x01\x02garbage"},
      {"another document", "<?xml version=\"1.0\"?><Root><N1/></Root>"},
      {"unknown class", "<?xml version=\"1.0\"?><TJobList><TNoSuchJob/></TJobList>"},
  };
  for (const TCase& c : LCases) {
    const fs::path LFile = LDir / (std::string(c.Name) + ".xml");
    test::WriteFileWithMode(LFile, c.Content, 0600);
    TFileJobListProvider LLoader(LFile.string());
    EXPECT_EQ(LLoader.LoadData(), 0) << c.Name;
    EXPECT_TRUE(LLoader.GetItemList().Empty()) << c.Name;
    // Moved, not copied: the storage path is free again and the same bytes are found under the new
    // name.
    EXPECT_FALSE(fs::exists(LFile)) << c.Name;
    EXPECT_EQ(ReadText(LFile.string() + ".corrupt"), c.Content) << c.Name << ": kept for inspection";
  }
}

// Saves two alternating job lists until it is killed.
QUIL_CHILD_MAIN(SaveForever) {
  // Even rounds save one job and odd rounds three, so a whole file holds either 1 or 3 jobs and
  // the parent can recognise it by its count. Neighbouring saves differ, so none of them repeats
  // the bytes already on disk. The loop ends with exit code 1 if a save fails, otherwise with the
  // kill.
  auto a = MakeJob("{A}"), b = MakeJob("{B}"), c = MakeJob("{C}");
  TJob* LOne[] = {a.get()};
  TJob* LThree[] = {a.get(), b.get(), c.get()};
  TFileJobListSaver LSaver(AArgs.at(0), false);
  for (unsigned i = 0;; ++i)
    if (LSaver.SaveItems(i % 2 ? std::span<TJob* const>(LThree) : std::span<TJob* const>(LOne)) != 0)
      return 1;
}

// All 25 rounds use the same path. From the second round on the file exists already, so the kill
// may also strike before the child's first save; the file of an earlier round must then still be
// whole.
TEST(ManualJobFile, AKilledSaveLeavesTheOldOrTheNewFile) {
  test::TempDir LDir;
  const fs::path LFile = LDir / "ManualJobsInJobQueue.xml";
  std::mt19937 LRandom(std::random_device{}());
  for (int LRound = 0; LRound < 25; ++LRound) {
    auto LChild = test::SpawnChild("SaveForever", {LFile.string()});
    // wait for the first whole file, then kill at a random moment of a later save
    while (!fs::exists(LFile))
      std::this_thread::yield();
    // A delay of 0 to 19999 microseconds spreads the kills over different steps of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(LRandom() % 20000));
    LChild.Kill(SIGKILL);
    // 128 + SIGKILL is 137 and means that the signal ended the child. An exit code of 1 would mean
    // that one of its saves had failed.
    EXPECT_EQ(LChild.Wait(), 128 + SIGKILL);
    TFileJobListProvider LLoader(LFile.string());
    // A half-written file would load as 0 jobs and be moved aside, which is why both the count and
    // the file's presence are checked.
    const std::int32_t LCount = LLoader.LoadData();
    EXPECT_TRUE(LCount == 1 || LCount == 3) << "round " << LRound << ": " << LCount << " jobs";
    ASSERT_TRUE(fs::exists(LFile)) << "round " << LRound << ": the file was taken as damaged";
  }
  // Counts the entries other than the storage file, each comparison adding 0 or 1. One may remain
  // from the last kill; more would mean that leftovers pile up from round to round.
  std::size_t LLeftovers = 0;
  for (const auto& LEntry : fs::directory_iterator(LDir.Path()))
    LLeftovers += LEntry.path() != LFile;
  EXPECT_LE(LLeftovers, 1u) << "a new save clears what a killed one left";
}

// The first queue has a saver and no provider, the second a provider and no saver, so the file is
// the one way a job can get from one to the other.
TEST(ManualJobFile, QueueSavesAndReloadsItsManualJobs) {
  test::TempDir LDir;
  const std::string LFile = (LDir / "ManualJobsInJobQueue.xml").string();
  auto m = MakeJob("{M}"), LAuto = MakeJob("{AUTO}");
  LAuto->SetIsManualJob(false);
  LAuto->SetContentId("{AUTO-CONTENT}");
  {
    // The inner scope ends the first queue before the second one reads the file.
    TJobQueue LQueue(std::make_shared<TFileJobListSaver>(LFile), nullptr);
    LQueue.EnqueueJob(*m);
    LQueue.EnqueueJob(*LAuto);
  }
  TJobQueue LQueue(nullptr, std::make_shared<TFileJobListProvider>(LFile));
  LQueue.LoadQueuedManualJobs();
  const auto LSnapshot = LQueue.CreateSnapshot();
  ASSERT_EQ(LSnapshot->Count(), 1u) << "automatic jobs are not saved";
  EXPECT_EQ((*LSnapshot)[0]->GetID(), "{M}");
  EXPECT_EQ((*LSnapshot)[0]->GetState(), TJobState::jsEnqueued);
  // A dequeued job belongs to the caller, so it is deleted here.
  delete LQueue.DequeueNextJob();
}

// A pass that takes a job in and starts it asks for saves of what the files held before: they
// are left as they are, unless only a new file would be as the save makes it.
TEST(StorageFiles, ASaveOfTheBytesTheFileHoldsLeavesItAsItIs) {
  // Each case saves the text, changes the file in one way and saves the same text again. Whether
  // the second save replaced the file is read from its inode number.
  test::TempDir LDir;
  const std::string LFile = (LDir / "ManualJobsInJobQueue.xml").string();
  const std::string LText = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TJobList/>";
  // lstat looks at the name itself and not at what a link points to, so a symbolic link replaced
  // by a regular file shows as a new number. A missing file gives 0.
  const auto Inode = [&] {
    struct stat LStat {};
    return ::lstat(LFile.c_str(), &LStat) == 0 ? LStat.st_ino : 0;
  };
  struct TCase {
    const char* Name;
    std::function<void()> Change; // done to the saved file before the same text is saved again
    bool Replaced;
  };
  // The first two changes alter the bytes, with and without a change in size. The last three leave
  // the bytes equal and alter the mode, the number of names or the kind of file, so comparing
  // content alone would not pass.
  const TCase LCases[] = {
      {"unchanged", [] {}, false},
      {"same size, other bytes",
       [&] {
         // The final '>' becomes 'X', which keeps the length: a comparison by size alone would
         // take the file for unchanged.
         std::string LOther = LText;
         LOther.back() = 'X';
         std::ofstream(LFile, std::ios::binary | std::ios::trunc) << LOther;
       },
       true},
      {"one byte more", [&] { std::ofstream(LFile, std::ios::binary | std::ios::app) << ' '; }, true},
      {"readable by others", [&] { fs::permissions(LFile, fs::perms::others_read, fs::perm_options::add); }, true},
      {"a second name", [&] { fs::create_hard_link(LFile, LFile + ".link"); }, true},
      {"a link to a copy",
       [&] {
         // Read through the link, the content still equals LText; what differs is that the path is
         // now a symbolic link.
         fs::copy_file(LFile, LFile + ".copy");
         fs::remove(LFile);
         fs::create_symlink(LFile + ".copy", LFile);
       },
       true},
  };
  for (const TCase& LCase : LCases) {
    SCOPED_TRACE(LCase.Name);
    // Clears what earlier cases left, so that each case starts with a newly made file. Removing a
    // name that does not exist is no error.
    for (const char* LSuffix : {"", ".link", ".copy"})
      fs::remove(LFile + LSuffix);
    SaveStorageFile(LText, LFile);
    LCase.Change();
    // Taken after the change, because the change itself may put another inode at the path, as the
    // link case does.
    const auto LBefore = Inode();
    SaveStorageFile(LText, LFile);
    EXPECT_EQ(LCase.Replaced, LBefore != Inode());
    EXPECT_EQ(ReadText(LFile), LText);
    // symlink_status does not follow links. A link left at the path would show its own mode
    // instead of 0600.
    EXPECT_EQ(fs::symlink_status(LFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// Gives every saver, loader and manager in the test below the same folder; each of them adds its
// own file name to it.
class TPathProvider : public IJobStoragePathProvider {
public:
  explicit TPathProvider(std::string APath) : FPath(std::move(APath)) {}
  std::string GetStoragePath() override { return FPath; }

private:
  std::string FPath;
};

// Different jobs go to the list's file and to the queue's file. If the two variants shared a name
// or swapped them, a loader would come back with the wrong ID.
TEST(ManualJobFile, StorageFolderVariantsUseTheirFileNames) {
  test::TempDir LDir;
  auto LPaths = std::make_shared<TPathProvider>((LDir / "ClientTasks").string());
  // Held through the interfaces, as their users see them, so the test also shows that the variants
  // implement these.
  std::shared_ptr<IManualJobSaverJobList<TScannerJobAction>> LListSaver =
      std::make_shared<TFileJobListSaverForJobList<TScannerJobAction>>(LPaths);
  std::shared_ptr<IManualJobSaverQueue<TScannerJobAction>> LQueueSaver =
      std::make_shared<TFileJobListSaverForQueue<TScannerJobAction>>(LPaths);
  auto a = MakeJob("{A}"), b = MakeJob("{B}");
  ASSERT_EQ(LListSaver->SaveItem(*a), 0);
  ASSERT_EQ(LQueueSaver->SaveItem(*b), 0);
  TFileJobListProviderForJobList<TScannerJobAction> LListLoader(LPaths);
  TFileJobListProviderForQueue<TScannerJobAction> LQueueLoader(LPaths);
  ASSERT_EQ(LListLoader.LoadData(), 1);
  ASSERT_EQ(LQueueLoader.LoadData(), 1);
  EXPECT_EQ(LListLoader.GetItemList()[0]->GetID(), "{A}");
  EXPECT_EQ(LQueueLoader.GetItemList()[0]->GetID(), "{B}");
  EXPECT_TRUE(fs::exists(LDir / "ClientTasks" / "ManualJobsInJobListProvider.xml"));
  EXPECT_TRUE(fs::exists(LDir / "ClientTasks" / "ManualJobsInJobQueue.xml"));

  TFileStartConditionStorageManagerNoGrantAll<TScannerJobAction> LManager(LPaths);
  LManager.RegisterJob(*a);
  ASSERT_TRUE(LManager.SaveConditionStorages());
  EXPECT_TRUE(XmllintAccepts(LDir / "ClientTasks" / "ConditionStorage.xml"));
}

// ---- start-condition storage ----

void MarkRun(TJob& AJob) {
  // Gives both conditions a state that differs from a fresh one. The job must come from MakeJob,
  // since the cast relies on the interval condition at index 1.
  AJob.GetCondition().SetAlreadyRunFlag(true);
  static_cast<TStartConditionOnStartInterval&>(*AJob.GetCondition().GetConditions()[1])
      .IntervalStorage()
      .SetLastRun(kLastRun);
}

// 0 when the job's state came back from the file.
int StateOf(const TJob& AJob) {
  // The result is a sum of flags: 1 when the run-once state is missing, 2 when the interval's last
  // run is. A fresh job gives 1 + 2 = 3, and a job that got just its interval state back gives 1.
  const auto& LConditions = AJob.GetCondition().GetConditions();
  const auto* LOnce = static_cast<const TRunOnceConditionStorage*>(LConditions[0]->GetStorage());
  const auto& LInterval = static_cast<const TStartConditionOnStartInterval&>(*LConditions[1]).IntervalStorage();
  return (LOnce->GetIsAlreadyRun() ? 0 : 1) | (SameDateTime(LInterval.GetLastRun(), kLastRun) ? 0 : 2);
}

QUIL_CHILD_MAIN(RestoreConditionState) {
  // Registers the job before the load, the opposite order to the last part of the next test. The
  // exit code is StateOf's value, 0 to 3.
  TFileStartConditionStorageManager LManager(AArgs.at(0));
  auto LJob = MakeJob(AArgs.at(1));
  LManager.RegisterJob(*LJob);
  LManager.LoadConditionStorages();
  return StateOf(*LJob);
}

// Saves the states of a registered job and of one that has left, then restores them in child
// processes and finally in a manager that loads before the job registers.
TEST(ConditionStorage, StateSurvivesAbsenceAndANewProcess) {
  test::TempDir LDir;
  const std::string LFile = (LDir / "ClientTasks" / "ConditionStorage.xml").string();
  auto a = MakeJob("{6A3E1C52-0B7D-4E51-9A39-2E4B1F0C7D11}"), LGone = MakeJob("{GONE}");
  MarkRun(*a);
  MarkRun(*LGone);
  {
    TFileStartConditionStorageManager LManager(LFile);
    // There is no file yet at this point; the load must leave the manager usable.
    LManager.LoadConditionStorages();
    LManager.RegisterJob(*a);
    LManager.RegisterJob(*LGone);
    // The job is unregistered and freed before the save, so the manager has to keep the state
    // itself and not reach for it through the job.
    LManager.UnRegisterJob(*LGone);
    LGone.reset(); // the state outlives the job
    ASSERT_TRUE(LManager.SaveConditionStorages());
  }
  EXPECT_TRUE(XmllintAccepts(LFile));
  // An XML name cannot hold braces or start with a digit, so the element for a job is its ID
  // without braces after an N: {GONE} becomes NGONE.
  const std::string LXml = ReadText(LFile);
  for (const char* LPart :
       {"<Root><N6A3E1C52-0B7D-4E51-9A39-2E4B1F0C7D11><TStartConditionStorageList>"
        "<TRunOnceConditionStorage><IsAlreadyRun>true</IsAlreadyRun><ConditionId>{C-ONCE}</ConditionId>",
        "<NGONE><TStartConditionStorageList>",
        "<TStartConditionOnStartIntervalStorage><LastRun>2024-05-01T10:00:00.000Z</LastRun>"
        "<ConditionId>{C-INTERVAL}</ConditionId>"})
    EXPECT_NE(LXml.find(LPart), std::string::npos) << LPart << "\n" << LXml;

  EXPECT_EQ(test::RunChild("RestoreConditionState", {LFile, "{6A3E1C52-0B7D-4E51-9A39-2E4B1F0C7D11}"}), 0);
  EXPECT_EQ(test::RunChild("RestoreConditionState", {LFile, "{GONE}"}), 0) << "a job that returns gets its state";
  EXPECT_EQ(test::RunChild("RestoreConditionState", {LFile, "{NEW}"}), 3) << "a new job starts fresh";

  // a job known only from the file is restored when it registers after the load, and the
  // file keeps it while it is away
  TFileStartConditionStorageManager LManager(LFile);
  LManager.LoadConditionStorages();
  // No job is registered here, yet the text equals the file's: entries of absent jobs are carried
  // along, so the next save does not drop them.
  EXPECT_EQ(LManager.ConditionStoragesXml(), LXml);
  auto LBack = MakeJob("{GONE}");
  LManager.RegisterJob(*LBack);
  EXPECT_EQ(StateOf(*LBack), 0);
}

// Covers a stored state whose condition ID the job does not have, and a job ID that cannot become
// an element name.
TEST(ConditionStorage, UnmatchedAndUnstorableStatesAreLeftOut) {
  test::TempDir LDir;
  const std::string LFile = (LDir / "ConditionStorage.xml").string();
  {
    auto LOther = MakeJob("{J}");
    MarkRun(*LOther);
    // Renames the run-once condition before the save, so its state is stored under an ID that a
    // job from MakeJob lacks.
    static_cast<TStartCondition&>(*LOther->GetCondition().GetConditions()[0]).SetID("{ANOTHER}");
    auto LBadId = MakeJob("no braces <x>");
    TFileStartConditionStorageManager LManager(LFile);
    LManager.RegisterJob(*LOther);
    LManager.RegisterJob(*LBadId);
    ASSERT_TRUE(LManager.SaveConditionStorages()) << "a job whose ID makes no name does not spoil the file";
  }
  EXPECT_TRUE(XmllintAccepts(LFile));
  TFileStartConditionStorageManager LManager(LFile);
  auto LJob = MakeJob("{J}");
  LManager.RegisterJob(*LJob);
  LManager.LoadConditionStorages();
  // Flag 1 is set because the run-once state found no condition, and flag 2 is clear because
  // {C-INTERVAL} matched.
  EXPECT_EQ(StateOf(*LJob), 1) << "only the interval's state matches a condition of the job";
}

// A save is asked for at every job's end; one that would write what the file holds leaves it be.
TEST(ConditionStorage, ASaveThatChangesNothingLeavesTheFileAsItIs) {
  test::TempDir LDir;
  const std::string LFile = (LDir / "ConditionStorage.xml").string();
  const auto Inode = [&] {
    struct stat LStat {};
    return ::stat(LFile.c_str(), &LStat) == 0 ? LStat.st_ino : 0;
  };
  TFileStartConditionStorageManager LManager(LFile);
  auto LJob = MakeJob("{J}");
  LManager.RegisterJob(*LJob);
  ASSERT_TRUE(LManager.SaveConditionStorages());
  const auto LFirst = Inode();
  // A missing file gives 0 on every call. Without this check the comparison below could pass as 0
  // == 0.
  ASSERT_NE(0u, LFirst);
  ASSERT_TRUE(LManager.SaveConditionStorages());
  EXPECT_EQ(LFirst, Inode()) << "not replaced";
  MarkRun(*LJob);
  ASSERT_TRUE(LManager.SaveConditionStorages());
  EXPECT_NE(LFirst, Inode()) << "a changed state is written";
  // A new inode alone shows that something was written; the child shows that it was the changed
  // state.
  EXPECT_EQ(test::RunChild("RestoreConditionState", {LFile, "{J}"}), 0);
}

TEST(ConditionStorage, ADamagedFileGivesFreshStates) {
  test::TempDir LDir;
  const std::string LFile = (LDir / "ConditionStorage.xml").string();
  // The document breaks off inside NJ, the element that belongs to the job {J}, so a partial read
  // could reach that job.
  test::WriteFileWithMode(LFile, "<?xml version=\"1.0\"?><Root><NJ><TStartConditionStorageList>", 0600);
  TFileStartConditionStorageManager LManager(LFile);
  auto LJob = MakeJob("{J}");
  LManager.RegisterJob(*LJob);
  LManager.LoadConditionStorages();
  EXPECT_EQ(StateOf(*LJob), 3);
  EXPECT_TRUE(fs::exists(LFile + ".corrupt"));
  MarkRun(*LJob);
  // The manager goes on working after the damage: the next save puts a new file at the path, and a
  // child restores from it.
  ASSERT_TRUE(LManager.SaveConditionStorages());
  EXPECT_EQ(test::RunChild("RestoreConditionState", {LFile, "{J}"}), 0);
}

// Runs ALoad; when it hangs on the FIFO, a writer releases it so that the test can fail.
template <typename F>
bool LoadsWithoutWaitingOn(const fs::path& AFifo, F ALoad) {
  // The load runs on a thread of its own, so a hang turns into a false result and does not stop
  // the whole test run.
  auto LDone = std::async(std::launch::async, ALoad);
  if (LDone.wait_for(std::chrono::seconds(60)) == std::future_status::ready)
    return true;
  // Opening the write end lets a reader that is blocked in its open continue. It has to happen
  // before the return, because a future from std::async waits for its thread when it is destroyed.
  // O_NONBLOCK keeps this open from waiting in turn: without a reader it fails and gives -1.
  const int LWriter = ::open(AFifo.c_str(), O_WRONLY | O_NONBLOCK);
  LDone.wait();
  if (LWriter >= 0)
    ::close(LWriter);
  return false;
}

// A plain open of a FIFO for reading waits until someone opens it for writing, and nobody does
// here. Both loaders must notice what kind of file it is and treat it as holding nothing.
TEST(StorageFiles, AFifoOrFolderAtTheStoragePathIsRefusedWithoutWaiting) {
  test::TempDir LDir;
  const fs::path LJobs = LDir / "ManualJobsInJobQueue.xml";
  const fs::path LConditions = LDir / "ConditionStorage.xml";
  ASSERT_EQ(::mkfifo(LJobs.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(LConditions.c_str(), 0600), 0);
  TFileJobListProvider LLoader(LJobs.string());
  EXPECT_TRUE(LoadsWithoutWaitingOn(LJobs, [&] { EXPECT_EQ(LLoader.LoadData(), 0); }));
  TFileStartConditionStorageManager LManager(LConditions.string());
  auto LJob = MakeJob("{J}");
  LManager.RegisterJob(*LJob);
  EXPECT_TRUE(LoadsWithoutWaitingOn(LConditions, [&] { LManager.LoadConditionStorages(); }));
  EXPECT_EQ(StateOf(*LJob), 3);
  // Moved aside like a damaged file: the next save writes a regular file in its place.
  ASSERT_TRUE(LManager.SaveConditionStorages());
  // The FIFO is gone from the path; a save into it would have left it a FIFO.
  EXPECT_TRUE(fs::is_regular_file(LConditions));

  // Calls the load function directly: here the refusal is an exception, while the provider above
  // reports it as 0 jobs.
  TXmlSerializer LSerializer;
  fs::create_directory(LDir / "folder.xml");
  EXPECT_THROW((void)LoadStorageFile(LSerializer, (LDir / "folder.xml").string()), EFOpenError);
}

} // namespace
} // namespace quil
