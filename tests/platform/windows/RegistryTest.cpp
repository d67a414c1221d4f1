/*
 * Exercises the registry that is kept in an SQLite file, through TRegistry and TRegistryBatch.
 * Listeners empty both hives before each test of the suite, because the store outlives a single
 * test. Many cases write through TWritable, let it go out of scope and read back through a fresh
 * TRegistry. Later ones use threads, or child processes synchronised over FIFOs, to check
 * concurrent writes and a kill in mid-write. The last two point QUIL_REGISTRY at stores of their
 * own and put the former path back at the end.
 */
#include "platform/windows/Registry.h"

#include "platform/PlatformPaths.h"
#include "tests/platform/windows/Fifo.h"
#include "tests/support/FakeSyslog.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <sqlite3.h>
#include <thread>

using namespace quil;
using testing::ElementsAre;

namespace {

const std::string QuilKey = "Software\\Ulvex\\Quil";

// A registry object on HKLM with the key open for writing.
struct TWritable {
  TRegistry Reg{HKEY_LOCAL_MACHINE};
  // The true asks for the key to be created when absent, which an emptied store needs. EXPECT is
  // used since GoogleTest's ASSERT macros return from the function and cannot stand in a
  // constructor.
  explicit TWritable(const std::string& AKey = QuilKey) { EXPECT_TRUE(Reg.OpenKey(AKey, true)); }
};

// Every case starts from an empty store, whichever ran before it in this process.
class TFreshStore : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& AInfo) override {
    // A listener hears of every test in the binary, so tests of other suites are passed over here.
    if (std::string_view(AInfo.test_suite_name()) != "Registry")
      return;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      TRegistry registry(root);
      if (!registry.OpenKey("\\", false))
        continue;
      // The open key is the root of the hive, so these are the top-level keys. DeleteKey takes a
      // whole subtree, so removing them clears everything below.
      for (const std::string& key : registry.GetKeyNames())
        (void)registry.DeleteKey("\\" + key);
    }
  }
};
// The initialiser runs during static initialisation, before main starts the tests. GoogleTest's
// listener list takes ownership of the object, so nothing here deletes it.
const bool kFreshStore = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshStore);
  return true;
}();

// Returning the message lets one comparison tell a type mismatch from a missing value. Exceptions
// of other types pass through and fail the test.
std::string ReadErrorOf(const std::function<void()>& ARead) {
  try {
    ARead();
  } catch (const ERegistryException& e) {
    return e.Message();
  }
  return "no error";
}

// The store is one per test process: every test of the suite starts from an empty one.
class TEmptyStoreForEachTest final : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& ATest) override {
    if (std::string_view(ATest.test_suite_name()) != "Registry")
      return;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      TRegistry reg(root);
      if (!reg.OpenKey("\\", false))
        continue;
      for (const std::string& key : reg.GetKeyNames())
        (void)reg.DeleteKey("\\" + key);
    }
  }
};
// Append returns nothing, so the comma expression supplies the true that initialises the constant.
const bool kEmptyStoreForEachTest =
    (testing::UnitTest::GetInstance()->listeners().Append(new TEmptyStoreForEachTest), true);

} // namespace

