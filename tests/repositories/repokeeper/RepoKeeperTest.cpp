// The client-commands file repository manager: its argument rules, and its calls against the
// stand-in server serving a folder through the agent's request sender.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "agentruntime/xmlcalls/SendXMLServerCall.h"
#include "core/common/HashGuid.h"
#include "core/conversion/UlvexResultCodes.h"
#include "core/crypto/KeyholdLibrary.h"
#include "core/serialization/Serializers.h"
#include "datamodel/repos/DistribFileRepoList.h"
#include "platform/PlatformPaths.h"
#include "platform/rtl/WindowsErrors.h"
#include "platform/windows/Security.h"
#include "repositories/quilserverplugin/QuilServerRepo.h"
#include "repositories/repokeeper/CCFileRepoManager.h"
#include "repositories/repolink/RepoLink.h"
#include "tests/service/communication/CommunicationSupport.h"
#include "tests/support/TestSupport.h"

using namespace quil;
using namespace quil::test;

// Two copies of RepoKeeper are loaded on purpose (the linked one and the one beside the program
// that the plug-in finds), so the address sanitizer would report each of its globals twice.
extern "C" const char* __asan_default_options() {
  return "detect_odr_violation=0";
}

namespace {

namespace fs = std::filesystem;

using quil::test::FileText;

// Parent folders are made as needed and an existing file is replaced. Binary mode keeps each byte
// as given, and the temporary stream is closed at the end of the statement, so the file is
// complete for the next step.
void Write(const fs::path& APath, const std::string& AText) {
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// Lets a string list be written with its items in braces, where the calls under test want a
// TStringList pointer.
struct TList : TStringList {
  TList(std::initializer_list<std::string> AItems) {
    for (const auto& LItem : AItems)
      Add(LItem);
  }
};

// Copies the list into a vector, which the test macros can compare and print.
std::vector<std::string> Items(const TStringList& AList) {
  return {AList.begin(), AList.end()};
}

// Answers every call with a fixed code and counts them: the rules must raise before sending.
class TCountingSender final : public IServerRequestSender {
public:
  TBeforeSendEvent& GetBeforeSend() override { return FBefore; }
  TAfterSendEvent& GetAfterSend() override { return FAfter; }
  // The comma operator counts the call first and then yields the result built from Code. The four
  // SendCall overloads count alike, so a test need not know which one the manager picks.
  TServerCallResult SendCall(TServerCommandXMLCall&) override { return ++Calls, TServerCallResult(Code); }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IServerRequestProgressPtr&) override {
    return ++Calls, TServerCallResult(Code);
  }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IStreamAnswerReaderPtr&) override {
    return ++Calls, TServerCallResult(Code);
  }
  TServerCallResult SendCall(TServerCommandXMLCall&, const IStreamAnswerReaderPtr&,
                             const IServerRequestProgressPtr&) override {
    return ++Calls, TServerCallResult(Code);
  }
  // The raw requests from here on answer -1 and are not counted, so Calls speaks for SendCall
  // alone.
  TServerCallResult SendBufferRequest(const std::string&, TUlvexBuffer&, TUlvexBuffer&) override {
    return TServerCallResult(-1);
  }
  TServerCallResult SendBufferRequest(const std::string&, TUlvexBuffer&, TUlvexBuffer&,
                                      const IServerRequestProgressPtr&) override {
    return TServerCallResult(-1);
  }
  TServerCallResult SendBufferRequest(const std::string&, TUlvexBuffer&, TUlvexBuffer&,
                                      const IServerRequestProgressPtr&, const std::string&) override {
    return TServerCallResult(-1);
  }
  TServerCallResult ExecuteCommand(TRequest&, TResponse&) override { return TServerCallResult(-1); }
  TServerCallResult ExecuteCommand(TRequest&, TResponse&, const IStreamAnswerReaderPtr&) override {
    return TServerCallResult(-1);
  }
  TServerCallResult ExecuteCommand(TRequest&, TResponse&, const IStreamAnswerReaderPtr&,
                                   const IServerRequestProgressPtr&) override {
    return TServerCallResult(-1);
  }
  std::string GetCurrentServerName() override { return {}; }
  int GetCurrentServerPort() override { return 0; }

  int Calls = 0;
  int Code = 0;

private:
  TBeforeSendEvent FBefore;
  TAfterSendEvent FAfter;
};

// --- argument rules ---------------------------------------------------------------------------

struct TRuleCase {
  // Label for the trace, so that a failure in the loop names its row.
  const char* Rule;
  std::function<void(ICCFileRepoManager&)> Refused;
  // Class name and full text of the expected exception; both are compared exactly, so a reworded
  // message fails the test.
  std::string Kind;
  std::string Message;
  // The same call with the offending argument mended: passes the rule.
  std::function<void(ICCFileRepoManager&)> Accepted;
};

