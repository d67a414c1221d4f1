// The records of the outgoing mail queue: their tables, the ID stamping of a mail's
// participants, attachment names, and filing participants into a mail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "core/logging/UlvexLoggerState.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/config/mail/Mail.h"
#include "datamodel/config/mail/MailError.h"
#include "platform/windows/Registry.h"
#include "tests/datamodel/sections/SectionTable.h"
#include "tests/support/KeyholdFixture.h"
#include "tests/support/TestSupport.h"

namespace quil::test {
namespace {

namespace fs = std::filesystem;
using enum TElementAction;
using enum TMailParticipantType;

// The error's mail account has crypted passwords: they need the encryption library and its key.
class MailTables : public TKeyholdTest {};

// The values are defaults spelled as text: a boolean as "false", an enum by its enumerator's name,
// a date as "0.000000". A default or field name that changes in a record has to change in its row
// too. The two attachment rows differ in AttachmentKind alone.
TEST_F(MailTables, EveryRecordMatchesItsTable) {
  const std::vector<TRecordCase> cases = {
      {"TMailParticipant", {{"MailId", ""}, {"Address", ""}, {"ParticipantType", "mptUnkown"}}},
      {"TMailHeader", {{"MessageID", ""}, {"Date", "0.000000"}, {"Subject", ""}, {"MailboxID", ""}, {"UID", "0"}}},
      {"TMail",
       {{"TextPlain", ""},
        {"TextHtml", ""},
        {"HasPlainText", "false"},
        {"HasHtmlText", "false"},
        {"Category", "mcUndefined"}},
       {},
       {},
       {"Attachments"}},
      {"TQuilDocumentMailAttachment",
       {{"MailId", ""},
        {"ContentID", ""},
        {"FileName", ""},
        {"AttachmentKind", "akQuilDocument"},
        {"CanDeleteAfterSend", "true"},
        {"FilePath", ""}}},
      {"TFileMailAttachment",
       {{"MailId", ""},
        {"ContentID", ""},
        {"FileName", ""},
        {"AttachmentKind", "akFile"},
        {"CanDeleteAfterSend", "true"},
        {"FilePath", ""}}},
      {"TMailError", {{"ErrorType", "mtUnknown"}, {"ErrorCode", "0"}, {"ErrorMessage", ""}, {"Date", "0.000000"}}},
  };
  for (const auto& c : cases)
    CheckRecordCase(c);
}

// A name from outside never leads out of the folder an attachment is saved in.
TEST(Mail, AttachmentNamesAreBaseNames) {
  // The given Name wins, and Path supplies the name when Name is empty: "/tmp/on-disk.bin" with
  // "..\shown.bin" gives "shown.bin", while "C:\Temp\report.pdf" with "" gives "report.pdf".
  // Slash, backslash and a drive colon all end a folder part, whatever the platform. If ".." or
  // nothing is left after the last of them, the name is empty.
  const struct {
    const char* Path;
    const char* Name;
    const char* Expected;
  } cases[] = {
      {R"(C:\Temp\report.pdf)", "", "report.pdf"},
      {"/var/spool/quil/a.txt", "", "a.txt"},
      {R"(\\server\share\dir\)", "", ""},
      {"", R"(..\x)", "x"},
      {"", "../../etc/cron.d/job", "job"},
      {"", "/etc/passwd", "passwd"},
      {"", "C:evil.exe", "evil.exe"},
      {"", R"(D:\dir\..)", ""},
      {"", "..", ""},
      {"", "plain name.txt", "plain name.txt"},
      {"/tmp/on-disk.bin", R"(..\shown.bin)", "shown.bin"},
  };
  // Both attachment classes go through the same cases, so the rule has to hold for each of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Path) + " | " + c.Name);
    TFileMailAttachment file("{F}", c.Path, "{M}", "cid:1", c.Name);
    EXPECT_EQ(file.GetFileName(), c.Expected);
    // The cut applies to the shown name; the path keeps its folders.
    EXPECT_EQ(file.GetFilePath(), c.Path) << "the path on disk stays as given";
    TQuilDocumentMailAttachment document("{D}", c.Path, "{M}", "cid:2", c.Name);
    EXPECT_EQ(document.GetFileName(), c.Expected);
  }

