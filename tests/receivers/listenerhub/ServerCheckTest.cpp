// The sender checks of the agent port against a server list that the registration reloads and
// reorders while pushes arrive.

#include "receivers/listenerhub/ReceiverFunctions.h"
#include "service/communication/ServerListProvider.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace quil {
namespace {

// The main thread asks the sender checks while a second thread keeps reloading and reordering the
// same list, so each answer has to hold for whatever order the entries have at that moment.
TEST(ServerCheck, PushesChecksStayRightWhileTheListReloadsAndPromotes) {
  test::TempDir dir;
  std::ofstream(dir / "Client.ini") << "[Servers]\nMax=2\n"
                                       "[SERVER|0]\nServername=127.0.0.1\nServerPort=2106\nServerId=A\n"
                                       "[SERVER|1]\nServername=localhost\nServerPort=2107\nServerId=B\n"
                                       "[SERVER|2]\nServername=127.0.0.3\nServerPort=2108\nServerId=C\n";
  auto list = std::make_shared<TServerListProvider_Client>((dir / "Client.ini").string(), false,
                                                           [] { return std::vector<std::string>{}; });
  ASSERT_EQ(0, list->LoadData());
  TReceiverFunctions functions(dir.Path());
  // Only a raw pointer is handed over here; list is declared first and so is destroyed after
  // functions.
  functions.SetServerListProvider(list.get());

  std::atomic<bool> stop{false};
  std::thread reloader([&] {
    for (int i = 0; !stop.load(); ++i) {
      (void)list->LoadData();
      // Even rounds promote the second entry and odd rounds the third, starting with
      // localhost:2107 at i = 0.
      list->PromoteServerToPrimaryServer(i % 2 ? "127.0.0.3" : "localhost", i % 2 ? 2108 : 2107);
    }
  });
  platform::THostAddress loopback;
  loopback.Bytes[0] = 127;
  loopback.Bytes[3] = 3;
  platform::THostAddress stranger;
  stranger.Bytes[0] = 10;
  stranger.Bytes[3] = 9;
  int wrong = 0;
  for (int i = 0; i < 400; ++i) {
    // The lower-case "c" must match ServerId=C. Each bool adds 0 or 1, so wrong counts the false
    // answers.
    wrong += !functions.IsServerAllowed("c");
    wrong += functions.IsServerAllowed("D");
    wrong += !functions.IsPeerAllowed(loopback);
    wrong += functions.IsPeerAllowed(stranger);
  }
  // The flag must be set before the join, or the loop would run on and join would block.
  stop = true;
  reloader.join();
  EXPECT_EQ(0, wrong);
}

} // namespace
} // namespace quil