TEST(RepoKeeperRules, EveryRuleRefusesItsCaseAndAcceptsTheMendedOneBeforeAnythingIsSent) {
  TempDir LDir;
  const std::string LTarget = (LDir / "target").string();
  const std::string LSource = (LDir / "source").string();
  // Serves twice: as an existing source for the uploads, and as a plain file in the way of the
  // folder that cannot be created.
  Write(LDir / "source" / "a.txt", "a");
  TList LOne{"a.txt"};
  TStringList LEmpty;
  TStringList LSkipped;
  // The blank entry comes second, after a good one, so a rule that looked only at the first entry
  // would let the list through.
  TList LBlank{"a.txt", "  "};
  TList LRooted{"C:\\x"};
  TList LSources{LSource + "/a.txt"};
  TList LTwo{"x", "y"};
  TCCFileInfoList LInfos;
  using M = ICCFileRepoManager;
  // Each row pairs a refused call with one that differs in the offending argument, so a refusal
  // can only come from that argument. The lambdas hold the lists and paths above by reference, so
  // those must outlive the table. In the row for a target that cannot be created, the path runs
  // through the file a.txt, which no folder can be made under.
  const std::vector<TRuleCase> LCases{
      {"create blank", [](M& m) { (void)m.CreateCCDirectory(" "); }, "EInvalidParameter", "Directory path is empty",
       [](M& m) { (void)m.CreateCCDirectory("dir"); }},
      {"create rooted", [](M& m) { (void)m.CreateCCDirectory("C:\\dir"); }, "EInvalidParameter",
       "Directory path is absolute", [](M& m) { (void)m.CreateCCDirectory("dir\\sub"); }},
      {"download list missing", [&](M& m) { (void)m.DownloadCCFiles(nullptr, LTarget, &LSkipped); }, "EAccessViolation",
       "File path list is not assigned", [&](M& m) { (void)m.DownloadCCFiles(&LOne, LTarget, &LSkipped); }},
      {"download list empty", [&](M& m) { (void)m.DownloadCCFiles(&LEmpty, LTarget, &LSkipped); }, "Exception",
       "File path list is empty", [&](M& m) { (void)m.DownloadCCFiles(&LOne, LTarget, &LSkipped); }},
      {"download entry blank", [&](M& m) { (void)m.DownloadCCFiles(&LBlank, LTarget, &LSkipped); }, "EInvalidParameter",
       "Empty target file found", [&](M& m) { (void)m.DownloadCCFiles(&LOne, LTarget, &LSkipped); }},
      {"download skipped missing", [&](M& m) { (void)m.DownloadCCFiles(&LOne, LTarget, nullptr); }, "EAccessViolation",
       "Skipped file list is not assigned", [&](M& m) { (void)m.DownloadCCFiles(&LOne, LTarget, &LSkipped); }},
      {"download target blank", [&](M& m) { (void)m.DownloadCCFiles(&LOne, ""); }, "EInvalidParameter",
       "Target directory is empty", [&](M& m) { (void)m.DownloadCCFiles(&LOne, LTarget); }},
      {"download target relative", [&](M& m) { (void)m.DownloadCCFiles("a.txt", "target"); }, "EInvalidParameter",
       "Target directory is no absolute path", [&](M& m) { (void)m.DownloadCCFiles("a.txt", LTarget); }},
      {"repo path blank", [&](M& m) { (void)m.DeleteCCDirectory(""); }, "EInvalidParameter",
       "Source directory path is empty", [&](M& m) { (void)m.DeleteCCDirectory("dir"); }},
      {"repo path rooted", [&](M& m) { (void)m.DownloadCCDirectory("\\dir", LTarget); }, "EInvalidParameter",
       "Source directory path is absolute", [&](M& m) { (void)m.DownloadCCDirectory("dir", LTarget); }},
      {"absolute target blank", [&](M& m) { (void)m.DownloadCCDirectory("dir", " "); }, "EInvalidParameter",
       "Target directory path is empty", [&](M& m) { (void)m.DownloadCCDirectory("dir", LTarget); }},
      {"absolute target relative", [&](M& m) { (void)m.DownloadCCDirectory("dir", "target"); }, "EInvalidParameter",
       "Target directory path is relative", [&](M& m) { (void)m.DownloadCCDirectory("dir", LTarget); }},
      {"absolute target not creatable", [&](M& m) { (void)m.DownloadCCDirectory("dir", LSource + "/a.txt/sub"); },
       "Exception", "Failed to create directory", [&](M& m) { (void)m.DownloadCCDirectory("dir", LSource + "/sub"); }},
      {"upload folder source blank", [&](M& m) { (void)m.UploadCCDirectory("", "dir"); }, "EInvalidParameter",
       "Source directory path is empty", [&](M& m) { (void)m.UploadCCDirectory(LSource, "dir"); }},
      {"upload folder source relative", [&](M& m) { (void)m.UploadCCDirectory("source", "dir"); }, "EInvalidParameter",
       "Source directory path is relative", [&](M& m) { (void)m.UploadCCDirectory(LSource, "dir"); }},
      {"upload folder target blank", [&](M& m) { (void)m.UploadCCDirectory(LSource, ""); }, "EInvalidParameter",
       "Target directory path is empty", [&](M& m) { (void)m.UploadCCDirectory(LSource, "dir"); }},
      {"upload folder target rooted", [&](M& m) { (void)m.UploadCCDirectory(LSource, "D:\\dir"); }, "EInvalidParameter",
       "Target directory path is absolute", [&](M& m) { (void)m.UploadCCDirectory(LSource, "dir"); }},
      {"upload sources missing", [&](M& m) { (void)m.UploadCCFiles(nullptr, &LOne); }, "EAccessViolation",
       "Source file list is not assigned", [&](M& m) { (void)m.UploadCCFiles(&LSources, &LOne); }},
      {"upload targets missing", [&](M& m) { (void)m.UploadCCFiles(&LSources, nullptr); }, "EAccessViolation",
       "Target directory list is not assigned", [&](M& m) { (void)m.UploadCCFiles(&LSources, &LOne); }},
      {"upload sources empty", [&](M& m) { (void)m.UploadCCFiles(&LEmpty, &LOne); }, "Exception",
       "Source file list is empty", [&](M& m) { (void)m.UploadCCFiles(&LSources, &LOne); }},
      {"upload targets empty", [&](M& m) { (void)m.UploadCCFiles(&LSources, &LEmpty); }, "Exception",
       "Target directory list is empty", [&](M& m) { (void)m.UploadCCFiles(&LSources, &LOne); }},
      {"upload counts differ", [&](M& m) { (void)m.UploadCCFiles(&LSources, &LTwo); }, "Exception",
       "Element count in source file list and target directory has to be equal",
       [&](M& m) { (void)m.UploadCCFiles(&LSources, &LOne); }},
      {"delete list missing", [&](M& m) { (void)m.DeleteCCFiles(nullptr); }, "EInvalidParameter",
       "Source file list is not assigned", [&](M& m) { (void)m.DeleteCCFiles(&LOne); }},
      {"delete list empty", [&](M& m) { (void)m.DeleteCCFiles(&LEmpty); }, "EInvalidParameter",
       "Source file list is empty", [&](M& m) { (void)m.DeleteCCFiles(&LOne); }},
      {"move entry blank", [&](M& m) { (void)m.MoveCCFiles(&LBlank, "dir"); }, "EInvalidParameter",
       "Path list contains empty strings", [&](M& m) { (void)m.MoveCCFiles(&LOne, "dir"); }},
      {"move entry rooted", [&](M& m) { (void)m.MoveCCFiles(&LRooted, "dir"); }, "EInvalidParameter",
       "Source directory path is absolute", [&](M& m) { (void)m.MoveCCFiles(&LOne, "dir"); }},
      {"move target blank", [&](M& m) { (void)m.MoveCCFiles("a.txt", ""); }, "EInvalidParameter",
       "Target directory path is empty", [&](M& m) { (void)m.MoveCCFiles("a.txt", "dir"); }},
      {"move target rooted", [&](M& m) { (void)m.MoveCCFiles("a.txt", "/dir"); }, "EInvalidParameter",
       "Target directory path is absolute", [&](M& m) { (void)m.MoveCCFiles("a.txt", "dir"); }},
      {"exist list missing", [&](M& m) { (void)m.CCFilesExist(nullptr, &LSkipped); }, "EAccessViolation",
       "List of files to check is not assigned", [&](M& m) { (void)m.CCFilesExist(&LOne, &LSkipped); }},
      {"exist result missing", [&](M& m) { (void)m.CCFilesExist(&LOne, nullptr); }, "EAccessViolation",
       "List of not existing files is not assigned", [&](M& m) { (void)m.CCFilesExist(&LOne, &LSkipped); }},
      {"exist list empty", [&](M& m) { (void)m.CCFilesExist(&LEmpty, &LSkipped); }, "Exception",
       "Count of list with files to check is empty", [&](M& m) { (void)m.CCFilesExist(&LOne, &LSkipped); }},
      {"exist entry blank", [&](M& m) { (void)m.CCFilesExist(&LBlank, &LSkipped); }, "EInvalidParameter",
       "Empty string in AFilesToCheck not allowed", [&](M& m) { (void)m.CCFilesExist(&LOne, &LSkipped); }},
      {"structure start blank", [&](M& m) { (void)m.GetCCFileRepoStructure(" ", &LInfos); }, "EInvalidParameter",
       "Start dir can not be empty", [&](M& m) { (void)m.GetCCFileRepoStructure("dir", &LInfos); }},
      {"structure list missing", [&](M& m) { (void)m.GetCCFileRepoStructure("dir", nullptr); }, "EInvalidParameter",
       "No target list assigned", [&](M& m) { (void)m.GetCCFileRepoStructure("dir", &LInfos); }},
  };
  // One sender and one manager serve all rows, so the call counter has to be put back to 0 at the
  // end of each row.
  auto LSender = std::make_shared<TCountingSender>();
  TCCFileRepoManager LManager(LSender);
  for (const auto& LCase : LCases) {
    SCOPED_TRACE(LCase.Rule);
    try {
      // Must leave through the exception; coming back normally is recorded as a failure, and the
      // loop still goes on to the next row.
      LCase.Refused(LManager);
      ADD_FAILURE() << "not refused";
    } catch (const Exception& E) {
      EXPECT_EQ(LCase.Kind, E.ClassName());
      EXPECT_EQ(LCase.Message, E.what());
    }
    EXPECT_EQ(0, LSender->Calls) << "nothing is sent for a refused call";
    // Only the absence of an exception is asked for. What the call returns, and how often it
    // sends, is left open.
    EXPECT_NO_THROW(LCase.Accepted(LManager));
    LSender->Calls = 0;
  }
}

