/*
 * Reports job execution states to the server and keeps those that did not get through. With an
 * outbox, a report is numbered, put into FKept and written to a journal file, then sent in order
 * of its number; it leaves FKept once the server has taken it. A retry thread sends what is left,
 * after an interval or when another call succeeds. FSendLock is held by whoever sends and is taken
 * before FLock, which guards the lists and the journal and is not held during a call to the
 * server. Without an outbox, a report is sent once.
 */
#include "service/communication/JobExecStateReporter.h"

#include "core/logging/UlvexLogger.h"
#include "platform/Posix.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Runnable.h"
#include "platform/rtl/WaitSpread.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/communication/JobExecStateDataTransfer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quil {

namespace {

// Holds everything in one JSON object on the first line. It is still read, but RewriteLocked only
// writes the journal format.
constexpr int kLegacyFormat = 1;
// A header line, then one JSON object for each change, so that a change costs an append and not a
// whole new file.
constexpr int kJournalFormat = 2;
// A file of ours that grew beyond any sane count of reports is not read.
constexpr std::uintmax_t kMaxOutboxFileSize = 64u << 20;
// The journal is written anew once it has grown beyond this, and twice what it held then.
constexpr std::uintmax_t kRewriteAt = 64u << 10;

// The enums are stored as integers, so renumbering them would change the meaning of files already
// on disk. ReportFromJson needs all five keys.
nlohmann::json ToJson(const TJobExecStateReport& AReport) {
  return {{"ExecId", AReport.ExecId},
          {"JobId", AReport.JobId},
          {"NewState", static_cast<int>(AReport.NewState)},
          {"JobResult", static_cast<int>(AReport.JobResult)},
          {"ClientId", AReport.ClientId}};
}

// Throws on a missing key, a wrong type or an unknown number. In the journal that costs one line;
// in format 1 it gives up the whole file.
TJobExecStateReport ReportFromJson(const nlohmann::json& AValue) {
  TJobExecStateReport report;
  report.ExecId = AValue.at("ExecId").get<std::string>();
  report.JobId = AValue.at("JobId").get<std::string>();
  report.ClientId = AValue.at("ClientId").get<std::string>();
  const int state = AValue.at("NewState").get<int>();
  const int result = AValue.at("JobResult").get<int>();
  // Checked before the casts, which would let any integer through. esAborted and jrSkipped are the
  // upper bounds: an enum value added behind them would be refused here.
  if (state < 0 || state > static_cast<int>(TJobExecState::esAborted) || result < 0 ||
      result > static_cast<int>(TJobResult::jrSkipped))
    throw EConvertError("A kept state report names an unknown state or result");
  report.NewState = static_cast<TJobExecState>(state);
  report.JobResult = static_cast<TJobResult>(result);
  return report;
}

bool IsEnd(TJobExecState AState) {
  return AState == TJobExecState::esFinished || AState == TJobExecState::esAborted;
}

// dump() without indent gives a single line and escapes line breaks inside strings, so the journal
// can be split at each newline.
std::string Line(const nlohmann::json& AValue) {
  return AValue.dump() + "\n";
}

// The server's answer to one state; a failed call allows the start.
int SendExecState(IServerRequestSender& ASender, const TJobExecStateReport& AReport, TJobStartResult& AStartResult) {
  TChangeJobExecStateRequest request;
  request.SetExecId(AReport.ExecId);
  request.SetJobId(AReport.JobId);
  request.SetJobResult(AReport.JobResult);
  request.SetNewState(AReport.NewState);
  request.SetClientId(AReport.ClientId);
  TChangeJobExecStateResponse response;
  const int result = ASender.ExecuteCommand(request, response);
  AStartResult = result == 0 ? response.GetJobStartResult() : TJobStartResult::srAllowed;
  return result;
}

} // namespace

// ---- TJobExecStateOutbox ------------------------------------------------------------------

