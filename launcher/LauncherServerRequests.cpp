/*
 * Asks management servers to push the agent to this computer, or to set a client's rollout step.
 * The push reads the server list from the settings file and tries the servers in turn; the rollout
 * mark goes to one server that the caller names. Both build a sender that knows a single server,
 * then repeat the call with random waits for as long as the answer is "busy". Waits go through the
 * one wait object in FOptions, so a stop reaches them all. Two flags remember the push and its
 * outcome for the life of the object.
 */
#include "launcher/LauncherServerRequests.h"

#include "core/logging/UlvexLogger.h"
#include "launcher/AgentPushDataTransfer.h"
#include "launcher/RolloutTemplatesDataCall.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/windows/Security.h"
#include "service/communication/ServerListProvider.h"

#include <random>
#include <system_error>

namespace quil::launcher {

namespace {

// The slice in which the random waits are spent, so a wait of 30 seconds is taken in 30 steps.
constexpr std::chrono::milliseconds kBusyWaitStep{1000};

// While the server is busy: five tries, a random wait after each.
TBackOff BusyBackOff(TLauncherServerRequests& ARequests) {
  // The lambda holds a reference to ARequests, so the back-off must not outlive that object; here
  // it is a temporary of the RetryWithBackOff call.
  return {kPushAttempts, [&ARequests](int) { return ARequests.RandomPause(); }, kBusyWaitStep};
}

constexpr std::size_t kMaxComputerName = 15;

// The servers of one settings file, read in place. In the one-scan mode the reader keeps its
// backup of the last server in the current user's hive, never over the agent's own.
std::shared_ptr<TServerListProvider_Client> LoadServerList(const std::filesystem::path& AFile) {
  // Each call makes a new provider and reads the file again, so changes made to one list, such as
  // a promoted server, do not show in the next.
  auto provider = std::make_shared<TServerListProvider_Client>(AFile.string(), true);
  (void)provider->LoadData(); // the list holds what could be loaded
  return provider;
}

// One server only: a request meant for it must not walk on to the others of the list, which
// the launcher asks in turn itself.
class TSingleServerList final : public TCustomServerListProvider {
public:
  // FServer is set before the body runs, so LoadData can already copy it into the list.
  explicit TSingleServerList(TSrvConnInfo AServer) : FServer(std::move(AServer)) { (void)LoadData(); } // cannot fail

protected:
  // Rebuilds the list from the kept copy, so a repeated load gives the same single server and no
  // duplicate. 0 reports success.
  std::int32_t InternalLoadData() override {
    FItemList.Clear();
    FItemList.Add(std::make_unique<TSrvConnInfo>(FServer));
    return 0;
  }

private:
  TSrvConnInfo FServer;
};

// Uses the overloads that report through an error code, so a missing file or a failed size query
// gives false instead of an exception.
bool SettingsFileUsable(const std::filesystem::path& AFile) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(AFile, error)) {
    UlvexLogger()->LogError("File \"%s\" does not exist.", AFile.string());
    return false;
  }
  const auto size = std::filesystem::file_size(AFile, error);
  // The ini reader's own limit, checked before it is asked, so a fallback can take its place.
  if (error || size > static_cast<std::uintmax_t>(TMemIniFile::kMaxFileSize)) {
    UlvexLogger()->LogError("File \"%s\" is larger than %d bytes and is not read.", AFile.string(),
                            static_cast<std::int32_t>(TMemIniFile::kMaxFileSize));
    return false;
  }
  return true;
}

} // namespace

TLauncherServerRequests::TLauncherServerRequests(TLauncherRequestOptions AOptions) : FOptions(std::move(AOptions)) {
  // Filled in here once, since the other methods dereference FOptions.Waits without a check.
  if (!FOptions.Waits)
    FOptions.Waits = ServiceStopSignal();
}

