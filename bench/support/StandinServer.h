#pragma once
// The stand-in management server as a benchmark's peer: a process of its own over TLS with a
// scenario the benchmark writes, the agent's request sender to it, and the bytes that sender
// puts on the wire for a call, for a floor client to send. The benchmark links
// QuilClientServiceLib.

#include "bench/support/BenchSupport.h"

#include "platform/net/Tcp.h"
#include "platform/rtl/StopSignal.h"
#include "service/communication/ClientServerRequestSender.h"
#include "tests/platform/net/Peers.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quil::bench {

inline constexpr const char* kBenchClientId = "{11111111-2222-3333-4444-555555555555}";
inline constexpr const char* kBenchMacAddress = "00-11-22-33-44-55";

class TStandinServer {
public:
  // AName names the scratch folder; ASourceDir is the source tree's root.
  TStandinServer(const std::string& AName, const std::string& ASourceDir, const nlohmann::json& AScenario)
      : FFolder(AName) {
    quil::test::MakeCertificates(FFolder.Path());
    std::ofstream(FFolder.Path() / "scenario.json") << AScenario.dump();
    std::filesystem::create_directories(FFolder.Path() / "blobs");
    FProcess = std::make_unique<quil::test::TPeerProcess>(std::vector<std::string>{
        "/usr/bin/python3", ASourceDir + "/tools/standin-server/standin_server.py", "--scenario",
        (FFolder.Path() / "scenario.json").string(), "--log", "/dev/null", "--blob-dir",
        (FFolder.Path() / "blobs").string(), "--cert", (FFolder.Path() / "server.crt").string(), "--key",
        (FFolder.Path() / "server.key").string()});
    FPort = std::stoi(FProcess->WaitForLine("LISTENING ").substr(10));
  }

  int Port() const { return FPort; }
  std::string CAFile() const { return (FFolder.Path() / "ca.crt").string(); }

private:
  TScratchFolder FFolder;
  std::unique_ptr<quil::test::TPeerProcess> FProcess;
  int FPort = 0;
};

// The server list of one server on the loopback.
class TOneServer final : public TCustomServerListProvider {
public:
  explicit TOneServer(int APort) : FPort(APort) { (void)LoadData(); }

protected:
  std::int32_t InternalLoadData() override {
    FItemList.Clear();
    auto entry = std::make_unique<TSrvConnInfo>();
    entry->SetServer("127.0.0.1");
    entry->SetPort(FPort);
    entry->SetMaxBandWidth(-1);
    FItemList.Add(std::move(entry));
    return 0;
  }

private:
  int FPort;
};

// The agent's sender to one port; TLS with the CA file unless AHandlers say otherwise.
inline std::shared_ptr<TClientServerRequestSender> MakeSender(int APort, const std::string& ACAFile,
                                                              IUlvexIOHandlerProviderPtr AHandlers = nullptr) {
  auto waits = std::make_shared<TServiceStopSignal>();
  if (!AHandlers)
    AHandlers = std::make_shared<TUlvexSSLIOHandlerProvider>(TServerTlsOptions{ACAFile, true}, waits);
  return std::make_shared<TClientServerRequestSender>(kBenchClientId, kBenchMacAddress,
                                                      std::make_shared<TOneServer>(APort), 0, TSenderType::stClient,
                                                      nullptr, nullptr, true, waits, std::move(AHandlers));
}

// The bytes the sender puts on the wire for the calls ACalls makes, one string per call, taken
// from plain connections to a listener that greets with ABanner, reads each request to its
// end by the command's framing and answers it with an empty answer.
inline std::vector<std::string> CapturedRequests(const std::string& ABanner,
                                                 const std::function<void(IServerRequestSender&)>& ACalls) {
  class TPlainHandlers final : public IUlvexIOHandlerProvider {
  public:
    TServerIOHandler GetIOHandler(int) override { return {}; }
  };
  TTcpServer listener("127.0.0.1", 0, 64);
  std::vector<std::string> requests;
  std::thread capture([&] {
    while (auto connection = listener.Accept()) {
      const std::string greeting = ABanner + "\r\n";
      connection->WriteAll(greeting.data(), greeting.size());
      std::string request;
      const auto take = [&](std::size_t ACount) {
        const std::size_t at = request.size();
        request.resize(at + ACount);
        connection->ReadExact(request.data() + at, ACount);
        return std::string_view(request).substr(at);
      };
      const auto number = [](std::string_view ABytes) {
        std::uint64_t value = 0;
        for (const char c : ABytes)
          value = value << 8 | static_cast<unsigned char>(c);
        return value;
      };
      try {
        // the command word and its separator, then records of typed fields of known lengths
        take(std::string_view("CALLCOMMANDSTREAM \x7f\x12\x14").size());
        for (std::uint64_t records = number(take(4)); records > 0; --records)
          for (std::uint64_t fields = number(take(4)); fields > 0; --fields) {
            take(4);
            take(number(take(8)));
          }
      } catch (const std::exception&) {
        continue;
      }
      requests.push_back(std::move(request));
      const std::uint8_t answer[] = {'0', ' ', 0x7F, 0x12, 0x14, 0, 0, 0, 0};
      connection->WriteAll(answer, sizeof answer);
    }
  });
  try {
    auto sender = MakeSender(listener.GetPort(), {}, std::make_shared<TPlainHandlers>());
    ACalls(*sender);
  } catch (...) {
    listener.Interrupt();
    capture.join();
    throw;
  }
  listener.Interrupt();
  capture.join();
  return requests;
}

} // namespace quil::bench
