/*
 * Registers the agent with its management server and acts on the answer. RegisterClient sends a
 * copy of the registration data, waits and repeats while that fails, writes the files attached to
 * the answer and hands the rest to ProcessAnswer, which saves the settings and starts or parks
 * updates. When parking ends, a follow-up thread registers again if the parked versions changed.
 * FSynchronizer keeps running registrations one at a time, FStateLock guards the registration data
 * and FFollowUpLock the state of the follow-up thread. A shutdown closes the follow-ups until the
 * next start-up.
 */
#include "service/core/RegisterClientServant.h"

#include "agentruntime/host/AgentSettings.h"
#include "agentruntime/host/StoredClientId.h"
#include "agentruntime/results/UlvexResultCodeUtils.h"
#include "core/data/QuilExceptions.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/osutils/ComputerInfo.h"
#include "core/serialization/Serializers.h"
#include "model/pipeline/JobListProviderIntf.h"
#include "model/servercalls/ServerCommandXML.h"
#include "platform/AgentNames.h"
#include "platform/Posix.h"
#include "platform/container/Container.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WaitSpread.h"
#include "platform/windows/NamedMutex.h"
#include "platform/windows/Registry.h"
#include "platform/windows/Security.h"
#include "service/communication/ClientIdManagement.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/container/GrantAllLoader.h"
#include "service/container/MD5Checksum.h"
#include "service/usersessions/CommunicatorPort.h"

#include <algorithm>
#include <fmt/format.h>
#include <system_error>

namespace quil {

// The base fields come from whatever source is given; the declared fields follow only when the
// source is a TAgentRegistrationInfo, which is what makes the cast valid.
void TAgentRegistrationInfo::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (ASource.InheritsFrom<TAgentRegistrationInfo>())
    AssignDeclaredFields(static_cast<const TAgentRegistrationInfo&>(ASource));
}

// Copies the fields one by one, so a field added to the class has to be added here too.
void TClientConfiguration::Assign(const TClientConfiguration& ASource) {
  FConnectionReadTimeOut = ASource.FConnectionReadTimeOut;
  FShowBusyClientTrayIcon = ASource.FShowBusyClientTrayIcon;
  FPortRangeStart = ASource.FPortRangeStart;
  FPortRangeEnd = ASource.FPortRangeEnd;
}

std::string TClientConfiguration::GetFileLocationOnClient() {
  return TClientConfig::GetFileLocationOnClient();
}

TReportAgentStatusData_Request::TReportAgentStatusData_Request() {
  FAction = TReportAgentStatusBuffers::GetAction();
}

// The base part is written first and the mapped fields after it, and Deserialize reads in the same
// order. A mapping that fails throws, so a half-written document does not pass for a complete one.
void TReportAgentStatusData_Request::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Serialize(ASerializer);
  if (!WriteMappedServerCommandObject(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {}", ClassName());
}

void TReportAgentStatusData_Request::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLRequest::Deserialize(ASerializer);
  // The mapped object is read under the action's name with "_Request" added; the answer below uses
  // "_Answer".
  if (!ReadMappedServerCommandObject(*this, ASerializer, FAction + "_Request"))
    throw EMappingError::CreateFmt("Failed to read {}", ClassName());
}

TReportAgentStatusData_Answer::TReportAgentStatusData_Answer() {
  FAction = TReportAgentStatusBuffers::GetAction();
}

TReportAgentStatusData_Answer::~TReportAgentStatusData_Answer() = default;

