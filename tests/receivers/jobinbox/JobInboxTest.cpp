/*
 * Checks how a pushed pull request wakes the job-list providers. A set of target kinds is
 * serialised to XML, put into a TMemoryStream and given to ReceiveJobs, and fakes count the
 * wake-ups they get. Three fakes are reached through the global container and the fourth through
 * GWumJobListProvider, so the fixture has to reset both. One test sends the stream through the
 * loaded plugin instead, and the last parses a literal payload.
 */
#include "receivers/jobinbox/JobInbox.h"
#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/plugins/UlvexPlugins.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/antivirus/AviraJobActions.h"
#include "receivers/jobinbox/PullRequest.h"
#include "tests/receivers/FakeJobListProvider.h"

#include <gtest/gtest.h>

namespace quil {
namespace {

using enum TQuilItemKind;

std::string PullRequestXml(TQUILItemKinds ATargets) {
  TPullRequest request;
  request.SetTargets(ATargets);
  TXmlSerializer serializer;
  EXPECT_TRUE(TSerializerObjectMapper::WriteToSerializer(request, serializer));
  return serializer.GetXml();
}

class JobInboxTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto& container = GlobalContainer();
    container.RegisterInstance<IJobListProviderOf<TScannerJobAction>>(FAgentTasks);
    container.RegisterInstance<IJobListProviderOf<TJobAction>>(FJobs);
    // A case may set this to null to leave the provider out, so that looking it up raises the
    // container's error.
    if (FAntivirus)
      container.RegisterInstance<IJobListProviderOf<TAviraJobAction>>(FAntivirus);
    container.Build();
  }
  void TearDown() override {
    // The container is shared by the whole process and would otherwise keep this test's fakes
    // registered for the next one.
    GlobalContainer().Cleanup();
    GWumJobListProvider.Set(nullptr);
  }
  std::shared_ptr<test::TFakeJobListProvider> FAgentTasks = std::make_shared<test::TFakeJobListProvider>();
  std::shared_ptr<test::TFakeJobListProvider> FJobs = std::make_shared<test::TFakeJobListProvider>();
  std::shared_ptr<test::TFakeJobListProvider> FWum = std::make_shared<test::TFakeJobListProvider>();
  std::shared_ptr<test::TFakeJobListProvider> FAntivirus = std::make_shared<test::TFakeJobListProvider>();
};