TEST(Registry, KeysAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
  {
    TWritable w;
    w.Reg.WriteInteger("DebugEnabled", 1);
    // This finds the value made one line above, so the data becomes 2 while the name stays
    // DebugEnabled.
    w.Reg.WriteInteger("DEBUGENABLED", 2);
  }
  TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ | KEY_WOW64_32KEY);
  ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\ULVEX\\QUIL"));
  EXPECT_EQ(reg.ReadDWordValue("debugenabled"), 2u);
  EXPECT_THAT(reg.GetValueNames(), ElementsAre("DebugEnabled"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\ulvex"));
  EXPECT_THAT(reg.GetKeyNames(), ElementsAre("Quil"));
  // The path comes back as the caller spelled it, without the leading backslash, whereas
  // GetKeyNames above gives the stored spelling.
  EXPECT_EQ(reg.CurrentPath(), "software\\ulvex");
}

TEST(Registry, ReadsCheckTheValueType) {
  {
    TWritable w;
    w.Reg.WriteString("Text", "host:7000");
    w.Reg.WriteExpandString("Expand", "%TEMP%\\x");
    w.Reg.WriteInteger("Number", -2);
    w.Reg.WriteQWord("Big", 0x1122334455667788ull);
    w.Reg.WriteMultiString("List", {"a", "", "b"});
    w.Reg.WriteBinaryData("Bytes", "\x01\x02", 2);
    w.Reg.WriteRegNone("None", {});
  }
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(QuilKey));

  EXPECT_EQ(reg.ReadStringValue("Text"), "host:7000");
  EXPECT_EQ(reg.ReadStringValue("Expand"), "%TEMP%\\x");
  // The signed -2 keeps its 32 bits and reads back unsigned as 0xFFFFFFFE.
  EXPECT_EQ(reg.ReadDWordValue("Number"), 0xFFFFFFFEu);
  EXPECT_EQ(reg.ReadQWordValue("Big"), 0x1122334455667788ull);
  EXPECT_EQ(reg.ReadMultiStringValue("List"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(reg.ReadBytesValue("Bytes"), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(reg.ReadBytesValue("None", REG_NONE), std::vector<std::uint8_t>{});

  // A value of another type reads as absent.
  for (const char* name : {"Number", "Big", "List", "Bytes", "None", "Missing"})
    EXPECT_EQ(reg.ReadStringValue(name), std::nullopt) << name;
  for (const char* name : {"Text", "Big", "Bytes", "Missing"})
    EXPECT_EQ(reg.ReadDWordValue(name), std::nullopt) << name;
  EXPECT_EQ(reg.ReadQWordValue("Number"), std::nullopt);
  // Without REG_NONE as the second argument, ReadBytesValue does not accept a value of that type,
  // although the read above found it with empty data.
  EXPECT_EQ(reg.ReadBytesValue("None"), std::nullopt);

  EXPECT_EQ(reg.GetValueType("Big"), REG_QWORD);
  EXPECT_EQ(reg.GetValueType("Missing"), std::nullopt);
  EXPECT_EQ(reg.GetDataType("Number"), TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataType("List"), TRegDataType::rdUnknown);
  EXPECT_EQ(reg.GetDataSize("Text"), 20); // UTF-16 with its terminator
  // Each string takes its own terminator and the list one more: 2 + 1 + 2 + 1 = 6 UTF-16 units, or
  // 12 bytes.
  EXPECT_EQ(reg.GetDataSize("List"), 12);
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, DelphiReadsRaiseOnATypeMismatch) {
  {
    TWritable w;
    w.Reg.WriteString("Text", "1");
    w.Reg.WriteInteger("Flag", 1);
    w.Reg.WriteQWord("Big", 7);
    w.Reg.WriteFloat("When", 45000.25);
  }
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(QuilKey));
  // A missing value is an empty string for ReadString, while ReadInteger raises for one further
  // down. Callers cannot treat the two alike.
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_TRUE(reg.ReadBool("Flag"));
  // WriteFloat and ReadDateTime share one double. 45000.25 has an exact binary form, so comparing
  // for equality is sound.
  EXPECT_EQ(reg.ReadDateTime("When"), 45000.25);
  std::uint64_t big = 0;
  // The raw read accepts a REG_QWORD too and returns the number of bytes copied.
  EXPECT_EQ(reg.ReadBinaryData("Big", &big, sizeof(big)), 8);
  EXPECT_EQ(big, 7u);

  EXPECT_EQ(ReadErrorOf([&] { reg.ReadString("Flag"); }), "Invalid data type for 'Flag'");
  EXPECT_EQ(ReadErrorOf([&] { reg.ReadInteger("Text"); }), "Invalid data type for 'Text'");
  EXPECT_EQ(ReadErrorOf([&] { reg.ReadInteger("Missing"); }), "Failed to get data for 'Missing'");
  EXPECT_EQ(ReadErrorOf([&] { reg.ReadFloat("Flag"); }), "Invalid data type for 'Flag'");
  // The stored double takes eight bytes and this buffer holds four. The read must raise instead of
  // copying a part, and does so with the message for a wrong type.
  char small[4];
  EXPECT_EQ(ReadErrorOf([&] { reg.ReadBinaryData("When", small, 4); }), "Invalid data type for 'When'");
}

TEST(Registry, AWriteReplacesTypeAndData) {
  TWritable w;
  w.Reg.WriteString("LastPort", "2106");
  w.Reg.WriteInteger("LastPort", 2106);
  // A name holds one value of one type, so the string is gone once the integer is written, and the
  // strict read finds nothing of its type.
  EXPECT_EQ(w.Reg.ReadStringValue("LastPort"), std::nullopt);
  EXPECT_EQ(w.Reg.ReadInteger("LastPort"), 2106);
  EXPECT_THAT(w.Reg.GetValueNames(), ElementsAre("LastPort"));
}

TEST(Registry, TheDefaultValueHasTheEmptyName) {
  TWritable w;
  w.Reg.WriteString("", "default");
  w.Reg.WriteString("Other", "x");
  EXPECT_EQ(w.Reg.ReadString(""), "default");
  EXPECT_TRUE(w.Reg.DeleteValue(""));
  EXPECT_FALSE(w.Reg.ValueExists(""));
  EXPECT_TRUE(w.Reg.ValueExists("OTHER"));
  EXPECT_FALSE(w.Reg.DeleteValue("Missing"));
}

TEST(Registry, DeleteKeyRemovesTheWholeSubtreeAndNothingElse) {
  {
    TWritable w("Scripts\\Shutdown\\0\\0");
    w.Reg.WriteString("Script", "Vesper");
    ASSERT_TRUE(w.Reg.OpenKey("\\Scripts\\Shutdown\\0\\1", true));
    // This sibling starts with the same letters as the key to be deleted. A delete that matched on
    // the bare prefix Scripts\Shutdown, without the separator after it, would take Shutdown0 as
    // well.
    ASSERT_TRUE(w.Reg.OpenKey("\\Scripts\\Shutdown0", true));
    w.Reg.WriteString("Keep", "yes");
  }
  TRegistry reg(HKEY_LOCAL_MACHINE);
  // Neither the other case nor the trailing backslash keeps the key from being found.
  EXPECT_TRUE(reg.DeleteKey("SCRIPTS\\shutdown\\"));
  EXPECT_FALSE(reg.KeyExists("Scripts\\Shutdown\\0\\0"));
  EXPECT_FALSE(reg.KeyExists("Scripts\\Shutdown"));
  EXPECT_FALSE(reg.DeleteKey("Scripts\\Shutdown"));
  ASSERT_TRUE(reg.OpenKey("Scripts\\Shutdown0", false));
  EXPECT_EQ(reg.ReadString("Keep"), "yes");

  // A key created again under the old name starts empty.
  ASSERT_TRUE(reg.OpenKey("\\Scripts\\Shutdown\\0\\0", true));
  EXPECT_TRUE(reg.GetValueNames().empty());
}

TEST(Registry, AKeyDeletedWhileOpenTakesNoMoreValues) {
  TWritable w("Software\\Gone");
  TRegistry other(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(other.DeleteKey("Software\\Gone"));
  // The object still has the key open, but the write must raise instead of bringing the deleted
  // key back, which the KeyExists check below confirms.
  EXPECT_THROW(w.Reg.WriteString("X", "y"), ERegistryException);
  EXPECT_EQ(w.Reg.LastError(), ERROR_KEY_DELETED);
  EXPECT_FALSE(other.KeyExists("Software\\Gone"));
}

TEST(Registry, EnumeratesSubkeysByNameAndValuesInCreationOrder) {
  TWritable w("Root");
  for (const char* name : {"beta", "Alpha", "gamma", "10", "9"})
    ASSERT_TRUE(w.Reg.CreateKey(name));
  for (const char* name : {"Zulu", "alpha", "Mike"})
    w.Reg.WriteInteger(name, 0);
  // Names compare as text and not as numbers, so "10" comes before "9".
  EXPECT_THAT(w.Reg.GetKeyNames(), ElementsAre("10", "9", "Alpha", "beta", "gamma"));
  EXPECT_THAT(w.Reg.GetValueNames(), ElementsAre("Zulu", "alpha", "Mike"));
  EXPECT_TRUE(w.Reg.HasSubKeys());
  ASSERT_TRUE(w.Reg.OpenKey("gamma", false));
  EXPECT_EQ(w.Reg.CurrentPath(), "Root\\gamma");
  EXPECT_FALSE(w.Reg.HasSubKeys());
}

TEST(Registry, RelativePathsStartAtTheOpenKey) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\Ulvex", true));
  ASSERT_TRUE(reg.OpenKey("Quil\\Client", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Ulvex\\Quil\\Client");
  EXPECT_FALSE(reg.OpenKey("Software", false)); // looked for below the open key
  // A failed OpenKey must not close or move the key opened before it; otherwise later relative
  // calls would work on the wrong place.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Ulvex\\Quil\\Client");
  EXPECT_TRUE(reg.KeyExists("\\Software\\Ulvex\\Quil"));
  // With no key open, relative paths start at the root of the hive again, so the full path below
  // is found without a leading backslash.
  reg.CloseKey();
  EXPECT_FALSE(reg.KeyExists("SOFTWARE\\ULVEX\\QUIL\\SERVER\\"));
  EXPECT_TRUE(reg.KeyExists("Software\\Ulvex\\Quil\\Client\\"));
  // Without an open key a query just answers false, while a write raises.
  EXPECT_FALSE(reg.ValueExists("Anything"));
  EXPECT_THROW(reg.WriteString("NoKeyOpen", "x"), ERegistryException);
}

TEST(Registry, AKeyOpenedReadOnlyRefusesWrites) {
  // The temporary creates the key and is destroyed at once, so the key exists but no writable
  // object is left holding it.
  TWritable{};
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly(QuilKey));
  EXPECT_THROW(reg.WriteString("StoredClientID", "{x}"), ERegistryException);
  EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED);
  // A refused deletion is reported by the result, not by an exception as for writes.
  EXPECT_FALSE(reg.DeleteValue("StoredClientID"));
  // Here the limit comes from the access mask given to the constructor, which has to hold for the
  // ordinary OpenKey as well.
  TRegistry readOnly(HKEY_LOCAL_MACHINE, KEY_READ);
  ASSERT_TRUE(readOnly.OpenKey(QuilKey, false));
  EXPECT_THROW(readOnly.WriteInteger("X", 1), ERegistryException);
}

TEST(Registry, TheCurrentUserHiveIsSeparateFromTheMachine) {
  TWritable machine;
  machine.Reg.WriteString("Where", "machine");
  TRegistry user(HKEY_CURRENT_USER);
  EXPECT_FALSE(user.KeyExists(QuilKey));
  ASSERT_TRUE(user.OpenKey(QuilKey, true));
  user.WriteString("Where", "user");
  EXPECT_EQ(machine.Reg.ReadString("Where"), "machine");
  // A root that is neither of the two hives cannot be opened, even when creation is asked for.
  EXPECT_FALSE(TRegistry(0x80000003u).OpenKey("Software", true));
}

TEST(Registry, MoveKeyCarriesTheSubtreeAndItsValues) {
  {
    TWritable w("Scripts\\1");
    w.Reg.WriteString("Script", "Vesper");
    w.Reg.WriteInteger("ExecTime", 0);
    ASSERT_TRUE(w.Reg.OpenKey("Child", true));
    w.Reg.WriteString("Deep", "yes");
  }
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Scripts", false));
  // Both names are relative to the open key Scripts. The last argument removes the source, so "0"
  // is the only child left, and the values arrive in their creation order.
  reg.MoveKey("1", "0", true);
  EXPECT_THAT(reg.GetKeyNames(), ElementsAre("0"));
  ASSERT_TRUE(reg.OpenKey("0", false));
  EXPECT_THAT(reg.GetValueNames(), ElementsAre("Script", "ExecTime"));
  ASSERT_TRUE(reg.OpenKey("Child", false));
  EXPECT_EQ(reg.ReadString("Deep"), "yes");

  // Copy without deleting; an existing target stays as it is.
  reg.MoveKey("\\Scripts\\0", "\\Scripts\\2", false);
  // Scripts\2 exists by now, with a Child from the copy above. Were it replaced by the childless
  // Scripts\0\Child, the last check would no longer find Scripts\2\Child.
  reg.MoveKey("\\Scripts\\0\\Child", "\\Scripts\\2", false);
  EXPECT_TRUE(reg.KeyExists("\\Scripts\\0\\Child"));
  EXPECT_TRUE(reg.KeyExists("\\Scripts\\2\\Child"));
}

TEST(Registry, ThreadsWriteAtOnce) {
  constexpr int Threads = 6, Writes = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    // Each thread has a TRegistry of its own and goes through the three keys in turn, so the
    // threads compete both in creating keys and in writing to them.
    threads.emplace_back([t] {
      TRegistry reg(HKEY_LOCAL_MACHINE);
      for (int i = 0; i < Writes; ++i) {
        ASSERT_TRUE(reg.OpenKey("\\Shared\\Key" + std::to_string(i % 3), true));
        reg.WriteInteger("T" + std::to_string(t) + "_" + std::to_string(i), i);
      }
    });
  }
  for (auto& t : threads)
    t.join();
  TRegistry reg(HKEY_LOCAL_MACHINE);
  std::size_t total = 0;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Shared\\Key" + std::to_string(k)));
    total += reg.GetValueNames().size();
  }
  // Thread and round are both part of the name, so no write replaces another: 6 * 40 = 240 values
  // over the three keys, and a smaller total means a lost write.
  EXPECT_EQ(total, std::size_t(Threads * Writes));
}

