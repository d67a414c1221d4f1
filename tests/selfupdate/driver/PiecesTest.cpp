// The version comparer, the patch-program command lines and the update call's documents.

#include <gtest/gtest.h>

#include "agentruntime/xmlcalls/SendXMLServerCall.h"
#include "model/jobs/StartConditions.h"
#include "selfupdate/GetUpdatesFromQuilServerCall.h"
#include "selfupdate/PatchRunnerCommands.h"
#include "selfupdate/QuilVersionComparer.h"
#include "tests/selfupdate/driver/UpdateFixture.h"

namespace quil {
namespace {

using namespace quil::test;
using S = TUpdateAffectedSender;

// Form 2 compares two versions by their numbers. Form 1 also takes a sender and the list of
// patches, and lets a difference in patch level count only if a patch in between touches that
// sender.
TEST(QuilVersionComparer, EveryForm) {
  std::vector<std::unique_ptr<TPatch>> LOwned;
  // Levels 1 to 6; 4 and 5 touch only the console, 6 the client.
  for (int I = 1; I <= 6; ++I) {
    // An empty client sum marks a patch that brings nothing for the client.
    LOwned.push_back(MakePatch(6, 1, I, TUpdateStatus::usInstalled, I == 4 || I == 5 ? "" : "c"));
    if (I == 4 || I == 5)
      LOwned.back()->SetConsoleMD5("x");
  }
  // Plain pointers into LOwned, which must therefore live as long as this list is used.
  std::vector<const TPatch*> LPatches;
  for (auto& LPatch : LOwned)
    LPatches.push_back(LPatch.get());
  struct TCase {
    TInstalledVersionInfo A, B;
    bool Regard;
    int Sign;      // of form 2
    int SignForm1; // with the client as sender
  };
  // From 6.1.3 to 6.1.5 lie only the console patches 4 and 5, so the client sees 0, but going on
  // to 6.1.6 adds a client patch and gives -1. Regard = false ignores the patch level, never the
  // major or minor version. In the last row a plain subtraction would overflow and could wrap
  // round to a positive 1.
  const std::vector<TCase> LCases{
      {{6, 1, 9}, {6, 2, 0}, true, -1, -1},  {{6, 1, 9}, {6, 2, 0}, false, -1, -1},
      {{7, 0, 0}, {6, 9, 9}, true, 1, 1},    {{6, 1, 3}, {6, 1, 5}, true, -1, 0},
      {{6, 1, 5}, {6, 1, 3}, true, 1, 0},    {{6, 1, 3}, {6, 1, 6}, true, -1, -1},
      {{6, 1, 3}, {6, 1, 5}, false, 0, 0},   {{6, 1, 4}, {6, 1, 4}, true, 0, 0},
      {{6, 1, 3}, {6, 1, 40}, true, -1, -1}, {{INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}, false, -1, -1},
  };
  TQuilVersionComparer LComparer;
  // Reduces a result to -1, 0 or 1, because the table fixes only the direction and not the size of
  // a difference.
  auto Sign = [](int AValue) { return (AValue > 0) - (AValue < 0); };
  for (const auto& C : LCases) {
    SCOPED_TRACE(::testing::Message() << C.A.MajorVersion << "." << C.A.MinorVersion << "." << C.A.PatchLevel << " vs "
                                      << C.B.MajorVersion << "." << C.B.MinorVersion << "." << C.B.PatchLevel);
    EXPECT_EQ(Sign(LComparer.CompareInstalledVersionInfo(C.A, C.B, C.Regard)), C.Sign);
    EXPECT_EQ(Sign(LComparer.CompareInstalledVersionInfo(C.A, C.B, C.Regard, S::uaClient, LPatches)), C.SignForm1);
  }
  // Here the size matters as well: patches 4 and 5 both touch the console, so it is two levels
  // behind.
  EXPECT_EQ(LComparer.CompareInstalledVersionInfo({6, 1, 3}, {6, 1, 5}, true, S::uaConsole, LPatches), -2);
  // Levels 9 and 1 compare as equal, since this short form leaves the patch level out.
  EXPECT_EQ(LComparer.CompareInstalledVersionInfo(*MakePatch(6, 2, 9, TUpdateStatus::usInstalled, "c"), {6, 2, 1}), 0);
  auto LSolution = std::make_unique<TSolution>();
  LSolution->SetMajorVersion(5);
  EXPECT_LT(LComparer.CompareInstalledVersionInfo(*LSolution, {6, 0, 0}), 0);
}

TEST(PatchRunnerCommands, LinesKeepEveryPathWhole) {
  // Blanks, a dollar sign and single quotes are what an unquoted or half-quoted path would break
  // on.
  const fs::path LAgent = "/opt/quil/agent $HOME 'q'";
  // A single quote inside the path closes the quoted text, follows as an escaped quote and opens
  // it again. Empty log and target folder and a false check flag leave out their arguments
  // altogether.
  EXPECT_EQ(GetPatcherExecuteCommandString("/s.xml", "", "", 0, false, LAgent),
            "'/opt/quil/agent $HOME '\\''q'\\''/Patcher/PatchRunner' /Action=Execute /Script='/s.xml'");
  // Patch number 7 selects the patch program under PatchUpdate/7 in place of the agent's main one.
  EXPECT_EQ(
      GetPatcherExecuteCommandString("/a b/s.xml", "/l.sil", "/t/", 7, true, LAgent),
      "'/opt/quil/agent $HOME '\\''q'\\''/PatchUpdate/7/Patcher/PatchRunner' /Action=Execute /Script='/a b/s.xml' "
      "/Log='/l.sil' /TargetDir='/t/' /Check");
  EXPECT_EQ(GetPatcherStopServiceCommandString("quilclient", "/a"),
            "'/a/Patcher/PatchRunner' /Action=StopService /ServiceName='quilclient'");
  EXPECT_EQ(GetPatcherStartServiceCommandString("quilclient", "/a"),
            "'/a/Patcher/PatchRunner' /Action=StartService /ServiceName='quilclient'");
  // What the shell makes of it: the words as they were meant.
  const std::string LLine = GetPatcherExecuteCommandString("/x/it's \"q\" $(id).xml", "", "", 0, false, LAgent);
  // The loop prints one word per line, so a path split at a blank would show as extra lines, and
  // an expanded $HOME or $(id) as different text.
  FILE* LPipe = ::popen(("for a in " + LLine + "; do printf '%s\\n' \"$a\"; done").c_str(), "r");
  ASSERT_NE(LPipe, nullptr);
  std::string LOut;
  char LBuffer[1024];
  while (std::size_t LRead = std::fread(LBuffer, 1, sizeof LBuffer, LPipe))
    LOut.append(LBuffer, LRead);
  ::pclose(LPipe);
  EXPECT_EQ(LOut, "/opt/quil/agent $HOME 'q'/Patcher/PatchRunner\n/Action=Execute\n/Script=/x/it's \"q\" $(id).xml\n");
}

TEST(GetUpdatesFromQuilServerCall, RequestsAndTheTimeFrameAnswer) {
  TGetUpdatesFromQuilServerCall LCall;
  EXPECT_EQ(LCall.GetFunctionCode(), "{A35C08C5-623E-4470-A718-C64C92EED8A8}");
  LCall.CreateBuffersForAction("DownloadPatchFile");
  // The cast relies on CreateBuffersForAction having created the request for exactly this action,
  // so that call must come first.
  auto& LRequest = static_cast<TDownloadPatchFileData_Request&>(*LCall.GetRequest());
  LRequest.FSender = S::uaPatcher;
  // Line breaks and tabs are taken out so that the searches below do not depend on the layout of
  // the document. It can be called again after the request has changed.
  auto Document = [&] {
    auto LStream = TSendXMLServerCall::WriteTextRequest(&LCall);
    std::string LText(LStream->Bytes());
    std::erase_if(LText, [](char C) { return C == '\n' || C == '\t' || C == '\r'; });
    return LText;
  };
  // The sender was set above and still does not appear, as it is written only along with a patch.
  EXPECT_EQ(Document().find("Sender"), std::string::npos) << "without a patch only the common part";
  LRequest.FPatch = MakePatch(6, 1, 4, TUpdateStatus::usPublished, "abc");
  const std::string LText = Document();
  EXPECT_NE(LText.find("<DownloadPatchFile_Request><TPatch><Name/>"), std::string::npos) << LText;
  EXPECT_NE(LText.find("</TPatch><Sender>uaPatcher</Sender></DownloadPatchFile_Request>"), std::string::npos) << LText;

  // The answer as the stand-in server writes it, read back into the start conditions; a server
  // may add elements the agent does not know and leave out the empty settings element.
  struct TCase {
    bool WithFrame;
    const char* Settings;
    const char* Unknown;
  };
  // The cases are a granted frame, an empty condition list, and a granted frame with an unknown
  // element and no settings.
  for (const TCase& c : {TCase{true, "<TSettings/>", ""}, TCase{false, "<TSettings/>", ""},
                         TCase{true, "", "<ServerOnly>1</ServerOnly>"}}) {
    TGetUpdatesFromQuilServerCall LFrameCall;
    LFrameCall.CreateBuffersForAction("GetUpdateTimeFrame");
    // Times are fractions of a day: 0.5 is 12:00 and 0.75 is 18:00.
    const std::string LConditions =
        c.WithFrame
            ? std::string("<TStartConditionOnTimeFrame><StartTime>0.5</StartTime><EndTime>0.75</EndTime>") + c.Unknown +
                  "<Enabled>true</Enabled><ConditionType>coTimeFrame</ConditionType>"
                  "</TStartConditionOnTimeFrame>"
            : "";
    TMemoryStream LAnswer;
    const std::string LXml = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><GetUpdatesFromQuilServerCall>"
                                         "<Action>GetUpdateTimeFrame</Action><GetUpdateTimeFrame_Answer>") +
                             c.Settings + c.Unknown + "<TStartConditionFacade><TStartConditionList>" + LConditions +
                             "</TStartConditionList></TStartConditionFacade></GetUpdateTimeFrame_Answer>"
                             "</GetUpdatesFromQuilServerCall>";
    LAnswer.Write(LXml.data(), static_cast<std::int64_t>(LXml.size()));
    // Writing leaves the position at the end, so without this the reader would find nothing.
    LAnswer.SetPosition(0);
    TSendXMLServerCall::ReadAnswerRequest(&LAnswer, &LFrameCall);
    EXPECT_EQ(0, LFrameCall.GetErrorCode()) << LXml;
    auto& LFacade = static_cast<TGetUpdateTimeFrameData_Answer&>(*LFrameCall.GetAnswer()).GetStartCondition();
    ASSERT_EQ(LFacade.GetConditions().Count(), c.WithFrame ? 1u : 0u) << LXml;
    // 13:00 is about 0.54 of a day and so lies within the frame.
    const TDateTime LNoon = EncodeDateTime(2024, 1, 1, 13, 0, 0, 0);
    // -1.0 means that there is no next execution, which is also the result when the list holds no
    // condition.
    EXPECT_EQ(LFacade.CalcNextExecution(LNoon) != -1.0, c.WithFrame);
    if (c.WithFrame) {
      // 19:00 is about 0.79 of a day, past the end at 0.75. The answer is again -1.0 and not the
      // start of the next day's frame.
      EXPECT_EQ(LFacade.CalcNextExecution(EncodeDateTime(2024, 1, 2, 19, 0, 0, 0)), -1.0);
    }
  }
}

} // namespace
} // namespace quil
