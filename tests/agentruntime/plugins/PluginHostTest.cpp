/*
 * Drives the plug-in manager and single plug-in objects against test libraries that lie beside the
 * test program and differ in what they export or do. The fixture's host handler writes down the
 * messages plug-ins send, so a test can read from ids and tags which plug-in ran and in what
 * order, while a question to the dynamic loader shows whether a library really left the process.
 * One derived fixture handles the messages on a loop with a thread of its own. Another stages
 * copies of a library with chosen owners and modes to test which files a host accepts.
 */
#include "agentruntime/plugins/UlvexPlugins.h"
#include "platform/PlatformPaths.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quil {
namespace {

namespace fs = std::filesystem;

// AKind is the part of the file name that tells the test libraries apart: "good" gives
// testplugin_good.mgp in the program's folder. A kind without a file still gives a path, which the
// tests of failing loads need.
std::string PluginPath(const std::string& AKind) {
  return (platform::ProgramDir() / ("testplugin_" + AKind + ".mgp")).string();
}

// Whether the library is mapped into the process.
bool IsMapped(const std::string& APath) {
  // RTLD_NOLOAD does not map the library; it gives a handle only when the library is already
  // there. That handle adds a reference of its own, so without the dlclose below the question
  // itself would keep the library mapped.
  void* handle = dlopen(APath.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr)
    return false;
  dlclose(handle);
  return true;
}

struct THostMessage {
  int32_t Id;
  std::string Text;
  bool operator==(const THostMessage&) const = default;
};

// A manager whose host records every message its plug-ins send.
class PluginHostTest : public ::testing::Test {
protected:
  // The handler reduces the arguments to one text: the first argument if it is a text, its decimal
  // form if it is an integer, otherwise nothing. It is copied into a string of the host, so the
  // record does not depend on memory of a plug-in that is unloaded later.
  PluginHostTest() {
    Manager->SetOnMessage([this](int32_t AMsgID, TPluginArgs AParams) {
      std::string text;
      if (!AParams.empty() && AParams[0].Type == ULVEX_ARG_TEXT)
        text = AParams[0].Value.Text;
      else if (!AParams.empty() && AParams[0].Type == ULVEX_ARG_INTEGER)
        text = std::to_string(AParams[0].Value.Integer);
      Messages.push_back({AMsgID, text});
      return true;
    });
  }

  // The good library reads its arguments by position: first the answer it gives to messages, then
  // the tag it puts into what it sends. A failed load is reported but does not end the test, so a
  // caller that needs the plug-in has to check the pointer.
  TUlvexPlugin* Load(const std::string& AKind, bool AAnswer = true, const std::string& ATag = "") {
    TPluginArgList args;
    args.AddBoolean(AAnswer).AddText(ATag);
    TUlvexPlugin* plugin = nullptr;
    EXPECT_TRUE(Manager->LoadPlugin(PluginPath(AKind), plugin, args)) << AKind;
    return plugin;
  }