TEST(Registry, ABatchWritesAtItsCommitOrNotAtAll) {
  // What another thread, on a connection of its own, sees of a value.
  const auto elsewhere = [](const std::string& AName) {
    std::optional<std::int32_t> seen;
    // The join comes before the return, so the thread may fill the local by reference. An absent
    // key and an absent value both leave it empty.
    std::thread([&] {
      TRegistry reg(HKEY_LOCAL_MACHINE, KEY_READ);
      if (reg.OpenKeyReadOnly(QuilKey) && reg.ValueExists(AName))
        seen = reg.ReadInteger(AName);
    }).join();
    return seen;
  };
  {
    TRegistryBatch batch;
    // Opened inside the batch, so creating the key waits for the commit like the values do.
    TWritable w;
    w.Reg.WriteInteger("Kept", 1);
    {
      TRegistryBatch inner; // joins the batch around it
      w.Reg.WriteInteger("Inner", 2);
      // The inner commit succeeds but publishes nothing: this thread reads its own value back,
      // while the other thread sees none until the outer batch commits.
      EXPECT_TRUE(inner.Commit());
    }
    EXPECT_EQ(w.Reg.ReadInteger("Inner"), 2);
    EXPECT_EQ(elsewhere("Kept"), std::nullopt);
    EXPECT_EQ(elsewhere("Inner"), std::nullopt);
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_EQ(elsewhere("Kept"), 1);
  EXPECT_EQ(elsewhere("Inner"), 2);
  {
    TRegistryBatch batch; // left without a commit
    // Declared after the batch, this object is destroyed first; the batch then ends without a
    // commit, so Kept stays 1 and Dropped never appears.
    TWritable w;
    w.Reg.WriteInteger("Kept", 5);
    w.Reg.WriteInteger("Dropped", 3);
  }
  EXPECT_EQ(elsewhere("Kept"), 1);
  EXPECT_EQ(elsewhere("Dropped"), std::nullopt);
  TWritable w;
  w.Reg.WriteInteger("After", 4); // the thread writes on its own again
  EXPECT_EQ(elsewhere("After"), 4);
}

// Writes AArgs[1] values named AArgs[0] + index into one shared key once the gate opens.
QUIL_CHILD_MAIN(RegistryWriter) {
  quil::test::TFifo ready(AArgs.at(2));
  quil::test::TFifo gate(AArgs.at(3));
  // Both FIFOs are open by now. The child reports itself and then blocks, so that starting up
  // takes no part in the race.
  ready.Signal();
  gate.WaitFor();
  TRegistry reg(HKEY_LOCAL_MACHINE);
  int count = std::stoi(AArgs.at(1));
  for (int i = 0; i < count; ++i) {
    // Every round creates and opens the key anew, so key creation races too.
    if (!reg.OpenKey("\\Contended\\Key", true))
      return 1;
    reg.WriteString(AArgs[0] + std::to_string(i), std::to_string(i));
  }
  return 0;
}

TEST(Registry, TwoProcessesWriteAtOnceWithoutLosingAWrite) {
  quil::test::TempDir dir;
  quil::test::TFifo ready(dir / "ready");
  quil::test::TFifo gate(dir / "gate");
  constexpr int Count = 150;
  std::vector<std::string> args{std::to_string(Count), ready.Path(), gate.Path()};
  auto a = quil::test::SpawnChild("RegistryWriter", {"A", args[0], args[1], args[2]});
  auto b = quil::test::SpawnChild("RegistryWriter", {"B", args[0], args[1], args[2]});
  // Both children must be waiting before the gate opens. Otherwise the first could finish its 150
  // writes before the second has started, and nothing would overlap.
  ready.WaitFor(2);
  gate.Signal(2);
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);

  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Contended\\Key"));
  // The prefixes A and B keep the names apart, so 300 values must remain; the loop below then
  // checks each one's data.
  EXPECT_EQ(reg.GetValueNames().size(), std::size_t(2 * Count));
  for (const char* prefix : {"A", "B"}) {
    for (int i = 0; i < Count; ++i)
      ASSERT_EQ(reg.ReadStringValue(prefix + std::to_string(i)), std::to_string(i));
  }
}

