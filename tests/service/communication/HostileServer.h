#pragma once
// A management server that misbehaves on purpose, for the bounds of the agent's connections:
// "silent" accepts and never says a word (the TLS handshake never ends), "trickle" completes
// TLS and then sends its banner one byte at a time, never a line's end. Every accepted
// connection, and every finished handshake, is counted in a log file.

#include "tests/platform/net/Peers.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <memory>
#include <string>

namespace quil::test {

class THostileServer {
public:
  THostileServer(const TempDir& ADir, const std::string& AMode, double AIntervalSeconds = 5.0) : FDir(ADir.Path()) {
    if (!std::filesystem::exists(FDir / "ca.crt"))
      MakeCertificates(FDir);
    std::ofstream(FDir / "hostile.py") << kScript;
    FProcess = std::make_unique<TPeerProcess>(std::vector<std::string>{
        "/usr/bin/python3", (FDir / "hostile.py").string(), AMode, (FDir / "hostile.log").string(),
        (FDir / "server.crt").string(), (FDir / "server.key").string(), std::to_string(AIntervalSeconds)});
    FPort = std::stoi(FProcess->WaitForLine("LISTENING ").substr(10));
  }

  int Port() const { return FPort; }
  std::string CAFile() const { return (FDir / "ca.crt").string(); }
  // How often the log holds the word ("accept", "handshake").
  int Count(const std::string& AWord) const {
    int count = 0;
    std::ifstream in(FDir / "hostile.log");
    for (std::string line; std::getline(in, line);)
      count += line == AWord ? 1 : 0;
    return count;
  }

private:
  static constexpr const char* kScript = R"(import socket, ssl, sys, threading, time
mode, log, cert, key, interval = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5])
lock = threading.Lock()
def note(word):
    with lock, open(log, "a") as out:
        out.write(word + "\n")
def trickle(conn):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    try:
        tls = context.wrap_socket(conn, server_side=True)
        note("handshake")
        while True:
            tls.sendall(b"Q")
            time.sleep(interval)
    except Exception:
        pass
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(16)
print("LISTENING", server.getsockname()[1], flush=True)
held = []
while True:
    conn, _ = server.accept()
    note("accept")
    if mode == "silent":
        held.append(conn)
    else:
        threading.Thread(target=trickle, args=(conn,), daemon=True).start()
)";

  std::filesystem::path FDir;
  std::unique_ptr<TPeerProcess> FProcess;
  int FPort = 0;
};

} // namespace quil::test