  // Declared before Manager and so destroyed after it: plug-ins that send a message while the
  // manager unloads them still find the list alive.
  std::vector<THostMessage> Messages;
  std::unique_ptr<TUlvexPluginManager> Manager = std::make_unique<TUlvexPluginManager>();
};

TEST_F(PluginHostTest, LoadsTalksBothWaysAndUnloads) {
  TUlvexPlugin* plugin = Load("good", true, "A");
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(plugin->GetLoaded());
  EXPECT_EQ(plugin->GetFileName(), PluginPath("good"));
  EXPECT_EQ(plugin->GetPluginManager(), Manager.get());
  EXPECT_EQ(Manager->GetPluginCount(), 1);
  EXPECT_EQ(Manager->GetPlugin(0), plugin);

  EXPECT_TRUE(Manager->SendMessage(plugin, 5));
  EXPECT_TRUE(Manager->UnloadPlugin(plugin));
  // The good library answers message N with 1000 + N and sends 2000 when it is unloaded, both with
  // its tag. Message 5 therefore gives 1005, and the unload gives 2000.
  EXPECT_EQ(Messages, (std::vector<THostMessage>{{1005, "A"}, {2000, "A"}}));
  EXPECT_EQ(Manager->GetPluginCount(), 0);
  EXPECT_FALSE(IsMapped(PluginPath("good")));
}

TEST_F(PluginHostTest, RefusedLibrariesAreUnloadedAndNotListed) {
  // This leads to the good library, so the refusal can only come from the path being relative.
  const fs::path relative = fs::relative(PluginPath("good"), fs::current_path());
  const struct {
    std::string Path;
    int32_t LastWinError;
  } cases[] = {
      {PluginPath("NO_INIT"), 0},
      {PluginPath("CLEAR_FLAG"), 0},
      {PluginPath("NO_ABI"), ERROR_BAD_EXE_FORMAT},
      {PluginPath("BAD_ABI"), ERROR_BAD_EXE_FORMAT},
      {PluginPath("missing"), ERROR_MOD_NOT_FOUND},
      {relative.string(), ERROR_BAD_PATHNAME},
  };
  for (const auto& c : cases) {
    // Each path is tried twice: on a plug-in object directly, which shows its state and error
    // code, then through the manager, which must not list it.
    TUlvexPlugin plugin(Manager.get());
    EXPECT_FALSE(plugin.LoadPlugin(c.Path)) << c.Path;
    EXPECT_FALSE(plugin.GetLoaded()) << c.Path;
    EXPECT_FALSE(plugin.GetHandle().Loaded()) << c.Path;
    EXPECT_EQ(plugin.GetFileName(), "") << c.Path;
    EXPECT_EQ(plugin.GetLastWinError(), c.LastWinError) << c.Path;
    EXPECT_FALSE(plugin.ExecuteCommand("Echo")) << "a command of a refused library survived";

    // A pointer that is not null beforehand shows that a failed LoadPlugin leaves the caller's
    // variable alone. RequestService differs, as it sets the variable to null.
    TUlvexPlugin* kept = &plugin;
    EXPECT_FALSE(Manager->LoadPlugin(c.Path, kept)) << c.Path;
    EXPECT_EQ(kept, &plugin);
    EXPECT_EQ(Manager->GetPluginCount(), 0);
    EXPECT_FALSE(IsMapped(c.Path)) << c.Path;
  }
}

TEST_F(PluginHostTest, SecondLoadOfTheSameObjectIsRefused) {
  TUlvexPlugin plugin(Manager.get());
  ASSERT_TRUE(plugin.LoadPlugin(PluginPath("good")));
  // A different library is asked for here, so the file name checked next would give away a load
  // that replaced the first one.
  EXPECT_FALSE(plugin.LoadPlugin(PluginPath("NO_FINALIZE")));
  EXPECT_EQ(plugin.GetFileName(), PluginPath("good"));
}

TEST_F(PluginHostTest, SendMessageToAllCallsEveryPluginAndAndsTheAnswers) {
  EXPECT_TRUE(Manager->SendMessageToAll(1)) << "no plug-in";

  Load("good", true, "A");
  Load("good", false, "B");
  Load("good", true, "C");
  // B answers false, yet C still gets the message: the broadcast combines the answers without
  // stopping at the first false.
  EXPECT_FALSE(Manager->SendMessageToAll(7));
  EXPECT_EQ(Messages, (std::vector<THostMessage>{{1007, "A"}, {1007, "B"}, {1007, "C"}}));
}

TEST_F(PluginHostTest, PluginThatRaisesDoesNotStopTheBroadcast) {
  Load("good", true, "A");
  TUlvexPlugin* throwing = Load("throwing");
  Load("good", true, "C");
  // The plug-in that raises counts neither as a false answer nor as the end of the round: the
  // result stays true, and C, loaded after it, is reached.
  EXPECT_TRUE(Manager->SendMessageToAll(7));
  EXPECT_EQ(Messages, (std::vector<THostMessage>{{1007, "A"}, {1007, "C"}}));

  // Sent to this plug-in alone, the same failure does reach the caller.
  EXPECT_THROW(Manager->SendMessage(throwing, 7), EUlvexPluginError);
  // Its "Finalize" raises too: the library goes all the same.
  Manager->Delete(throwing);
  EXPECT_EQ(Manager->GetPluginCount(), 2);
  EXPECT_FALSE(IsMapped(PluginPath("throwing")));
}

TEST_F(PluginHostTest, MessagesToPluginsWithoutDoMessageOrNotLoadedAnswerFalse) {
  TUlvexPlugin* silent = Load("NO_DOMESSAGE");
  EXPECT_FALSE(Manager->SendMessage(silent, 1));
  EXPECT_FALSE(Manager->SendMessage(nullptr, 1));
  TUlvexPlugin idle(Manager.get());
  EXPECT_FALSE(idle.SendMessage(false, 1));
  EXPECT_FALSE(idle.UnloadPlugin());
}

TEST_F(PluginHostTest, PluginWithoutFinalizeUnloadsWithTrue) {
  TUlvexPlugin plugin(Manager.get());
  ASSERT_TRUE(plugin.LoadPlugin(PluginPath("NO_FINALIZE")));
  EXPECT_TRUE(plugin.UnloadPlugin());
  EXPECT_FALSE(plugin.GetLoaded());
  EXPECT_EQ(plugin.GetFileName(), "");
  EXPECT_FALSE(IsMapped(PluginPath("NO_FINALIZE")));
}

TEST_F(PluginHostTest, CommandsOfPlugins) {
  TUlvexPlugin* plugin = Load("good");
  TPluginArgList args;
  args.AddInteger(42);

  // SendCommand takes an index or a pointer. Only index 0 exists here, so 1 and -1 fail, just as a
  // null pointer, a blank name and a name in other letter case do.
  EXPECT_TRUE(Manager->SendCommand(0, "Echo", args));
  EXPECT_TRUE(Manager->SendCommand(plugin, "Echo", args));
  EXPECT_FALSE(Manager->SendCommand(1, "Echo", args));
  EXPECT_FALSE(Manager->SendCommand(-1, "Echo", args));
  EXPECT_FALSE(Manager->SendCommand(nullptr, "Echo", args));
  EXPECT_FALSE(Manager->SendCommand(plugin, "  ", args));
  EXPECT_FALSE(Manager->SendCommand(plugin, "echo", args)) << "names keep their case";
  EXPECT_EQ(Messages, (std::vector<THostMessage>{{3000, "42"}, {3000, "42"}}));

  // Registering a name twice: the plug-in hears false, the host's caller an error.
  EXPECT_FALSE(Manager->SendMessage(plugin, 99));
  try {
    plugin->RegisterCommand("Echo", [](TUlvexPlugin&, TPluginArgs) { return true; });
    FAIL() << "a duplicate command was accepted";
  } catch (const EUlvexPluginError& e) {
    EXPECT_STREQ(e.what(), "Command already registered");
  }

  // A command may also come from the host. args still holds its single integer, so the size check
  // gives true; after UnregisterCommand the same call finds nothing and gives false.
  plugin->RegisterCommand("Host", [](TUlvexPlugin&, TPluginArgs AArgs) { return AArgs.size() == 1; });
  EXPECT_TRUE(plugin->ExecuteCommand("Host", args));
  plugin->UnregisterCommand("Host");
  EXPECT_FALSE(plugin->ExecuteCommand("Host", args));
}

TEST_F(PluginHostTest, GetPluginOutOfRangeIsNull) {
  Load("good");
  EXPECT_EQ(Manager->GetPlugin(-1), nullptr);
  EXPECT_EQ(Manager->GetPlugin(Manager->GetPluginCount()), nullptr);
  EXPECT_NE(Manager->GetPlugin(0), nullptr);
}

TEST_F(PluginHostTest, ServiceRequestedTwiceCountsTwice) {
  const std::string path = PluginPath("good");
  // Same folder, but the file name in capitals: the second request has to find the running service
  // by a comparison that ignores case.
  const std::string upper = (fs::path(path).parent_path() / "TESTPLUGIN_GOOD.MGP").string();
  TUlvexPlugin* first = nullptr;
  TUlvexPlugin* second = nullptr;
  ASSERT_TRUE(Manager->RequestService(path, first));
  ASSERT_TRUE(Manager->RequestService(upper, second));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetUsageCounter(), 2);
  EXPECT_EQ(Manager->GetPluginCount(), 1);

