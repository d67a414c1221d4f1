// Link collections: the edit states of links through adding, removing, reviving and resetting,
// the events, the ID cascade, Assign and the XML form.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/licences/Licences.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"

namespace quil {
namespace {

using enum TElementAction;

// The links as "ID:state" in list order.
std::string States(const TLinkCollectionBase& ACollection) {
  // Names the states in text, so that one string comparison checks the number of links, their
  // order and each link's edit state. Links marked as deleted appear too, because the loop takes
  // the list as it stands and filters nothing.
  std::string s;
  for (TLinkItem* l : ACollection.GetLinks()) {
    if (!s.empty())
      s += ',';
    s += l->GetID() + ":" + QuilEnumInfo(TElementAction{}).NameOf(static_cast<int>(l->GetAction()));
  }
  return s;
}

// An owner "O" with the loaded links L1 and L2, and a count of its change events.
struct TLoaded {
  // The order of the members matters: Subscription comes last and is therefore destroyed first,
  // before the counter and the collection that its callback works with.
  TLinkCollection Links;
  int Changes = 0;
  TSubscription Subscription;
  TLoaded() {
    // The owner ID is set before the links are added, so both links start with "O" as their parent
    // and a later change of the ID can be seen on them.
    Links.SetID("O");
    Links.AddTargetItemId("L1");
    Links.AddTargetItemId("L2");
    // Adding leaves links in eaAdd. The reset brings them and the collection to eaNone, which is
    // how the rows below tell a loaded link from a new one.
    Links.ResetAction();
    // Subscribing comes last, so Changes counts only what a row does and not the setup. The
    // callback holds this, so a TLoaded must stay where it was built and not be copied or moved.
    Subscription = Links.GetOnChanged().Subscribe([this](TObject*) { ++Changes; });
  }
};

// One row of the table: Act works on a fresh TLoaded, Links is the expected text of States,
// Collection the expected state of the collection itself, and Changes the number of change events
// that Act alone raises.
struct TCase {
  const char* Name;
  std::function<void(TLinkCollection&)> Act;
  const char* Links;
  TElementAction Collection;
  int Changes;
};

// Runs each row on its own loaded collection. The event counts fit together: adding a new link
// raises two events, removing a loaded one raises one and reviving it raises one more. An ASSERT
// inside an Act leaves only that lambda, so the three common checks still run.
TEST(LinkCollection, EditStatesOfLinksAndCollection) {
  const TCase KCases[] = {
      {"adding a linked ID in another case changes nothing",
       [](TLinkCollection& c) { EXPECT_EQ(c.AddTargetItemId("l1"), nullptr); }, "L1:eaNone,L2:eaNone", eaNone, 0},
      {"adding a new ID appends a link in eaAdd",
       [](TLinkCollection& c) {
         // The new link gets its parent from the collection's ID and its class from the
         // collection's own link class, as the caller names neither.
         TLinkItem* l = c.AddTargetItemId("N");
         ASSERT_NE(l, nullptr);
         EXPECT_EQ(l->GetParentId(), "O");
         EXPECT_EQ(l->ClassName(), "TQuilLinkItem");
       },
       "L1:eaNone,L2:eaNone,N:eaAdd", eaEdit, 2},
      {"removing a link added in the same pass leaves no trace after the reset",
       [](TLinkCollection& c) {
         // The link goes from eaAdd to eaAddedButDeleted, not to eaDelete, and is found by "n"
         // although it was added as "N". The reset then drops it from the list and returns the
         // collection to eaNone.
         c.AddTargetItemId("N");
         c.RemoveTargetItemId("n");
         EXPECT_EQ(c.FindLink("N")->GetAction(), eaAddedButDeleted);
         c.ResetAction();
       },
       "L1:eaNone,L2:eaNone", eaNone, 3},
      {"re-adding a removed loaded link revives the same object in eaEdit",
       [](TLinkCollection& c) {
         // The pointer is taken before the removal so that the last check can compare identity: a
         // removed link is kept and reused, so pointers to it stay valid through remove and add.
         TLinkItem* l = c.FindLink("L1");
         c.RemoveTargetItemId("L1");
         EXPECT_EQ(l->GetAction(), eaDelete);
         EXPECT_EQ(c.AddTargetItemId("L1"), l);
       },
       "L1:eaEdit,L2:eaNone", eaEdit, 2},
      {"re-adding a link removed in the same pass revives it in eaAdd",
       [](TLinkCollection& c) {
         // Compare the row above: a loaded link comes back as eaEdit, but one that was new in this
         // pass comes back as eaAdd, so it still counts as new. The four events are two for the
         // add and two for the removal and the revival.
         c.AddTargetItemId("N");
         c.RemoveTargetItemId("N");
         c.AddTargetItemId("N");
       },
       "L1:eaNone,L2:eaNone,N:eaAdd", eaEdit, 4},
      {"removing an ID without a link changes nothing", [](TLinkCollection& c) { c.RemoveTargetItemId("X"); },
       "L1:eaNone,L2:eaNone", eaNone, 0},
      {"removed links stay in the list until the reset",
       [](TLinkCollection& c) {
         // CalcActiveLinkCount leaves out the removed link and gives 1, while the list itself
         // still holds two entries.
         c.RemoveTargetItemId("L2");
         EXPECT_EQ(c.CalcActiveLinkCount(), 1u);
       },
       "L1:eaNone,L2:eaDelete", eaEdit, 1},
      {"deleting all links ends added ones in eaDelete too",
       [](TLinkCollection& c) {
         // Here the new link N ends in eaDelete, whereas RemoveTargetItemId and ForceAction take
         // it to eaAddedButDeleted. Both events come from adding N; DeleteAllLinks raises none
         // once the collection is already in eaEdit.
         c.AddTargetItemId("N");
         c.DeleteAllLinks();
       },
       "L1:eaDelete,L2:eaDelete,N:eaDelete", eaEdit, 2},
      {"a new owner ID moves every link",
       [](TLinkCollection& c) {
         // The new ID is written into the links as their parent. They become eaMove while the
         // collection becomes eaEdit, and the owner hears one event, not one for each link.
         c.SetID("P");
         for (TLinkItem* l : c.GetLinks())
           EXPECT_EQ(l->GetParentId(), "P");
       },
       "L1:eaMove,L2:eaMove", eaEdit, 1},
      {"an extracted link belongs to the caller",
       [](TLinkCollection& c) {
         // Extracting takes the link out of the list at once instead of marking it, so a second
         // call finds nothing and returns null. The collection still counts as edited.
         auto l = c.ExtractTargetItemId("L1");
         ASSERT_NE(l, nullptr);
         EXPECT_EQ(l->GetID(), "L1");
         EXPECT_EQ(c.ExtractTargetItemId("L1"), nullptr);
       },
       "L2:eaNone", eaEdit, 1},
      {"forcing a state cascades by the transition rule",
       [](TLinkCollection& c) {
         // ForceAction sets the collection itself to eaDelete, where the other rows leave it in
         // eaEdit. Loaded links follow to eaDelete, but N was never stored and becomes
         // eaAddedButDeleted. It adds no event to the two from adding N.
         c.AddTargetItemId("N");
         c.ForceAction(eaDelete);
       },
       "L1:eaDelete,L2:eaDelete,N:eaAddedButDeleted", eaDelete, 2},
      {"assigning the collection itself changes nothing", [](TLinkCollection& c) { c.Assign(c); },
       "L1:eaNone,L2:eaNone", eaNone, 0},
  };
  for (const auto& k : KCases) {
    SCOPED_TRACE(k.Name);
    TLoaded t;
    k.Act(t.Links);
    EXPECT_EQ(States(t.Links), k.Links);
    EXPECT_EQ(t.Links.GetAction(), k.Collection);
    EXPECT_EQ(t.Changes, k.Changes);
  }
}

// An empty collection stays unmarked by DeleteAllLinks. The base class has no link class of its
// own, so adding by ID alone throws; naming the class in the call makes the same ID work and gives
// an ordinary link in eaAdd.
TEST(LinkCollection, EmptyCollectionAndBaseConstructor) {
  TLinkCollection c;
  c.DeleteAllLinks();
  EXPECT_EQ(c.GetAction(), eaNone) << "nothing to delete marks nothing";

  TLinkCollectionBase b;
  EXPECT_EQ(b.GetLinkItemClass(), nullptr);
  EXPECT_THROW(b.AddTargetItemId("A"), EArgumentException);
  TLinkItem* l = b.AddTargetItemId("A", &TQuilLinkItem::StaticClassInfo());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->GetAction(), eaAdd);
}

TEST(LinkCollection, TargetsAndTheirLifetime) {
  TLinkCollection c;
  // The target is held by a unique_ptr so that it can be destroyed while the collection still
  // links to it. The links refer to targets without owning them.
  auto t1 = std::make_unique<TQuilLinkItem>(); // any record serves as target
  t1->SetName("first");
  TQuilLinkItem t2;
  c.AddTargetItemId("A")->SetTargetItem(t1.get());
  c.AddTargetItemId("B")->SetTargetItem(&t2);
  c.AddTargetItemId("C");
  EXPECT_EQ(c.FindLink("A")->GetName(), "first") << "the link takes the target's name";
  // B has a target but is now removed, and C is active but has no target yet. Only A passes both
  // conditions, hence the count of 1.
  c.RemoveTargetItemId("B");
  auto LTargets = c.GetLinkedTargetObjects();
  ASSERT_EQ(LTargets->Count(), 1u) << "deleted links and links without target are skipped";
  EXPECT_EQ((*LTargets)[0], t1.get());

  int LLinkChanges = 0;
  // The subscription starts after the targets of A and B were set, so only the change on C is
  // counted. The sender passed on is the link, not the collection.
  auto s = c.GetOnLinkChanged().Subscribe([&](TObject* ASender) {
    EXPECT_EQ(ASender, c.FindLink("C"));
    ++LLinkChanges;
  });
  c.FindLink("C")->SetTargetItem(&t2);
  EXPECT_EQ(LLinkChanges, 1);

  // The copy has to be made while the target is still alive; only then do the two checks after the
  // reset show that original and copy lose it together.
  auto LCopy = c.FindLink("A")->Clone();
  t1.reset();
  EXPECT_EQ(c.FindLink("A")->GetTargetItem(), nullptr) << "a gone target reads as none";
  EXPECT_EQ(static_cast<TLinkItem&>(*LCopy).GetTargetItem(), nullptr) << "copies share the reference";
  // The one target left is t2 through C. A's target is gone, and B still refers to t2 but is
  // removed.
  EXPECT_EQ(c.GetLinkedTargetObjects()->Count(), 1u);
}

// Assign matches by ID: {aa} is kept as the same object for {AA}, {BB} is created, and {CC} is
// taken out of the list at once rather than marked as deleted. That leaves two links and equal
// state.
TEST(LinkCollection, AssignMatchesLinksIgnoringCase) {
  TLinkCollection a, b;
  a.SetID("O");
  b.SetID("O");
  a.AddTargetItemId("{AA}");
  a.AddTargetItemId("{BB}");
  TLinkItem* LKept = b.AddTargetItemId("{aa}");
  b.AddTargetItemId("{CC}");
  b.Assign(a);
  EXPECT_EQ(b.GetLinks().Count(), 2u);
  EXPECT_EQ(b.FindLink("{AA}"), LKept) << "the matched link is assigned in place";
  EXPECT_NE(b.FindLink("{BB}"), nullptr);
  EXPECT_EQ(b.FindLink("{CC}"), nullptr);
  EXPECT_TRUE(b.IsStateEqualTo(a));
}

TEST(LinkCollection, XmlRoundTrip) {
  TLinkCollection a;
  a.SetID("{OWNER}");
  a.AddTargetItemId("{T1}");
  a.AddTargetItemId("{T2}");
  // T2 is new in this pass, so it ends in eaAddedButDeleted and is still written. The final
  // comparison of States shows that the XML carries the edit state of such a link too.
  a.RemoveTargetItemId("{T2}");
  TXmlSerializer w;
  ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(a, w));
  const std::string LXml = w.GetXml();
  EXPECT_NE(LXml.find("TQuilLinkItem"), std::string::npos) << LXml;

