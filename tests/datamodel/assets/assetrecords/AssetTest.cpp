/*
 * Tests an asset as the root of a tree of parts: links, finance, custom field values, document
 * links and history. FullAsset builds a saved asset with these parts and Xml turns an asset into
 * text, so that two can be compared whole. Tests then change the root and read the parts back
 * after reading, cloning, a new ID, deletion, reset or clearing. Others follow the contacts, types
 * and collections an asset points to without owning them, and count the events raised. The rental
 * cases at the end check derived IDs and return dates.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/common/HashGuid.h"
#include "datamodel/assets/assets/Asset.h"
#include "tests/datamodel/assets/console/ConsoleRecordsTest.h"

namespace quil {
namespace {

using enum TElementAction;

// An asset with one of each part, saved.
std::unique_ptr<TAsset> FullAsset() {
  auto asset = std::make_unique<TAsset>();
  asset->SetID("a-1");
  asset->SetName("Laptop 17");
  asset->SetSerialNumber("SN-4711");
  asset->SetInventoryNumber("INV-1");
  asset->SetContactId("c-1");
  asset->GetFinance().SetPrice(TCurrency::FromDouble(1299.5));
  asset->GetAssetLinkCollection().AddTargetItemId(
      "a-2", [](TLinkItem& l) { static_cast<TAssetLink&>(l).SetLinkKind(TAssetLinkKind::lkBelongsTo); });
  asset->GetClientLinkCollection().AddTargetItemId("client-1");
  auto value = std::make_unique<TCustomFieldValueText>();
  value->SetID("cf-1");
  value->SetAsString("blue");
  asset->GetCustomFieldValueContainer().GetSingleFieldValues().Add(std::move(value));
  auto& document = asset->GetDocumentLinks().Add(std::make_unique<TDocumentLink>());
  document.SetDocumentId("doc-1");
  document.SetItemId("a-1");
  auto& history = asset->GetHistoryItems().Add(std::make_unique<TAssetHistory>());
  history.SetID("h-1");
  history.SetModel("M1");
  // Comes last, so that the marks left by the setters and additions above are gone and a test can
  // attribute a later action to its own change.
  asset->ResetAction();
  return asset;
}

std::string Xml(TObject& AObject) {
  TXmlSerializer w;
  // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion can be used only in a function
  // returning void. After a failed write the caller still gets whatever text there is.
  EXPECT_TRUE(TSerializerObjectMapper::WriteToSerializer(AObject, w));
  return w.GetXml();
}

TEST(AssetRecords, SurviveXmlAndCloneStateEqual) {
  for (const char* name : {"TAssetBasic", "TAssetClientCreationValue", "TAssetRental", "TAssetLink",
                           "TAssetCollectionLink", "TTicketAssetLink", "TAssetCollection"})
    test::ExpectXmlAndCloneStateEqual(name);

  auto asset = FullAsset();
  const std::string xml = Xml(*asset);
  TAsset read;
  TXmlSerializer r;
  r.SetXml(xml);
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(read, r));
  // FullAsset resets its asset too, so both sides are compared in the saved state.
  read.ResetAction();
  EXPECT_TRUE(read.IsStateEqualTo(*asset)) << xml;
  // A check that does not depend on IsStateEqualTo: writing the read asset again must give the
  // identical text.
  EXPECT_EQ(xml, Xml(read));
  ASSERT_EQ(1u, read.GetAssetLinkCollection().GetLinks().Count());
  // a link read from the document belongs to the asset that read it
  EXPECT_EQ(&read, read.GetAssetLinkCollection().LinkAt(0)->GetOwnerAsset());
  ASSERT_EQ(1u, read.GetHistoryItems().Count());
  EXPECT_EQ("M1", read.GetHistoryItems()[0]->GetModel());

  auto clone = asset->Clone();
  auto& copy = static_cast<TAsset&>(*clone);
  EXPECT_TRUE(copy.IsStateEqualTo(*asset));
  EXPECT_EQ(eaNone, copy.GetAction());
  // The clone's link and link collection must name the clone as owner. An owner pointer copied as
  // it stands would tie them to the source asset, whose own link has to stay where it was.
  EXPECT_EQ(&copy, copy.GetAssetLinkCollection().LinkAt(0)->GetOwnerAsset());
  EXPECT_EQ(&copy, copy.GetAssetLinkCollection().GetOwnerAsset());
  EXPECT_EQ(asset.get(), asset->GetAssetLinkCollection().LinkAt(0)->GetOwnerAsset());
}

// Every mapped property filled; the parts then carry the asset's ID, as they always do.
TEST(AssetRecords, FilledAssetSurvivesXmlAndCloneStateEqual) {
  TAsset asset;
  test::FillMapped(asset);
  asset.SetID("a-1");
  asset.ResetAction();
  const std::string xml = Xml(asset);
  TAsset read;
  TXmlSerializer r;
  r.SetXml(xml);
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(read, r));
  read.ResetAction();
  EXPECT_TRUE(read.IsStateEqualTo(asset)) << xml;
  auto clone = asset.Clone();
  EXPECT_TRUE(clone->IsStateEqualTo(asset)) << xml;
}

TEST(Asset, NewIdReachesEveryPart) {
  auto asset = FullAsset();
  asset->SetID("a-9");
  EXPECT_EQ("a-9", asset->GetAssetLinkCollection().GetLinks()[0]->GetParentId());
  EXPECT_EQ("a-9", asset->GetClientLinkCollection().GetLinks()[0]->GetParentId());
  EXPECT_EQ("a-9", asset->GetCustomFieldValueContainer().GetID());
  EXPECT_EQ("a-9", asset->GetFinance().GetID());
  const TDocumentLink& document = *asset->GetDocumentLinks()[0];
  EXPECT_EQ("a-9", document.GetItemId());
  // A document link's ID is the hash of document ID, underscore and item ID, here "doc-1_a-9". A
  // new asset ID therefore changes the link's own ID as well as its item ID.
  EXPECT_EQ(GetHashGUID("doc-1_a-9"), document.GetID());
}

TEST(Asset, TypeSetsNumberProfile) {
  TAssetType withProfile, withoutProfile;
  withProfile.SetID("t-1");
  withProfile.SetNumberProfileId("np-1");
  withoutProfile.SetID("t-2");
  struct Case {
    TAssetType* type;
    const char* typeId;
    std::string profileId;
  };
  // The cases run in order on the same asset. A type with a profile passes on "np-1", one without
  // falls back to the default profile, and the final null must empty both IDs left by the case
  // before.
  const Case cases[] = {{&withProfile, "t-1", "np-1"},
                        {&withoutProfile, "t-2", std::string(DefaultInventoryNumberProfileId)},
                        {nullptr, "", ""}};
  TAsset asset;
  std::vector<std::string> notified;
  int typeChanged = 0;
  auto s1 = asset.OnPropertyChanged().Subscribe([&](TObject*, const std::string& p) { notified.push_back(p); });
  auto s2 = asset.OnAssetTypeChanged().Subscribe([&](TObject* sender) {
    EXPECT_EQ(&asset, sender);
    ++typeChanged;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    asset.SetAssetType(c.type);
    EXPECT_EQ(c.type, asset.GetAssetType());
    EXPECT_EQ(c.typeId, asset.GetAssetTypeId());
    EXPECT_EQ(c.profileId, asset.GetNumberProfileId());
  }
  // One entry per assignment: the type ID and profile ID that change along with the type are not
  // announced under names of their own.
  EXPECT_EQ(std::vector<std::string>(3, "AssetType"), notified);
  EXPECT_EQ(3, typeChanged);

  asset.BeginUpdate();
  asset.SetAssetType(&withProfile);
  asset.EndUpdate();
  EXPECT_EQ("t-1", asset.GetAssetTypeId());
  // The type was stored during the update, but neither event fires, not even at EndUpdate, so both
  // counts stay at 3.
  EXPECT_EQ(3u, notified.size());
  EXPECT_EQ(3, typeChanged);
}

TEST(Asset, JoiningCollectionTakesSharedAssignmentAsOneEdit) {
  TContact contact;
  contact.SetID("c-1");
  TLocation location;
  location.SetID("l-1");
  TAssetCollection collection;
  collection.SetID("col-1");
  // Contact and location are given as objects, department and cost center by ID alone. The asset
  // must take over both forms, which is why GetDepartment is null below although the department ID
  // is "d-1".
  collection.SetContact(&contact);
  collection.SetLocation(&location);
  collection.SetDepartmentId("d-1");
  collection.SetCostCenterId("cc-1");

  TAsset asset;
  asset.SetContactId("old");
  // The old contact counts as saved and the listeners are attached afterwards, so what they record
  // comes from joining the collection.
  asset.ResetAction();
  int changes = 0;
  std::vector<std::string> notified;
  auto s1 = asset.OnChanged().Subscribe([&](TObject*) { ++changes; });
  auto s2 = asset.OnPropertyChanged().Subscribe([&](TObject*, const std::string& p) { notified.push_back(p); });
  asset.SetAssetCollection(&collection);
  // Five values change, the collection and four shared ones, yet there is one change event and one
  // property name. The replaced contact is not announced separately.
  EXPECT_EQ(1, changes);
  EXPECT_EQ(std::vector<std::string>{"Collection"}, notified);
  EXPECT_EQ(eaEdit, asset.GetAction());
  EXPECT_EQ("col-1", asset.GetCollectionId());
  EXPECT_EQ(&contact, asset.GetContact());
  EXPECT_EQ("c-1", asset.GetContactId());
  EXPECT_EQ(&location, asset.GetLocation());
  EXPECT_EQ("l-1", asset.GetLocationId());
  EXPECT_EQ("d-1", asset.GetDepartmentId());
  EXPECT_EQ("cc-1", asset.GetCostCenterId());
  EXPECT_EQ(nullptr, asset.GetDepartment());

  // the same collection again is no change
  asset.SetAssetCollection(&collection);
  EXPECT_EQ(1, changes);

  TAssetCollection deleted;
  deleted.SetID("col-2");
  // A collection marked deleted is still held as an object, but its ID is not stored:
  // GetCollection returns it while GetCollectionId is empty.
  deleted.ForceAction(eaDelete);
  asset.SetAssetCollection(&deleted);
  EXPECT_EQ("", asset.GetCollectionId());
  EXPECT_EQ(&deleted, asset.GetCollection());
}

TEST(Asset, DeletionReachesFinanceButEditDoesNot) {
  auto asset = FullAsset();
  asset->SetAction(eaEdit);
  // Checked between the two actions: finance is still at eaNone after the edit, so its later
  // eaDelete can come only from the deletion.
  EXPECT_EQ(eaNone, asset->GetFinance().GetAction());
  asset->SetAction(eaDelete);
  EXPECT_EQ(eaDelete, asset->GetFinance().GetAction());
  EXPECT_TRUE(asset->IsDeleted());
}

TEST(Asset, ResetDropsDeletedDocumentLinksAndEndsEveryPass) {
  auto asset = FullAsset();
  // Sets up three kinds of pending change: a deleted document link, a removed asset link and an
  // edited finance part. The reset must take the first two out of their lists and bring the third
  // back to eaNone.
  asset->GetDocumentLinks()[0]->SetAction(eaDelete);
  asset->GetAssetLinkCollection().RemoveTargetItemId("a-2");
  asset->GetFinance().SetDuration(12);
  asset->ResetAction();
  EXPECT_EQ(0u, asset->GetDocumentLinks().Count());
  EXPECT_EQ(0u, asset->GetAssetLinkCollection().GetLinks().Count());
  EXPECT_EQ(eaNone, asset->GetFinance().GetAction());
  EXPECT_EQ(eaNone, asset->GetAction());
}

TEST(Asset, ClearEmptiesEverything) {
  auto asset = FullAsset();
  TContact contact;
  asset->SetContact(&contact);
  asset->Clear();
  TAsset empty;
  EXPECT_EQ("", asset->GetID());
  EXPECT_EQ(nullptr, asset->GetContact());
  EXPECT_EQ(0u, asset->GetDocumentLinks().Count());
  EXPECT_EQ(0u, asset->GetHistoryItems().Count());
  EXPECT_EQ(0u, asset->GetAssetLinkCollection().GetLinks().Count());
  EXPECT_EQ(0u, asset->GetClientLinkCollection().GetLinks().Count());
  EXPECT_EQ(0u, asset->GetCustomFieldValueContainer().GetSingleFieldValues().Count());
  // Both assets are reset so that they are compared from the same state. The text comparison with
  // a new asset also covers written values that the getters above do not look at.
  asset->ResetAction();
  empty.ResetAction();
  EXPECT_EQ(Xml(empty), Xml(*asset));
}

TEST(Asset, ReferencesReadAsNoneOnceTheTargetIsGone) {
  auto asset = FullAsset();
  // Extraction hands over ownership through the base type, so the pointer is released and cast to
  // keep it as a TAssetLink. The link now outlives the asset but still knows it as owner.
  std::unique_ptr<TAssetLink> link(
      static_cast<TAssetLink*>(asset->GetAssetLinkCollection().ExtractTargetItemId("a-2").release()));
  ASSERT_NE(nullptr, link);
  EXPECT_EQ(asset.get(), link->GetOwnerAsset());
  {
    // Contact and collection belong to this block and die at its end while the asset still refers
    // to them. The getters must then return null instead of a dangling pointer, as must the link's
    // owner once the asset is destroyed.
    auto contact = std::make_unique<TContact>();
    auto collection = std::make_unique<TAssetCollection>();
    collection->SetID("col-1");
    asset->SetContact(contact.get());
    asset->SetAssetCollection(collection.get());
    EXPECT_EQ(collection.get(), asset->GetCollection());
  }
  EXPECT_EQ(nullptr, asset->GetContact());
  EXPECT_EQ(nullptr, asset->GetCollection());
  asset.reset();
  EXPECT_EQ(nullptr, link->GetOwnerAsset());
}

TEST(Asset, BundleValuesComeWithEvents) {
  TContact contact;
  contact.SetID("c-1");
  TAssetCollection collection;
  collection.SetID("col-1");
  TAsset source, target;
  source.SetAssetCollection(&collection);
  // Set after the collection, because joining one can write its shared contact over an earlier
  // value.
  source.SetContact(&contact);
  std::vector<std::string> notified;
  auto s = target.OnPropertyChanged().Subscribe([&](TObject*, const std::string& p) { notified.push_back(p); });
  target.AssignAssetBundleValues(source);
  // The contact is announced, but the collection arrives silently, unlike with SetAssetCollection.
  EXPECT_EQ(std::vector<std::string>{"Contact"}, notified);
  EXPECT_EQ("c-1", target.GetContactId());
  EXPECT_EQ("col-1", target.GetCollectionId());
  EXPECT_EQ(&collection, target.GetCollection());
}

TEST(AssetRental, IdFollowsAssetAndLending) {
  TAssetRental a, b;
  for (TAssetRental* r : {&a, &b}) {
    r->SetAssetId("a-1");
    r->SetRentalId("r-1");
  }
  // The ID is the hash of asset ID, bar and rental ID, so two rentals with the same pair share it.
  // Filling in these IDs is not counted as an edit.
  EXPECT_EQ(GetHashGUID("a-1|r-1"), a.GetID());
  EXPECT_EQ(a.GetID(), b.GetID());
  EXPECT_EQ(eaNone, a.GetAction());
  b.SetRentalId("r-2");
  EXPECT_NE(a.GetID(), b.GetID());
}

TEST(AssetRental, ReturnDatesAtOrBelowZeroAreNoDate) {
  struct Case {
    TDateTime value;
    TDateTime stored;
    TElementAction action;
  };
  // On a new rental, 0 and -5 both become NoDateTime and leave the action at eaNone, while 45000
  // is stored as given and marks an edit.
  const Case cases[] = {{0, NoDateTime, eaNone}, {-5, NoDateTime, eaNone}, {45000, 45000, eaEdit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TAssetRental rental;
    rental.SetEstimatedReturnDate(c.value);
    EXPECT_EQ(c.stored, rental.GetEstimatedReturnDate());
    EXPECT_EQ(c.action, rental.GetAction());
    TAssetRental other;
    other.SetLentReturnDate(c.value);
    EXPECT_EQ(c.stored, other.GetLentReturnDate());
    EXPECT_EQ(c.action, other.GetAction());
  }
  // clearing a stored date must be saved, as a cleared finance date is
  for (auto LSet : {&TAssetRental::SetEstimatedReturnDate, &TAssetRental::SetLentReturnDate}) {
    TAssetRental stored;
    (stored.*LSet)(45000);
    // Removes the mark made by storing 45000, so the eaEdit below belongs to the clearing alone.
    stored.ResetAction();
    (stored.*LSet)(0);
    EXPECT_EQ(eaEdit, stored.GetAction());
  }
  TContact contact;
  contact.SetID("c-1");
  TAssetRental rental;
  rental.SetLentToContact(&contact);
  EXPECT_EQ("c-1", rental.GetLentToContactId());
  // Setting the contact fills in its ID but marks no edit, unlike a return date.
  EXPECT_EQ(eaNone, rental.GetAction());
}

} // namespace
} // namespace quil