  // The counter goes 2, 1, 0. The first drop only lowers it, the second unloads the library and
  // takes it off the list, and the third has nothing left to drop and answers false.
  EXPECT_TRUE(Manager->DropService(first));
  EXPECT_TRUE(IsMapped(path));
  EXPECT_EQ(Manager->GetPluginCount(), 1);
  EXPECT_TRUE(Manager->DropService(first));
  EXPECT_FALSE(IsMapped(path));
  EXPECT_EQ(Manager->GetPluginCount(), 0);
  EXPECT_FALSE(Manager->DropService(first));

  // Set to something other than null first, so the check proves that a failed request clears the
  // variable.
  TUlvexPlugin* none = first;
  EXPECT_FALSE(Manager->RequestService(PluginPath("NO_INIT"), none));
  EXPECT_EQ(none, nullptr);
}

TEST_F(PluginHostTest, FreeingTheManagerWithServicesLeavesNoEntryBehind) {
  TUlvexPlugin* service = nullptr;
  ASSERT_TRUE(Manager->RequestService(PluginPath("good"), service));
  // Overwriting the first pointer loses nothing, because the manager owns both services. Its reset
  // below has to unload them together with the plain plug-in, even though the Finalize of this one
  // raises.
  ASSERT_TRUE(Manager->RequestService(PluginPath("throwing"), service));
  Load("good", true, "plain");
  Manager.reset();
  EXPECT_FALSE(IsMapped(PluginPath("good")));
  EXPECT_FALSE(IsMapped(PluginPath("throwing")));

  // A new request loads afresh rather than finding the freed plug-in.
  TUlvexPluginManager other;
  TUlvexPlugin* fresh = nullptr;
  ASSERT_TRUE(other.RequestService(PluginPath("good"), fresh));
  EXPECT_EQ(fresh->GetUsageCounter(), 1);
  EXPECT_EQ(fresh->GetPluginManager(), &other);
  EXPECT_TRUE(other.DropService(fresh));
}