// A missing sender gives -1, a text from RepoKeeperLastError and an untouched, empty manager
// pointer. The same call with a sender gives 0 and fills the pointer.
TEST(RepoKeeperRules, CreationNeedsASender) {
  ICCFileRepoManagerPtr LManager;
  EXPECT_EQ(-1, CreateCCFileRepoManager(nullptr, &LManager));
  EXPECT_STREQ("RequestSender is not assigned", RepoKeeperLastError());
  EXPECT_FALSE(LManager);
  const IServerRequestSenderPtr LSender = std::make_shared<TCountingSender>();
  ASSERT_EQ(0, CreateCCFileRepoManager(&LSender, &LManager));
  EXPECT_TRUE(LManager);
}

// --- file-info list ---------------------------------------------------------------------------

TEST(CCFileInfoList, WrittenAndReadBackKeepsOrderAndLargeSizesAndReplacesOldEntries) {
  TCCFileInfoList LList;
  auto LBig = std::make_unique<TCCFileInfo>();
  LBig->FileName = "image.wim";
  LBig->RelativeFilePath = "os\\image.wim";
  // 5368709127 bytes, above the 32-bit limit of 4294967296. Cut to 32 bits it would come back as
  // 1073741831.
  LBig->FileSize = 5LL * 1024 * 1024 * 1024 + 7;
  LBig->LastModified = 45000.5;
  LList.Add(std::move(LBig));
  auto LDir = std::make_unique<TCCFileInfo>();
  LDir->FileName = "os";
  LDir->RelativeFilePath = "os";
  LDir->IsDirectory = true;
  // The folder is made last but put in front, so the order read back must be that of the list and
  // not that of creation. The list takes ownership, and LDir is empty afterwards.
  LList.Insert(0, std::move(LDir));

  TXmlSerializer LWriter;
  // The list writes itself as a child of whatever element is open, so the test has to open and
  // close one around it, and to enter it again before reading.
  LWriter.BeginObjectWrite("Answer");
  LList.Serialize(LWriter);
  LWriter.EndObjectWrite("Answer");
  const std::string LXml = LWriter.GetXml();

  TCCFileInfoList LRead;
  // An old entry is put in before reading: a count of 2 afterwards shows that it was replaced, as
  // appending would give 3.
  LRead.Add(std::make_unique<TCCFileInfo>());
  TXmlSerializer LReader;
  LReader.SetXml(LXml);
  ASSERT_TRUE(LReader.BeginObjectRead("Answer"));
  LRead.Deserialize(LReader);
  ASSERT_EQ(2, LRead.Count()) << LXml;
  EXPECT_EQ(LList.Get(0), LRead.Get(0));
  EXPECT_EQ(LList.Get(1), LRead.Get(1));
  // Compared with the number itself as well, since the two lists could agree on a size that was
  // already cut.
  EXPECT_EQ(5LL * 1024 * 1024 * 1024 + 7, LRead.Get(1).FileSize);

  // no list element: the list stays as it is
  TXmlSerializer LOther;
  // The list is told apart from an empty one: with no element of its own in the answer, the two
  // entries from before must still be there.
  LOther.SetXml("<Answer><Other/></Answer>");
  ASSERT_TRUE(LOther.BeginObjectRead("Answer"));
  LRead.Deserialize(LOther);
  EXPECT_EQ(2, LRead.Count());
}

