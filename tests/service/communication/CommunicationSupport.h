#pragma once
// What the communication tests share: waits that pass at once on a fake clock, the stand-in
// server as a child process, and server lists fixed by the test.

#include "platform/rtl/Clock.h"
#include "platform/rtl/StopSignal.h"
#include "platform/windows/Registry.h"
#include "service/communication/ClientServerRequestSender.h"
#include "service/communication/ServerListProvider.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/platform/net/Peers.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

namespace quil::test {

using json = nlohmann::json;

// Every wait passes at once and moves the fake clock on; AOnWait may ask for the stop, which
// ends that wait and every later one.
class TFakeWaits final : public IStoppableWait {
public:
  explicit TFakeWaits(std::shared_ptr<TFakeClock> AClock) : FClock(std::move(AClock)) {}

  bool Wait(std::chrono::milliseconds ADuration) override {
    std::function<void(TFakeWaits&, std::size_t)> onWait;
    std::size_t number = 0;
    {
      std::lock_guard lock(FLock);
      if (FStopped)
        return false;
      FWaits.push_back(ADuration);
      number = FWaits.size();
      onWait = FOnWait;
    }
    if (onWait)
      onWait(*this, number);
    std::lock_guard lock(FLock);
    if (FStopped)
      return false;
    FClock->Advance(ADuration);
    return true;
  }
  bool IsStopRequested() const override {
    std::lock_guard lock(FLock);
    return FStopped;
  }
  void RequestStop() {
    std::lock_guard lock(FLock);
    FStopped = true;
  }
  // Runs at the start of each wait with its number from 1.
  void OnWait(std::function<void(TFakeWaits&, std::size_t)> AHandler) {
    std::lock_guard lock(FLock);
    FOnWait = std::move(AHandler);
  }
  std::vector<std::chrono::milliseconds> Waits() const {
    std::lock_guard lock(FLock);
    return FWaits;
  }
  // The waits of whole seconds, as seconds.
  std::vector<long> Seconds() const {
    std::vector<long> seconds;
    for (auto wait : Waits())
      if (wait.count() % 1000 == 0)
        seconds.push_back(static_cast<long>(wait.count() / 1000));
    return seconds;
  }

private:
  std::shared_ptr<TFakeClock> FClock;
  mutable std::mutex FLock;
  std::vector<std::chrono::milliseconds> FWaits;
  std::function<void(TFakeWaits&, std::size_t)> FOnWait;
  bool FStopped = false;
};

// A list of servers the test gives.
class TFixedServerList final : public TCustomServerListProvider {
public:
  explicit TFixedServerList(const std::vector<TSrvConnInfo>& AServers) : FServers(AServers) { (void)LoadData(); }

protected:
  std::int32_t InternalLoadData() override {
    FItemList.Clear();
    for (const TSrvConnInfo& server : FServers)
      FItemList.Add(std::make_unique<TSrvConnInfo>(server));
    return 0;
  }

private:
  std::vector<TSrvConnInfo> FServers;
};

// The agent's registry keys gone, as on a fresh machine (one test binary may run many tests).
inline void ClearAgentRegistry() {
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    TRegistry registry(root);
    if (registry.KeyExists("\\Software\\Ulvex"))
      (void)registry.DeleteKey("\\Software\\Ulvex");
  }
}

// A port on which nothing listens.
inline int DeadPort() {
  TTcpServer probe("127.0.0.1", 0);
  return probe.GetPort();
}

// The stand-in management server over TLS with a certificate of its own test CA.
class TStandinServer {
public:
  // AExtra: further arguments ("--tls-min", "1.3").
  TStandinServer(const TempDir& ADir, const json& AScenario, const std::vector<std::string>& AExtra = {})
      : FDir(ADir.Path()) {
    std::ofstream(FDir / "scenario.json") << AScenario.dump();
    std::filesystem::create_directories(FDir / "blobs");
    if (!std::filesystem::exists(FDir / "ca.crt"))
      MakeCertificates(FDir);
    std::vector<std::string> args{"/usr/bin/python3",
                                  SourcePath("tools/standin-server/standin_server.py").string(),
                                  "--scenario",
                                  (FDir / "scenario.json").string(),
                                  "--log",
                                  (FDir / "requests.log").string(),
                                  "--blob-dir",
                                  (FDir / "blobs").string(),
                                  "--cert",
                                  (FDir / "server.crt").string(),
                                  "--key",
                                  (FDir / "server.key").string()};
    args.insert(args.end(), AExtra.begin(), AExtra.end());
    FProcess = std::make_unique<TPeerProcess>(args);
    FPort = std::stoi(FProcess->WaitForLine("LISTENING ").substr(10));
  }

  int Port() const { return FPort; }
  std::string CAFile() const { return (FDir / "ca.crt").string(); }

  // The decoded requests, one per connection that sent one. The server may be writing its last
  // line at this moment: only lines that end are read.
  std::vector<json> Requests() const {
    std::vector<json> entries;
    std::ifstream in(FDir / "requests.log");
    for (std::string line; std::getline(in, line) && !in.eof();)
      if (auto entry = json::parse(line); entry.contains("records"))
        entries.push_back(entry);
    return entries;
  }

private:
  std::filesystem::path FDir;
  std::unique_ptr<TPeerProcess> FProcess;
  int FPort = 0;
};

// TLS that trusts the stand-in server's CA, with waits of the test.
inline IUlvexIOHandlerProviderPtr TrustingHandlers(const std::string& ACAFile, const IStoppableWaitPtr& AWaits) {
  return std::make_shared<TUlvexSSLIOHandlerProvider>(TServerTlsOptions{ACAFile, true}, AWaits);
}

// A header record and one record of texts: what the server answers a buffer request with.
inline json TextAnswer(const std::vector<std::string>& ATexts, int ACode = 0) {
  json record = json::array();
  for (const std::string& text : ATexts)
    record.push_back({{"text", text}});
  return {{"code", ACode}, {"records", json::array({json::array({{{"text", "0"}}}), record})}};
}

} // namespace quil::test