  // also when read from a document or set
  TFileMailAttachment stored;
  // Reading fills a default-constructed attachment, so the constructor's cut never sees this name.
  // The folders must also be dropped on the way in from the document, and in SetFileName below.
  TXmlSerializer serializer;
  serializer.SetXml("<TFileMailAttachment><FileName>..\\..\\Windows\\win.ini</FileName>"
                    "<FilePath>/srv/out/win.ini</FilePath></TFileMailAttachment>");
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(stored, serializer));
  EXPECT_EQ(stored.GetFileName(), "win.ini");
  stored.SetFileName("/root/.ssh/id_rsa");
  EXPECT_EQ(stored.GetFileName(), "id_rsa");

  // The constructor takes ID, path, mail ID, content ID and name, all of them strings. Swapped
  // arguments would still compile, which is why each one is read back here.
  TFileMailAttachment full("{F-1}", "/tmp/x.txt", "{M-1}", "cid:x", "");
  EXPECT_EQ(full.GetID(), "{F-1}");
  EXPECT_EQ(full.GetMailId(), "{M-1}");
  EXPECT_EQ(full.GetContentID(), "cid:x");
  EXPECT_EQ(full.GetAttachmentKind(), TMailAttachmentKind::akFile);
  // An attachment built from arguments counts as new, while a default-constructed one, such as a
  // record about to be read, carries no mark.
  EXPECT_EQ(full.GetAction(), eaAdd);
  EXPECT_EQ(TFileMailAttachment().GetAction(), eaNone);
}

TEST(Mail, AHeaderHasThreeParticipantsOfItsOwn) {
  TMailHeader header;
  // regex_match needs the whole string to fit, so an ID without braces or with lowercase hex
  // digits fails.
  const std::regex braced("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
  // This array and the types below run in parallel by index; a new entry needs its partner at the
  // same place and a higher loop bound.
  const TMailParticipant* single[] = {&header.GetFrom(), &header.GetSender(), &header.GetReadConfirmationRecipient()};
  const TMailParticipantType types[] = {mptSender, mptSenderOfMessage, mptReadConfirmationRecipient};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::regex_match(single[i]->GetID(), braced)) << single[i]->GetID();
    EXPECT_EQ(single[i]->GetParticipantType(), types[i]);
  }
  EXPECT_NE(single[0]->GetID(), single[1]->GetID());
  EXPECT_NE(single[1]->GetID(), single[2]->GetID());
  // Two headers must not share participant IDs either, so the IDs are made anew for each header
  // and are not constants.
  EXPECT_NE(TMailHeader().GetFrom().GetID(), single[0]->GetID());
  for (const auto* list : {&header.GetReceipients(), &header.GetCC(), &header.GetBCC(), &header.GetReplyTo()})
    EXPECT_TRUE(list->Empty());
  // The number is 1000 * 4294967296 + 123. A UID cut to 32 bits would come back as "123".
  header.SetUID(4294967296123);
  EXPECT_EQ(header.GetUIDAsString(), "4294967296123");
}