// --- saver ------------------------------------------------------------------------------------

TEST(DownloadCCFilesSaver, KeepsTheFirstFailureAndNeverWritesOutsideTheTarget) {
  // Feeds the saver directly, without a server. The index given with each stream picks the file
  // name from the list, so the rows of LNames and the indexes below belong together.
  TempDir LDir;
  const fs::path LTarget = LDir / "target";
  // a folder that is not empty cannot be replaced by the file of the same name
  Write(LTarget / "busy" / "inside.txt", "keep");
  // Index 0 collides with a folder, 1 climbs out of the target with a Windows separator, 2 is
  // absolute and 3 is good. Index 4 is never fed.
  TList LNames{"busy", "..\\escaped.txt", "/tmp/absolute.txt", "fine.txt", "extra.txt"};
  TDownloadCCFilesSaver LSaver(LTarget.string(), &LNames);
  auto Feed = [&](const std::string& AText, int AIndex) {
    TMemoryStream LStream;
    LStream.WriteBuffer(std::string_view(AText));
    LSaver.ReadStreamAnswer(nullptr, LStream, AIndex);
  };
  Feed("replaced", 0);
  // The exact code of the first failure is left open; the test only needs it to be non-zero and to
  // stay.
  const int LFirst = LSaver.LastError;
  EXPECT_NE(0, LFirst);
  Feed("escape", 1);
  Feed("escape", 2);
  Feed("fine", 3);
  // 7 lies past the five names, so there is no file name for this stream; it must neither crash
  // nor change the error kept.
  Feed("beyond the names", 7);
  EXPECT_EQ(LFirst, LSaver.LastError) << "a later success does not hide the skipped file";
  EXPECT_EQ("keep", FileText(LTarget / "busy" / "inside.txt"));
  EXPECT_EQ("fine", FileText(LTarget / "fine.txt"));
  // This is where the second name would land if its backslash were taken as a separator and joined
  // to the target folder.
  EXPECT_FALSE(fs::exists(LDir / "escaped.txt"));
  EXPECT_FALSE(fs::exists("/tmp/absolute.txt"));

  // A new saver is needed because the first one holds on to its earlier error. Here the bad name
  // is the first failure, so its own code can be seen, and it is set even though the stream is
  // empty.
  TDownloadCCFilesSaver LRefusing(LTarget.string(), &LNames);
  TMemoryStream LStream;
  LRefusing.ReadStreamAnswer(nullptr, LStream, 1);
  EXPECT_EQ(ERROR_INVALID_NAME, LRefusing.LastError);
}

// --- against the stand-in server --------------------------------------------------------------

class RepoKeeperServer : public ::testing::Test {
protected:
  // Clears the agent registry, so that no setting from an earlier test reaches this one.
  RepoKeeperServer() { ClearAgentRegistry(); }
  // Prints the server's request log and the captured log when the test has failed. The members
  // still exist while this body runs, so the temporary folder can still be read.
  ~RepoKeeperServer() override {
    if (HasFailure())
      std::cerr << FileText(FDir / "requests.log") << FLog.Text();
  }

  void Start(json ASettings = json::object()) {
    fs::create_directories(FRoot);
    // Set after the caller's settings came in, so the served folder is FRoot whatever they hold.
    ASettings["root"] = FRoot.string();
    // The server goes first: the sender needs its port and its CA file.
    FServer = std::make_unique<TStandinServer>(
        FDir, json{{"calls", {{"clientcommandsrepo", ASettings}, {"repositoryreports", json::object()}}}});
    FSender = std::make_shared<TClientServerRequestSender>(
        "{11111111-2222-3333-4444-555555555555}", "00-11-22-33-44-55",
        std::make_shared<TFixedServerList>(std::vector<TSrvConnInfo>{{"127.0.0.1", FServer->Port(), -1, ""}}), 0,
        TSenderType::stClient, nullptr, nullptr, true, FWaits, TrustingHandlers(FServer->CAFile(), FWaits));
    FManager = std::make_shared<TCCFileRepoManager>(FSender);
  }

  // Number of requests the server has logged so far, over all kinds of calls.
  int CallCount() const { return static_cast<int>(FServer->Requests().size()); }

  // Members are built in this order and destroyed in reverse, and both matter. The clock must
  // exist before its override and the waits that use it, and FDir before the two paths derived
  // from it. The manager, the sender and the server go before the folder they work in.
  TLogCapture FLog;
  std::shared_ptr<TFakeClock> FClock = std::make_shared<TFakeClock>();
  TClockOverride FClockOverride{FClock};
  std::shared_ptr<TFakeWaits> FWaits = std::make_shared<TFakeWaits>(FClock);
  TempDir FDir;
  // The server's side of each transfer; FLocal below is the client's side. Neither exists at
  // first: Start makes FRoot, and a test or the code under test makes FLocal.
  fs::path FRoot = FDir / "repo";
  fs::path FLocal = FDir / "local";
  std::unique_ptr<TStandinServer> FServer;
  IServerRequestSenderPtr FSender;
  ICCFileRepoManagerPtr FManager;
};