// Normalizing resolves the "..": an AppPath of "/media/launcher" gives "/media/Settings.ini".
std::filesystem::path TLauncherServerRequests::SettingsFile() const {
  return (FOptions.AppPath / kSettingsFileName).lexically_normal();
}

// AList is emptied first, so it holds nothing from an earlier call when the file cannot be used.
bool TLauncherServerRequests::TryReadServerConfig(std::vector<TServerConfig>& AList) {
  const auto log = UlvexLogger();
  AList.clear();
  const std::filesystem::path file = SettingsFile();
  if (!SettingsFileUsable(file))
    return false;
  bool result = false;
  try {
    const auto provider = LoadServerList(file);
    for (const TSrvConnInfo& server : provider->GetServers()) {
      log->LogString("ServerName", server.GetServer());
      log->LogInteger("ServerPort", server.GetPort());
      log->LogString("ServerId", server.GetServerId());
      AList.emplace_back(server.GetServer(), server.GetPort(), server.GetServerId());
      // One complete entry is enough for true. Incomplete ones stay in AList: with "a", port 0 and
      // "b", port 8080 and an ID, both are listed and the result is true.
      if (!server.GetServer().empty() && server.GetPort() > 0 && !server.GetServerId().empty())
        result = true;
    }
  } catch (const std::exception& e) {
    log->LogException(e, "TryReadServerConfig");
    // Entries read before the exception are dropped, so a false from here comes with an empty
    // list.
    AList.clear();
    return false;
  }
  return result;
}

// A repeated call gets the remembered outcome, and its AForceNewClientId has no effect.
bool TLauncherServerRequests::SendPushRequest(bool AForceNewClientId) {
  const auto log = UlvexLogger();
  if (FPushAlreadyRequested) {
    log->LogVerbose("Push was already requested, not sending again.");
    return FPushAccepted;
  }
  std::vector<TServerConfig> servers;
  if (TryReadServerConfig(servers)) {
    // Taken once, so that every server is asked for the same name.
    const std::string computer = ComputerName();
    for (const TServerConfig& server : servers) {
      if (SendPushRequestToSpecifiedServer(server.FName, server.FPort, computer, AForceNewClientId).Succeeded()) {
        FPushAccepted = true;
        break;
      }
    }
  }
  // Set also when the file could not be read or no server accepted, so a failed push is not tried
  // again by this object.
  FPushAlreadyRequested = true;
  return FPushAccepted;
}

// Does not let a standard exception out: it is logged and ends the tries, and the result is the
// last answer received, or the default value if there was none.
TServerCallResult TLauncherServerRequests::SendPushRequestToSpecifiedServer(const std::string& AServerName, int APort,
                                                                            const std::string& AComputerName,
                                                                            bool AForceNewClientId) {
  TServerCallResult result;
  try {
    const auto sender = CreateRequestSender(AServerName, APort, kSettingsFileName, "");
    TAgentPushRequest request;
    request.GetTargets().push_back(AComputerName);
    request.SetForceNewClientId(AForceNewClientId);
    RetryWithBackOff(*FOptions.Waits, BusyBackOff(*this), [&](int) {
      TAgentPushResponse response;
      result = sender->ExecuteCommand(request, response);
      UlvexLogger()->LogMessage("Push request to %s:%d answered %d", AServerName, APort, result.Code());
      // True ends the tries, so a refusal other than "busy" is final, just as a success is.
      return !result.ServerBusy();
    });
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "SendPushRequestToSpecifiedServer");
  }
  return result;
}

TServerCallResult TLauncherServerRequests::MarkClientForPostDeployment(const std::string& AServerName, int APort,
                                                                       const std::string& AClientId) {
  TServerCallResult result;
  try {
    const auto sender = CreateRequestSender(AServerName, APort, kSettingsFileName, AClientId);
    // the busy answers are retried here, with the launcher's own waits
    sender->SetBusyRetry(false);
    RetryWithBackOff(*FOptions.Waits, BusyBackOff(*this), [&](int) {
      // Each try builds a new call with fresh buffers, while the sender is shared by all tries.
      result = ChangeRolloutStatus(*sender, TRolloutStep::rsPostDeployment, AClientId);
      UlvexLogger()->LogMessage("Post-deployment mark at %s:%d answered %d", AServerName, APort, result.Code());
      return !result.ServerBusy();
    });
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "MarkClientForPostDeployment");
  }
  return result;
}

