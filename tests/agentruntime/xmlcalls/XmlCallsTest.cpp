/*
 * Checks the XML side of server calls without a network: registering actions, writing the request
 * document, reading the answer document and storing the streams that come with it.
 * CreateBuffersForAction has to run before a request is written or an answer read, as it supplies
 * the objects that both work on. Bad documents end as an error code in the call, while bad file
 * names end as an exception, or as a log entry once a list of allowed names is set.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "agentruntime/xmlcalls/SendXMLServerCall.h"
#include "agentruntime/xmlcalls/SimpleFileWriter.h"
#include "core/conversion/UlvexResultCodes.h"
#include "tests/agentruntime/xmlcalls/CallFixtures.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/support/TestSupport.h"

namespace quil {
namespace {

using test::FileText;
using test::TManageFileRepoCall;

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Rewound, so that the stream is ready to be read from its start.
std::unique_ptr<TMemoryStream> Text(std::string_view AText) {
  auto LStream = std::make_unique<TMemoryStream>();
  LStream->WriteBuffer(AText);
  LStream->SetPosition(0);
  return LStream;
}

TEST(XmlCalls, ActionsAreRegisteredOnce) {
  TManageFileRepoCall LCall;
  try {
    LCall.RegisterActionBufferCollection(BufferCollectionClass<test::TDownloadBuffers>());
    // The same class twice makes a duplicate certain, whether or not the call has registered its
    // own actions by then.
    LCall.RegisterActionBufferCollection(BufferCollectionClass<test::TDownloadBuffers>());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ("Action \"Download\" already registered", e.what());
  }
  TManageFileRepoCall LOther;
  try {
    LOther.CreateBuffersForAction("download");
    FAIL() << "actions compare exactly";
  } catch (const Exception& e) {
    EXPECT_STREQ("No buffer class for action: download", e.what());
  }
  test::TLogCapture LCapture;
  // A name of blanks counts as empty. This is logged and not thrown, and the call can still be
  // given a proper action afterwards.
  LOther.CreateBuffersForAction("  ");
  EXPECT_EQ(nullptr, LOther.GetRequest());
  EXPECT_NE(std::string::npos, LCapture.Text().find("Parameter [AAction] is empty"));
  LOther.CreateBuffersForAction("Download");
  ASSERT_NE(nullptr, LOther.GetRequest());
  EXPECT_EQ("Download", LOther.GetAnswer()->GetAction());
}

TEST(XmlCalls, RequestDocumentByteForByte) {
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction("Download");
  auto LData = std::make_unique<test::TClientData>();
  LData->ClientId = "c-1";
  LCall.SetActionIndependentRequestData(std::move(LData));
  LCall.Request().FileName = "a&b <c>";
  LCall.Request().Count = 2;
  const auto LStream = TSendXMLServerCall::WriteTextRequest(&LCall);
  ASSERT_NE(nullptr, LStream);
  EXPECT_EQ(0, LStream->GetPosition());
  // The order is fixed: the data that belongs to no action, the action name, then the request
  // under an element named after the action. Markup characters in values are escaped.
  EXPECT_EQ(std::string(kDeclaration) +
                "<ManageFileRepoCall><ClientId>c-1</ClientId><Action>Download</Action><Download_Request>"
                "<FileName>a&amp;b &lt;c&gt;</FileName><Count>2</Count></Download_Request></ManageFileRepoCall>",
            LStream->Bytes());
}

// A request that cannot be written whole is not handed out at all.
TEST(XmlCalls, NoHalfRequests) {
  test::TLogCapture LCapture;
  EXPECT_EQ(nullptr, TSendXMLServerCall::WriteTextRequest(nullptr));
  TManageFileRepoCall LNoAction;
  // No action was chosen, so there is no request object to write.
  EXPECT_EQ(nullptr, TSendXMLServerCall::WriteTextRequest(&LNoAction));
  TManageFileRepoCall LFailing;
  LFailing.CreateBuffersForAction("Download");
  LFailing.Request().FailWriting = true;
  // The exception from Serialize is caught and logged inside; the caller sees only the null
  // result.
  EXPECT_EQ(nullptr, TSendXMLServerCall::WriteTextRequest(&LFailing));
  const std::string LLog = LCapture.Text();
  EXPECT_NE(std::string::npos, LLog.find("[ACall] is not assigned"));
  EXPECT_NE(std::string::npos, LLog.find("[ACall.Request] is not assigned"));
  EXPECT_NE(std::string::npos, LLog.find("cannot write"));
}

TEST(XmlCalls, ReadingAnswers) {
  const std::string d(kDeclaration);
  // Status tells whether the answer object was filled: "untouched" is its initial value.
  struct TCase {
    const char* What;
    std::string Document;
    int ErrorCode;
    std::string Status;
  };
  // An answer may leave out its answer element without being an error, and its action may differ
  // in letter case, unlike in CreateBuffersForAction. A wrong or missing root, another action, a
  // cut document or a document type gives an error. For the cut one, the "o" already seen must not
  // reach the answer.
  const TCase LCases[] = {
      {"a whole answer",
       d + "<ManageFileRepoCall><Action>Download</Action><Download_Answer><Status>o&amp;k</Status>"
           "<Size>5</Size></Download_Answer></ManageFileRepoCall>",
       0, "o&k"},
      {"the action in other letter case",
       d + "<ManageFileRepoCall><Action>DOWNLOAD</Action><Download_Answer>"
           "<Status>ok</Status><Size>5</Size></Download_Answer></ManageFileRepoCall>",
       0, "ok"},
      {"no answer element", d + "<ManageFileRepoCall><Action>Download</Action></ManageFileRepoCall>", 0, "untouched"},
      {"another action", d + "<ManageFileRepoCall><Action>Upload</Action></ManageFileRepoCall>",
       ResultCodes::InternalError, "untouched"},
      {"no root element",
       d + "<Action>Download</Action><Download_Answer><Status>ok</Status><Size>5</Size>"
           "</Download_Answer>",
       ResultCodes::InternalError, "untouched"},
      {"another call's root", d + "<OtherCall><Action>Download</Action></OtherCall>", ResultCodes::InternalError,
       "untouched"},
      {"cut short", d + "<ManageFileRepoCall><Action>Download</Action><Download_Answer><Status>o",
       ResultCodes::InternalError, "untouched"},
      {"empty", "", ResultCodes::InternalError, "untouched"},
      {"a document type", d + "<!DOCTYPE x [<!ENTITY e \"y\">]><ManageFileRepoCall></ManageFileRepoCall>",
       ResultCodes::InternalError, "untouched"},
  };
  for (const TCase& c : LCases) {
    // A new call for each case, so no error code or status is carried over from the one before.
    TManageFileRepoCall LCall;
    LCall.CreateBuffersForAction("Download");
    auto LStream = Text(c.Document);
    TSendXMLServerCall::ReadAnswerRequest(LStream.get(), &LCall);
    EXPECT_EQ(c.ErrorCode, LCall.GetErrorCode()) << c.What;
    EXPECT_EQ(c.Status, LCall.Answer().Status) << c.What;
  }
  test::TLogCapture LCapture;
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction("Download");
  TSendXMLServerCall::ReadAnswerRequest(nullptr, &LCall);
  // A missing stream is only logged and does not turn into an error code.
  EXPECT_EQ(0, LCall.GetErrorCode());
  EXPECT_NE(std::string::npos, LCapture.Text().find("Parameter [AStream] is not assigned"));
}

TEST(XmlCalls, FileWriterNamesAndPlaces) {
  test::TempDir LDir;
  // One stream serves all the writes below, so each must store it whole although an earlier write
  // has already read it to the end.
  const auto LPart = Text("part");
  {
    std::vector<std::string> LNames;
    // Here the writer makes up the names and adds the full paths to the caller's list, which
    // therefore has to outlive it.
    TSimpleFileWriter LWriter(LNames, (LDir / "auto").string(), true);
    LWriter.ReadStreamAnswer(nullptr, *LPart, 0);
    LWriter.ReadStreamAnswer(nullptr, *LPart, 1);
    ASSERT_EQ(2u, LNames.size());
    EXPECT_NE(LNames[0], LNames[1]);
    for (const auto& LName : LNames) {
      EXPECT_EQ(LDir / "auto", std::filesystem::path(LName).parent_path());
      EXPECT_EQ('{', std::filesystem::path(LName).filename().string().front());
      EXPECT_EQ("part", FileText(LName));
    }
  }
  {
    std::vector<std::string> LNames{"sub\\a.bin"};
    TSimpleFileWriter LWriter(LNames, (LDir / "T").string(), false);
    LWriter.ReadStreamAnswer(nullptr, *LPart, 0);
    EXPECT_EQ("part", FileText(LDir / "T" / "sub" / "a.bin"));
    LWriter.ReadStreamAnswer(nullptr, *LPart, 1) /* a part without a name */;
    // The folder "sub" and the file in it; the nameless part added nothing.
    EXPECT_EQ(2, std::distance(std::filesystem::recursive_directory_iterator(LDir / "T"), {}));
  }
  {
    // This form takes the path of one file in place of a list of names.
    TSimpleFileWriter LWriter((LDir / "single.bin").string());
    LWriter.ReadStreamAnswer(nullptr, *LPart, 0);
    EXPECT_EQ("part", FileText(LDir / "single.bin"));
  }
  // An absolute path is refused even where it points into the temporary folder. "a/../../up.bin"
  // goes down one level and up two, so it ends outside the target, and a backslash climbs just
  // like a slash.
  for (const std::string& LName : {(LDir / "abs.bin").string(), std::string("../up.bin"), std::string("a/../../up.bin"),
                                   std::string("..\\up.bin"), std::string("")}) {
    std::vector<std::string> LNames{LName};
    TSimpleFileWriter LWriter(LNames, (LDir / "T").string(), false);
    EXPECT_THROW(LWriter.ReadStreamAnswer(nullptr, *LPart, 0), ESimpleFileWriterError) << LName;
  }
  // A step upwards is refused in the single path as well.
  EXPECT_THROW(TSimpleFileWriter((LDir / ".." / "x.bin").string()).ReadStreamAnswer(nullptr, *LPart, 0),
               ESimpleFileWriterError);
  EXPECT_FALSE(std::filesystem::exists(LDir / "up.bin"));
  EXPECT_FALSE(std::filesystem::exists(LDir / "abs.bin"));
}