TEST_F(JobInboxTest, EachKindWakesItsProviderOnceAndUnsupportedKindsFailAfterTheServedOnes) {
  struct TCase {
    TQUILItemKinds Targets;
    bool WithWum;
    int AgentTasks, Jobs, Wum, Antivirus;
    const char* Error;
    bool WithAntivirus = true;
  };
  // The numbers are the wake-ups expected per provider. aiClient and aiJobTemplate share one
  // provider, which is woken once for both. An unsupported kind such as aiQuery raises after the
  // others were served, whereas a missing provider stops the work at once: in the last row Jobs
  // stays 0 although aiClient was asked for.
  const TCase cases[] = {
      {{}, true, 0, 0, 0, 0, nullptr},
      {{aiAgentTask}, true, 1, 0, 0, 0, nullptr},
      {{aiClient, aiJobTemplate}, true, 0, 1, 0, 0, nullptr},
      {{aiCCScript, aiClient, aiJobTemplate, aiAgentTask, aiWUM}, true, 1, 1, 1, 0, nullptr},
      {{aiAgentTask, aiQuery}, true, 1, 0, 0, 0, "Unsupported target"},
      {{aiAvira}, true, 0, 0, 0, 1, nullptr},
      {{aiAvira, aiClient, aiQuery}, true, 0, 1, 0, 1, "Unsupported target"},
      {{aiAgentTask, aiAvira},
       true,
       1,
       0,
       0,
       0,
       "No component is registered for quil::IJobListProviderOf<quil::TAviraJobAction>",
       false},
      {{aiAgentTask, aiWUM, aiClient}, false, 1, 0, 0, 0, "JobListProvider not available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    FAgentTasks = std::make_shared<test::TFakeJobListProvider>();
    FJobs = std::make_shared<test::TFakeJobListProvider>();
    FAntivirus = c.WithAntivirus ? std::make_shared<test::TFakeJobListProvider>() : nullptr;
    // The framework has already run SetUp with the former fakes, so the container is emptied and
    // built again around the new ones. TearDown also clears GWumJobListProvider, which is why that
    // is set afterwards.
    TearDown();
    SetUp();
    GWumJobListProvider.Set(c.WithWum ? IJobListProviderPtr(FWum) : nullptr);
    // This fake is not replaced between cases and its count keeps growing, so only the difference
    // is compared.
    const int wumBefore = FWum->Pulls();
    TMemoryStream payload;
    payload.WriteBuffer(PullRequestXml(c.Targets));
    if (c.Error) {
      try {
        ReceiveJobs(payload);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_STREQ(c.Error, e.what());
      }
    } else {
      EXPECT_NO_THROW(ReceiveJobs(payload));
    }
    // The counts are checked after an error too, since providers served before it must have been
    // woken. No waiting is needed, as the wake-ups happen within ReceiveJobs.
    EXPECT_EQ(c.AgentTasks, FAgentTasks->Pulls());
    EXPECT_EQ(c.Jobs, FJobs->Pulls());
    EXPECT_EQ(c.Wum, FWum->Pulls() - wumBefore);
    EXPECT_EQ(c.Antivirus, FAntivirus ? FAntivirus->Pulls() : 0);
  }
}

TEST_F(JobInboxTest, PayloadThatIsNoPullRequestRaisesAndWakesNobody) {
  for (const std::string bad : {"", "not xml", "<TPullRequest><Targets>[aiNoSuchKind]</Targets></TPullRequest>"}) {
    TMemoryStream payload;
    payload.WriteBuffer(bad);
    EXPECT_THROW(ReceiveJobs(payload), std::exception) << bad;
  }
  EXPECT_EQ(0, FAgentTasks->Pulls());
}

TEST_F(JobInboxTest, PluginDescribesItselfAndReceivesThePayloadStream) {
  TUlvexPluginManager manager;
  TUlvexPlugin* plugin = nullptr;
  ASSERT_TRUE(manager.LoadPlugin(QUIL_JOBINBOX_FILE, plugin));
  TPluginInfo info;
  // Set beforehand to show that the plugin fills in its own fields and leaves the priority alone.
  info.SetPriority(7);
  TPluginArgList infoArgs;
  infoArgs.AddObject(&info);
  EXPECT_TRUE(plugin->SendMessage(false, 100, infoArgs));
  EXPECT_EQ("{B700D6AD-059A-4047-B040-6472FD9158D0}", info.GetID());
  EXPECT_EQ("Receives pushed jobs", info.GetDescription());
  EXPECT_EQ("JobInbox", info.GetFilename());
  EXPECT_EQ(7, info.GetPriority());
  EXPECT_FALSE(plugin->SendMessage(false, 2, infoArgs));

  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(PullRequestXml({aiAgentTask}));
  // The message carries the address of a raw pointer, while the unique_ptr stays the owner; the
  // plugin must not free the stream.
  TMemoryStream* held = stream.get();
  TPluginArgList args;
  args.AddPointer(&held);
  EXPECT_TRUE(plugin->SendMessage(false, 1, args));
  EXPECT_EQ(1, FAgentTasks->Pulls());
}

TEST(PullRequestTest, ReadsTheServersPayload) {
  TMemoryStream payload;
  payload.WriteBuffer("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TPullRequest><Targets><option>aiAgentTask</option>"
                      "<option>aiClient</option></Targets></TPullRequest>");
  EXPECT_EQ((TQUILItemKinds{aiAgentTask, aiClient}), ReadPullRequest(payload));
}

} // namespace
} // namespace quil
