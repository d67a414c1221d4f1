/*
 * Checks that loading the connector publishes the returned object through GRepoLink, that a
 * missing folder yields null, and that unloading empties GRepoLink again.
 */
#include <gtest/gtest.h>

#include "agentruntime/interfaces/GlobalInterfaceInstancesClient.h"
#include "repositories/loader/RepoLinkLoader.h"
#include "repositories/repolink/RepoLink.h"

namespace quil {
namespace {

TEST(RepoLinkLoader, LoadsTheConnectorAndClearsTheGlobalValueOnUnload) {
  {
    TRepoLinkLoader LMissing(std::filesystem::temp_directory_path() / "no-such-agent-folder");
    EXPECT_EQ(LMissing.Load(nullptr), nullptr);
  }
  TRepoLinkLoader LLoader(QUIL_TEST_REPOLINK_DIR);
  auto LLink = LLoader.Load(nullptr);
  ASSERT_NE(LLink, nullptr);
  EXPECT_EQ(GRepoLink.Get(), LLink);
  EXPECT_NE(std::dynamic_pointer_cast<TRepoLink>(LLink), nullptr);
  // The test gives up its own reference first, so it holds nothing of the connector while the
  // loader unloads it.
  LLink.reset();
  LLoader.Unload();
  EXPECT_EQ(GRepoLink.Get(), nullptr);
}

} // namespace
} // namespace quil