void TReportAgentStatusData_Answer::Serialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Serialize(ASerializer);
  if (!WriteMappedServerCommandObject(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {}", ClassName());
}

void TReportAgentStatusData_Answer::Deserialize(TSerializer& ASerializer) {
  TServerCommandXMLAnswer::Deserialize(ASerializer);
  if (!ReadMappedServerCommandObject(*this, ASerializer, FAction + "_Answer"))
    throw EMappingError::CreateFmt("Failed to read {}", ClassName());
}

namespace {
// A file attached to an answer that may go with its stream.
class TAttachedFileStream final : public TFileStream {
public:
  TAttachedFileStream(const std::string& AFileName, bool ADelete)
      : TFileStream(AFileName, fmOpenRead | fmShareDenyWrite), FDelete(ADelete) {}
  // This body runs before the base destructor, so FileName() still works here. The error_code
  // overload keeps a failed removal from throwing out of the destructor.
  ~TAttachedFileStream() override {
    if (FDelete) {
      std::error_code err;
      std::filesystem::remove(FileName(), err);
    }
  }

private:
  bool FDelete;
};
} // namespace

// Adds the stream and its target name together, so that a name's index tells which stream it
// belongs to. A source that does not exist adds neither. The answer owns the stream through FFiles
// and passes on a plain pointer; with ADeleteAfterAdding the source file goes when that stream is
// destroyed, not when this method returns.
void TReportAgentStatusData_Answer::AddFile(const std::string& ASourceFile, const std::string& ATarget,
                                            bool ADeleteAfterAdding) {
  std::error_code err;
  if (!std::filesystem::exists(ASourceFile, err))
    return;
  FFiles.push_back(std::make_unique<TAttachedFileStream>(ASourceFile, ADeleteAfterAdding));
  AddBinaryReference(FFiles.back().get());
  FReceivedFiles.Add(ATarget);
}

TReportAgentStatusBuffers::TReportAgentStatusBuffers() {
  FRequest = std::make_unique<TReportAgentStatusData_Request>();
  FAnswer = std::make_unique<TReportAgentStatusData_Answer>();
}

TAgentRegistrationCall::TAgentRegistrationCall() {
  SetFunctionCode(FunctionCode);
  SetSerializerClass([] { return std::make_unique<TXmlSerializer>(); });
}

void TAgentRegistrationCall::RegisterAllActions() {
  RegisterActionBufferCollection(BufferCollectionClass<TReportAgentStatusBuffers>());
}

// Without a wait object of its own it waits on the service's stop signal, so a service stop ends
// the back-off.
TAgentRegistrationWaitBehavior::TAgentRegistrationWaitBehavior(TTest AIsTerminated, TTest AIsWindowsShuttingDown,
                                                               std::function<void()> AIdleProc,
                                                               IStoppableWaitPtr AWaits)
    : FIsTerminated(std::move(AIsTerminated)), FIsWindowsShuttingDown(std::move(AIsWindowsShuttingDown)),
      FIdleProc(std::move(AIdleProc)), FWaits(AWaits ? std::move(AWaits) : ServiceStopSignal()) {}

// Returns true when the back-off ran its full time and the caller may try again, false when
// termination, a system shutdown or the stop signal cut it short.
bool TAgentRegistrationWaitBehavior::Wait() {
  // Steady time: a clock set back, or the autumn hour, must not lengthen the back-off.
  const auto clock = GetClock();
  const auto now = clock->SteadyNow();
  std::chrono::minutes least;
  // FLastWait is the end of the previous wait, so the time waited does not count in the gap. The
  // first failure waits at least two minutes; if the retry then fails after ten seconds, the gap
  // is below six minutes and the next wait is based on five. A failure that comes an hour later
  // starts with two again.
  if (FLastWait && now - *FLastWait < std::chrono::minutes(6)) {
    UlvexLogger()->LogWarning("RegisterClient failed. Wait five minutes and retry");
    least = std::chrono::minutes(5);
  } else {
    UlvexLogger()->LogWarning("RegisterClient failed. Wait two minutes and retry");
    least = std::chrono::minutes(2);
  }
  // A fleet whose server came back must not register again in the same second.
  const auto until = now + SpreadWait(least);
  bool aborted = false;
  for (;;) {
    if ((FIsTerminated && FIsTerminated()) || (FIsWindowsShuttingDown && FIsWindowsShuttingDown())) {
      aborted = true;
      break;
    }
    // Rounded up, so that a rest of 0.4 ms becomes a wait of 1 ms and does not count as time
    // already over.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock->SteadyNow());
    if (left <= std::chrono::milliseconds::zero())
      break;
    // Steps of a second: an announced shutdown raises no stop signal.
    if (!FWaits->Wait(std::min(left, std::chrono::milliseconds(1000)))) {
      aborted = true;
      break;
    }
    // Called between the steps, so the owner can do its periodic work during a back-off of several
    // minutes.
    if (FIdleProc)
      FIdleProc();
  }
  FLastWait = clock->SteadyNow();
  return !aborted;
}

TRegisterClientServant::TRegisterClientServant(IServerRequestSenderPtr ARequestSender,
                                               IClientServerRequestSenderPtr AConnectionSettings, std::string AClientId,
                                               std::filesystem::path AAppPath, bool AIsPellowClient,
                                               IClientUpdateManagerPtr AUpdateManager,
                                               TAgentRegistrationWaitBehaviorPtr AWaitBehavior,
                                               IServerListProviderPtr AServerListProvider, IRepoLinkPtr ARepoLink)
    : FRequestSender(std::move(ARequestSender)), FConnectionSettings(std::move(AConnectionSettings)),
      FUpdateManager(std::move(AUpdateManager)), FIsPellowClient(AIsPellowClient), FAppPath(std::move(AAppPath)),
      FClientId(std::move(AClientId)), FServerListProvider(std::move(AServerListProvider)),
      FRepoLink(std::move(ARepoLink)), FWaitBehavior(std::move(AWaitBehavior)) {
  if (FUpdateManager)
    FParkingSubscription = FUpdateManager->GetOnFinishedParking().Subscribe([this](TObject*) { FinishedParking(); });
  ReadClientInfos();
}

// The order matters: unsubscribing stops new events, FDestroying makes a running follow-up leave
// its loop, and the join comes after the lock is released, since the thread needs FFollowUpLock to
// see the flag and finish.
TRegisterClientServant::~TRegisterClientServant() {
  FParkingSubscription.Unsubscribe();
  {
    std::lock_guard lock(FFollowUpLock);
    FDestroying = true;
  }
  if (FFollowUp.joinable())
    FFollowUp.join();
}

namespace {

std::string AgentStoreFile(const std::filesystem::path& AAppPath) {
  return (AAppPath / "Updates" / "Updates.xml").string();
}

std::string ServerStoreFile(const std::filesystem::path& AAppPath) {
  return (AAppPath / "Updates" / "UpdatesOfServer.xml").string();
}

// True when AFile is a regular file of this user's, with AMode where one is given, holding
// exactly AContent. Every registration brings the same files and settings again: saving them
// unchanged would only cost the job that waits for the registration the disk's syncs.
bool HoldsAlready(const std::filesystem::path& AFile, std::string_view AContent, std::optional<mode_t> AMode) {
  std::error_code error;
  // symlink_status does not follow a link, so a link to a file with the right content still counts
  // as not held.
  const auto status = std::filesystem::symlink_status(AFile, error);
  if (error || !std::filesystem::is_regular_file(status))
    return false;
  // Compares all permission bits: a file with 0664 where 0644 is wanted is saved again even if its
  // content is the same.
  if (AMode && static_cast<mode_t>(status.permissions() & std::filesystem::perms::mask) != *AMode)
    return false;
  const auto writers = platform::FileWriters(AFile);
  if (!writers || writers->Owner != platform::EffectiveUserId())
    return false;
  // The length of AContent bounds the read, as a longer file cannot match. A file that cannot be
  // read counts as not held and leads to a save.
  std::string text;
  return platform::ReadRegularFile(AFile.string(), AContent.size(), text) == platform::TReadFileResult::rfOk &&
         text == AContent;
}

void SaveUnlessHeld(const std::filesystem::path& AFile, std::string_view AContent, std::optional<mode_t> AMode) {
  if (!HoldsAlready(AFile, AContent, AMode))
    AtomicSaveFile(AFile.string(), AContent, AMode);
}

// The server list and the repository list; never the agent's own code or stores.
constexpr const char* kReceivedFileNames[] = {kReceivedSettingsFileName, kRepoListFileName};

// The most a file of the answer may hold, as a settings file is read.
constexpr std::int64_t kMaxReceivedFileSize = TMemIniFile::kMaxFileSize;
// The most file fields an answer may carry: its two files and a few the agent skips; more
// refuse them all.
constexpr int kMaxReceivedFileFields = 8;

// Takes each attached file under the name the answer gives it at its index (the names are
// known once the answer document has been read, before the first file arrives), and writes
// them only once all are in: files too large, too many or named twice refuse them all, and the
// stored files stay as they were.
class TReceivedFilesWriter final : public IStreamAnswerReader {
public:
  TReceivedFilesWriter(TReportAgentStatusData_Answer& AAnswer, std::filesystem::path ATargetDir)
      : FAnswer(AAnswer), FTargetDir(std::move(ATargetDir)) {}

  // Checks a part by field count, name, size and repetition, in that order. A name that is not
  // allowed skips just that part; the other failures drop what was taken so far and refuse the
  // rest of the answer's files.
  void ReadStreamAnswer(TObject*, TStream& AStream, int AIndex) override {
    if (FRefused)
      return;
    const TStringList& names = FAnswer.GetReceivedFiles();
    // An index outside the list gives an empty name, which has to pass the same check as the
    // others.
    const std::string name = AIndex >= 0 && AIndex < names.Count() ? names[AIndex] : "";
    // Parts that are skipped for their name count as well: the eighth field is still looked at,
    // the ninth refuses them all.
    if (++FFields > kMaxReceivedFileFields)
      return Refuse(fmt::format("it carries more than {} files", kMaxReceivedFileFields));
    // The comparison ignores case, but from here on the constant's own spelling is used. So two
    // spellings of one name are found as a repetition, and the path written in Commit is built
    // from the constant and not from the answer's text.
    const auto allowed = std::find_if(std::begin(kReceivedFileNames), std::end(kReceivedFileNames),
                                      [&name](const char* AName) { return SameText(AName, name); });
    if (allowed == std::end(kReceivedFileNames)) {
      UlvexLogger()->LogError("Streamed part %d of the answer is named [%s], which is not a file the answer may "
                              "carry; it is not written",
                              AIndex, name);
      return;
    }
    if (AStream.GetSize() > kMaxReceivedFileSize)
      return Refuse(fmt::format("\"{}\" has {} bytes, more than the {} allowed", *allowed, AStream.GetSize(),
                                kMaxReceivedFileSize));
    if (std::any_of(FFiles.begin(), FFiles.end(), [&](const auto& AFile) { return AFile.first == *allowed; }))
      return Refuse(fmt::format("it carries \"{}\" twice", *allowed));
    // The size was checked above, which bounds this buffer. The position is set back so that the
    // whole stream is read wherever it stood.
    std::string content(static_cast<std::size_t>(AStream.GetSize()), '\0');
    AStream.SetPosition(0);
    AStream.ReadBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    FFiles.emplace_back(*allowed, std::move(content));
  }

  // Writes the files taken, unless they were refused; a file that holds its content already is
  // left untouched.
  void Commit() const {
    // RegisterClient calls this once the send has returned 0, so an attempt that breaks off
    // halfway leaves the stored files alone.
    if (FRefused)
      return;
    for (const auto& [name, content] : FFiles)
      SaveUnlessHeld(FTargetDir / name, content, std::nullopt);
  }

private:
  // The flag makes later parts and Commit return at once, and clearing the list frees the contents
  // already read.
  void Refuse(const std::string& AReason) {
    FRefused = true;
    FFiles.clear();
    UlvexLogger()->LogError("The files of the registration answer are refused, since " + AReason +
                            "; the stored files stay as they were");
  }

  // Belongs to the call in RegisterClient, so the writer must not be used once that attempt is
  // over.
  TReportAgentStatusData_Answer& FAnswer;
  std::filesystem::path FTargetDir;
  // Pairs of an allowed name and its content, in order of arrival.
  std::vector<std::pair<std::string, std::string>> FFiles;
  int FFields = 0;
  bool FRefused = false;
};

std::string VersionText(int AMajor, int AMinor, int APatchLevel) {
  return std::to_string(AMajor) + "." + std::to_string(AMinor) + "." + std::to_string(APatchLevel);
}

} // namespace

// Writes FRegisterInfo without locking, so the caller has to hold FStateLock. A Pellow client
// reports its SID and type but no install path and no versions.
void TRegisterClientServant::LoadDetails(IParkedUpdatesManager& AStore) {
  TAgentRegistrationInfo& info = FRegisterInfo;
  info.SetComputerSid(GetComputerSID());
  info.SetClientType(TClientType::ctPellowClient);
  if (FIsPellowClient)
    return;
  info.SetClientType(TClientType::ctService);
  info.SetInstallPath(FAppPath.string() + "/");
  const TInstalledVersionInfo installed = AStore.GetInstalledQuilVersion();
  // A major version of 0 means that no installed version is known; the three fields then keep the
  // values of the fresh info that ReadClientInfos assigned.
  if (installed.MajorVersion > 0) {
    info.SetInstalledMajorVersion(installed.MajorVersion);
    info.SetInstalledMinorVersion(installed.MinorVersion);
    info.SetInstalledPatchLevel(installed.PatchLevel);
  }
  const TInstalledVersionInfo parked = AStore.GetHighestUsedVersion();
  info.SetParkedMajorVersion(parked.MajorVersion);
  info.SetParkedMinorVersion(parked.MinorVersion);
  info.SetParkedPatchLevel(parked.PatchLevel);
  info.SetParkedFullUpdateChecksum(AStore.GetPublishedFullUpdateInfo().GetClientMD5());
}

void TRegisterClientServant::ReadClientInfos() {
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  (void)store->LoadFromFile(AgentStoreFile(FAppPath)); // the store logs why it failed
  std::string text;
  {
    // Forgets the last running registration, so the next RegisterRunning sends the new data even
    // within the second. FSynchronizer is released before FStateLock is taken below; where both
    // are held together, as in the follow-up thread, FSynchronizer comes first.
    std::lock_guard sync(FSynchronizer);
    FLastRun.reset();
  }
  {
    std::lock_guard lock(FStateLock);
    // Starting from a fresh info clears fields that LoadDetails may leave alone, such as the
    // installed version.
    TAgentRegistrationInfo fresh;
    FRegisterInfo.Assign(fresh);
    LoadDetails(*store);
    FRegisterInfo.SetId(FClientId);
    const TAgentRegistrationInfo& info = FRegisterInfo;
    // The text is put together under the lock but logged after it, so a slow log does not hold up
    // threads that need FStateLock.
    text =
        "Id=" + info.GetId() +
        " ClientType=" + QuilEnumInfo(TClientType{}).NameOf(static_cast<int>(info.GetClientType())) +
        " InstallPath=" + info.GetInstallPath() + " ComputerSid=" + info.GetComputerSid() + " Installed=" +
        VersionText(info.GetInstalledMajorVersion(), info.GetInstalledMinorVersion(), info.GetInstalledPatchLevel()) +
        " Parked=" +
        VersionText(info.GetParkedMajorVersion(), info.GetParkedMinorVersion(), info.GetParkedPatchLevel()) +
        " ParkedFullUpdateChecksum=" + info.GetParkedFullUpdateChecksum();
  }
  UlvexLogger()->LogText(TUlvexLevel::lvMessage, "Agent info", text);
}

// Reads the agent's store again, takes over the parked version and checksum and tells whether any
// of them differed. With 5.2.3 in FRegisterInfo and 5.2.4 in the store it returns true; a second
// call with the same store returns false. The follow-up thread uses this to decide whether a
// registration is worthwhile.
bool TRegisterClientServant::UpdateClientInfos() {
  auto store = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  (void)store->LoadFromFile(AgentStoreFile(FAppPath)); // the store logs why it failed
  const TInstalledVersionInfo parked = store->GetHighestUsedVersion();
  const std::string checksum = store->GetPublishedFullUpdateInfo().GetClientMD5();
  std::lock_guard lock(FStateLock);
  TAgentRegistrationInfo& info = FRegisterInfo;
  const bool changed =
      info.GetParkedMajorVersion() != parked.MajorVersion || info.GetParkedMinorVersion() != parked.MinorVersion ||
      info.GetParkedPatchLevel() != parked.PatchLevel || info.GetParkedFullUpdateChecksum() != checksum;
  info.SetParkedMajorVersion(parked.MajorVersion);
  info.SetParkedMinorVersion(parked.MinorVersion);
  info.SetParkedPatchLevel(parked.PatchLevel);
  info.SetParkedFullUpdateChecksum(checksum);
  return changed;
}

// Hands out a copy, so the caller can read it without FStateLock while other threads change the
// original.
std::unique_ptr<TAgentRegistrationInfo> TRegisterClientServant::RegistrationInfo() const {
  auto copy = std::make_unique<TAgentRegistrationInfo>();
  std::lock_guard lock(FStateLock);
  copy->Assign(FRegisterInfo);
  return copy;
}

// Compares the agent's own store with the store of the server's offers. It picks patches of the
// offered major and minor version whose level lies above the agent's and not above the offered
// one, and that are published and affect the client. With the agent at 5.2.3 and 5.2.6 offered,
// the levels 4, 5 and 6 are looked at.
std::vector<std::unique_ptr<TPatch>> TRegisterClientServant::GeneratePatchParkList() {
  auto log = UlvexLogger();
  std::vector<std::unique_ptr<TPatch>> list;
  auto agent = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  (void)agent->LoadFromFile(AgentStoreFile(FAppPath)); // the store logs why it failed
  auto server = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  (void)server->LoadFromFile(ServerStoreFile(FAppPath)); // the store logs why it failed
  const TInstalledVersionInfo client = agent->GetHighestUsedVersion();
  const TInstalledVersionInfo offered = server->GetHighestUsedVersion();
  log->LogInteger("Client patch level", client.PatchLevel);
  log->LogInteger("Server patch level", offered.PatchLevel);
  // Walks the server's patches rather than every number up to its level: the level comes from
  // the server and may be anything. The store keeps its patches in ascending order.
  for (TPatch* patch : server->GetPatches()) {
    if (patch->GetMajorVersion() != offered.MajorVersion || patch->GetMinorVersion() != offered.MinorVersion ||
        patch->GetPatchLevel() <= client.PatchLevel || patch->GetPatchLevel() > offered.PatchLevel)
      continue;
    log->LogString("Patch to check", patch->GetVersion());
    if (!patch->IsAffectingSenders(TUpdateAffectedSenders{TUpdateAffectedSender::uaClient}) ||
        patch->GetStatus() != TUpdateStatus::usPublished)
      continue;
    // The list goes on to the update manager after this method has let go of the store, so it
    // holds copies and not the store's own patches.
    auto copy = std::make_unique<TPatch>();
    copy->Assign(*patch);
    log->LogString("Patch to park", copy->GetVersion());
    list.push_back(std::move(copy));
  }
  return list;
}

bool TRegisterClientServant::LoadFullUpdateInfo() {
  auto server = GetParkedUpdatesManager(ParkedUpdatesManagerClientMutex);
  (void)server->LoadFromFile(ServerStoreFile(FAppPath)); // the store logs why it failed
  const TFullUpdateInfo& published = server->GetPublishedFullUpdateInfo();
  // A major version of 0 or less stands for no full update. FFullUpdateInfo then keeps its earlier
  // content, and the false return makes ParkUpdates pass null instead of it.
  if (published.GetMajorVersion() <= 0) {
    UlvexLogger()->LogError("No full update information found");
    return false;
  }
  FFullUpdateInfo.Assign(published);
  return true;
}

// The store is not loaded for a full update unless a new major release may be parked. What is
// passed on is a pointer to the member FFullUpdateInfo, so it stays valid after this call, while
// the patches are handed over for good. The end of the parking comes back through FinishedParking.
void TRegisterClientServant::ParkUpdates(bool ACanParkNewMajorRelease) {
  if (!FUpdateManager)
    return;
  auto patches = GeneratePatchParkList();
  const bool haveFull = ACanParkNewMajorRelease && LoadFullUpdateInfo();
  FUpdateManager->ParkUpdates(ACanParkNewMajorRelease, haveFull ? &FFullUpdateInfo : nullptr, std::move(patches));
}

// Leaves the registration to a thread of its own, as that may wait for minutes between retries.
// Events that arrive during a pass just set FFollowUpPending, so three of them lead to one further
// pass and not to three.
void TRegisterClientServant::FinishedParking() {
  UlvexLogger()->LogMessage("FinishedParking");
  std::lock_guard lock(FFollowUpLock);
  if (FDestroying || FFollowUpsClosed)
    return;
  FFollowUpPending = true;
  // The thread clears this flag in its last locked section, so the join below cannot deadlock
  // although FFollowUpLock is held.
  if (FFollowUpRunning)
    return;
  // The thread before has ended (it is no longer running); it is joined before it is replaced.
  if (FFollowUp.joinable())
    FFollowUp.join();
  FFollowUpRunning = true;
  FFollowUp = std::thread([this] {
    platform::NameThisThread("ParkFollowUps");
    RunParkingFollowUps();
  });
}

void TRegisterClientServant::RunParkingFollowUps() {
  for (;;) {
    {
      // Checking for work and clearing FFollowUpRunning happen under one lock. An event therefore
      // is either seen here or finds no running thread and starts a new one; none falls in
      // between.
      std::lock_guard lock(FFollowUpLock);
      if (!FFollowUpPending || FDestroying || FFollowUpsClosed) {
        FFollowUpRunning = false;
        FFollowUpPending = false;
        FFollowUpDone.notify_all();
        return;
      }
      // Cleared before the pass and not after it, so an event that arrives meanwhile stays pending
      // and causes another pass.
      FFollowUpPending = false;
    }
    try {
      // Held for the whole pass, back-off included, so a RegisterRunning on another thread waits
      // for this result and does not send a second registration beside it.
      std::lock_guard sync(FSynchronizer);
      // A pass that parked nothing new has nothing to tell; registering again would only bring
      // the same offer and, with a download that keeps failing, another pass at once.
      if (!UpdateClientInfos()) {
        UlvexLogger()->LogMessage("Nothing new parked: no registration");
        continue;
      }
      bool updateNeeded = false;
      // It is a running registration like RegisterRunning's: one that follows within a second
      // (a job that asks for a registration as it starts) sends nothing again.
      if (RegisterClient(TAgentStatus::asRunning, updateNeeded, -1)) {
        FLastRun = GetClock()->SteadyNow();
        FLastResult = true;
      }
    } catch (const std::exception& e) {
      // An exception that left the thread's function would end the process. After logging, the
      // loop goes back to the check and ends unless another event is pending.
      UlvexLogger()->LogException(e, "FinishedParking");
    }
  }
}

// Returns at once when no follow-up runs. The caller must not hold FSynchronizer, since the pass
// it waits for may need it to finish.
void TRegisterClientServant::WaitForParkingFollowUp() {
  std::unique_lock lock(FFollowUpLock);
  FFollowUpDone.wait(lock, [this] { return !FFollowUpRunning; });
}

std::string TRegisterClientServant::GetNewGeneratedClientId() {
  std::lock_guard lock(FStateLock);
  return FNewGeneratedClientId;
}

// ARetries counts the attempts after the first: 0 sends once, 2 sends up to three times, and -1
// goes on until an attempt succeeds or the wait is broken off. A shutdown is sent once whatever
// ARetries says. AUpdateNeeded is set by a successful call other than a shutdown and is otherwise
// left as it was.
bool TRegisterClientServant::RegisterClient(TAgentStatus AStatus, bool& AUpdateNeeded, int ARetries) {
  int failures = 0;
  for (;;) {
    // Built anew for each attempt, so versions that changed during the wait go along and nothing
    // of a failed answer is carried over.
    TAgentRegistrationCall call;
    call.CreateBuffersForAction("ReportAgentStatus");
    {
      TAgentRegistrationInfo& info = call.Request().GetRegistrationInfo();
      // Covers the copying but not the send, which may take long. The status is set on the copy,
      // so FRegisterInfo does not change.
      std::lock_guard lock(FStateLock);
      info.Assign(FRegisterInfo);
      info.SetAgentStatus(AStatus);
    }
    // Looked at before each attempt, so a server list that was empty at first can be filled after
    // a wait.
    if (FServerListProvider && FServerListProvider->GetItemList().Count() == 0)
      (void)FServerListProvider->LoadData(); // the list holds what could be loaded
    auto& answer = call.Answer();
    auto writer = std::make_shared<TReceivedFilesWriter>(answer, FAppPath);
    const int result = FRequestSender->SendCall(call, writer);
    if (result == 0) {
      // The files have to be on disk first, because ProcessAnswer reads the repository list and
      // the settings from there.
      writer->Commit();
      if (AStatus != TAgentStatus::asShutdown) {
        AUpdateNeeded = answer.GetIsUpdateNeeded();
        ProcessAnswer(answer);
      }
      return true;
    }
    if (AStatus == TAgentStatus::asShutdown) {
      UlvexLogger()->LogWarning(
          fmt::format("Shutdown registration not sent: {} [{}]", result, ResultCodeMessage(result)));
      return false;
    }
    ++failures;
    if (ARetries != -1 && failures > ARetries)
      return false;
    // FIsWaitAborted tells a wait that was broken off from retries that ran out. Without a wait
    // behaviour it is false, and the first failure is final.
    FIsWaitAborted = FWaitBehavior && !FWaitBehavior->Wait();
    if (FIsWaitAborted || !FWaitBehavior)
      return false;
  }
}

void TRegisterClientServant::RegisterStartUp() {
  {
    std::lock_guard lock(FFollowUpLock);
    // Opened before the registration, because its own answer may start a parking whose end must be
    // followed up.
    FFollowUpsClosed = false;
  }
  bool updateNeeded = false;
  // The servant logs a failed registration.
  (void)RegisterClient(TAgentStatus::asStartup, updateNeeded, -1);
}

// A success no more than one second old is returned again without a send, and AUpdateNeeded is
// then false. Callers queue on FSynchronizer, so one that waited for another's registration
// usually gets that result. A failure does not set FLastRun, so it does not keep the next call
// from sending.
bool TRegisterClientServant::RegisterRunning(bool& AUpdateNeeded, int ARetriesOnFail) {
  AUpdateNeeded = false;
  std::lock_guard lock(FSynchronizer);
  if (!FLastRun || GetClock()->SteadyNow() - *FLastRun > std::chrono::seconds(1)) {
    FLastResult = RegisterClient(TAgentStatus::asRunning, AUpdateNeeded, ARetriesOnFail);
    if (FLastResult)
      FLastRun = GetClock()->SteadyNow();
  }
  return FLastResult;
}

bool TRegisterClientServant::RegisterShutdown() {
  std::error_code error;
  const bool uninstalled = std::filesystem::exists(FAppPath / kUninstallMarkFileName, error);
  {
    std::lock_guard lock(FStateLock);
    // Set at every shutdown, so a mark that has been removed since clears the flag again.
    FRegisterInfo.SetAgentIsUninstalled(uninstalled);
  }
  {
    // Nothing registers as running after the shutdown, until the next start-up.
    std::lock_guard lock(FFollowUpLock);
    FFollowUpsClosed = true;
  }
  if (uninstalled) {
    UlvexLogger()->LogMessage("Shutdown registration not sent: the agent is marked for uninstallation");
    return false;
  }
  // One attempt without a back-off, as waiting for minutes would hold up the stop of the service.
  bool updateNeeded = false;
  if (!RegisterClient(TAgentStatus::asShutdown, updateNeeded, 0))
    return false;
  UlvexLogger()->LogMessage("Shutdown registration sent");
  return true;
}

// A missing key or value allows overwriting; a stored value other than 0 forbids it.
bool IsClientIniOverwriteForbidden() {
  TRegistry registry(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!registry.OpenKeyReadOnly(kAgentClientRegistryKey))
    return false;
  const auto value = registry.ReadDWordValue("DoNotOverwriteClientIni");
  return value && *value != 0;
}

// AGranted holds the state of the rights after the last successful grant. While the file still
// shows that state, nothing is done; if it changed, the rights are granted again. A failed grant
// empties the string, so the next answer tries once more. The callers hold FPortLock, which guards
// both remembered strings.
void TRegisterClientServant::GrantEverybody(const std::filesystem::path& AFile, std::string& AGranted) const {
  if (!AGranted.empty() && platform::AccessRightsState(AFile) == AGranted)
    return;
  AGranted =
      SetAllRightsForEverybody(AFile.string(), false, FAppPath) ? platform::AccessRightsState(AFile) : std::string();
}

void TRegisterClientServant::WritePortRange(const TClientConfig& AConfig) {
  UlvexLogger()->LogMessage("WritePortRange");
  const std::filesystem::path folder = FAppPath / "CommunicatorPorts";
  std::filesystem::create_directories(folder);
  // Keeps the threads of this process apart and guards FPortMutex, which is created at first use;
  // the named mutex below does the same between processes that use its name.
  std::lock_guard guard(FPortLock);
  GrantEverybody(folder, FGrantedPortFolder);
  const std::filesystem::path file = folder / "Ports.ini";
  if (!FPortMutex)
    FPortMutex = std::make_unique<TNamedMutex>(CommunicatorPort::MutexName);
  {
    // Releases the mutex on an exception from the file work as well. The destructor swallows an
    // error of Release, since throwing from it while another exception is under way would end the
    // process.
    struct THeld {
      TNamedMutex& Mutex;
      explicit THeld(TNamedMutex& AMutex) : Mutex(AMutex) { Mutex.Acquire(); }
      ~THeld() {
        try {
          Mutex.Release();
        } catch (const std::exception&) {
          // held since the constructor: the thread owns it
        }
      }
    } held(*FPortMutex);
    // Reading, changing and saving all happen while the mutex is held, so no process that takes
    // the same mutex can change the file in between.
    TMemIniFile ini(file.string());
    ini.WriteInteger("Ports", "StartRange", AConfig.GetPortRangeStart());
    ini.WriteInteger("Ports", "EndRange", AConfig.GetPortRangeEnd());
    SaveUnlessHeld(file, ini.GetText(), 0644);
  }
  // Comes after the save, which may have put a new file with other rights in place.
  GrantEverybody(file, FGrantedPortFile);
}

// Loads the repository list when its checksum differs from the one loaded last, so an answer that
// brings the same list again costs no reload. The checksum is remembered after the load, so a load
// that throws is tried again at the next answer.
void TRegisterClientServant::AdoptRepoList() {
  const std::filesystem::path file = FAppPath / kRepoListFileName;
  std::error_code error;
  if (!std::filesystem::exists(file, error) || !FRepoLink)
    return;
  const std::string digest = TMD5Checksum().CalcFileChecksum(file.string());
  if (SameText(digest, FLastFileRepoMD5))
    return;
  FRepoLink->LoadFileRepos(file.string());
  FLastFileRepoMD5 = digest;
}

// Takes the received settings over as the client's ini file if they are valid. Once a received
// file was found, it is removed on each way out, whether it was taken over, forbidden, invalid or
// unreadable, so it is acted on once.
void TRegisterClientServant::SaveClientIniFile() {
  const std::filesystem::path settings = FAppPath / kReceivedSettingsFileName;
  const std::filesystem::path clientIni = FAppPath / kClientIniFileName;
  std::error_code error;
  // Most answers bring no settings: then nothing is to be copied or deleted, whatever the
  // registry says.
  if (!std::filesystem::exists(settings, error))
    return;
  if (IsClientIniOverwriteForbidden()) {
    std::filesystem::remove(settings, error);
    return;
  }
  try {
    // Read once, so the file written is the very text checked.
    const TClientIniSettings file(settings);
    const TMemIniFile& ini = file.Ini();
    // The values too: a server list no reader can use would leave the agent without a server
    // until an administrator mends the file.
    const std::vector<std::string> errors = TClientIniValidator::ValueErrors(file);
    for (const std::string& error : errors)
      UlvexLogger()->LogError("settings.ini: " + error);
    if (TClientIniValidator().IsClientIniValid(ini) && errors.empty()) {
      try {
        SaveUnlessHeld(clientIni, file.Text(), 0644);
        RefreshPublishedClientIni(clientIni);
        const std::string digest = TMD5Checksum().CalcFileChecksum(clientIni.string());
        // The server list is loaded again for a content not taken over before. The digest is
        // stored after the load, so an exception on the way leaves the reload due.
        if (!SameText(digest, FLastClientIniMD5)) {
          if (FServerListProvider)
            (void)FServerListProvider->LoadData(); // the list holds what could be loaded
          FLastClientIniMD5 = digest;
        }
      } catch (const std::exception& e) {
        // Logged and not passed on, so ProcessAnswer still gets to the updates and the new client
        // ID.
        UlvexLogger()->LogError("Could not move file \"" + settings.string() + "\" to \"" + clientIni.string() +
                                "\": " + e.what());
      }
    } else {
      UlvexLogger()->LogText(TUlvexLevel::lvMessage, "settings.ini", ini.GetText());
      UlvexLogger()->LogError("Client.ini file is invalid");
    }
  } catch (...) {
    // Reading the file or checking it may throw. Without this removal the same file would be found
    // again at the next answer.
    std::filesystem::remove(settings, error);
    throw;
  }
  std::filesystem::remove(settings, error);
}

// Runs after the answer's files were written and works from the configuration to the updates; a
// Pellow client stops after the repository list. It takes FStateLock itself at the end, so the
// caller must not hold it.
void TRegisterClientServant::ProcessAnswer(TReportAgentStatusData_Answer& AAnswer) {
  TClientConfig& config = AAnswer.GetClientConfig();
  // Done before the configuration is saved or used, so what it restores goes into the file, the
  // time-out and the port range alike.
  for (const std::string& line : config.RestoreUnsafeSettings())
    UlvexLogger()->LogWarning(line);
  const std::filesystem::path configFile = FAppPath / kClientConfigurationFileName;
  try {
    TXmlSerializer serializer;
    if (!TSerializerObjectMapperWithExplicitListName::WriteToSerializer(config, serializer))
      throw Exception("the configuration cannot be written"); // never half a file
    SaveUnlessHeld(configFile, serializer.GetDataAsString(), 0644);
  } catch (const std::exception& e) {
    UlvexLogger()->LogError("Failed to save file \"" + configFile.string() + "\": " + e.what());
  }
  // Applies even when the save above failed, as that error is logged and does not end the method.
  if (FConnectionSettings) {
    FConnectionSettings->SetConnectionReadTimeOut(config.GetConnectionReadTimeout());
    UlvexLogger()->LogInteger("Connection timeout changed to", config.GetConnectionReadTimeout());
  }
  if (!FIsPellowClient)
    WritePortRange(config);
  AdoptRepoList();
  if (FIsPellowClient)
    return;
  SaveClientIniFile();
  // A needed update takes the place of parking: the method returns here, and the rollout, retired
  // and client ID values below keep what an earlier answer set.
  if (AAnswer.GetIsUpdateNeeded()) {
    FIsUpdating = FUpdateManager && FUpdateManager->StartUpdate(AAnswer.GetIsNewMajorUpdateInstalled());
    return;
  }
  ParkUpdates(AAnswer.GetCanParkNewMajorRelease());
  if (AAnswer.GetIsNetworkChanged()) {
    // A failure here is logged so that the values below are still stored.
    try {
      for (const auto& provider : GlobalContainer().ResolveAll<IJobListProvider>())
        provider->SetLoadListFromServerOnNextFetch(true);
    } catch (const std::exception& e) {
      UlvexLogger()->LogError(std::string("Job lists could not be marked for reloading: ") + e.what());
    }
  }
  std::string newClientId = AAnswer.GetNewClientId();
  if (!newClientId.empty() && !IsValidClientId(newClientId)) {
    // It could never be stored: a restart for it would come again at every registration.
    UlvexLogger()->LogError(fmt::format("Invalid ClientId: \"{}\" from the server is ignored", newClientId));
    newClientId.clear();
  }
  // One lock for the three values, so a reader that takes it sees them from the same answer. An
  // answer without a usable client ID clears the one kept from before.
  std::lock_guard lock(FStateLock);
  FIsInRollout = AAnswer.GetIsInRollout();
  FIsRetired = AAnswer.GetIsRetired();
  FNewGeneratedClientId = std::move(newClientId);
}

QUIL_DEFINE_CLASSES(TAgentRegistrationInfo, TClientConfiguration, TReportAgentStatusData_Request,
                    TReportAgentStatusData_Answer, TAgentRegistrationCall);

} // namespace quil