// One long story in which each step uses the files left by the steps before, so the order of the
// blocks cannot be changed freely.
TEST_F(RepoKeeperServer, FilesAndFoldersMakeTheRoundTrip) {
  Start();
  Write(FLocal / "up" / "one.txt", "first");
  // The length is given because the text begins with a NUL, at which a plain string conversion
  // would stop. The 10 bytes are three control or high bytes, a space and the six letters.
  Write(FLocal / "up" / "two.bin", std::string("\0\x01\xff binary", 10));

  // Backslashes separate levels in repository paths; on the served disk they must become nested
  // folders.
  ASSERT_TRUE(FManager->CreateCCDirectory("scripts\\new"));
  EXPECT_TRUE(fs::is_directory(FRoot / "scripts" / "new"));

  // The file that does not exist stands in the middle, so the pairing of sources and targets is
  // tested after a gap. If the lists slipped by one, two.bin would land in scripts instead of
  // scripts\bin.
  TList LSources{(FLocal / "up" / "one.txt").string(), (FLocal / "up" / "gone.txt").string(),
                 (FLocal / "up" / "two.bin").string()};
  TList LTargets{"scripts", "scripts", "scripts\\bin"};
  TStringList LSkipped;
  // Still true with a source missing: the gap is reported through the skipped list only, under the
  // full source path.
  ASSERT_TRUE(FManager->UploadCCFiles(&LSources, &LTargets, &LSkipped));
  EXPECT_EQ(std::vector<std::string>{(FLocal / "up" / "gone.txt").string()}, Items(LSkipped));
  EXPECT_EQ("first", FileText(FRoot / "scripts" / "one.txt"));
  // Nobody has created the bin folder before, so the upload must have made it.
  EXPECT_EQ(std::string("\0\x01\xff binary", 10), FileText(FRoot / "scripts" / "bin" / "two.bin"));

  TCCFileInfoList LListing;
  ASSERT_TRUE(FManager->GetCCFileRepoStructure("scripts", &LListing));
  std::vector<std::string> LPaths;
  for (int i = 0; i < LListing.Count(); ++i)
    LPaths.push_back(LListing.Get(i).RelativeFilePath);
  // Direct children come first and the content of bin after them. The start folder itself is not
  // listed, and the paths count from the repository root, not from the start folder.
  EXPECT_EQ((std::vector<std::string>{"scripts\\bin", "scripts\\new", "scripts\\one.txt", "scripts\\bin\\two.bin"}),
            LPaths);
  EXPECT_TRUE(LListing.Get(0).IsDirectory);
  // The five bytes of the text "first".
  EXPECT_EQ(5, LListing.Get(2).FileSize);

  TList LWanted{"scripts\\one.txt", "scripts\\missing.txt", "scripts\\bin\\two.bin"};
  TStringList LNotFound;
  // The download is flat: scripts\bin\two.bin arrives as two.bin right in the target folder. A
  // file that is missing on the server is named by its repository path and does not turn the
  // result into false.
  ASSERT_TRUE(FManager->DownloadCCFiles(&LWanted, (FLocal / "down").string(), &LNotFound));
  EXPECT_EQ(std::vector<std::string>{"scripts\\missing.txt"}, Items(LNotFound));
  EXPECT_EQ("first", FileText(FLocal / "down" / "one.txt"));
  EXPECT_EQ(std::string("\0\x01\xff binary", 10), FileText(FLocal / "down" / "two.bin"));

  EXPECT_TRUE(FManager->CCFileExists("scripts\\one.txt"));
  TList LCheck{"scripts\\one.txt", "scripts\\nope.txt"};
  TStringList LMissing;
  // Unlike the transfers, this check returns false as soon as one file is missing, and the list
  // tells which.
  EXPECT_FALSE(FManager->CCFilesExist(&LCheck, &LMissing));
  EXPECT_EQ(std::vector<std::string>{"scripts\\nope.txt"}, Items(LMissing));

  TList LMove{"scripts\\one.txt", "scripts\\nope.txt"};
  TStringList LNotMoved;
  // The move makes the same promise as the transfers: what can be moved is moved, the rest is
  // named, and the result is true.
  ASSERT_TRUE(FManager->MoveCCFiles(&LMove, "scripts\\new", &LNotMoved));
  EXPECT_EQ(std::vector<std::string>{"scripts\\nope.txt"}, Items(LNotMoved));
  EXPECT_EQ("first", FileText(FRoot / "scripts" / "new" / "one.txt"));

  // a folder of two levels lands in a subfolder named after its last level
  ASSERT_TRUE(FManager->DownloadCCDirectory("scripts\\new", (FLocal / "folder").string()));
  EXPECT_EQ("first", FileText(FLocal / "folder" / "new" / "one.txt"));
  // The upload keeps the last level as well: the local folder new becomes copies\new and is not
  // poured into copies.
  ASSERT_TRUE(FManager->UploadCCDirectory((FLocal / "folder" / "new").string(), "copies"));
  EXPECT_EQ("first", FileText(FRoot / "copies" / "new" / "one.txt"));

  // The path is the one the file got from the move above.
  ASSERT_TRUE(FManager->DeleteCCFiles("scripts\\new\\one.txt"));
  EXPECT_FALSE(fs::exists(FRoot / "scripts" / "new" / "one.txt"));
  ASSERT_TRUE(FManager->DeleteCCDirectory("copies"));
  EXPECT_FALSE(fs::exists(FRoot / "copies"));
  EXPECT_FALSE(FManager->DeleteCCDirectory("copies")) << "the server's failure comes back as false";
}

// Neither path was ever created, so both sources are skipped. With nothing left to send, the
// manager must return false by itself; the request count proves that the server was not asked.
TEST_F(RepoKeeperServer, UploadWithoutAnyExistingSourceSendsNothing) {
  Start();
  TList LSources{(FLocal / "a").string(), (FLocal / "b").string()};
  TList LTargets{"x", "y"};
  TStringList LSkipped;
  EXPECT_FALSE(FManager->UploadCCFiles(&LSources, &LTargets, &LSkipped));
  EXPECT_EQ(Items(LSources), Items(LSkipped));
  EXPECT_EQ(0, CallCount());
}

