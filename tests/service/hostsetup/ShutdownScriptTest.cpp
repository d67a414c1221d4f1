/*
 * Checks how the service registers its shutdown script in the local machine registry, how it
 * learns of group policy saves, and two service setup helpers. The policy writes the program into
 * three script roots beside scripts of others, and the entries in a root stay numbered from 0
 * without gaps. A notifier tells its subscribers about saves, either when polled or from a watch
 * once started, and the subscriber registers the script again. Service start and stop take the
 * same notifier, so that the service's own saves are not reported back to it.
 */
#include "service/hostsetup/ShutdownScript.h"
#include "service/hostsetup/SystemServices.h"

#include "platform/PlatformPaths.h"
#include "platform/windows/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace quil;

namespace {

const std::string Program = "/opt/quil/Vesper";

std::string PolicyKey() {
  return std::string("\\SOFTWARE\\QuilTest\\GP\\") + testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The first field is empty for the machine's own script roots; a script inside a policy object has
// that object's machine key there. These tests use roots 0 to 2.
TScriptLocation At(int ARoot) {
  return {"", ARoot, TScriptKind::Shutdown};
}

// Writes the entry straight into the registry, as another program would. The caller picks the next
// unused number so that the sequence has no gap.
void AddForeign(const TScriptLocation& AWhere, int ANumber, const std::string& AScript) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(AWhere.PolicyObjectKey() + "\\" + std::to_string(ANumber), true));
  reg.WriteString("Script", AScript);
  reg.WriteString("Parameters", "");
}

std::string ScriptAt(const TScriptLocation& AWhere, int ANumber) {
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  if (!reg.OpenKeyReadOnly(AWhere.PolicyObjectKey() + "\\" + std::to_string(ANumber)))
    return "(none)";
  return reg.ReadString("Script");
}

bool Exists(const std::string& AKey) {
  return TRegistry(HKEY_LOCAL_MACHINE, KEY_READ).KeyExists(AKey);
}

// Every test starts from a machine without scripts.
class ShutdownScript : public testing::Test {
protected:
  // The script roots are shared by all tests, unlike the policy key, which is named after the
  // test. A root that does not exist is no error here.
  void SetUp() override {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    for (const char* root : ScriptRoots)
      (void)reg.DeleteKey(root);
  }
  TShutdownScriptPolicy FPolicy{TGroupPolicyObject(PolicyKey()), Program};
};

} // namespace