  TLinkCollection b;
  TXmlSerializer r;
  r.SetXml(LXml);
  ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(b, r));
  EXPECT_TRUE(b.IsStateEqualTo(a)) << LXml;
  EXPECT_EQ(States(b), States(a));
}

TEST(LinkCollection, TypedCollection) {
  TLinkCollectionOf<TQuilData, TQuilLinkItem> c;
  int LInits = 0;
  // The callback receives the new link with its concrete class and runs once for the one link
  // added.
  TQuilLinkItem* l = c.AddTargetItemId("A", [&](TQuilLinkItem&) { ++LInits; });
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(LInits, 1);
  EXPECT_EQ(c.FindLink("a"), l);
  EXPECT_EQ(c.GetLinkItemClass(), &TQuilLinkItem::StaticClassInfo());
  EXPECT_EQ(c.GetLinkedTargetObjects()->Count(), 0u);
  std::vector<TLinkItem*> LLinks{l};
  auto LGroups = TLinkCollectionBase::GroupLinksByParentId(LLinks, false);
  EXPECT_EQ(LGroups->Links().count(""), 1u);
}

// The licence reads the links of its product collection as product links, so a link of another
// class in it must not get in by any way.
TEST(LinkCollection, TypedCollectionHoldsLinksOfItsLinkClassOnly) {
  // Link is the XML of a single link, and Read tells whether a licence document holding it may be
  // read at all. One link of a foreign class makes the whole read return false.
  struct TDocument {
    const char* Name;
    const char* Link;
    bool Read;
  };
  const TDocument KDocuments[] = {
      {"its own link class",
       "<TLicenseLicenseProductLink><ProductId>P1</ProductId><LinkKind>lkGrantedByDowngrade</LinkKind>"
       "</TLicenseLicenseProductLink>",
       true},
      {"the class the list is declared with", "<TLinkItem><ID>P1</ID></TLinkItem>", false},
      {"the ready-made link", "<TQuilLinkItem><ID>P1</ID></TQuilLinkItem>", false},
      {"the link of another relation",
       "<TLicenseProductLicenseLink><LicenseId>P1</LicenseId></TLicenseProductLicenseLink>", false},
  };
  for (const TDocument& d : KDocuments) {
    SCOPED_TRACE(d.Name);
    const std::string LXml = std::string("<TLicense><LinkedProductsCollection><TLinkCollection><Links>") + d.Link +
                             "</Links></TLinkCollection></LinkedProductsCollection></TLicense>";
    TLicense l;
    TXmlSerializer r;
    r.SetXml(LXml);
    EXPECT_EQ(TSerializerObjectMapper::ReadFromSerializer(l, r), d.Read);
    // Runs after refused documents as well: whatever the failed read left in the list must still
    // be of the product link class.
    for (TLinkItem* LLink : l.GetLinkedProductsCollection().GetLinks())
      EXPECT_TRUE(LLink->InheritsFrom<TLicenseLicenseProductLink>()) << LLink->ClassName();
    if (d.Read) {
      // The document gives the ID as ProductId, yet FindLink finds the link by it: for this class
      // the linked product's ID is the link's ID.
      ASSERT_NE(l.GetLinkedProductsCollection().FindLink("P1"), nullptr);
      EXPECT_EQ(l.GetLinkedProductsCollection().FindLink("P1")->GetLinkKind(), TLicenseLinkKind::lkGrantedByDowngrade);
    }
  }

  // The same rule in code: both naming a foreign class and assigning from a collection that holds
  // one throw. P1 is added first so that the refused Assign has something it could have destroyed.
  // Between two collections of the same kind, Assign creates links of the right class.
  TLicenseProductLinkCollection c;
  c.AddTargetItemId("P1");
  EXPECT_THROW(c.AddTargetItemId("P2", &TQuilLinkItem::StaticClassInfo()), EArgumentException);
  TLinkCollection LPlain;
  LPlain.AddTargetItemId("P3");
  EXPECT_THROW(c.Assign(LPlain), EArgumentException);
  EXPECT_EQ(States(c), "P1:eaAdd") << "a refused Assign changes nothing";
  TLicenseProductLinkCollection LCopy;
  LCopy.Assign(c);
  EXPECT_TRUE(LCopy.FindLink("P1")->InheritsFrom<TLicenseLicenseProductLink>());
}

} // namespace
} // namespace quil