TEST_F(RepoKeeperServer, ListingWithSizesAboveFourGiBSurvives) {
  Start({{"extra_entries", json::array({{{"FileName", "huge.iso"},
                                         {"RelativeFilePath", "os\\huge.iso"},
                                         {"FileSize", 6000000000LL},
                                         {"LastModified", "2026-12-01T10:20:30.000Z"},
                                         {"IsDirectory", false}}})}});
  // The folder is real but empty, so the added entry is the only one in the answer.
  fs::create_directories(FRoot / "os");
  TCCFileInfoList LListing;
  LListing.Add(std::make_unique<TCCFileInfo>());
  ASSERT_TRUE(FManager->GetCCFileRepoStructure("os", &LListing));
  ASSERT_EQ(1, LListing.Count()) << "the answer replaces what the list held";
  EXPECT_EQ("huge.iso", LListing.Get(0).FileName);
  EXPECT_EQ(6000000000LL, LListing.Get(0).FileSize);
  // The time text must have been turned into a day count. The bound is loose on purpose: it
  // catches a value left at 0 without fixing the time zone.
  EXPECT_GT(LListing.Get(0).LastModified, 46000.0);
}

TEST_F(RepoKeeperServer, TraversalOrAbsoluteNamesFromTheServerWriteNothingOutsideTheTarget) {
  Start({{"found_names", json::array({"..\\escaped.txt", "/tmp/quil-absolute.txt"})}});
  // Both requested files exist, so the server has content to send for both of the bad names.
  Write(FRoot / "a.txt", "a");
  Write(FRoot / "b.txt", "b");
  TList LWanted{"a.txt", "b.txt"};
  TStringList LSkipped;
  // Cleared first, so the code checked below can only come from this download.
  SetLastError(0);
  EXPECT_FALSE(FManager->DownloadCCFiles(&LWanted, (FLocal / "down").string(), &LSkipped));
  EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
  EXPECT_FALSE(fs::exists(FLocal / "escaped.txt"));
  EXPECT_FALSE(fs::exists("/tmp/quil-absolute.txt"));
  // The target folder must exist for this check, as is_empty throws on a missing path. So the
  // folder was made, and nothing was put into it.
  EXPECT_TRUE(fs::is_empty(FLocal / "down"));
}

TEST_F(RepoKeeperServer, FolderArchiveWithATraversalEntryIsRefusedWhole) {
  const fs::path LArchive = FDir / "evil.zip";
  // Written with Python because its zipfile module stores an entry name with ../ as it is given.
  // The good entry comes first, so an unpacker that checks names one at a time would already have
  // written it.
  const std::string LScript = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                              "z.writestr('ok.txt','ok')\nz.writestr('../../escaped.txt','x')\nz.close()\n";
  Write(FDir / "make.py", LScript);
  ASSERT_EQ(0, std::system(("/usr/bin/python3 " + (FDir / "make.py").string() + " " + LArchive.string()).c_str()));
  Start({{"archive", LArchive.string()}});
  EXPECT_FALSE(FManager->DownloadCCDirectory("any\\folder", (FLocal / "target").string()));
  // Two levels up from target/folder lead here; two levels up from target lead to the path checked
  // next. Together they cover both folders that the unpacking could count from.
  EXPECT_FALSE(fs::exists(FLocal / "escaped.txt"));
  EXPECT_FALSE(fs::exists(FDir / "escaped.txt"));
  // The good entry must not be left behind either: one bad name refuses the archive before
  // anything is unpacked.
  EXPECT_FALSE(fs::exists(FLocal / "target" / "folder" / "ok.txt"));
}

// --- the management-server repository plug-in -------------------------------------------------

TEST_F(RepoKeeperServer, ServerPluginDownloadsClientCommandFilesUnderTheirTargetName) {
  Start();
  // The same content lies with and without the ClientCommands level, so the test holds whether or
  // not the plug-in passes that level on to the server.
  Write(FRoot / "scripts" / "run.cmd", "echo");
  Write(FRoot / "ClientCommands" / "scripts" / "run.cmd", "echo");
  TQuilServerRepo LPlugin(QUIL_TEST_REPOKEEPER_DIR);
  // The connection test succeeds even before a sender is set, so it says nothing about downloads:
  // the next call fails, as there is no manager yet.
  EXPECT_EQ(TConnectionTestResult::trSuccessful, LPlugin.TestConnection());
  EXPECT_FALSE(LPlugin.DownloadFile("ClientCommands\\scripts\\run.cmd", (FLocal / "x").string()));
  LPlugin.SetRequestSender(FSender);
  ASSERT_TRUE(LPlugin.HasManager());
  // Setting the sender a second time must do no harm; the downloads below run after it.
  LPlugin.SetRequestSender(FSender);

  const fs::path LTarget = FLocal / "job" / "renamed.cmd";
  fs::create_directories(LTarget.parent_path());
  ASSERT_TRUE(LPlugin.DownloadFile("ClientCommands\\scripts\\run.cmd", LTarget.string()));
  EXPECT_EQ("echo", FileText(LTarget));
  // The file takes its name from the target path. No copy under the repository name may stay
  // beside it.
  EXPECT_FALSE(fs::exists(FLocal / "job" / "run.cmd"));

  EXPECT_TRUE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "ClientCommands\\scripts\\run.cmd"));
  EXPECT_FALSE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "ClientCommands\\none.cmd"));
  // Taken right before the call, because the checks above have already made requests.
  const int LBefore = CallCount();
  EXPECT_TRUE(LPlugin.FileExistsInRepo(TDfrContentType::ctUpdates, "anything"));
  EXPECT_EQ(LBefore, CallCount()) << "other content is not asked for";
}