TEST_F(PluginHostTest, ManagerUnloadsLastLoadedFirst) {
  Load("good", true, "A");
  Load("good", true, "B");
  Load("good", true, "C");
  EXPECT_TRUE(Manager->UnloadAllPlugins());
  EXPECT_EQ(Messages, (std::vector<THostMessage>{{2000, "C"}, {2000, "B"}, {2000, "A"}}));
}

TEST_F(PluginHostTest, ThousandLoadUnloadCycles) {
  // Without a handler nothing is recorded; otherwise each round would add a 1001 and a 2000 to
  // Messages.
  Manager->SetOnMessage(nullptr);
  for (int i = 0; i < 1000; ++i) {
    TUlvexPlugin* plugin = nullptr;
    ASSERT_TRUE(Manager->LoadPlugin(PluginPath("good"), plugin)) << i;
    ASSERT_TRUE(Manager->SendMessage(plugin, 1)) << i;
    Manager->Delete(plugin);
  }
  EXPECT_EQ(Manager->GetPluginCount(), 0);
  EXPECT_FALSE(IsMapped(PluginPath("good")));
}

// A library kept mapped stays so between loads and follows the file its name leads to; a file
// replaced while another plug-in still runs the old mapping is kept only once a load maps it.
TEST_F(PluginHostTest, KeptLibrariesFollowTheFileTheirNameLeadsTo) {
  test::TempDir dir;
  const std::string file = (dir / "kept.mgp").string();
  fs::copy_file(PluginPath("good"), file);
  Manager->SetKeepLibrariesMapped(true);
  // The fixture's Load only reaches the libraries beside the program. This one loads the copy in
  // the temporary folder, whose file can be exchanged.
  const auto load = [&](const std::string& ATag) {
    TPluginArgList args;
    args.AddBoolean(true).AddText(ATag);
    TUlvexPlugin* plugin = nullptr;
    EXPECT_TRUE(Manager->LoadPlugin(file, plugin, args)) << ATag;
    return plugin;
  };
  Manager->Delete(load("A"));
  EXPECT_TRUE(IsMapped(file));
  TUlvexPlugin* running = load("B");
  // The new file has no "Finalize": an unload that tells the host ran the old code.
  fs::copy_file(PluginPath("NO_FINALIZE"), dir / "next.mgp");
  // A rename puts another file under the name and leaves the old one, which "B" has mapped,
  // untouched. Copying over it would change the code that is running.
  fs::rename(dir / "next.mgp", file);
  Manager->Delete(load("C")); // the loader hands out what "B" runs
  Manager->Delete(running);
  // All three sent 2000, so "C" too ran the old code, although the name already led to the new
  // file.
  EXPECT_EQ(Messages, (std::vector<THostMessage>{{2000, "A"}, {2000, "C"}, {2000, "B"}}));
  Messages.clear();
  // Nothing runs the old mapping any more, so "D" and "E" get the new file. Neither sends 2000, as
  // that library has no Finalize.
  Manager->Delete(load("D"));
  Manager->Delete(load("E"));
  EXPECT_TRUE(Messages.empty());
  Manager->ReleaseLibrary(file);
  EXPECT_FALSE(IsMapped(file));
}