TEST(XmlCalls, FileWriterWithAllowedNamesWritesOnlyThose) {
  test::TempDir LDir;
  const auto LPart = Text("new");
  // Stands for a program file already in place, which an answer must not replace.
  test::WriteFileWithMode(LDir / "QuilClientService", "own code", 0755);
  std::vector<std::string> LNames{"QuilClientService", "SETTINGS.INI",
                                  "libSquash.so",      "Plugins/Managers/ServerWritten.mgp",
                                  "sub/RepoMesh.xml",  "../RepoMesh.xml"};
  TSimpleFileWriter LWriter(LNames, LDir.Path().string(), false);
  // The comparison ignores case, and the file gets the spelling given here. The whole name has to
  // match, so "RepoMesh.xml" does not admit "sub/RepoMesh.xml".
  LWriter.SetAllowedNames({"settings.ini", "RepoMesh.xml"});
  test::TLogCapture LCapture;
  // With a list set, a name outside it is skipped without an exception, even "../RepoMesh.xml", so
  // the parts after it are still handled.
  for (int i = 0; i < static_cast<int>(LNames.size()); ++i)
    EXPECT_NO_THROW(LWriter.ReadStreamAnswer(nullptr, *LPart, i)) << LNames[i];
  // Spelled as the agent reads it, whatever case the answer used.
  EXPECT_EQ("new", FileText(LDir / "settings.ini"));
  EXPECT_EQ("own code", FileText(LDir / "QuilClientService"));
  // The program file and settings.ini. No folder was made for the refused names either.
  EXPECT_EQ(2, std::distance(std::filesystem::recursive_directory_iterator(LDir.Path()), {}));
  for (const char* LRefused : {"[QuilClientService]", "[libSquash.so]", "[sub/RepoMesh.xml]", "[../RepoMesh.xml]"})
    EXPECT_NE(std::string::npos, LCapture.Text().find(LRefused)) << LRefused;
}

} // namespace
} // namespace quil

// The call fixture's description, once in this test program.
QUIL_DEFINE_CLASSES(quil::test::TManageFileRepoCall);
