/*
 * Exercises the user, group and right records: what survives XML and cloning, which changes mark
 * an owner as edited, how a right toggles under the right it depends on, and how passwords stay
 * out of the log. Many cases call ResetAction first, so that only the step after it can have set
 * the action they check. The password tests follow two paths, a mapped request and response logged
 * through LogRequest and LogResponse, and a buffer-based XML call sent and answered through
 * TSendXMLServerCall. In both, TLogCapture collects the log text, which is searched at the end.
 */
#include <gtest/gtest.h>

#include "agentruntime/xmlcalls/SendXMLServerCall.h"
#include "agentruntime/xmlcalls/ServerCommandXMLCall.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/users/QuilUsers.h"
#include "model/servercalls/DataTransfer.h"
#include "tests/core/osutils/LogCapture.h"
#include "tests/datamodel/assets/console/ConsoleRecordsTest.h"

namespace quil {
namespace {

using enum TRightState;
using enum TElementAction;

TEST(UserRecords, SurviveXmlAndCloneStateEqual) {
  for (const char* name :
       {"TAdObjectInfo", "TCustomRightElement", "TRightItem", "TRightAssignment", "TImmutableRightAssignment",
        "TADGroupMapping", "TQuilGroup", "TQuilUserOverview", "TQuilUser", "TActiveDirectoryQuilUser"})
    test::ExpectXmlAndCloneStateEqual(name);
}

TEST(UserRecords, ListsAndPasswordsTravelInXml) {
  TQuilGroup group;
  group.SetID("g-1");
  group.GetMemberIds().Add("u-1");
  TRightItem item;
  item.SetID("f-1");
  item.SetActionId("act");
  // The call returns the right now held by the group, so its status can be set in place. A new
  // right starts as rsNone, so reading rsDenied back proves that the status itself travels.
  group.CreateAndAddRightAssignment(item).SetRightStatus(rsDenied);
  group.CreateAndAddGroupMapping({"ad-1", "corp"});
  group.CreateAndAddGroupMapping({"ad-2", "corp"});
  TXmlSerializer w;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(group, w));
  TQuilGroup read;
  TXmlSerializer r;
  r.SetXml(w.GetXml());
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(read, r));
  EXPECT_EQ("g-1", read.GetID());
  EXPECT_EQ(1, read.GetMemberIds().Count());
  // Must hold before the checks below index the first right.
  ASSERT_EQ(1u, read.GetRights().Count());
  EXPECT_EQ(rsDenied, read.GetRights()[0]->GetRightStatus());
  EXPECT_EQ("act", read.GetRights()[0]->GetActionId());
  EXPECT_TRUE(read.GetRights()[0]->GetIsGroup());
  // The extra parentheses keep the commas inside the braces from being read as separators of macro
  // arguments.
  EXPECT_EQ((TADIdentifierArray{{"ad-1", "corp"}, {"ad-2", "corp"}}), read.GetAdGroupIdentifiers());

  // the two mappings share the group's ID; a copy keeps both apart
  auto clone = read.Clone();
  EXPECT_EQ(read.GetAdGroupIdentifiers(), static_cast<TQuilGroup&>(*clone).GetAdGroupIdentifiers());

  TQuilUser user;
  user.SetPlaintextConsolePassword("c0ns0le!");
  TXmlSerializer uw;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(user, uw));
  EXPECT_NE(std::string::npos, uw.GetXml().find("<PlaintextConsolePassword>c0ns0le!</PlaintextConsolePassword>"))
      << "the server needs the entered password";
  // Besides writing the text, the serializer has to report that a secret went into it.
  EXPECT_TRUE(uw.HoldsSecretValues());
}

// A user's right switches between none and granted, and a denied one falls back to none. A group's
// right has three steps: none, granted, denied, and none again. IsGroup decides which cycle
// applies.
TEST(RightAssignment, ToggleCycle) {
  struct TCase {
    bool IsGroup;
    TRightState From, To;
  } cases[] = {
      {false, rsNone, rsGranted}, {false, rsGranted, rsNone},  {false, rsDenied, rsNone},
      {true, rsNone, rsGranted},  {true, rsGranted, rsDenied}, {true, rsDenied, rsNone},
  };
  for (const auto& c : cases) {
    TRightAssignment right;
    right.SetIsGroup(c.IsGroup);
    right.SetRightStatus(c.From);
    right.ToggleRightStatus();
    EXPECT_EQ(c.To, right.GetRightStatus()) << c.IsGroup << " " << int(c.From);
  }
  // Neither the toggle nor the direct setter changes an immutable right, so after both calls it
  // still has its initial rsNone.
  TImmutableRightAssignment fixed;
  fixed.ToggleRightStatus();
  fixed.SetRightStatus(rsGranted);
  EXPECT_EQ(rsNone, fixed.GetRightStatus());
}