TEST_F(RepoKeeperServer, TheConnectorServesClientCommandsThroughTheServerPlugin) {
  // the repository list file carries an encrypted password
  Dl_info LInfo{};
  // Asks the loader which module holds GetHashGUID, and uses that module's folder as the place to
  // look for the key library. This spares the test a fixed path.
  dladdr(reinterpret_cast<void*>(&GetHashGUID), &LInfo);
  TKeyholdLibrary::SetLibraryFolder(fs::path(LInfo.dli_fname).parent_path());
  // Has to be in place before the list is saved, because saving encrypts the password.
  WriteFileWithMode(platform::DataDir() / "keyhold.key",
                    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", 0600);
  Start();
  Write(FRoot / "scripts" / "run.cmd", "echo");
  const fs::path LPlugins = FDir / "plugins";
  fs::create_directories(LPlugins);
  // Copied into a folder of its own, so that the link finds this plug-in and no other.
  fs::copy_file(QUIL_TEST_SERVER_PLUGIN, LPlugins / "libQuilServerPlugin.so");
  TDistribFileRepoList LList(true);
  auto& LRepo = LList.Emplace();
  LRepo.SetID(GetHashGUID("server-repo"));
  LRepo.SetName("Server");
  // The connection type ties this repository to the server plug-in.
  LRepo.GetClientConfiguration()->SetConnectionType(TConnectionType::ctQUILServer);
  const auto LFile = (FDir / "RepoMesh.xml").string();
  SaveDistribFileRepoList(LList, LFile);

  TRepoLink LLink(LPlugins);
  // Returns at once, so no wait inside the link costs real time.
  LLink.SetWaitFunc([](std::chrono::milliseconds) { return true; });
  LLink.SetClientIdSource([] { return std::string("{CLIENT}"); });
  // The sender, like the wait function and the client id, is handed over before the list is loaded
  // and a connection requested, so the plug-in has it when it starts to work.
  LLink.SetRequestSender(FSender);
  LLink.LoadFileRepos(LFile);
  // Opens the connection for this content type; downloads of that type come after it, and
  // ReleaseConnection below gives it back.
  ASSERT_TRUE(LLink.RequestConnection(TDfrContentType::ctClientCommands));
  // The job folder is not made here, unlike in the plug-in test above, so the download must cope
  // with a target folder that does not exist yet.
  const fs::path LTarget = FLocal / "job" / "run.cmd";
  EXPECT_TRUE(LLink.DownloadFile(TDfrContentType::ctClientCommands, "scripts\\run.cmd", LTarget.string()));
  LLink.ReleaseConnection(TDfrContentType::ctClientCommands);
  EXPECT_EQ("echo", FileText(LTarget));
  // The library folder is set for the whole process, so it is put back for the tests that follow.
  TKeyholdLibrary::SetLibraryFolder({});
}

TEST(QuilServerPlugin, MissingRepoKeeperFailsTheSender) {
  TempDir LDir;
  // The folder is empty, so there is no library to load from it.
  TQuilServerRepo LPlugin(LDir.Path());
  try {
    LPlugin.SetRequestSender(std::make_shared<TCountingSender>());
    ADD_FAILURE() << "no library, no manager";
  } catch (const Exception& E) {
    // The message keeps the .dll name on this platform too, although the file on disk is named
    // libRepoKeeper.so.
    EXPECT_STREQ("RepoKeeper.dll not found", E.what());
  }
  // After the failed setup the plug-in can still be called. What concerns client commands answers
  // false without an exception, while other content is still reported as present, because it is
  // never looked up.
  EXPECT_FALSE(LPlugin.DownloadFile("a.txt", (LDir / "a.txt").string()));
  EXPECT_FALSE(LPlugin.FileExistsInRepo(TDfrContentType::ctClientCommands, "a.txt"));
  EXPECT_TRUE(LPlugin.FileExistsInRepo(TDfrContentType::ctOSDeployment, "a.txt"));
}

// --- the call document ------------------------------------------------------------------------

TEST(ManageFileRepoCall, RequestValuesTravelInTheirOrder) {
  TManageFileRepoCall LCall;
  // The request and answer objects depend on the action, so they must be created before Request or
  // Answer is used.
  LCall.CreateBuffersForAction(CMoveCCFiles);
  auto& LRequest = LCall.Request<TMoveCCFilesData_Request>();
  // The ampersand needs escaping: it must appear as &amp; in the text below.
  LRequest.RelativeSourceFilePaths->Add("a & b.txt");
  LRequest.RelativeSourceFilePaths->Add("sub\\c.txt");
  LRequest.RelativeTargetPath = "target";
  auto LDocument = TSendXMLServerCall::WriteTextRequest(&LCall);
  ASSERT_TRUE(LDocument);
  std::string LText(static_cast<std::size_t>(LDocument->GetSize()), '\0');
  LDocument->ReadBuffer(LText.data(), LDocument->GetSize());
  // The whole document is compared, so a changed element name, order, header or stray space shows
  // up. The reader of such calls goes by position, which makes the order part of the format.
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?><ManageFileRepoCall><Action>MoveCCFiles</Action>"
            "<MoveCCFiles_Request><RelativeSourceFilePaths><string>a &amp; b.txt</string><string>sub\\c.txt</string>"
            "</RelativeSourceFilePaths><RelativeTargetPath>target</RelativeTargetPath></MoveCCFiles_Request>"
            "</ManageFileRepoCall>",
            LText);
}