// SetID on the mail passes the ID on to its header and to the participants it holds at that
// moment. The steps show when this counts as an edit: a new ID does, the same ID again does not,
// and a change of case alone does.
TEST(Mail, AMailsIdIsStampedOnItsParticipants) {
  TMail mail;
  mail.GetReceipients().Add(std::make_unique<TMailParticipant>("{P1}", "", "a@example.com", "A", mptRecipient));
  // This one already has a mail ID, so the steps also show that a stamp replaces an older value
  // instead of filling only empty ones.
  mail.GetBCC().Add(std::make_unique<TMailParticipant>("{P2}", "{old}", "b@example.com", "B", mptBlindCarbonCopy));
  mail.GetHeader().ResetAction();
  int events = 0;
  auto subscription = mail.GetHeader().OnChanged().Subscribe([&](TObject*) { ++events; });
  const std::int32_t emptyIdHash = mail.GetHashCode();

  const struct {
    const char* Id;
    bool Stamped;
  } steps[] = {{"{MAIL-1}", true}, {"{MAIL-1}", false}, {"{mail-1}", true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Id);
    const int before = events;
    // With the mark cleared in each step, an eaEdit afterwards can only come from this step's
    // SetID.
    mail.GetHeader().ResetAction();
    mail.SetID(s.Id);
    EXPECT_EQ(mail.GetID(), s.Id);
    EXPECT_EQ(mail.GetHeader().GetID(), s.Id);
    EXPECT_EQ(mail.GetHeader().GetAction(), s.Stamped ? eaEdit : eaNone);
    // One SetID may raise several events, so the test asks whether the count grew and not by how
    // much.
    EXPECT_EQ(events > before, s.Stamped);
    for (const TMailParticipant* p : {&mail.GetFrom(), &mail.GetSender(), &mail.GetReadConfirmationRecipient(),
                                      mail.GetReceipients().First(), mail.GetBCC().First()})
      EXPECT_EQ(p->GetMailId(), s.Id);
  }
  // The mail now holds "{mail-1}" and this one "{MAIL-1}", and it has none of the added
  // recipients. Equals and the hash therefore go by the ID and ignore its case, although SetID
  // treated the same difference in case as an edit.
  TMail sameId;
  sameId.SetID("{MAIL-1}");
  EXPECT_NE(mail.GetHashCode(), emptyIdHash);
  EXPECT_EQ(mail.GetHashCode(), sameId.GetHashCode()) << "the hash follows the header's ID";
  EXPECT_TRUE(mail.Equals(sameId));
  // a mail read from its document carries its ID without an edit mark
  mail.GetHeader().ResetAction();
  TXmlSerializer serializer;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(mail, serializer));
  TMail read;
  // A second serializer gets nothing but the XML text, so what the new mail holds can only have
  // come through the document.
  TXmlSerializer reader;
  reader.SetXml(serializer.GetXml());
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(read, reader));
  EXPECT_EQ(read.GetID(), "{mail-1}");
  EXPECT_EQ(read.GetHeader().GetAction(), eaNone);
  EXPECT_EQ(read.GetFrom().GetMailId(), "{mail-1}");
  // participants that come later keep their own
  mail.GetCC().Add(std::make_unique<TMailParticipant>("{P3}", "{other}", "c@example.com", "C", mptCarbonCopy));
  // Adding does not stamp. A participant added after SetID has to bring the right mail ID along.
  EXPECT_EQ(mail.GetCC().First()->GetMailId(), "{other}");
}

TEST(Mail, TextsAndTheirFlags) {
  // Blanks and control characters alone do not count as text: " \r\n\t " leaves HasHtml false, and
  // "\x01\x1F " leaves HasPlain false. GetText prefers the HTML when its flag is set and otherwise
  // falls back to the plain text, so the second case yields "plain".
  const struct {
    const char* Plain;
    const char* Html;
    bool HasPlain;
    bool HasHtml;
    const char* Text;
  } cases[] = {
      {"plain", "<p>html</p>", true, true, "<p>html</p>"},
      {"plain", " \r\n\t ", true, false, "plain"},
      {"", "", false, false, ""},
      {"\x01\x1F ", "x", false, true, "x"},
      {"Grüße", "", true, false, "Grüße"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Plain);
    TMail mail;
    mail.SetTextPlain(c.Plain);
    mail.SetTextHtml(c.Html);
    // The test never sets the flags; they follow from the two text setters.
    EXPECT_EQ(mail.GetHasPlainText(), c.HasPlain);
    EXPECT_EQ(mail.GetHasHtmlText(), c.HasHtml);
    EXPECT_EQ(mail.GetText(), c.Text);
    TMail copy;
    copy.Assign(mail);
    EXPECT_EQ(copy.GetHasHtmlText(), c.HasHtml) << "the flags come with the texts";
    EXPECT_TRUE(copy.IsStateEqualTo(mail));
  }
}

