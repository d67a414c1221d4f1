/*
 * Checks how an asset collection and an asset's links react to edits: which elements take an edit
 * mark, which references and owners survive a copy, and when listeners are told. The fixture's
 * links stand at eaNone, eaAdd and eaDelete, so one vector comparison shows which of these states
 * a change overwrites. The link tests build their own assets, because there the owner pointer
 * matters rather than the action.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/assets/assets/Asset.h"

namespace quil {
namespace {

using enum TElementAction;

// A saved collection with three member links in the states the cases start from.
struct CollectionFixture : ::testing::Test {
  void SetUp() override { Init(collection); }
  static void Init(TAssetCollection& ACollection) {
    ACollection.SetID("col-1");
    for (const char* id : {"saved", "added", "deleted"})
      ACollection.AddTargetItemId(id);
    // Has to run before the two ForceAction calls: it settles the links just added at eaNone, and
    // run later it would wipe out the forced states.
    ACollection.ResetAction();
    ACollection.FindLink("added")->ForceAction(eaAdd);
    ACollection.FindLink("deleted")->ForceAction(eaDelete);
  }
  static std::vector<TElementAction> LinkActions(const TAssetCollection& ACollection) {
    std::vector<TElementAction> result;
    for (const TLinkItem* link : ACollection.GetLinks())
      result.push_back(link->GetAction());
    return result;
  }
  std::vector<TElementAction> LinkActions() const { return LinkActions(collection); }
  TAssetCollection collection;
};

TEST_F(CollectionFixture, SharedIdChangeMarksEveryMemberLink) {
  using TSetter = void (TAssetCollection::*)(const std::string&);
  for (TSetter setter :
       {static_cast<TSetter>(&TAssetCollection::SetContactId), static_cast<TSetter>(&TAssetCollection::SetCostCenterId),
        static_cast<TSetter>(&TAssetCollection::SetDepartmentId),
        static_cast<TSetter>(&TAssetCollection::SetLocationId)}) {
    // A fresh collection for each setter, since the second half of the loop body leaves all links
    // at eaNone and the next setter would find no eaAdd or eaDelete to preserve.
    TAssetCollection c;
    Init(c);
    (c.*setter)("x-1");
    EXPECT_EQ(eaEdit, c.GetAction());
    // The saved link moves from eaNone to eaEdit. The other two keep their state, because an edit
    // mark would hide that one is still to be added and the other to be deleted.
    EXPECT_EQ((std::vector{eaEdit, eaAdd, eaDelete}), LinkActions(c));
    // Clears the marks but leaves the ID at "x-1", so setting the same value again is the one
    // thing that could mark anything below.
    c.ForceAction(eaNone);
    for (TLinkItem* link : c.GetLinks())
      link->ForceAction(eaNone);
    (c.*setter)("x-1");
    EXPECT_EQ(eaNone, c.GetAction());
    EXPECT_EQ((std::vector{eaNone, eaNone, eaNone}), LinkActions(c));
  }
}

TEST_F(CollectionFixture, InsideAnUpdateOnlyTheCollectionIsMarked) {
  collection.BeginUpdate();
  collection.SetLocationId("l-1");
  // The new location is kept, but ending the update does not catch up on the links: the saved one
  // stays at eaNone, where the previous test gets eaEdit.
  collection.EndUpdate();
  EXPECT_EQ("l-1", collection.GetLocationId());
  EXPECT_EQ((std::vector{eaNone, eaAdd, eaDelete}), LinkActions());
}

TEST_F(CollectionFixture, AssignCopiesWithoutMarkingLinks) {
  TContact contact;
  contact.SetID("c-1");
  TAssetCollection source;
  source.SetID("col-1");
  source.SetName("Desk 4");
  source.SetFullPath("Floor 2\\Desk 4");
  source.SetAssetCount(3);
  source.SetContact(&contact);
  source.SetCostCenterId("cc-1");
  for (const char* id : {"saved", "added", "deleted"})
    source.AddTargetItemId(id);
  // With the source at rest, the target's eaAdd and eaDelete have to give way to eaNone. If Assign
  // went through the marking setters, eaEdit would show up instead.
  source.ResetAction();
  collection.Assign(source);
  // the links take the source's states; none is marked for the shared assignment
  EXPECT_EQ((std::vector{eaNone, eaNone, eaNone}), LinkActions());
  EXPECT_EQ(&contact, collection.GetContact());
  EXPECT_EQ("cc-1", collection.GetCostCenterId());
  EXPECT_EQ(3, collection.GetAssetCount());
  EXPECT_EQ("Floor 2\\Desk 4", collection.GetFullPath());
  EXPECT_EQ("Floor 2\\Desk 4", collection.GetDisplayCaption());
}

TEST(AssetCollection, ReferenceSettersFollowTheirOwnRules) {
  TContact contact;
  contact.SetID("c-1");
  TCostCenter costCenter;
  costCenter.SetID("cc-1");
  TAssetCollection collection;
  std::vector<std::string> notified;
  auto s = collection.OnPropertyChanged().Subscribe([&](TObject*, const std::string& p) { notified.push_back(p); });
  collection.SetContact(&contact);
  collection.SetCostCenter(&costCenter);
  // Two references were set but one name arrives: the contact setter announces itself, the cost
  // center setter does not.
  EXPECT_EQ(std::vector<std::string>{"Contact"}, notified);
  // the held contact again changes nothing, even with another ID stored
  collection.SetContactId("other");
  collection.SetContact(&contact);
  EXPECT_EQ("other", collection.GetContactId());
  // the held cost center again still sets its ID
  collection.SetCostCenterId("other");
  collection.SetCostCenter(&costCenter);
  EXPECT_EQ("cc-1", collection.GetCostCenterId());
  EXPECT_EQ(1u, notified.size());
}

TEST(AssetLinks, OwnerAssetIsSetBeforeInitAndKeptByAssign) {
  TAsset owner;
  owner.SetID("a-1");
  TAssetLinkCollection& links = owner.GetAssetLinkCollection();
  TAsset* seenInInit = nullptr;
  // Records the owner at the moment the callback runs. An owner assigned after the callback would
  // leave seenInInit null.
  auto init = [&](TLinkItem& l) { seenInInit = static_cast<TAssetLink&>(l).GetOwnerAsset(); };
  links.AddTargetItemId("a-2", init);
  EXPECT_EQ(&owner, seenInInit);
  // a revived link too
  links.RemoveTargetItemId("a-2");
  // Removal leaves the link in the list, so LinkAt(0) still reaches it. Clearing its owner here
  // makes sure that the value seen below was set during the revival and is not left over.
  links.LinkAt(0)->SetOwnerAsset(nullptr);
  seenInInit = nullptr;
  ASSERT_NE(nullptr, links.AddTargetItemId("a-2", init));
  EXPECT_EQ(&owner, seenInInit);

  TAsset other;
  TAssetLink source;
  source.SetOwnerAsset(&other);
  source.SetLinkKind(TAssetLinkKind::lkHasInstalled);
  source.SetTargetAssetInventoryNumber("INV-2");
  source.SetIsSkippedInValidation(true);
  TAssetLink& target = *links.LinkAt(0);
  target.Assign(source);
  // Assign takes over the kind and the inventory number but not the owner or the skip flag: the
  // source holds &other and true, the target stays at &owner and false.
  EXPECT_EQ(&owner, target.GetOwnerAsset());
  EXPECT_FALSE(target.GetIsSkippedInValidation());
  EXPECT_EQ(TAssetLinkKind::lkHasInstalled, target.GetLinkKind());
  EXPECT_EQ("INV-2", target.GetTargetAssetInventoryNumber());
}

TEST(AssetLinks, CopiedCollectionKeepsEveryLinkOnItsOwner) {
  TAsset a, b;
  a.GetAssetLinkCollection().AddTargetItemId("x");
  TAssetLinkCollection copy;
  copy.Assign(a.GetAssetLinkCollection());
  EXPECT_EQ(&a, copy.GetOwnerAsset());
  EXPECT_EQ(&a, copy.LinkAt(0)->GetOwnerAsset());
  // Assign brought the source's owner along, so a copy meant for another asset needs this call,
  // which also repoints the links already held.
  copy.SetOwnerAsset(&b);
  EXPECT_EQ(&b, copy.LinkAt(0)->GetOwnerAsset());
}

} // namespace
} // namespace quil