// parent -> child -> grandchild, all granted
struct TRightTree {
  // The three rights are plain members, so the child lists take references and must not free them.
  // Parent and Child are given no ID that matches "p" or "c"; the objects are tied together by the
  // lists.
  TRightAssignment Parent, Child, Grandchild;
  TRightTree() {
    Child.SetParentId("p");
    Grandchild.SetParentId("c");
    Parent.GetChildren().AddReference(&Child);
    Child.GetChildren().AddReference(&Grandchild);
    for (TRightAssignment* r : {&Parent, &Child, &Grandchild}) {
      r->SetIsGroup(true);
      r->SetRightStatus(rsGranted);
      // Clears the edits made while building the tree, so that a later eaEdit or eaNone shows the
      // effect of the toggle alone.
      r->ResetAction();
    }
  }
};

// A toggle does two things besides the cycle: it does nothing while the parent right is not
// granted, and when a granted right becomes denied it sets the direct children to none.
TEST(RightAssignment, ToggleFollowsTheDependedOnFunction) {
  {
    TRightTree tree;
    tree.Child.ToggleRightStatus(); // granted -> denied: the direct children lose theirs
    EXPECT_EQ(rsDenied, tree.Child.GetRightStatus());
    EXPECT_EQ(rsNone, tree.Grandchild.GetRightStatus());
    // The lost right counts as a change of the grandchild too, not just of the right that was
    // toggled.
    EXPECT_EQ(eaEdit, tree.Grandchild.GetAction());
    tree.Grandchild.ToggleRightStatus();
    EXPECT_EQ(rsNone, tree.Grandchild.GetRightStatus()) << "its function is not granted";
  }
  {
    TRightTree tree;
    // The plain setter does not reach the children: Child is still granted afterwards. Its own
    // toggle is then blocked by the denied parent, so it keeps both its status and its eaNone.
    tree.Parent.SetRightStatus(rsDenied);
    tree.Child.ToggleRightStatus();
    EXPECT_EQ(rsGranted, tree.Child.GetRightStatus());
    EXPECT_EQ(eaNone, tree.Child.GetAction());
    // only the direct children are reset
    tree.Parent.SetRightStatus(rsGranted);
    // Parent goes from granted to denied and Child to none. Grandchild stays granted although the
    // right above it is gone, because the reset stops after one level.
    tree.Parent.ToggleRightStatus();
    EXPECT_EQ(rsNone, tree.Child.GetRightStatus());
    EXPECT_EQ(rsGranted, tree.Grandchild.GetRightStatus());
  }
  TRightAssignment orphan; // a ParentId without a parent object
  orphan.SetParentId("gone");
  // With no parent object there is nothing to block the toggle. Both cycles lead from none to
  // granted, so the result doesn't depend on IsGroup.
  orphan.ToggleRightStatus();
  EXPECT_EQ(rsGranted, orphan.GetRightStatus());
}

TEST(UserManagerItem, RightsAndMembersMarkTheOwnerEdited) {
  TQuilUser user;
  user.SetID("u-1");
  TRightItem item;
  item.SetID("f-1");
  item.SetName("Jobs");
  TRightAssignment& right = user.CreateAndAddRightAssignment(item);
  // The new right takes its ID and name from the item and its owner ID from the user. It starts as
  // an addition with no status granted, and adding it marks the user as edited.
  EXPECT_EQ(eaAdd, right.GetAction());
  EXPECT_EQ("u-1", right.GetOwnerId());
  EXPECT_EQ("f-1", right.GetID());
  EXPECT_EQ("Jobs", right.GetName());
  EXPECT_FALSE(right.GetIsGroup());
  EXPECT_EQ(rsNone, right.GetRightStatus());
  EXPECT_EQ(eaEdit, user.GetAction());

  // Each reset below returns the user to eaNone, so that the single step after it (a status, a
  // member ID, a removal) must mark the user by itself.
  user.ResetAction();
  EXPECT_EQ(eaNone, right.GetAction()) << "the rights are reset with their owner";
  right.SetRightStatus(rsGranted);
  EXPECT_EQ(eaEdit, user.GetAction());
  user.ResetAction();
  user.GetMemberIds().Add("m");
  EXPECT_EQ(eaEdit, user.GetAction());
  user.ResetAction();
  user.GetRights().Remove(&right);
  EXPECT_EQ(eaEdit, user.GetAction());

  TQuilGroup group;
  // The group sets this flag on its rights, which gives them the three-step toggle cycle.
  EXPECT_TRUE(group.CreateAndAddRightAssignment(item).GetIsGroup());
}