namespace {

constexpr int LargeSize = 4 << 20;

std::vector<std::uint8_t> Pattern(int ARound) {
  // Every byte of a round is the same, so a value mixed from two rounds shows as unequal bytes.
  // The remainder keeps the number within a byte.
  return std::vector<std::uint8_t>(LargeSize, static_cast<std::uint8_t>(ARound % 251));
}

} // namespace

// Rewrites one large value over and over, reporting each finished round on the pipe.
QUIL_CHILD_MAIN(LargeWriter) {
  quil::test::TFifo done(AArgs.at(0));
  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (!reg.OpenKey("Large", true))
    return 1;
  // The loop has no end of its own; the parent stops it with a kill. It counts from 1 because the
  // parent stored round 0 beforehand.
  for (int round = 1;; ++round) {
    auto data = Pattern(round);
    reg.WriteBinaryData("Blob", data.data(), static_cast<int>(data.size()));
    done.Signal();
  }
}

TEST(Registry, AWriterKilledMidWriteLeavesTheOldOrTheNewValue) {
  {
    TWritable w("Large");
    auto data = Pattern(0);
    w.Reg.WriteBinaryData("Blob", data.data(), static_cast<int>(data.size()));
  }
  quil::test::TempDir dir;
  quil::test::TFifo done(dir / "done");
  auto child = quil::test::SpawnChild("LargeWriter", {done.Path()});
  done.WaitFor(3); // the kill lands while a later round is being written
  child.Kill(SIGKILL);
  // Death by a signal is reported the way a shell does it: 128 + 9 = 137.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);

  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Large"));
  auto blob = reg.ReadBytesValue("Blob");
  ASSERT_TRUE(blob.has_value());
  ASSERT_EQ(blob->size(), std::size_t(LargeSize));
  // The round that survived is not known in advance, so the blob is compared with a uniform one
  // made from its own first byte.
  EXPECT_EQ(*blob, std::vector<std::uint8_t>(LargeSize, (*blob)[0]));
  // The child signals after a write has returned, so three signals mean that round 3, whose byte
  // is 3, had been stored.
  EXPECT_GE((*blob)[0], 3);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(quil::platform::RegistryPath().c_str(), &db), SQLITE_OK);
  std::string check;
  // integrity_check answers with the single row "ok" or with one row for each problem, so the
  // callback gathers all rows. Returning 0 lets the query go on.
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* AOut, int, char** AValues, char**) {
        *static_cast<std::string*>(AOut) += AValues[0];
        return 0;
      },
      &check, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(check, "ok");
}