// The call has no serializer of its own, so its answers are read by the strict sequential reader:
// an element out of its place is a clear error (internal error), never values read from the wrong place.
TEST(ManageFileRepoCall, AnswersWithUnknownOrMissingElementsAreRefusedByTheSequentialReader) {
  const std::string head = "<?xml version=\"1.0\" "
                           "encoding=\"utf-8\"?><ManageFileRepoCall><Action>CCFilesExist</Action><CCFilesExist_Answer>";
  const std::string tail = "</CCFilesExist_Answer></ManageFileRepoCall>";
  // Holds escaped apostrophes, so the first case also shows that entities are decoded: the name
  // comes out as a '1'.txt.
  const std::string missing = "<NotExistingFiles><string>a &apos;1&apos;.txt</string></NotExistingFiles>";
  struct TCase {
    const char* What;
    std::string Body;
    // The last three fields state what the call holds after reading, error or not.
    int ErrorCode;
    bool AllExist;
    std::vector<std::string> NotExisting;
  };
  // Reading stops at the first element out of place, and what was read before it stays. With the
  // unknown value first, the flag is still false; with it between, the flag is already true while
  // the list is empty. A caller must therefore look at the error code before using any value. In
  // the last case the list stands where the flag is due.
  const TCase LCases[] = {
      {"as the server writes it", "<AllFilesExist>False</AllFilesExist>" + missing, 0, false, {"a '1'.txt"}},
      {"all there", "<AllFilesExist>True</AllFilesExist><NotExistingFiles></NotExistingFiles>", 0, true, {}},
      {"an unknown value first",
       "<CheckedAt>2026-12-17T10:00:00.000Z</CheckedAt><AllFilesExist>True</AllFilesExist>" + missing,
       ResultCodes::InternalError,
       false,
       {}},
      {"an unknown value between",
       "<AllFilesExist>True</AllFilesExist><CheckedAt>x</CheckedAt>" + missing,
       ResultCodes::InternalError,
       true,
       {}},
      {"the flag missing", missing, ResultCodes::InternalError, false, {}},
  };
  for (const TCase& c : LCases) {
    TManageFileRepoCall LCall;
    LCall.CreateBuffersForAction(CCCFilesExist);
    TMemoryStream LStream;
    LStream.WriteBuffer(head + c.Body + tail);
    // Writing has left the position at the end, so the stream must be rewound for the reader.
    LStream.SetPosition(0);
    TSendXMLServerCall::ReadAnswerRequest(&LStream, &LCall);
    EXPECT_EQ(c.ErrorCode, LCall.GetErrorCode()) << c.What;
    const auto& LAnswer = LCall.Answer<TCCFilesExistData_Answer>();
    EXPECT_EQ(c.AllExist, LAnswer.AllFilesExist) << c.What;
    std::vector<std::string> LNames;
    // Copied out by index, so that the names can be compared as one vector.
    for (int i = 0; i < LAnswer.NotExistingFiles->Count(); ++i)
      LNames.push_back((*LAnswer.NotExistingFiles)[i]);
    EXPECT_EQ(c.NotExisting, LNames) << c.What;
  }
}

// A listing entry with a value the agent does not know, or without one, fails the whole listing.
TEST(ManageFileRepoCall, AListingEntryOutOfShapeFailsTheListing) {
  // Ends inside an open entry, right after the path. Each case supplies the remaining values, and
  // tail closes the entry and everything around it.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><ManageFileRepoCall><Action>GetCCFileRepoStructure"
      "</Action><GetCCFileRepoStructure_Answer><TCCFileInfoList><TCCFileInfo>"
      "<FileName>a.txt</FileName><RelativeFilePath>sub\\a.txt</RelativeFilePath>";
  const std::string tail = "</TCCFileInfo></TCCFileInfoList></GetCCFileRepoStructure_Answer></ManageFileRepoCall>";
  // The first case has all values but one too many, in front of the size; in the second the time
  // stands where the size is due.
  const std::pair<const char*, std::string> LCases[] = {
      {"an unknown value", "<Owner>root</Owner><FileSize>5</FileSize><LastModified>2026-12-17T10:00:00.000Z"
                           "</LastModified><IsDirectory>False</IsDirectory>"},
      {"the size missing", "<LastModified>2026-12-17T10:00:00.000Z</LastModified><IsDirectory>False</IsDirectory>"},
  };
  // The well-formed entry is read first. Since it passes with the same head and tail, the failures
  // further down can only come from the values in between.
  TMemoryStream LGood;
  LGood.WriteBuffer(head +
                    "<FileSize>5</FileSize><LastModified>2026-12-17T10:00:00.000Z</LastModified>"
                    "<IsDirectory>False</IsDirectory>" +
                    tail);
  LGood.SetPosition(0);
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CGetCCFileRepoStructure);
  TSendXMLServerCall::ReadAnswerRequest(&LGood, &LCall);
  EXPECT_EQ(0, LCall.GetErrorCode());
  ASSERT_EQ(1, LCall.Answer<TGetCCFileRepoStructureData_Answer>().FileInfoList->Count());
  EXPECT_EQ(5, LCall.Answer<TGetCCFileRepoStructureData_Answer>().FileInfoList->Get(0).FileSize);
  for (const auto& [LWhat, LValues] : LCases) {
    // A new call for each case, so no error code or entry from an earlier one can be mistaken for
    // its result.
    TManageFileRepoCall LBad;
    LBad.CreateBuffersForAction(CGetCCFileRepoStructure);
    TMemoryStream LStream;
    LStream.WriteBuffer(head + LValues + tail);
    LStream.SetPosition(0);
    TSendXMLServerCall::ReadAnswerRequest(&LStream, &LBad);
    EXPECT_EQ(ResultCodes::InternalError, LBad.GetErrorCode()) << LWhat;
  }
}

// Code that runs as root comes only from a file that only root can change.
TEST(QuilServerPlugin, RootRefusesARepoKeeperOthersMayChange) {
  // For other users the check does not apply, so there would be nothing to refuse.
  if (platform::EffectiveUserId() != 0)
    GTEST_SKIP() << "only root checks the owner";
  TempDir LDir;
  const fs::path LFolder = LDir / "agent";
  fs::create_directories(LFolder);
  // Mode 0750: nobody but root can write to the folder, so the refusal below must come from the
  // file and not from where it lies.
  fs::permissions(LFolder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const fs::path LFile = LFolder / "libRepoKeeper.so";
  fs::copy_file(fs::path(QUIL_TEST_REPOKEEPER_DIR) / "libRepoKeeper.so", LFile);
  // Mode 0770, which lets the group write. That one bit is all that separates the refused file
  // from the accepted one.
  fs::permissions(LFile, fs::perms::owner_all | fs::perms::group_all);
  TQuilServerRepo LPlugin(LFolder);
  // The refusal comes when the sender is set, as that is when the library is loaded, and no
  // manager may be left behind.
  EXPECT_THROW(LPlugin.SetRequestSender(std::make_shared<TCountingSender>()), Exception);
  EXPECT_FALSE(LPlugin.HasManager());
  // Takes away only the group's write bit and leaves 0750. The library is the same file as before,
  // so its content plays no part in the outcome.
  fs::permissions(LFile, fs::perms::group_write, fs::perm_options::remove);
  // A new plug-in object, so the result does not depend on anything the refused attempt left in
  // the first one.
  TQuilServerRepo LTrusting(LFolder);
  EXPECT_NO_THROW(LTrusting.SetRequestSender(std::make_shared<TCountingSender>()));
  EXPECT_TRUE(LTrusting.HasManager());
}

} // namespace