// --- messages handled on the host's loop ------------------------------------------------------

// A manager whose messages run on a loop thread of the test, as the service's run on its main
// loop. Only the loop touches Messages, and the list of plug-ins.
class PluginMessageLoopTest : public PluginHostTest {
protected:
  // Replaces the manager made by the base class with one bound to Loop. The handler has to be set
  // again because the first one went with the old manager; this one also counts calls that arrive
  // on a wrong thread.
  PluginMessageLoopTest() {
    Manager = std::make_unique<TUlvexPluginManager>(&Loop);
    Manager->SetOnMessage([this](int32_t AMsgID, TPluginArgs AParams) {
      if (!Loop.IsLoopThread())
        ++OffLoop;
      std::string text;
      if (!AParams.empty() && AParams[0].Type == ULVEX_ARG_TEXT)
        text = AParams[0].Value.Text;
      Messages.push_back({AMsgID, text});
      // as the service does with messages it does not know: on to every plug-in
      if (AMsgID < 1000)
        Manager->SendMessageToAll(AMsgID);
      return true;
    });
  }
  // A std::thread destroyed while still joinable ends the program, so the loop is stopped here
  // even when a test leaves early through a failed ASSERT.
  ~PluginMessageLoopTest() override { StopLoop(); }

  void StartLoop() {
    LoopThread = std::thread([this] { Loop.Run(); });
  }
  void StopLoop() {
    if (!LoopThread.joinable())
      return;
    Loop.Quit();
    LoopThread.join();
  }
  // What the loop is given after this has run.
  void Flush() {
    // Send returns only after the loop has run the empty function, and what was queued before it
    // has run by then.
    ASSERT_TRUE(Loop.Send([] {}));
  }

  platform::TMainLoop Loop;
  std::thread LoopThread;
  std::atomic<int> OffLoop{0};
};

TEST_F(PluginMessageLoopTest, AMessageFromAnotherThreadRunsOnTheLoopWithItsTextCopied) {
  StartLoop();
  TUlvexPlugin* plugin = nullptr;
  ASSERT_TRUE(Loop.Send([&] { plugin = Load("good", true, "A"); }));
  ASSERT_NE(plugin, nullptr);
  std::thread([&] {
    TPluginArgList args;
    args.AddText("from a plug-in thread");
    EXPECT_FALSE(plugin->SendMessageToHost(4000, args)) << "answered before it is handled";
    // the sender's text is gone before the loop reads it
  }).join();
  Flush();
  // on the loop itself a message is handled at once, with the handler's answer
  EXPECT_TRUE(Loop.Send([&] { EXPECT_TRUE(plugin->SendMessageToHost(4001)); }));
  EXPECT_EQ(Messages, (std::vector<THostMessage>{{4000, "from a plug-in thread"}, {4001, ""}}));
  EXPECT_EQ(OffLoop, 0);
  // The manager belongs to the base class and is destroyed after Loop. Clearing it here lets the
  // plug-in send its last message while the loop still runs.
  EXPECT_TRUE(Loop.Send([&] { Manager->Clear(); }));
}