TEST(Registry, TheStoreIsReadableAndWritableByItsOwnerOnly) {
  namespace fs = std::filesystem;
  quil::test::TempDir dir;
  // The environment belongs to the whole process. The path is kept so that the last line can
  // restore it for the tests that follow.
  const std::string old = quil::platform::RegistryPath().string();
  // A store made by this version, and one an earlier version left readable to everybody.
  const fs::path fresh = dir / "made" / "deeper" / "registry.db";
  const fs::path earlier = dir / "earlier" / "registry.db";
  fs::create_directories(earlier.parent_path());
  // SQLite takes an empty file for an empty database, so this store opens normally and only its
  // mode needs tightening.
  quil::test::WriteFileWithMode(earlier, "", 0644);
  for (const fs::path& store : {fresh, earlier}) {
    SCOPED_TRACE(store.string());
    setenv("QUIL_REGISTRY", store.c_str(), 1);
    {
      TWritable w;
      w.Reg.WriteString("Name", "value");
    }
    EXPECT_EQ(fs::status(store).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // SQLite keeps these two files beside a store in WAL mode and may remove them when the last
    // connection closes, hence the check for existence.
    for (const char* companion : {"-wal", "-shm"})
      if (fs::exists(store.string() + companion))
        EXPECT_EQ(fs::status(store.string() + companion).permissions(), fs::perms::owner_read | fs::perms::owner_write)
            << companion;
  }
  EXPECT_EQ(fs::status(dir / "made").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(fresh.parent_path()).permissions(), fs::perms::owner_all);
  setenv("QUIL_REGISTRY", old.c_str(), 1);
}

// A store that is no database, or whose pages are broken, fails every call with
// ERROR_REGISTRY_IO_FAILED, says why, is told to the system log once and is left as it was.
TEST(Registry, ADamagedStoreFailsSaysSoOnceAndIsLeftAsItWas) {
  namespace fs = std::filesystem;
  quil::test::TempDir dir;
  quil::test::TFakeSyslog syslog((dir / "log").string());
  ASSERT_TRUE(syslog.Bound());
  setenv("QUIL_SYSLOG_SOCKET", syslog.Path().c_str(), 1);
  const std::string old = quil::platform::RegistryPath().string();
  const fs::path garbage = dir / "garbage.db";
  quil::test::WriteFileWithMode(garbage, std::string(8192, 'Z'), 0600);
  // A store of many pages, its pages after the first overwritten once its connections are gone.
  const fs::path broken = dir / "broken.db";
  setenv("QUIL_REGISTRY", broken.c_str(), 1);
  {
    TWritable w;
    // 200 values of 200 characters make 40,000 characters, enough to spread the store well beyond
    // its first 4096 bytes.
    for (int i = 0; i < 200; ++i)
      w.Reg.WriteString("Value" + std::to_string(i), std::string(200, 'v'));
  }
  setenv("QUIL_REGISTRY", garbage.c_str(), 1);
  // Using another store makes the connection to the broken one close. SQLite then moves the
  // write-ahead log into the main file, so the bytes read below are the whole store.
  EXPECT_FALSE(TRegistry(HKEY_LOCAL_MACHINE).KeyExists(QuilKey));
  ASSERT_FALSE(fs::exists(broken.string() + "-wal")) << "the last connection wrote the store back";
  std::string pages = quil::test::FileText(broken);
  ASSERT_GT(pages.size(), 8192u);
  // The first 4096 bytes keep the file header, so SQLite still recognises a database and fails
  // only when it reads further. That gives a different message from the garbage file.
  std::fill(pages.begin() + 4096, pages.end(), '\xA5');
  quil::test::WriteFileWithMode(broken, pages, 0600);

  struct TCase {
    fs::path Store;
    std::string Problem;
  };
  for (const TCase& c : {TCase{garbage, "is damaged: file is not a database"},
                         TCase{broken, "is damaged: database disk image is malformed"}}) {
    SCOPED_TRACE(c.Store.string());
    setenv("QUIL_REGISTRY", c.Store.c_str(), 1);
    const std::string before = quil::test::FileText(c.Store);
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKeyReadOnly(QuilKey));
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, registry.LastError());
    // Asking for creation must not replace the damaged file with a new store; the comparison of
    // the bytes below would show it.
    EXPECT_FALSE(registry.OpenKey(QuilKey, true));
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, registry.LastError());
    EXPECT_EQ("The registry store \"" + c.Store.string() + "\" " + c.Problem, TRegistry::StoreProblem());
    EXPECT_EQ(before, quil::test::FileText(c.Store));
  }
  const std::string record = syslog.Receive();
  EXPECT_NE(std::string::npos, record.find("garbage.db\" is damaged: file is not a database")) << record;
  // The garbage store was used first, so the single record names it. The later failures, those of
  // the broken store included, add no further record.
  EXPECT_EQ("", syslog.Receive(std::chrono::milliseconds(300))) << "the store's failure is told once";
  setenv("QUIL_REGISTRY", old.c_str(), 1);
  unsetenv("QUIL_SYSLOG_SOCKET");
}