TEST_F(ShutdownScript, RegistersBesideForeignScriptsOnceAndRemovesKeepingNumbersContiguous) {
  ASSERT_TRUE(EnsurePolicyObjectKey(At(2)));
  AddForeign(At(2), 0, "C:\\a.cmd");
  AddForeign(At(2), 1, "C:\\b.cmd");
  ASSERT_TRUE(FPolicy.RegisterShutdownScript());
  ASSERT_TRUE(FPolicy.RegisterShutdownScript());
  // The second registration found the entry at number 2 and added nothing, so number 3 is still
  // missing.
  EXPECT_EQ(ScriptAt(At(2), 2), Program);
  EXPECT_EQ(ScriptAt(At(2), 3), "(none)");
  for (int root : {0, 1})
    EXPECT_EQ(ScriptAt(At(root), 0), Program) << root;
  TRegistry values(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(values.OpenKeyReadOnly(At(0).PolicyObjectKey()));
  EXPECT_EQ(values.ReadString("GPO-ID"), "LocalGPO");
  EXPECT_EQ(values.ReadString("FileSysPath"), "C:\\\\WINDOWS\\\\System32\\\\GroupPolicy\\\\Machine");

  // Matching ignores case.
  EXPECT_EQ(FindScript(At(2), "/OPT/QUIL/vesper", ""), 2);
  // The parameters are part of the match, and the script was registered with none.
  EXPECT_EQ(FindScript(At(2), Program, "-x"), -1);

  // Removing a script in the middle moves the later ones down.
  AddForeign(At(2), 3, "C:\\c.cmd");
  // Before the call the order is a, b, Program, c. Afterwards Program has moved from 2 to 1 and c
  // from 3 to 2.
  ASSERT_TRUE(RemoveScript(At(2), "c:\\B.CMD", ""));
  EXPECT_EQ(ScriptAt(At(2), 1), Program);
  EXPECT_EQ(ScriptAt(At(2), 2), "C:\\c.cmd");
  EXPECT_EQ(ScriptAt(At(2), 3), "(none)");

  ASSERT_TRUE(FPolicy.UnregisterShutdownScript());
  EXPECT_EQ(ScriptAt(At(2), 0), "C:\\a.cmd");
  EXPECT_EQ(ScriptAt(At(2), 1), "C:\\c.cmd");
  // The key stays because the two foreign scripts are still in it.
  EXPECT_TRUE(Exists(At(2).PolicyObjectKey()));
  // Roots that held only the service's script lose their keys.
  for (int root : {0, 1}) {
    EXPECT_FALSE(Exists(At(root).PolicyObjectKey())) << root;
    EXPECT_FALSE(Exists(At(root).KindKey())) << root;
  }
  EXPECT_TRUE(FPolicy.UnregisterShutdownScript()) << "nothing to remove is success";
}

TEST_F(ShutdownScript, AFullRootRefusesTheScript) {
  ASSERT_TRUE(EnsurePolicyObjectKey(At(2)));
  TRegistry reg(HKEY_LOCAL_MACHINE);
  // The highest number is itself usable, so the loop includes it. An empty key is enough to occupy
  // a number.
  for (int i = 0; i <= MaxScriptNumber; ++i)
    ASSERT_TRUE(reg.CreateKey(At(2).PolicyObjectKey() + "\\" + std::to_string(i)));
  EXPECT_EQ(FindFreeScriptNumber(At(2)), -1);
  // Roots 0 and 1 still have room, but one full root makes the whole registration fail.
  EXPECT_FALSE(FPolicy.RegisterShutdownScript());
}

TEST_F(ShutdownScript, ServiceStartWritesThePolicyAndStopUnregisters) {
  TGroupPolicyObject gpo(PolicyKey());
  // A script left in the policy object by an older version goes.
  const TScriptLocation inPolicy{gpo.MachineKey(), 1, TScriptKind::Shutdown};
  ASSERT_TRUE(EnsurePolicyObjectKey(inPolicy));
  AddForeign(inPolicy, 0, Program);

  TGroupPolicyNotifier notifier(gpo);
  FPolicy.ServiceStart(notifier);
  EXPECT_EQ(ScriptAt(inPolicy, 0), "(none)");
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(
      reg.OpenKeyReadOnly(gpo.MachineKey() + "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\policies\\system"));
  EXPECT_EQ(reg.ReadInteger("MaxGPOScriptWait"), 0);
  EXPECT_EQ(reg.ReadInteger("HideShutdownScripts"), 0);
  ASSERT_TRUE(reg.OpenKeyReadOnly(gpo.MachineKey() + "\\SYSTEM\\CurrentControlSet\\Services\\gpsvc"));
  // The value is in milliseconds: 24 hours of 3600 seconds, times 1000.
  EXPECT_EQ(reg.ReadInteger("PreshutdownTimeout"), 86400000);
  for (int root : {0, 1, 2})
    EXPECT_EQ(ScriptAt(At(root), 0), Program) << root;

  FPolicy.ServiceStop(notifier);
  for (int root : {0, 1, 2})
    EXPECT_FALSE(Exists(At(root).KindKey())) << root;
  // Else the first poll answers the service's own settings by registering the script again,
  // which takes it away for a moment.
  EXPECT_FALSE(notifier.Poll()) << "the start's own saves count as a change";
}

// Runs in a child process and saves the policy object without changing a setting, so the save
// alone is the signal.
QUIL_CHILD_MAIN(SaveGroupPolicy) {
  TGroupPolicyObject(AArgs.at(0)).Save(true);
  return 0;
}

TEST_F(ShutdownScript, AChangeByAnotherProcessReRegistersTheScript) {
  TGroupPolicyObject gpo(PolicyKey());
  TGroupPolicyNotifier notifier(gpo);
  int changes = 0;
  notifier.Subscribe([&] {
    ++changes;
    FPolicy.GroupPolicyChanged();
  });
  EXPECT_FALSE(notifier.Poll());
  // The key is passed along so that the child saves the same policy object this notifier observes.
  ASSERT_EQ(test::RunChild("SaveGroupPolicy", {PolicyKey()}), 0);
  // A policy refresh removed the script; the first poll after the change brings it back.
  EXPECT_TRUE(notifier.Poll());
  EXPECT_FALSE(notifier.Poll());
  EXPECT_EQ(changes, 1);
  // This test never registers the script itself, so finding it shows that the callback did.
  EXPECT_EQ(ScriptAt(At(1), 0), Program);
}

TEST_F(ShutdownScript, AStartedWatchTellsASaveByAnotherProcessWithoutPollingAndStopsAtOnce) {
  TGroupPolicyObject gpo(PolicyKey());
  // An interval no test outlasts: only the notice of the store's write can tell the save.
  TGroupPolicyNotifier notifier(gpo, nullptr, std::chrono::hours(1));
  // Guards changes, which the watch's callback writes while the test waits on it.
  std::mutex lock;
  std::condition_variable told;
  int changes = 0;
  notifier.Subscribe([&] {
    std::lock_guard guard(lock);
    ++changes;
    told.notify_all();
  });
  notifier.Start();
  ASSERT_EQ(test::RunChild("SaveGroupPolicy", {PolicyKey()}), 0);
  {
    std::unique_lock guard(lock);
    // The predicate also covers a notice that came before the wait began. The limit of 60 seconds
    // is far below the one-hour interval, so a poll cannot satisfy it.
    EXPECT_TRUE(told.wait_for(guard, std::chrono::seconds(60), [&] { return changes > 0; }));
  }
  // Stop comes before the unlocked read of changes. It is also needed before the test ends, since
  // the callback uses locals that are destroyed earlier than the notifier.
  notifier.Stop();
  EXPECT_EQ(changes, 1);
}

TEST(ServiceAfterInstall, WritesTheDescriptionOnlyForAnInstalledService) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.CreateKey("\\SYSTEM\\CurrentControlSet\\Services\\QuilTestService"));
  ServiceAfterInstall("QuilTestService", "Quil agent");
  // For a service without a key nothing may be created, or the registry would show a service that
  // is not installed.
  ServiceAfterInstall("QuilMissingService", "Quil agent");
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\SYSTEM\\CurrentControlSet\\Services\\QuilTestService"));
  EXPECT_EQ(reg.ReadString("Description"), "Quil agent");
  EXPECT_FALSE(reg.KeyExists("\\SYSTEM\\CurrentControlSet\\Services\\QuilMissingService"));
}

TEST(SystemServices, TheNotifierAndThePolicyAreSingletons) {
  TContainer container;
  RegisterShutdownScriptServices(container, nullptr);
  container.Build();
  // Start and stop must get the same notifier, because it remembers which saves were already seen.
  EXPECT_EQ(container.Resolve<TGroupPolicyNotifier>(), container.Resolve<TGroupPolicyNotifier>());
  EXPECT_EQ(container.Resolve<TShutdownScriptPolicy>()->Program(), (platform::ProgramDir() / "Vesper").string());
}