TEST(UserManagerItem, RemovedRolesFollowTheActiveRoles) {
  TQuilUser user;
  user.SetActiveRoles({TUserRole::surHelpDesk});
  // Makes the help desk role part of the unedited starting state. Dropping it afterwards is what
  // puts it among the removed roles.
  user.ResetAction();
  user.SetActiveRoles({});
  EXPECT_EQ(TUserRoles{TUserRole::surHelpDesk}, user.GetRemovedRoles());
  EXPECT_EQ(eaEdit, user.GetAction());
  // granted again, the role must not be revoked on the server
  user.SetActiveRoles({TUserRole::surHelpDesk});
  EXPECT_EQ(TUserRoles{}, user.GetRemovedRoles());
}

// The target starts with f-b and f-a, the source with F-A alone. Assign drops f-b, which has no
// match in the source, and copies the granted status into the existing f-a.
TEST(UserManagerItem, AssignBringsRightsInLine) {
  TQuilGroup source, target;
  TRightItem a, b;
  a.SetID("F-A");
  b.SetID("f-b");
  source.CreateAndAddRightAssignment(a).SetRightStatus(rsGranted);
  target.CreateAndAddRightAssignment(b);
  TRightItem aLower;
  aLower.SetID("f-a");
  // Kept as a reference so that the address can be compared later: a matched right must be reused,
  // so that pointers to it stay valid, and not be replaced by a copy.
  TRightAssignment& kept = target.CreateAndAddRightAssignment(aLower);
  target.ResetAction();
  target.Assign(source);
  ASSERT_EQ(1u, target.GetRights().Count());
  EXPECT_EQ(&kept, target.GetRights()[0]) << "matched by function ID ignoring case, assigned in place";
  EXPECT_EQ(rsGranted, kept.GetRightStatus());
  target.Assign(target);
  EXPECT_EQ(1u, target.GetRights().Count()) << "assigning itself empties nothing";
}

// A mapping is identified by the GUID of the directory group together with the domain. Adding a
// pair that is already in the list returns null and leaves the group unedited, so callers have to
// check the result.
TEST(QuilGroup, DirectoryGroupMappings) {
  TQuilGroup group;
  group.SetID("g-1");
  group.ResetAction();
  TADGroupMapping* first = group.CreateAndAddGroupMapping({"{AD-1}", "corp.example"});
  ASSERT_NE(nullptr, first);
  // The mapping carries the ID of the group, so the mappings of one group all share one ID and
  // can't be told apart by it.
  EXPECT_EQ("g-1", first->GetID());
  EXPECT_EQ(eaAdd, first->GetAction());
  EXPECT_EQ(eaEdit, group.GetAction());
  EXPECT_TRUE(group.GetHasMappedActiveDirectoryGroups());

  group.ResetAction();
  EXPECT_EQ(nullptr, group.CreateAndAddGroupMapping({"{ad-1}", "CORP.example"})) << "compared ignoring case";
  // Marking a mapping as deleted leaves it in the list, but it no longer counts as a mapped group.
  first->SetAction(eaDelete);
  EXPECT_FALSE(group.GetHasMappedActiveDirectoryGroups()) << "all mappings deleted";
  // Clears the group's own state before the refused addition. The deleted mapping survives this
  // reset: it still blocks its pair, and the count stays at 1.
  group.ResetAction();
  EXPECT_EQ(nullptr, group.CreateAndAddGroupMapping({"{AD-1}", "corp.example"})) << "deleted ones count";
  EXPECT_EQ(eaNone, group.GetAction());
  EXPECT_EQ(1u, group.GetMappedActiveDirectoryGroups().Count());
  // The same GUID in another domain is a different directory group, so this one is accepted.
  EXPECT_NE(nullptr, group.CreateAndAddGroupMapping({"{AD-1}", "other.example"}));

  // the mappings of one group hash by their directory group, ignoring case
  TADGroupMapping a, b;
  a.SetID("g-1");
  a.SetADGroupObjectGuid("{ad-1}");
  b.SetID("G-1");
  b.SetADGroupObjectGuid("{AD-1}");
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  // The group IDs still match, so a hash over the ID alone would fail here; the GUID has to be
  // part of it.
  b.SetADGroupObjectGuid("{AD-2}");
  EXPECT_NE(a.GetHashCode(), b.GetHashCode());
}

