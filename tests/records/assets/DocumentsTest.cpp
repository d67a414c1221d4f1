/*
 * Checks document records and their links: how a link's ID and description are formed, when
 * creator and tags change, and what a copy takes along. The ID test compares with a digest
 * computed by command-line tools through PeerDigest, with Digits bringing the ID into the same
 * form. Where a test expects that no edit was marked, it resets the action first, since the setup
 * may have marked one.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>

#include "datamodel/assets/documents/Documents.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <fcntl.h>

namespace quil::test {
namespace {

// The digest the system's peers compute: md5sum over the text's Windows-1252 bytes.
std::string PeerDigest(const std::string& AText) {
  // The text stands in single quotes for the shell, so it must not hold one itself. printf adds no
  // line end, which would change the digest.
  const std::string command = "printf '%s' '" + AText + "' | iconv -f UTF-8 -t WINDOWS-1252 | md5sum";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // 32 hex digits and the terminating zero that the initializer leaves in place.
  char digits[33] = {};
  // md5sum prints the digest before the file name, so the first 32 characters are enough. A failed
  // or short read gives an empty string, which fails the caller's comparison.
  if (!pipe || std::fread(digits, 1, 32, pipe.get()) != 32)
    return {};
  std::string result(digits);
  for (char& c : result)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string Digits(std::string AGuid) {
  std::erase_if(AGuid, [](char c) { return c == '{' || c == '}' || c == '-'; });
  return AGuid;
}

TEST(Documents, LinkIdsAreTheDigestOfDocumentAndItem) {
  TDocumentLink link;
  link.SetDocumentId("{0A1B}");
  link.SetItemId("Bücher-Ü");
  // Document and item are joined by an underscore. The umlauts make the encoding count: ü is one
  // byte in Windows-1252 and two in UTF-8.
  EXPECT_EQ(Digits(link.GetID()), PeerDigest("{0A1B}_Bücher-Ü"));

  TDocumentLinkItem item;
  item.SetDocumentId("{0A1B}");
  item.SetItemId("Bücher-Ü");
  EXPECT_EQ(item.GetID(), link.GetID());

  TDocumentLink other;
  other.SetLinkDescription("other");
  other.SetDocumentId("{0A1B}");
  other.SetItemId("Bücher-Ü");
  EXPECT_EQ(other.GetID(), link.GetID()) << "descriptions do not count";
  other.SetItemId("x");
  EXPECT_NE(other.GetID(), link.GetID());
}

TEST(Documents, LinkDescriptionMergesAfterTheDocuments) {
  TDocumentLink link;
  link.SetItemId("item");
  link.SetDocumentDescription("doc");
  // A description of blanks only is trimmed to nothing, so no line break follows "doc".
  link.SetLinkDescription("   ");
  EXPECT_EQ(link.GetLinkDescription(), "");
  EXPECT_EQ(link.GetDescription(), "doc");
  link.SetLinkDescription(" mine ");
  EXPECT_EQ(link.GetDescription(), "doc\r\nmine");

  TDocumentLink copy;
  copy.Assign(link);
  EXPECT_EQ(copy.GetDescription(), "doc\r\nmine");
  EXPECT_EQ(copy.GetID(), link.GetID());
}

TEST(Documents, CreatorIsSetOnlyForNewOrUncreatedDocuments) {
  TDocumentData added;
  added.SetAction(TElementAction::eaAdd);
  added.SetCreatorId("old");
  added.UpdateLastModification("u1", 45000.0);
  EXPECT_EQ(added.GetCreatorId(), "u1");
  EXPECT_EQ(added.GetCreationDate(), 45000.0);

  TDocumentData stored;
  stored.SetCreatorId("old");
  stored.ResetAction();
  stored.UpdateLastModification("u1", 45000.0);
  EXPECT_EQ(stored.GetCreatorId(), "old");
  EXPECT_EQ(stored.GetLastModifierId(), "u1");
  EXPECT_EQ(stored.GetAction(), TElementAction::eaNone);
}

TEST(Documents, TagsMarkEditedOnlyWhenSetNotWhenAssigned) {
  TDocumentData source;
  source.GetTags().Add("b");
  source.GetTags().Add("a");
  // Added as b, a and listed as a,b: the tags are kept sorted.
  EXPECT_EQ(source.GetTags().GetCommaText(), "a,b");
  EXPECT_EQ(source.GetAction(), TElementAction::eaEdit);
  source.ResetAction();

  TDocumentData copy;
  copy.ResetAction();
  copy.Assign(source);
  EXPECT_EQ(copy.GetTags().GetCommaText(), "a,b");
  EXPECT_EQ(copy.GetAction(), TElementAction::eaNone) << "copying tags is no edit";
  copy.SetTags(source.GetTags());
  EXPECT_EQ(copy.GetAction(), TElementAction::eaEdit);
  // Assigning a record to itself must not empty its tags.
  copy.Assign(copy);
  EXPECT_EQ(copy.GetTags().Count(), 2);
}

TEST(Documents, NewDocumentOfALinkIsClonedWithTheLink) {
  TDocumentLink link;
  auto document = std::make_unique<TDocumentData>();
  document->SetName("report.pdf");
  link.SetObjectOfNewDocument(std::move(document));
  EXPECT_EQ(static_cast<TDocumentData*>(link.GetObjectOfNewDocument())->GetOwnerLinkRef(), &link);

  TDocumentLink copy;
  copy.Assign(link);
  auto* cloned = static_cast<TDocumentData*>(copy.GetObjectOfNewDocument());
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, link.GetObjectOfNewDocument());
  EXPECT_EQ(cloned->GetName(), "report.pdf");
  EXPECT_EQ(cloned->GetOwnerLinkRef(), &copy);
}

TEST(DocumentData, OwnsItsFileStreamAlone) {
  TempDir dir;
  auto document = std::make_unique<TDocumentData>();
  document->SetFileStream(std::make_unique<TFileStream>((dir / "upload.bin").string(), fmCreate));
  // The number is kept because the stream is gone after the reset; fcntl then fails on the closed
  // descriptor.
  const int handle = document->GetFileStream()->Handle();
  document->GetFileStream()->WriteBuffer(std::string_view("abc"));
  auto copy = document->Clone();
  EXPECT_EQ(static_cast<TDocumentData&>(*copy).GetFileStream(), nullptr) << "an open file is not copied";
  document.reset();
  EXPECT_EQ(fcntl(handle, F_GETFD), -1) << "closed with the document";
}

} // namespace
} // namespace quil::test