TJobExecStateOutbox::TJobExecStateOutbox(IServerRequestSenderPtr ARequestSender, TJobExecStateOutboxOptions AOptions)
    : FRequestSender(std::move(ARequestSender)), FOptions(std::move(AOptions)) {
  if (!FRequestSender)
    throw EArgumentNilException("[ARequestSender] is nil.");
  // At least one report must fit: with a limit of 0, RecordLocked would ask an empty FKept for its
  // front.
  FOptions.MaxReports = std::max<std::size_t>(FOptions.MaxReports, 1);
  // Any call that got through says the server takes reports again; ours are not counted.
  if (auto* sender = dynamic_cast<TClientServerRequestSender*>(FRequestSender.get()))
    FWakeSubscription = sender->GetAfterSucceeded().Subscribe([this](TObject*, int) {
      // The event is raised on the thread that made the call, so an equal ID means that the call
      // was one of Deliver's own.
      if (FDelivering.load() != std::this_thread::get_id())
        Wake();
    });
  std::lock_guard lock(FLock);
  // What the previous process left behind is restored before the first Send, and the retry thread
  // starts at once only if something is there to send.
  LoadLocked();
  if (!FKept.empty())
    EnsureRetryThread();
}

TJobExecStateOutbox::~TJobExecStateOutbox() {
  Stop();
}

// Unsubscribing first keeps later successes from waking the thread. FStopped is set under
// FRetryLock, as otherwise the notification could fall between the thread's check and its wait.
// Reports not yet sent stay kept.
void TJobExecStateOutbox::Stop() {
  FWakeSubscription.Unsubscribe();
  {
    std::lock_guard lock(FRetryLock);
    FStopped = true;
  }
  FRetryWake.notify_all();
  // A thread cannot join itself, and destroying a std::thread that is still joinable ends the
  // process; so when the retry thread itself gets here, its handle is passed on.
  if (FRetryThread.joinable() && FRetryThread.get_id() != std::this_thread::get_id())
    FRetryThread.join();
  else if (FRetryThread.joinable())
    ThreadReaper().Adopt(std::move(FRetryThread)); // stopped by its own last report
}