TEST(BuiltInIds, CompareIgnoringCase) {
  TQuilUser admin;
  TQuilGroup full;
  // Each loop tries the constant and then an ID spelled out in lower case; both must be
  // recognised.
  for (const std::string& id :
       {std::string(AdministratorUserId), std::string("{402d4c2c-65c4-4bea-906d-8219f9700c4e}")}) {
    admin.SetID(id);
    EXPECT_TRUE(admin.GetIsAdmin()) << id;
  }
  for (const std::string& id :
       {std::string(FullAccessGroupId), std::string("{feb868f0-3ae5-4a81-a048-a3f82a981301}")}) {
    full.SetID(id);
    EXPECT_TRUE(full.GetIsFullAccess()) << id;
  }
  // Swapping the two IDs shows that each check accepts its own built-in ID and not the other one.
  admin.SetID(FullAccessGroupId);
  full.SetID(AdministratorUserId);
  EXPECT_FALSE(admin.GetIsAdmin());
  EXPECT_FALSE(full.GetIsFullAccess());
}

// The GUID setter writes to the ID, and neither it nor SetDomain marks the record as edited.
TEST(AdObjectInfo, ObjectGuidIsTheIdWithoutAnEdit) {
  TAdObjectInfo info;
  info.SetObjectGuid("{G}");
  info.SetDomain("corp");
  EXPECT_EQ("{G}", info.GetID());
  EXPECT_EQ(eaNone, info.GetAction());
  EXPECT_EQ((TADIdentifier{"{G}", "corp"}), info.AsIdentifier());
}

// ---------------- passwords ----------------

TEST(QuilUserPasswords, WipedWhenTheEditingPassEnds) {
  TQuilUser user;
  user.SetPlaintextConsolePassword("console-secret");
  user.SetPlaintextWebPassword("web-secret");
  // Taken before the reset, so that it still holds both passwords when it is described for the log
  // below.
  auto copy = user.Clone();
  EXPECT_EQ("console-secret", static_cast<TQuilUser&>(*copy).GetPlaintextConsolePassword());
  // The reset also blanks both passwords, so whoever has to send them must do so before calling
  // it.
  user.ResetAction();
  EXPECT_EQ("", user.GetPlaintextConsolePassword());
  EXPECT_EQ("", user.GetPlaintextWebPassword());
  // Both passwords contain "secret", so one search covers them. The copy still holds the values,
  // which means that their absence shows masking and not empty fields.
  const std::string described = TObjectMapper::DescribeForLog(*copy);
  EXPECT_EQ(std::string::npos, described.find("secret")) << described;
  EXPECT_NE(std::string::npos, described.find("PlaintextConsolePassword = *****")) << described;
}

class TSaveUserRequest : public TRequest {
  QUIL_CLASS(TSaveUserRequest, TRequest, ObjectMapping{});
  QUIL_OBJECT(TQuilUser, User, (), Mapping{});
};
// Holds the user under the same member name as the request, which lets the test read the XML of
// the request straight into the response.
class TSaveUserResponse : public TResponse {
  QUIL_CLASS(TSaveUserResponse, TResponse, ObjectMapping{});
  QUIL_OBJECT(TQuilUser, User, (), Mapping{});
};

TEST(QuilUserPasswords, NeverInTheLogOfARequestRoundTrip) {
  test::TLogCapture capture;
  TSaveUserRequest request;
  request.GetUser().SetName("jdoe");
  request.GetUser().SetPlaintextConsolePassword("Pa55-console");
  request.GetUser().SetPlaintextWebPassword("Pa55-web");
  TXmlSerializer written;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(request, written));
  LogRequest(request, "SaveUser", written);
  // Proves that the password really is in the XML handed to the log call, so its absence from the
  // log is the work of the logging.
  ASSERT_NE(std::string::npos, written.GetXml().find("Pa55-console"));

  TSaveUserResponse response;
  TXmlSerializer read;
  read.SetXml(written.GetXml());
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(response, read));
  EXPECT_EQ("Pa55-web", response.GetUser().GetPlaintextWebPassword());
  LogResponse(response, "SaveUser", 0, read);

  // without a password the content is logged as before
  TSaveUserRequest plain;
  plain.GetUser().SetName("plain-user");
  TXmlSerializer plainWritten;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(plain, plainWritten));
  LogRequest(plain, "SaveUser", plainWritten);

  // "Pa55" is common to both passwords. Finding "plain-user" as well shows that the capture did
  // receive logged content, since an empty log would also pass the first search.
  const std::string log = capture.Text();
  EXPECT_EQ(std::string::npos, log.find("Pa55")) << log;
  EXPECT_NE(std::string::npos, log.find("plain-user"));
}