// The mail holds one attachment of each class, so copying and the failure notice can be checked
// for both kinds.
TEST(Mail, AssignAndFailedSends) {
  TMail mail;
  mail.SetID("{MAIL}");
  mail.SetSubject("Ticket 42");
  mail.SetCategory(TMailCategory::mcEscalationMail);
  mail.GetFrom().SetAddress("desk@example.com");
  mail.GetAttachments().Add(std::make_unique<TFileMailAttachment>("{A1}", "/tmp/a.log", "{MAIL}", "", ""));
  mail.GetAttachments().Add(std::make_unique<TQuilDocumentMailAttachment>("{A2}", "", "{MAIL}", "", "doc.pdf"));

  TMail copy;
  // ID, subject, category and sender address are set to the same values by hand, which leaves the
  // attachments as the difference the comparison must find.
  copy.SetID("{MAIL}");
  copy.SetSubject("Ticket 42");
  copy.SetCategory(TMailCategory::mcEscalationMail);
  copy.GetFrom().SetAddress("desk@example.com");
  EXPECT_FALSE(copy.IsStateEqualTo(mail)) << "the attachments differ";
  copy.Assign(mail);
  EXPECT_TRUE(copy.IsStateEqualTo(mail));
  EXPECT_EQ(copy.GetID(), "{MAIL}");
  EXPECT_EQ(copy.GetFromAddress(), "desk@example.com");
  ASSERT_EQ(copy.GetAttachments().Count(), 2u);
  // The list hands out attachments by a common base, so Assign must create each copy from the
  // source's actual class.
  EXPECT_NE(dynamic_cast<TFileMailAttachment*>(copy.GetAttachments()[0]), nullptr) << "each kind stays its kind";

  // from a header only the header comes over
  TMail headerOnly;
  headerOnly.SetTextPlain("kept");
  // Assign looks at what it is given: a whole mail replaces the attachments as well, a header
  // leaves texts and attachments as they were.
  headerOnly.Assign(mail.GetHeader());
  EXPECT_EQ(headerOnly.GetSubject(), "Ticket 42");
  EXPECT_EQ(headerOnly.GetTextPlain(), "kept");
  EXPECT_TRUE(headerOnly.GetAttachments().Empty());

  // Both flags start as true. A failed send clears it on the file attachment and leaves the
  // document attachment alone.
  mail.MailSendFailedNotification();
  EXPECT_FALSE(mail.GetAttachments()[0]->GetCanDeleteAfterSend()) << "the file is kept";
  EXPECT_TRUE(mail.GetAttachments()[1]->GetCanDeleteAfterSend());
}

TEST(Mail, AnErrorIsAssignedOnlyFromAnError) {
  TMailError error;
  error.SetID("{MAIL}");
  error.SetErrorCode(550);
  error.SetErrorMessage("mailbox unavailable");
  error.SetErrorType(TMailType::mtSmtp);
  // The mail box is a nested object, so Assign has to copy its contents along with the error's own
  // fields.
  error.GetMailBox().SetOutboxServer("smtp.example.com");
  TMailError copy;
  copy.Assign(error);
  EXPECT_TRUE(copy.IsStateEqualTo(error));
  EXPECT_EQ(copy.GetMailBox().GetOutboxServer(), "smtp.example.com");

  TMail mail;
  // The text of the exception matters as well as its type, hence the try block. FAIL ends the test
  // if Assign returns without throwing.
  try {
    copy.Assign(mail);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TMail to a TMailError");
  }
  // The type check must come before the first field is copied, or a refused Assign would leave a
  // half-changed error behind.
  EXPECT_EQ(copy.GetErrorCode(), 550) << "nothing changed";
  EXPECT_EQ(copy.GetID(), "{MAIL}");
}