// Reads the file, adds an abort for each execution that was still running, and writes the file
// anew. If the journal holds the start of X as Seq 7 and a Taken line for 7, nothing is kept but X
// still runs: in a fresh outbox an abort for X is kept as Seq 8, and the new file holds the header
// and that report.
void TJobExecStateOutbox::LoadLocked() {
  if (FOptions.File.empty())
    return;
  std::error_code error;
  // A missing file gives an error code and no exception, so a first start goes on with nothing
  // kept.
  const auto size = std::filesystem::file_size(FOptions.File, error);
  if (!error) {
    try {
      if (size > kMaxOutboxFileSize)
        throw EConvertError("The file is larger than " + std::to_string(kMaxOutboxFileSize) + " bytes");
      std::ifstream in(FOptions.File, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      ReadJournalLocked(text.str());
    } catch (const std::exception& e) {
      // A damaged file must not stop the agent; what it held is lost, and said so.
      UlvexLogger()->LogException(e, "Kept job execution states not readable from " + FOptions.File.string());
      // Reading may have stopped halfway, so what it had filled in until then goes as well.
      FKept.clear();
      FRunning.clear();
    }
  }
  // What ran when the agent went down ended with it: its abort goes behind what was kept.
  std::vector<const TRunning*> lost;
  for (const auto& [execId, running] : FRunning)
    lost.push_back(&running);
  // FRunning is keyed by execution ID; sorting by Seq puts the aborts in the order of the starts.
  std::sort(lost.begin(), lost.end(), [](const TRunning* A, const TRunning* B) { return A->Seq < B->Seq; });
  // Copied out first, because TrackLocked below erases from FRunning, and the pointers in lost
  // would then dangle.
  std::vector<TJobExecStateReport> aborts;
  for (const TRunning* running : lost) {
    TJobExecStateReport aborted = running->Start;
    aborted.NewState = TJobExecState::esAborted;
    aborted.JobResult = TJobResult::jrNone;
    UlvexLogger()->LogWarning(fmt::format("Execution [{}] of job [{}] ended with the agent; reporting it aborted",
                                          aborted.ExecId, aborted.JobId));
    aborts.push_back(std::move(aborted));
  }
  for (const auto& aborted : aborts) {
    // The fresh number lies behind all those read, so a start that is still kept goes out before
    // its abort.
    const TEntry entry{FNextSeq++, aborted};
    FKept.push_back(entry);
    TrackLocked(entry.Seq, entry.Report);
  }
  FKeptCount.store(FKept.size());
  // The journal starts anew from what is kept: one file of whole lines.
  RewriteLocked();
}

// Fills FKept and FRunning from the text of either format; an empty text leaves both as they are.
// The caller handles exceptions from the header line, while a bad line after it is only counted
// and skipped.
void TJobExecStateOutbox::ReadJournalLocked(const std::string& AText) {
  std::istringstream lines(AText);
  std::string line;
  if (!std::getline(lines, line))
    return;
  const nlohmann::json header = nlohmann::json::parse(line);
  const int format = header.at("Format").get<int>();
  if (format == kLegacyFormat) {
    for (const auto& item : header.at("Kept")) {
      const TEntry entry{FNextSeq++, ReportFromJson(item)};
      // Over the limit the first entries of the file stay, while the journal below keeps the last
      // ones.
      if (FKept.size() < FOptions.MaxReports)
        FKept.push_back(entry);
    }
    for (const auto& item : header.at("Running")) {
      TJobExecStateReport start = ReportFromJson(item);
      // This format has no numbers for running executions, so they get new ones in the order of
      // the file.
      if (FRunning.size() < FOptions.MaxReports)
        FRunning[start.ExecId] = TRunning{FNextSeq++, start};
    }
    return;
  }
  if (format != kJournalFormat)
    throw EConvertError("Unknown format");
  std::size_t damaged = 0;
  // Replays the changes from top to bottom, which ends in the state the lists had when the last
  // line was written.
  while (std::getline(lines, line)) {
    try {
      const nlohmann::json item = nlohmann::json::parse(line);
      if (item.contains("Report")) {
        const TEntry entry{item.at("Seq").get<std::uint64_t>(), ReportFromJson(item.at("Report"))};
        // New numbers must lie above those read, or a later Taken line could remove the wrong
        // report.
        FNextSeq = std::max(FNextSeq, entry.Seq + 1);
        // Reached, for example, when the limit is now lower than when the file was written; the
        // oldest report goes, as in RecordLocked.
        if (FKept.size() >= FOptions.MaxReports)
          FKept.pop_front();
        FKept.push_back(entry);
        // A start is tracked as running as well, so a later Taken line removes the report but
        // leaves the execution in FRunning.
        TrackLocked(entry.Seq, entry.Report);
      } else if (item.contains("Taken")) {
        const auto seq = item.at("Taken").get<std::uint64_t>();
        const auto taken = std::find_if(FKept.begin(), FKept.end(), [seq](const TEntry& E) { return E.Seq == seq; });
        if (taken == FKept.end())
          continue;
        // The server refused this start, so there is no run whose abort would have to be reported.
        // A line without the key counts as false.
        if (item.value("Aborted", false))
          FRunning.erase(taken->Report.ExecId);
        FKept.erase(taken);
      } else if (item.contains("Running")) {
        // RewriteLocked writes such a line for an execution whose start is no longer kept.
        TJobExecStateReport start = ReportFromJson(item.at("Running"));
        const auto seq = item.at("Seq").get<std::uint64_t>();
        FNextSeq = std::max(FNextSeq, seq + 1);
        if (FRunning.size() < FOptions.MaxReports)
          FRunning[start.ExecId] = TRunning{seq, std::move(start)};
      } else {
        ++damaged;
      }
    } catch (const std::exception&) {
      // a line cut by a crash of the machine, or damaged
      ++damaged;
    }
  }
  if (damaged > 0)
    UlvexLogger()->LogWarning(
        fmt::format("{} unreadable lines in the kept job execution states of {}", damaged, FOptions.File.string()));
}

// Writes the whole state as a new journal and is also the way back after a failed append or sync.
// Without a file name there is nothing to do, and that counts as success. On failure FJournal
// stays empty, which sends the next AppendLocked or SyncLocked that has work to do back here.
bool TJobExecStateOutbox::RewriteLocked() {
  if (FOptions.File.empty())
    return true;
  // The old handle goes first: once the file is replaced, it would still append to the previous
  // one.
  FJournal.Reset();
  std::string text = Line({{"Format", kJournalFormat}});
  // An execution whose start was taken is known only from FRunning; without these lines its abort
  // could not be reported after a crash.
  for (const auto& entry : FRunning) {
    const TRunning& running = entry.second;
    // a start still kept brings its own line
    if (std::none_of(FKept.begin(), FKept.end(), [&running](const TEntry& E) { return E.Seq == running.Seq; }))
      text += Line({{"Seq", running.Seq}, {"Running", ToJson(running.Start)}});
  }
  for (const TEntry& entry : FKept)
    text += Line({{"Seq", entry.Seq}, {"Report", ToJson(entry.Report)}});
  // A file that holds these lines already (every start finds its own journal so) needs only
  // its data on disk, not a replace with its two syncs.
  const bool holdsThem = FileHoldsContent(FOptions.File.string(), text, 0600);
  if (!holdsThem) {
    try {
      // On a first start the directory may not exist yet; one that exists is no error.
      std::filesystem::create_directories(FOptions.File.parent_path());
      AtomicSaveFile(FOptions.File.string(), text, 0600);
    } catch (const std::exception& e) {
      UlvexLogger()->LogException(e, "Job execution states not saved to " + FOptions.File.string());
      return false;
    }
  }
  FJournal = platform::OpenForAppend(FOptions.File);
  if (!FJournal || (holdsThem && !platform::SyncData(FJournal.Get()))) {
    UlvexLogger()->LogError(
        fmt::format("Job execution states not writable to {}: {}", FOptions.File.string(), platform::ErrnoText(errno)));
    FJournal.Reset();
    return false;
  }
  // Both sizes start out equal, so AppendLocked can tell how far the file has grown since.
  FJournalSize = text.size();
  FRewrittenSize = text.size();
  // the file is on disk
  FSyncedSeq = FWrittenSeq = FNextSeq - 1;
  return true;
}

// Callers change FKept and FRunning first and append afterwards, because a rewrite in here builds
// the file from those two and would otherwise miss the change. The line is written but not yet
// synced.
void TJobExecStateOutbox::AppendLocked(const std::string& ALine) {
  if (FOptions.File.empty())
    return;
  // A journal that failed is written anew whole, which holds this line's change too.
  if (!FJournal) {
    RewriteLocked();
    return;
  }
  if (!platform::WriteAll(FJournal.Get(), ALine.data(), ALine.size())) {
    UlvexLogger()->LogError(
        fmt::format("Job execution states not saved to {}: {}", FOptions.File.string(), platform::ErrnoText(errno)));
    // a line cut short is mended by the next rewrite, which is tried at the next change
    FJournal.Reset();
    return;
  }
  // The limit for a rewrite is the larger of 65,536 bytes and twice the last rewritten size:
  // 65,536 after a rewrite of 10,000 bytes, 80,000 after one of 40,000.
  FJournalSize += ALine.size();
  // RecordLocked appends a report under the same hold of FLock in which it takes the number, so by
  // now all numbers given out are in the file.
  FWrittenSeq = FNextSeq - 1;
  // grown by as much again as it held when last written whole: each line pays its share once
  if (FJournalSize > std::max(kRewriteAt, 2 * FRewrittenSize))
    RewriteLocked();
}

// Makes sure that the report with this number is on disk. One sync covers all that was written:
// with 9 synced and 12 written, a call for 10 syncs once and moves FSyncedSeq to 12, so calls for
// 11 and 12 return at once.
void TJobExecStateOutbox::SyncLocked(std::uint64_t ASeq) {
  if (FOptions.File.empty() || ASeq <= FSyncedSeq)
    return;
  // A journal that failed is written anew whole and synced.
  if (!FJournal) {
    RewriteLocked();
    return;
  }
  if (!platform::SyncData(FJournal.Get())) {
    UlvexLogger()->LogError(
        fmt::format("Job execution states not saved to {}: {}", FOptions.File.string(), platform::ErrnoText(errno)));
    // After a failed sync it is not known what reached the disk, so the whole state is written
    // anew instead of syncing again.
    RewriteLocked();
    return;
  }
  FSyncedSeq = FWrittenSeq;
  ++FSyncs;
}

// Keeps FRunning in step with the reports: a start adds the execution, an end removes it, and
// other states leave it alone. Reports without an execution ID are not tracked, as there is no key
// for them.
void TJobExecStateOutbox::TrackLocked(std::uint64_t ASeq, const TJobExecStateReport& AReport) {
  if (AReport.ExecId.empty())
    return;
  if (AReport.NewState == TJobExecState::esStarted) {
    // A known execution is updated even when the map is full, since that adds no entry.
    if (FRunning.size() < FOptions.MaxReports || FRunning.count(AReport.ExecId) > 0)
      FRunning[AReport.ExecId] = TRunning{ASeq, AReport};
  } else if (IsEnd(AReport.NewState)) {
    FRunning.erase(AReport.ExecId);
  }
}

// Gives the report its number, keeps it and writes its line. At the limit the oldest report makes
// room; with a limit of 3 and 4, 5, 6 kept, the new report 7 pushes out 4. The caller gets the
// number to wait for.
std::uint64_t TJobExecStateOutbox::RecordLocked(const TJobExecStateReport& AReport) {
  if (FKept.size() >= FOptions.MaxReports) {
    const TEntry& oldest = FKept.front();
    UlvexLogger()->LogError(fmt::format("Gave up the state {} of execution [{}]: {} reports are kept already",
                                        static_cast<int>(oldest.Report.NewState), oldest.Report.ExecId, FKept.size()));
    // Copied before pop_front, which destroys the entry that oldest refers to.
    const std::uint64_t seq = oldest.Seq;
    FKept.pop_front();
    // Without this line the dropped report would come back at the next start.
    AppendLocked(Line({{"Taken", seq}}));
  }
  const TEntry entry{FNextSeq++, AReport};
  FKept.push_back(entry);
  // Mirrors the size of FKept, so that the count can be read without FLock.
  FKeptCount.store(FKept.size());
  TrackLocked(entry.Seq, entry.Report);
  AppendLocked(Line({{"Seq", entry.Seq}, {"Report", ToJson(entry.Report)}}));
  return entry.Seq;
}

void TJobExecStateOutbox::TakenLocked(std::uint64_t ASeq, bool AStartAborted) {
  const auto taken = std::find_if(FKept.begin(), FKept.end(), [ASeq](const TEntry& E) { return E.Seq == ASeq; });
  // RecordLocked may have dropped the report while it was being sent, as FLock is free during the
  // call.
  if (taken == FKept.end())
    return;
  // An execution the server aborted at its start does not run.
  if (AStartAborted)
    FRunning.erase(taken->Report.ExecId);
  FKept.erase(taken);
  FKeptCount.store(FKept.size());
  // On disk with the next sync: a machine that crashes before sends the report once more.
  nlohmann::json line{{"Taken", ASeq}};
  if (AStartAborted)
    line["Aborted"] = true;
  AppendLocked(Line(line));
}

// Marks the calling thread for the length of the call, so that the outbox does not wake itself on
// its own success. One marker is enough because callers hold FSendLock.
int TJobExecStateOutbox::Deliver(const TJobExecStateReport& AReport, TJobStartResult& AStartResult) {
  FDelivering.store(std::this_thread::get_id());
  // Stays -1 if the call throws, so the report counts as not taken and remains kept.
  int result = -1;
  try {
    result = SendExecState(*FRequestSender, AReport, AStartResult);
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ChangeJobExecState");
    AStartResult = TJobStartResult::srAllowed;
  }
  FDelivering.store(std::thread::id());
  return result;
}

// Sends kept reports from the oldest on, up to and including AUpTo; 0 means no bound. With 4, 5
// and 6 kept, a call with 5 sends 4 and 5 and leaves 6. The caller must hold FSendLock, or two
// threads could send the same front entry. Returns 0 or the code of the failure that ended the
// pass.
int TJobExecStateOutbox::FlushUpTo(std::uint64_t AUpTo) {
  std::size_t sent = 0;
  int failure = 0;
  for (;;) {
    TEntry next;
    {
      std::lock_guard lock(FLock);
      if (FKept.empty() || (AUpTo != 0 && FKept.front().Seq > AUpTo))
        break;
      // Copied, since other threads may change FKept while Deliver runs without FLock.
      next = FKept.front();
      // A state the server took must survive a crash of the machine, or the next start would
      // contradict it: on disk before it goes, with all that waits behind it.
      SyncLocked(next.Seq);
    }
    TJobStartResult startResult = TJobStartResult::srAllowed;
    failure = Deliver(next.Report, startResult);
    // The first failure ends the pass: going on with the reports behind it would break their
    // order.
    if (failure != 0) {
      // what waits for the next try is on disk meanwhile
      std::lock_guard lock(FLock);
      SyncLocked(AUpTo != 0 ? AUpTo : FNextSeq - 1);
      break;
    }
    ++sent;
    std::lock_guard lock(FLock);
    TakenLocked(next.Seq,
                next.Report.NewState == TJobExecState::esStarted && startResult == TJobStartResult::srAborted);
    // Only a report with a Send call waiting for it has a slot here; those loaded from the file
    // have none. The answer may be filled in by another thread than the one that waits.
    if (auto waiting = FAnswers.find(next.Seq); waiting != FAnswers.end())
      waiting->second = startResult;
  }
  // a report that went out at once is no news
  if (sent > 1 || (sent > 0 && AUpTo == 0))
    UlvexLogger()->LogMessage(fmt::format("Sent {} kept job execution states; {} left", sent, FKeptCount.load()));
  return failure;
}

// Returns true only when nothing is kept at the end, which includes reports that other threads
// added meanwhile.
bool TJobExecStateOutbox::Flush() {
  std::lock_guard send(FSendLock);
  (void)FlushUpTo(0); // what is left shows in the kept count
  return FKeptCount.load() == 0;
}

// Records the report, then sends everything up to it. First in the pair is 0 when the server took
// this report, otherwise an error code with srAllowed, so that a server out of reach does not keep
// a job from starting.
std::pair<int, TJobStartResult> TJobExecStateOutbox::Send(const TJobExecStateReport& AReport) {
  std::uint64_t seq = 0;
  {
    std::lock_guard lock(FLock);
    seq = RecordLocked(AReport);
    // The slot is made under the same lock as the record, so no other thread can deliver the
    // report before there is a place for its answer.
    FAnswers.emplace(seq, std::nullopt);
  }
  int failure = 0;
  {
    // A newer state must not reach the server before an older one.
    std::lock_guard send(FSendLock);
    failure = FlushUpTo(seq);
  }
  // The flush can return 0 without an answer for this report, when the report was dropped at the
  // limit before its turn; -1 stands for that.
  std::pair<int, TJobStartResult> outcome{failure != 0 ? failure : -1, TJobStartResult::srAllowed};
  {
    std::lock_guard lock(FLock);
    // An answer outranks a failure: after this thread's flush failed, the retry thread may have
    // delivered the report before FLock was taken here.
    if (const auto answer = FAnswers[seq])
      outcome = {0, *answer};
    FAnswers.erase(seq);
  }
  // What is left over needs someone to send it, even if no further report comes.
  if (FKeptCount.load() > 0)
    EnsureRetryThread();
  return outcome;
}

std::vector<TJobExecStateReport> TJobExecStateOutbox::Kept() const {
  std::lock_guard lock(FLock);
  std::vector<TJobExecStateReport> kept;
  for (const TEntry& entry : FKept)
    kept.push_back(entry.Report);
  return kept;
}

std::vector<std::string> TJobExecStateOutbox::RunningExecIds() const {
  std::lock_guard lock(FLock);
  std::vector<std::string> ids;
  for (const auto& [execId, running] : FRunning)
    ids.push_back(execId);
  return ids;
}

std::uint64_t TJobExecStateOutbox::SyncCount() const {
  std::lock_guard lock(FLock);
  return FSyncs;
}

// True while the execution is running or a report about it still waits, so a finished one remains
// unsettled until the server has its end. An empty ID is never unsettled.
bool TJobExecStateOutbox::IsUnsettled(const std::string& AExecId) const {
  if (AExecId.empty())
    return false;
  std::lock_guard lock(FLock);
  if (FRunning.count(AExecId) > 0)
    return true;
  return std::any_of(FKept.begin(), FKept.end(), [&AExecId](const TEntry& E) { return E.Report.ExecId == AExecId; });
}

// Starts the thread at most once; after Stop no new one is started.
void TJobExecStateOutbox::EnsureRetryThread() {
  std::lock_guard lock(FRetryLock);
  if (FStopped || FRetryThread.joinable())
    return;
  try {
    FRetryThread = std::thread([this] {
      platform::NameThisThread("ExecStateRetry");
      RetryLoop();
    });
  } catch (const std::system_error& e) {
    // Kept all the same; the next report sends them.
    UlvexLogger()->LogException(e, "TJobExecStateOutbox");
  }
}

// With nothing kept there is no reason to wake the thread. FWoken is set under FRetryLock, so a
// wake is not lost when the thread is busy sending and not waiting.
void TJobExecStateOutbox::Wake() {
  if (FKeptCount.load() == 0)
    return;
  {
    std::lock_guard lock(FRetryLock);
    FWoken = true;
  }
  FRetryWake.notify_all();
}

void TJobExecStateOutbox::RetryLoop() {
  for (;;) {
    {
      std::unique_lock lock(FRetryLock);
      // spread, so that a fleet that lost its server does not come back to it in step
      FRetryWake.wait_for(lock, SpreadWait(FOptions.RetryInterval), [this] { return FStopped || FWoken; });
      if (FStopped)
        return;
      // Cleared before sending, so a wake that comes during the flush leads to another pass.
      FWoken = false;
    }
    if (FKeptCount.load() == 0)
      continue;
    // Taken only after FRetryLock is released, so Wake and Stop can set their flags during a long
    // send.
    std::lock_guard send(FSendLock);
    (void)FlushUpTo(0); // what is left waits for the next wake
  }
}

// ---- TJobExecStateReporter ----------------------------------------------------------------

TJobExecStateReporter::TJobExecStateReporter(IServerRequestSenderPtr ARequestSender, std::string AClientId,
                                             TJobExecStateOutboxPtr AOutbox)
    : FRequestSender(std::move(ARequestSender)), FClientId(std::move(AClientId)), FOutbox(std::move(AOutbox)) {
  if (!FRequestSender)
    throw EArgumentNilException("[ARequestSender] is nil.");
}

// With an outbox, a report that fails stays kept and is tried again; without one it is sent once.
// Either way a failure is logged and the answer is srAllowed.
TJobStartResult TJobExecStateReporter::ChangeState(const std::string& AExecId, const std::string& AJobId,
                                                   TJobExecState AState, TJobResult AResult,
                                                   const std::string& AClientId) {
  const auto log = UlvexLogger();
  log->LogMessage(fmt::format("New state for ExecId [{}] is {} (Result: {})", AExecId, static_cast<int>(AState),
                              static_cast<int>(AResult)));
  if (FOutbox) {
    const auto [result, startResult] = FOutbox->Send({AExecId, AJobId, AState, AResult, AClientId});
    if (result != 0)
      log->LogError("Failed to report execution state");
    return startResult;
  }
  TJobStartResult startResult;
  if (SendExecState(*FRequestSender, {AExecId, AJobId, AState, AResult, AClientId}, startResult) != 0)
    log->LogError("Failed to report execution state");
  return startResult;
}

// Without an outbox nothing is remembered, so the answer is false.
bool TJobExecStateReporter::IsExecutionUnsettled(const std::string& AExecId) {
  return FOutbox && FOutbox->IsUnsettled(AExecId);
}

// Goes straight to the sender and past the outbox, so a failed call is not repeated. The last
// argument is not used.
void TJobExecStateReporter::AddOrSetJobLog(const std::string& AJobId, const std::string& AJobName,
                                           const std::string& ACreatorName, const std::string& AContainerId,
                                           TJobOrigin AOrigin, TQuilItemKind AJobKind, const std::string& AContentId,
                                           const std::string& AClientId, const std::string&) {
  TCreateJobExecLogRequest request;
  request.SetJobId(AJobId);
  request.SetJobName(AJobName);
  request.SetCreatorName(ACreatorName);
  request.SetContainerId(AContainerId);
  request.SetOrigin(AOrigin);
  request.SetJobKind(AJobKind);
  request.SetContentId(AContentId);
  request.SetClientId(AClientId);
  TCreateJobExecLogResponse response;
  // the log is the server's: the job runs whether it was created or not
  (void)FRequestSender->ExecuteCommand(request, response);
}

void TJobExecStateReporter::ReportSending(const std::string& AExecId, const std::string& AJobId,
                                          const std::string& AClientId) {
  ChangeState(AExecId, AJobId, TJobExecState::esSending, TJobResult::jrNone, AClientId);
}

void TJobExecStateReporter::ReportSending(std::span<const std::string> AExecIds, const std::string& AJobId,
                                          std::span<const std::string> AClientIds) {
  // The IDs are paired by position and the surplus is left out: three execution IDs and two client
  // IDs give two reports.
  const std::size_t count = std::min(AExecIds.size(), AClientIds.size());
  if (AExecIds.size() != AClientIds.size())
    UlvexLogger()->LogWarning(fmt::format("ReportSending: {} execution IDs for {} client IDs; {} pairs reported",
                                          AExecIds.size(), AClientIds.size(), count));
  for (std::size_t i = 0; i < count; ++i)
    ReportSending(AExecIds[i], AJobId, AClientIds[i]);
}

void TJobExecStateReporter::ReportReceived(const std::string& AExecId, const std::string& AJobId,
                                           const std::string& AClientId) {
  ChangeState(AExecId, AJobId, TJobExecState::esReceived, TJobResult::jrNone, AClientId);
}

// The only report here whose answer goes back to the caller: srAborted means the server does not
// want this execution to start.
TJobStartResult TJobExecStateReporter::ReportStarted(const std::string& AExecId, const std::string& AJobId,
                                                     const std::string& AClientId) {
  return ChangeState(AExecId, AJobId, TJobExecState::esStarted, TJobResult::jrNone, AClientId);
}

void TJobExecStateReporter::ReportFinished(const std::string& AExecId, const std::string& AJobId, TJobResult AResult,
                                           const std::string& AClientId) {
  ChangeState(AExecId, AJobId, TJobExecState::esFinished, AResult, AClientId);
}

void TJobExecStateReporter::ReportAborted(const std::string& AExecId, const std::string& AJobId,
                                          const std::string& AClientId) {
  ChangeState(AExecId, AJobId, TJobExecState::esAborted, TJobResult::jrNone, AClientId);
}

// ---- TSubJobExecStateReporter -------------------------------------------------------------

TSubJobExecStateReporter::TSubJobExecStateReporter(IServerRequestSenderPtr ARequestSender)
    : FRequestSender(std::move(ARequestSender)) {
  if (!FRequestSender)
    throw EArgumentNilException("[ARequestSender] is nil.");
}

// Sends the state of a child execution once, without keeping it for a retry.
TJobStartResult TSubJobExecStateReporter::ChangeState(const std::string& AParentExecId, const std::string& AChildExecId,
                                                      const std::string& AJobId, TJobExecState AState,
                                                      TJobResult AResult, TJobLogMessageCode AMessageCode,
                                                      TJobLogMessageCode AErrorCode, const std::string& ANativeMessage,
                                                      const std::string& ANativeErrorMessage, TQuilItemKind AJobKind) {
  // Without a parent there is nothing to report to, so the child may start and no call is made.
  if (AParentExecId.empty())
    return TJobStartResult::srAllowed;
  TChangeSubJobExecStateRequest request;
  request.SetParentExecId(AParentExecId);
  request.SetChildExecId(AChildExecId);
  request.SetJobId(AJobId);
  request.SetNewState(AState);
  request.SetJobResult(AResult);
  request.SetNativeMessage(ANativeMessage);
  request.SetMessageCode(AMessageCode);
  request.SetErrorCode(AErrorCode);
  request.SetNativeErrorMessage(ANativeErrorMessage);
  request.SetJobKind(AJobKind);
  TChangeSubJobExecStateResponse response;
  // A failed call stops the child, unlike SendExecState, where a failed call allows the start.
  if (FRequestSender->ExecuteCommand(request, response).Failed())
    return TJobStartResult::srAborted;
  return response.GetJobStartResult();
}

// This overload describes the start by a message code; the one below takes a text instead and
// passes -1 for the code.
TJobStartResult TSubJobExecStateReporter::ReportStarted(const std::string& AParentExecId,
                                                        const std::string& AChildExecId, const std::string& AJobId,
                                                        TJobLogMessageCode AMessageCode, TQuilItemKind AJobKind) {
  return ChangeState(AParentExecId, AChildExecId, AJobId, TJobExecState::esStarted, TJobResult::jrNone, AMessageCode,
                     -1, "", "", AJobKind);
}

TJobStartResult TSubJobExecStateReporter::ReportStarted(const std::string& AParentExecId,
                                                        const std::string& AChildExecId, const std::string& AJobId,
                                                        const std::string& ANativeMessage, TQuilItemKind AJobKind) {
  return ChangeState(AParentExecId, AChildExecId, AJobId, TJobExecState::esStarted, TJobResult::jrNone, -1, -1,
                     ANativeMessage, "", AJobKind);
}

// Carries the error as a code, the next overload as a text. Both pass aiNone as the job kind and
// drop the server's answer, which only matters at a start.
void TSubJobExecStateReporter::ReportFinished(const std::string& AParentExecId, const std::string& AChildExecId,
                                              const std::string& AJobId, TJobResult AResult,
                                              TJobLogMessageCode AErrorCode) {
  ChangeState(AParentExecId, AChildExecId, AJobId, TJobExecState::esFinished, AResult, -1, AErrorCode, "", "",
              TQuilItemKind::aiNone);
}

void TSubJobExecStateReporter::ReportFinished(const std::string& AParentExecId, const std::string& AChildExecId,
                                              const std::string& AJobId, TJobResult AResult,
                                              const std::string& ANativeErrorMessage) {
  ChangeState(AParentExecId, AChildExecId, AJobId, TJobExecState::esFinished, AResult, -1, -1, "", ANativeErrorMessage,
              TQuilItemKind::aiNone);
}

} // namespace quil