class TSaveUserXmlRequest : public TServerCommandXMLRequest {
public:
  // The action name has to agree in the request, the answer, the buffer collection and the
  // CreateBuffersForAction call.
  TSaveUserXmlRequest() { FAction = "SaveUser"; }
  void Serialize(TSerializer& ASerializer) override {
    (void)TSerializerObjectMapper::WriteToSerializer(User, ASerializer);
  }
  TQuilUser User;
};
class TSaveUserXmlAnswer : public TServerCommandXMLAnswer {
public:
  TSaveUserXmlAnswer() { FAction = "SaveUser"; }
  void Deserialize(TSerializer& ASerializer) override {
    (void)TSerializerObjectMapper::ReadFromSerializer(User, ASerializer);
  }
  TQuilUser User;
};
// Pairs the request with its answer and owns both. GetAction is static, so the action name can be
// asked for without creating the buffers.
class TSaveUserBuffers : public TBaseBufferCollection {
public:
  TSaveUserBuffers() {
    FRequest = std::make_unique<TSaveUserXmlRequest>();
    FAnswer = std::make_unique<TSaveUserXmlAnswer>();
  }
  static std::string GetAction() { return "SaveUser"; }
};
class TManageUsersCall : public TServerCommandXMLCall {
  QUIL_CLASS(TManageUsersCall, TServerCommandXMLCall);

public:
  TManageUsersCall() { SetFunctionCode("ManageUsers"); }

protected:
  // Makes the SaveUser buffers known to the call, so that CreateBuffersForAction can create them
  // by name.
  void RegisterAllActions() override { RegisterActionBufferCollection(BufferCollectionClass<TSaveUserBuffers>()); }
};

TEST(QuilUserPasswords, NeverInTheLogOfAnXmlCall) {
  test::TLogCapture capture;
  TManageUsersCall call;
  call.CreateBuffersForAction("SaveUser");
  // The request exists once the buffers are created. The static cast relies on TSaveUserBuffers
  // creating exactly this type, so the two have to change together.
  auto& request = static_cast<TSaveUserXmlRequest&>(*call.GetRequest());
  request.User.SetName("jdoe");
  request.User.SetPlaintextConsolePassword("Xml-Pa55");
  const auto stream = TSendXMLServerCall::WriteTextRequest(&call);
  ASSERT_NE(nullptr, stream);
  const std::string sent(stream->Bytes());
  ASSERT_NE(std::string::npos, sent.find("Xml-Pa55"));
  // the server echoes the user back
  std::string answer = sent;
  // "SaveUser_Request" has 16 characters. The first replacement renames the opening tag; the
  // second searches from the end and renames the closing one, which turns the sent text into an
  // answer.
  answer.replace(answer.find("SaveUser_Request"), 16, "SaveUser_Answer");
  answer.replace(answer.rfind("SaveUser_Request"), 16, "SaveUser_Answer");
  TMemoryStream answerStream;
  answerStream.WriteBuffer(answer);
  // Rewinds the stream so that the answer is read from its first byte.
  answerStream.SetPosition(0);
  TSendXMLServerCall::ReadAnswerRequest(&answerStream, &call);
  // The password does arrive in the answer object, so the reading path has handled it before the
  // log is searched.
  EXPECT_EQ("Xml-Pa55", static_cast<TSaveUserXmlAnswer&>(*call.GetAnswer()).User.GetPlaintextConsolePassword());
  // without a password the request is logged as before
  TManageUsersCall plain;
  plain.CreateBuffersForAction("SaveUser");
  static_cast<TSaveUserXmlRequest&>(*plain.GetRequest()).User.SetName("plain-user");
  ASSERT_NE(nullptr, TSendXMLServerCall::WriteTextRequest(&plain));
  const std::string log = capture.Text();
  EXPECT_EQ(std::string::npos, log.find("Xml-Pa55")) << log;
  EXPECT_NE(std::string::npos, log.find("plain-user"));
}

} // namespace

// Stands outside the unnamed namespace and lists the classes declared with QUIL_CLASS above. The
// request, answer and buffer classes of the XML call don't use that macro and are not listed.
QUIL_DEFINE_CLASSES(TSaveUserRequest, TSaveUserResponse, TManageUsersCall);

} // namespace quil