// Plug-in threads keep sending while the loop unloads the plug-ins their messages go to.
TEST_F(PluginMessageLoopTest, MessagesSentWhileThePluginsUnloadMeetNoHalfErasedList) {
  StartLoop();
  ASSERT_TRUE(Loop.Send([&] {
    for (const char* tag : {"A", "B", "C", "D"})
      Load("good", true, tag);
  }));
  constexpr int kSenders = 4;
  constexpr int kEach = 200;
  // sends as a plug-in's thread would, through a plug-in object of the manager that stays
  TUlvexPlugin sender(Manager.get());
  std::atomic<int> started{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i)
    senders.emplace_back([&] {
      // Counting up before the first message lets the test wait until all senders run, so that
      // sending and unloading overlap.
      ++started;
      for (int j = 0; j < kEach; ++j)
        sender.SendMessageToHost(7);
    });
  while (started < kSenders)
    std::this_thread::yield();
  bool unloaded = false;
  // As a task of the loop, the unload runs between two messages and not in the middle of a
  // broadcast, which is what keeps the list whole.
  ASSERT_TRUE(Loop.Send([&] { unloaded = Manager->UnloadAllPlugins(); }));
  for (auto& thread : senders)
    thread.join();
  Flush();
  EXPECT_TRUE(unloaded);
  EXPECT_EQ(Manager->GetPluginCount(), 0);
  EXPECT_EQ(OffLoop, 0);
  // Only the 7s and the 2000s have a fixed number. How many 1007 answers come back depends on how
  // many plug-ins were still loaded when each 7 was handled.
  EXPECT_EQ(std::count(Messages.begin(), Messages.end(), THostMessage{7, ""}), kSenders * kEach);
  EXPECT_EQ(std::count_if(Messages.begin(), Messages.end(), [](const auto& M) { return M.Id == 2000; }), 4);
}

TEST_F(PluginMessageLoopTest, AMessageStillOnItsWayWhenTheManagerGoesIsDropped) {
  TUlvexPlugin sender(Manager.get());
  // the loop does not run yet: the message waits in it
  std::thread([&] { sender.SendMessageToHost(4000); }).join();
  // The queued message was meant for this manager. When the loop starts afterwards, the message
  // must not reach the handler any more.
  Manager.reset();
  StartLoop();
  Flush();
  EXPECT_TRUE(Messages.empty());
}

// --- who may have written the code a root host runs -----------------------------------------

class PluginTrustTest : public PluginHostTest {
protected:
  // A copy of the good plug-in in a folder of its own.
  fs::path Stage(const std::string& AName) {
    fs::path dir = Dir / AName;
    fs::create_directories(dir);
    // Modes are set outright so that the umask of whoever runs the test has no say. 0755 lets only
    // the owner write, and the tests then loosen one thing at a time.
    fs::permissions(dir, fs::perms(0755));
    fs::path file = dir / "plugin.mgp";
    fs::copy_file(PluginPath("good"), file);
    fs::permissions(file, fs::perms(0755));
    return file;
  }
  test::TempDir Dir;
};