// Sends the log into a temporary folder and reads it back as one string, so a test can look for a
// message without knowing the log file's name.
class MailLog : public ::testing::Test {
protected:
  void SetUp() override {
    // logging on into a folder of this test
    TRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey("Software\\Ulvex\\Quil", true));
    registry.WriteInteger("DebugEnabled", 1);
    registry.WriteInteger("ActiveLevel", 0);
    registry.WriteString("DirectDebugDirectory", FLogs.Path().string());
    // This has to follow the writes above, since it is what makes the logger take up the new
    // values.
    ReapplyUlvexLoggerSettings();
  }
  std::string Logged() {
    // Without the flush, entries could still be waiting in the backend and be missing from the
    // files.
    UlvexLogBackend().Flush();
    std::string all;
    // The order in which the iterator visits files is unspecified. Search the result for a piece
    // of text, and don't rely on the order of entries from different files.
    for (const auto& entry : fs::recursive_directory_iterator(FLogs.Path()))
      if (entry.is_regular_file()) {
        std::ifstream file(entry.path(), std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(file), {});
      }
    return all;
  }
  TempDir FLogs;
};

TEST_F(MailLog, ParticipantsAreFiledByTheirType) {
  // Where returns the place in the mail that belongs to the type. For the list types it gives null
  // when the list is empty, so a participant that was not filed fails the assertion below instead
  // of First being called on an empty list.
  const struct {
    TMailParticipantType Type;
    std::function<const TMailParticipant*(const TMail&)> Where;
  } cases[] = {
      {mptSender, [](const TMail& m) { return &m.GetFrom(); }},
      {mptSenderOfMessage, [](const TMail& m) { return &m.GetSender(); }},
      {mptReadConfirmationRecipient, [](const TMail& m) { return &m.GetReadConfirmationRecipient(); }},
      {mptRecipient, [](const TMail& m) { return m.GetReceipients().Empty() ? nullptr : m.GetReceipients().First(); }},
      {mptCarbonCopy, [](const TMail& m) { return m.GetCC().Empty() ? nullptr : m.GetCC().First(); }},
      {mptBlindCarbonCopy, [](const TMail& m) { return m.GetBCC().Empty() ? nullptr : m.GetBCC().First(); }},
      {mptReplyTo, [](const TMail& m) { return m.GetReplyTo().Empty() ? nullptr : m.GetReplyTo().First(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Type));
    TMail mail;
    const TMailParticipant participant("{P}", "{M}", "x@example.com", "X", c.Type);
    AssignParticipantToMail(participant, mail);
    const TMailParticipant* filed = c.Where(mail);
    ASSERT_NE(filed, nullptr);
    EXPECT_NE(filed, &participant) << "a copy, not the caller's";
    // The single places exist in a fresh mail too, so for them a non-null pointer proves nothing;
    // the address shows that the participant was really filed.
    EXPECT_EQ(filed->GetAddress(), "x@example.com");
    EXPECT_TRUE(filed->IsStateEqualTo(participant));
    // The sum is 0 for the three single types and 1 for the four list types; 2 would mean a second
    // list got a copy as well.
    const std::size_t listed =
        mail.GetReceipients().Count() + mail.GetCC().Count() + mail.GetBCC().Count() + mail.GetReplyTo().Count();
    EXPECT_LE(listed, 1u) << "filed once";
  }

  TMail mail;
  TMail untouched;
  AssignParticipantToMail(TMailParticipant("{P}", "{M}", "who@example.com", "Nobody", mptUnkown), mail);
  // The two mails compare as equal although their own participants have different generated IDs,
  // so those IDs take no part in the state.
  EXPECT_TRUE(mail.IsStateEqualTo(untouched));
  EXPECT_NE(Logged().find("Could not add \"Nobody <who@example.com>\" because the ParticipantType is unknown!"),
            std::string::npos);
}

} // namespace
} // namespace quil::test