TServerCallResult TLauncherServerRequests::ChangeRolloutStatus(IServerRequestSender& ARequestSender,
                                                               TRolloutStep ARolloutStep,
                                                               const std::string& AClientId) {
  // The buffers must be created before Request can hand one out, and the action name must be one
  // that TRolloutTemplatesDataCall registers. The call and its answer buffer end with this
  // function; only the result is passed on.
  TRolloutTemplatesDataCall call;
  call.CreateBuffersForAction("ChangeRolloutStatus");
  auto* request = call.Request<TChangeRolloutStatus_Request>();
  request->SetClientId(AClientId);
  request->SetRolloutStep(ARolloutStep);
  return ARequestSender.SendCall(call);
}

std::shared_ptr<TClientServerRequestSender>
TLauncherServerRequests::CreateRequestSender(const std::string& AServerName, int APort,
                                             const std::string& ASettingsFile, const std::string& AClientId) {
  const std::filesystem::path file = (FOptions.AppPath / ASettingsFile).lexically_normal();
  // A null character would cut the path short in system calls. No file name is left by "", ".." or
  // "../", which normalize to a path that ends in a slash.
  if (ASettingsFile.find('\0') != std::string::npos || !file.has_filename())
    throw EArgumentException("Invalid settings file: " + ASettingsFile);
  // An unusable file is no error here: the provider then stays unloaded and the server is known by
  // name and port alone.
  auto provider = SettingsFileUsable(file) ? LoadServerList(file)
                                           : std::make_shared<TServerListProvider_Client>(file.string(), true);
  // Puts the wanted server first, which front() below relies on.
  provider->PromoteServerToPrimaryServer(AServerName, APort);
  auto server = std::make_shared<TSingleServerList>(provider->GetServers().front());
  return std::make_shared<TClientServerRequestSender>(AClientId, "", server, 0, TSenderType::stClient, nullptr, nullptr,
                                                      true, FOptions.Waits, FOptions.IOHandlers);
}

void TLauncherServerRequests::WaitRandomTime() {
  WaitInSteps(*FOptions.Waits, RandomPause(), kBusyWaitStep);
}

// Also logs that the server is busy, so it is meant for waits that follow a busy answer.
std::chrono::milliseconds TLauncherServerRequests::RandomPause() {
  int seconds = 0;
  if (FOptions.RandomSeconds) {
    // A supplied value is forced into the range: 0 becomes 1 and 45 becomes 30.
    seconds = std::clamp(FOptions.RandomSeconds(), 1, 30);
  } else {
    // One generator per thread, seeded on its first use, so threads need no lock between them.
    thread_local std::mt19937 random{std::random_device{}()};
    seconds = std::uniform_int_distribution<int>(1, 30)(random);
  }
  UlvexLogger()->LogMessage("Server is busy, will try again in %d seconds.", seconds);
  return std::chrono::seconds(seconds);
}

// An exception from either source is logged and gives an empty name instead of ending the push.
std::string TLauncherServerRequests::ComputerName() const {
  std::string name;
  try {
    name = FOptions.ComputerName ? FOptions.ComputerName() : platform::ComputerName();
  } catch (const std::exception& e) {
    UlvexLogger()->LogException(e, "ComputerName");
    name.clear();
  }
  // Counts bytes: "DESKTOP-ACCOUNTING" with 18 becomes "DESKTOP-ACCOUNT" with 15.
  if (name.size() > kMaxComputerName)
    name.resize(kMaxComputerName);
  return name;
}

} // namespace quil::launcher