TEST_F(PluginTrustTest, CheckNamesTheOffendingFileOrFolder) {
  const uid_t me = ::geteuid();
  const fs::path safe = Stage("safe");
  // An empty result accepts the file; any other text is the reason for refusing it. The second
  // argument is the user expected to own it, so the same file fails when me + 1 is asked for.
  EXPECT_EQ(CheckPluginFileTrust(safe, me), "");
  EXPECT_NE(CheckPluginFileTrust(safe, me + 1).find("is owned by user"), std::string::npos);

  const fs::path groupWritable = Stage("group");
  // 0775 adds the group's write bit to the file while its folder stays at 0755, so the reason has
  // to name the file.
  fs::permissions(groupWritable, fs::perms(0775));
  EXPECT_NE(CheckPluginFileTrust(groupWritable, me).find("file"), std::string::npos);

  const fs::path openFolder = Stage("open");
  // The file itself keeps 0755. Whoever can write in the folder can put another file in its place,
  // so the folder alone is reason enough.
  fs::permissions(openFolder.parent_path(), fs::perms(0777));
  EXPECT_NE(CheckPluginFileTrust(openFolder, me).find("folder"), std::string::npos);

  fs::create_directories(Dir / "links");
  fs::permissions(Dir / "links", fs::perms(0755));
  fs::create_symlink(openFolder, Dir / "links" / "plugin.mgp");
  EXPECT_NE(CheckPluginFileTrust(Dir / "links" / "plugin.mgp", me), "") << "a link is judged by its target";
  fs::create_directory_symlink(openFolder.parent_path(), Dir / "links" / "open");
  EXPECT_NE(CheckPluginFileTrust(Dir / "links" / "open" / "plugin.mgp", me).find("folder"), std::string::npos)
      << "the folder is the one the name leads to";
  // The name passes through the open folder, but ".." leads out again. What counts is the folder
  // it ends in, and that one is still at 0755.
  EXPECT_EQ(CheckPluginFileTrust(openFolder.parent_path() / ".." / "safe" / "plugin.mgp", me), "");
  EXPECT_NE(CheckPluginFileTrust(Dir / "missing.mgp", me), "");
}

TEST_F(PluginTrustTest, RootHostRefusesFilesOthersCanChange) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "the host checks ownership only when it runs as root";
  const fs::path safe = Stage("safe");
  const fs::path groupWritable = Stage("group");
  fs::permissions(groupWritable, fs::perms(0775));
  const fs::path othersWritable = Stage("others");
  fs::permissions(othersWritable, fs::perms(0757));
  const fs::path foreign = Stage("foreign");
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  const fs::path openFolder = Stage("open");
  fs::permissions(openFolder.parent_path(), fs::perms(0777));
  const fs::path foreignFolder = Stage("foreignfolder");
  ASSERT_EQ(::chown(foreignFolder.parent_path().c_str(), 65534, 65534), 0);

  for (const fs::path& file : {groupWritable, othersWritable, foreign, openFolder, foreignFolder}) {
    TUlvexPlugin* plugin = nullptr;
    EXPECT_FALSE(Manager->LoadPlugin(file.string(), plugin)) << file;
    EXPECT_FALSE(IsMapped(file.string())) << file;
    // The manager only answers false; a plug-in object used directly gives the error code as well.
    TUlvexPlugin probe(Manager.get());
    EXPECT_FALSE(probe.LoadPlugin(file.string()));
    EXPECT_EQ(probe.GetLastWinError(), ERROR_ACCESS_DENIED) << file;
  }
  // The same host takes the unchanged copy, so the refusals above come from owners and modes and
  // not from the temporary folder.
  TUlvexPlugin* plugin = nullptr;
  EXPECT_TRUE(Manager->LoadPlugin(safe.string(), plugin));
}

TEST_F(PluginTrustTest, FailuresAreLoggedWithTheWindowsTexts) {
  test::TLogCapture capture;
  TUlvexPlugin missing(Manager.get());
  EXPECT_FALSE(missing.LoadPlugin(PluginPath("missing")));
  std::string text = capture.Text();
  EXPECT_NE(text.find("Error: The specified module could not be found (126)"), std::string::npos) << text;

  // A missing file is logged for any user, so the skip comes only here, before the part that needs
  // root.
  if (::geteuid() != 0)
    GTEST_SKIP() << "the host refuses files only when it runs as root";
  const fs::path groupWritable = Stage("group");
  fs::permissions(groupWritable, fs::perms(0775));
  TUlvexPlugin refused(Manager.get());
  EXPECT_FALSE(refused.LoadPlugin(groupWritable.string()));
  text = capture.Text();
  EXPECT_NE(text.find("Refusing plugin: "), std::string::npos) << text;
  EXPECT_NE(text.find("Error: Access is denied (5)"), std::string::npos) << text;
}

} // namespace
} // namespace quil
