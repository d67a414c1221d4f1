#pragma once
// What the pipeline tests share: the stand-in server with its job-list call, a request sender
// against it, and a storage manager that records what it is told.

#include "jobpipeline/providers/AgentTaskJobListProvider.h"
#include "tests/service/communication/CommunicationSupport.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace quil::test {

inline constexpr const char* CClientId = "{11111111-2222-3333-4444-555555555555}";

// A server-assigned job for the stand-in server's scenario.
inline json ServerJob(const std::string& AId, const std::string& AContentId, bool AManual = false,
                      std::vector<std::string> AConditions = {"coNow"}) {
  return {{"id", AId}, {"name", "Job " + AId}, {"content_id", AContentId}, {"manual", AManual},
          {"conditions", AConditions}};
}

class TRecordingStorageManager final : public IStartConditionStorageManager {
public:
  void LoadConditionStorages() override { Note("load"); }
  void RegisterJob(TJob& AJob) override { Note("register " + AJob.GetID()); }
  bool SaveConditionStorages() override {
    Note("save");
    return true;
  }
  void UnRegisterJob(TJob& AJob) override { Note("unregister " + AJob.GetID()); }
  std::vector<std::string> Calls() {
    std::lock_guard LGuard(FLock);
    return FCalls;
  }
  bool Saw(const std::string& ACall) {
    auto LCalls = Calls();
    return std::find(LCalls.begin(), LCalls.end(), ACall) != LCalls.end();
  }

private:
  void Note(std::string ACall) {
    std::lock_guard LGuard(FLock);
    FCalls.push_back(std::move(ACall));
  }
  std::mutex FLock;
  std::vector<std::string> FCalls;
};

// The stand-in server answering CalcJobsForClient from ASettings, and a sender that reaches it.
class TJobServer {
public:
  TJobServer(const TempDir& ADir, const json& ACalcJobs, const json& AJobExecState = json::object())
      : FServer(ADir, json{{"calls", {{"calcjobs", ACalcJobs}, {"jobexecstate", AJobExecState}}}}) {
    FSender = std::make_shared<TClientServerRequestSender>(
        CClientId, "00-11-22-33-44-55",
        std::make_shared<TFixedServerList>(std::vector<TServerEntry>{TServerEntry{"127.0.0.1", FServer.Port(), -1, ""}}),
        0, TSenderType::stClient, nullptr, nullptr, true, FWaits, TrustingHandlers(FServer.CAFile(), FWaits));
  }

  const std::shared_ptr<TClientServerRequestSender>& Sender() const { return FSender; }
  // The decoded request documents of one family, in order.
  std::vector<json> Documents(const std::string& AFamily) const {
    std::vector<json> LDocuments;
    for (const json& LRequest : FServer.Requests())
      if (LRequest.value("family", "") == AFamily)
        LDocuments.push_back(LRequest["records"][2][1]["document"]);
    return LDocuments;
  }

private:
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TStandinServer FServer;
  std::shared_ptr<TClientServerRequestSender> FSender;
};

inline std::shared_ptr<TAgentTaskJobListProvider> MakeProvider(IServerRequestSenderPtr ASender,
                                                               IStartConditionStorageManagerPtr AStorage = nullptr,
                                                               TLazy<IAgentTaskDispatcher> ADispatcher = {}) {
  return std::make_shared<TAgentTaskJobListProvider>(std::move(ASender), std::move(ADispatcher),
                                                     [] { return std::string(CClientId); }, nullptr, nullptr,
                                                     std::move(AStorage));
}

inline std::vector<std::string> Ids(TJobList& AList) {
  std::vector<std::string> LIds;
  for (auto* LJob : AList)
    LIds.push_back(LJob->GetID());
  return LIds;
}

} // namespace quil::test
