/*
 * Checks the change tracking of data records: how a requested action combines with the current
 * one, when setters mark a record and tell subscribers, and how update brackets silence both. A
 * small sample record with three setter policies serves most tests, and a counter subscribed to
 * its change event records who was announced. Further tests cover identity and hash, cloning, the
 * property descriptions, and the parent link between a holder and its children, also after the
 * holder is gone. The last one checks how sets of item kinds map to the bits of a 64-bit number.
 */
#include <gtest/gtest.h>

#include "core/data/ElementAction.h"
#include "core/data/QuilData.h"
#include "core/data/QuilExceptions.h"
#include "core/data/QuilItemKind.h"

namespace quil {
namespace {

using enum TElementAction;

// Decodes the letters of the transition table. 'A' has no case of its own: it is read by the
// default branch, as any letter outside the list would be.
TElementAction FromLetter(char c) {
  switch (c) {
  case 'N':
    return eaNone;
  case 'M':
    return eaMove;
  case 'E':
    return eaEdit;
  case 'C':
    return eaCopy;
  case 'D':
    return eaDelete;
  case 'X':
    return eaAddedButDeleted;
  default:
    return eaAdd;
  }
}

TEST(ElementAction, TransitionTable) {
  // rows: current state, columns: requested state, both in the order N M E C D X A
  // (eaNone, eaMove, eaEdit, eaCopy, eaDelete, eaAddedButDeleted, eaAdd)
  const char* const LTable[7] = {
      "NMECDXA", // eaNone
      "MMECDXA", // eaMove
      "EEECDXA", // eaEdit
      "CCCCXXA", // eaCopy: deleting a copy that was never stored
      "DDDNDXN", // eaDelete: adding or copying again gives eaNone
      "XXXXXXA", // eaAddedButDeleted gives way only to eaAdd
      "AAAAXAA", // eaAdd
  };
  const char* LOrder = "NMECDXA";
  // Row r is the current state and column c the requested one. Row 3, column 4 is a copy asked to
  // be deleted: LTable[3][4] is 'X', so eaAddedButDeleted is expected.
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 7; ++c) {
      // Not const, because ChangeAction writes the new state into it and returns only whether it
      // changed.
      auto LCurrent = FromLetter(LOrder[r]);
      const auto LExpected = FromLetter(LTable[r][c]);
      const bool LChanged = ChangeAction(LCurrent, FromLetter(LOrder[c]));
      EXPECT_EQ(LCurrent, LExpected) << "from " << LOrder[r] << " requesting " << LOrder[c];
      // The result must be true exactly when the state differs from before. Requesting eaMove on
      // eaEdit keeps eaEdit, so it must be false.
      EXPECT_EQ(LChanged, LExpected != FromLetter(LOrder[r])) << "from " << LOrder[r] << " requesting " << LOrder[c];
    }
  }
}

// Has one property per setter policy: Description with the default comparison, Caption compared
// ignoring case, and Hits written directly without marking the record.
class TSampleItem : public TQuilData {
  QUIL_RECORD(TSampleItem, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, Description, {}, Mapping{});
  QUIL_PROPERTY(std::string, Caption, {}, Mapping{}, IgnoreCase);
  QUIL_PROPERTY(std::int32_t, Hits, 0, Mapping{}, Direct);

public:
  TQuilItemKind GetQuilItemKind() const override { return Kind; }
  // The root's part is taken over first, whatever the source is. The declared fields follow only
  // if the source is a TSampleItem, since the cast gives null for anything else.
  void Assign(const TObject& ASource) override {
    inherited::Assign(ASource);
    if (auto s = dynamic_cast<const TSampleItem*>(&ASource))
      AssignDeclaredFields(*s);
  }
  bool IsStateEqualTo(const TQuilData& AObj) const override {
    auto o = dynamic_cast<const TSampleItem*>(&AObj);
    return o && DeclaredFieldsEqual(*o);
  }
  // Public so that a test can choose the kind that GetQuilItemKind reports, and with it the data
  // version key.
  TQuilItemKind Kind = TQuilItemKind::aiNone;
};

// Keeps the sender of each notification, so a test can check both how many came and from which
// object. The callback holds this, so a counter must stay where it was built.
struct TChangeCounter {
  explicit TChangeCounter(TQuilData& AItem)
      : Subscription(AItem.OnChanged().Subscribe([this](TObject* s) { Senders.push_back(s); })) {}
  std::vector<TObject*> Senders;
  // Declared after Senders on purpose: it is initialised last and destroyed first, so the callback
  // cannot run on a vector that does not exist.
  TSubscription Subscription;
};

TEST(QuilData, NewItemIsEmptyAndUnchanged) {
  TSampleItem d;
  EXPECT_EQ(d.GetAction(), eaNone);
  EXPECT_TRUE(d.GetID().empty());
  EXPECT_FALSE(d.IsUpdatePending());
  EXPECT_FALSE(d.IsModified());
}

TEST(QuilData, SettersMarkOnlyRealChanges) {
  TSampleItem d;
  TChangeCounter n(d);
  d.SetName("");
  EXPECT_EQ(d.GetAction(), eaNone);
  EXPECT_TRUE(n.Senders.empty());
  d.SetName("Alpha");
  // The second name requests eaEdit on a record that is already eaEdit. That is no transition, so
  // no second notification follows, although the text did change.
  d.SetName("ALPHA"); // case is a change for the name
  EXPECT_EQ(d.GetAction(), eaEdit);
  EXPECT_EQ(n.Senders, std::vector<TObject*>{&d}); // notified once: the state changed once

  TSampleItem m;
  m.SetParentId("{abc}");
  EXPECT_EQ(m.GetAction(), eaMove);
  // Back to eaNone, so that a mark set by the next call would show. A parent ID that differs only
  // in case must not count as a move.
  m.ForceAction(eaNone);
  m.SetParentId("{ABC}");
  EXPECT_EQ(m.GetAction(), eaNone);
}

TEST(QuilData, GeneratedSettersFollowTheirPolicy) {
  TSampleItem d;
  d.SetDescription("x");
  EXPECT_EQ(d.GetAction(), eaEdit);
  d.ResetAction();
  d.SetCaption("Name");
  // Without this reset the record would still be eaEdit from the first caption, and the check
  // after the second could not tell whether it marked anything.
  d.ResetAction();
  d.SetCaption("NAME"); // compared ignoring case: no change
  EXPECT_EQ(d.GetCaption(), "Name");
  EXPECT_EQ(d.GetAction(), eaNone);
  d.SetHits(3); // written directly
  EXPECT_EQ(d.GetHits(), 3);
  EXPECT_EQ(d.GetAction(), eaNone);
}

// Values read from a document reach the field through the description, not the setter, and
// the text is taken over: they must end as the setter would, once marked and once announced.
TEST(QuilData, WritesThroughTheDescriptionEndAsTheSetters) {
  TSampleItem d;
  TChangeCounter n(d);
  const auto& I = TSampleItem::StaticClassInfo();
  const std::string LLong = "a text longer than any short-string buffer";
  // Passes a temporary copy, which the setter may empty, while LLong stays intact for the
  // comparison. The text is long enough to live on the heap, so taking it over really moves a
  // buffer.
  I.FindProperty("Description")->SetString(d, std::string(LLong));
  EXPECT_EQ(d.GetDescription(), LLong);
  EXPECT_EQ(d.GetAction(), eaEdit);
  EXPECT_EQ(n.Senders, std::vector<TObject*>{&d});
  d.ResetAction();
  n.Senders.clear();
  I.FindProperty("Description")->SetString(d, std::string(LLong)); // the same text: no change
  EXPECT_EQ(d.GetAction(), eaNone);
  EXPECT_TRUE(n.Senders.empty());

  I.FindProperty("Caption")->SetString(d, "Name");
  d.ResetAction();
  const std::string LUpper = "NAME";
  // Here the caller passes a named constant instead of a temporary, so the text may only be read,
  // never taken.
  I.FindProperty("Caption")->SetString(d, LUpper); // compared ignoring case: kept, and the caller's text too
  EXPECT_EQ(d.GetCaption(), "Name");
  EXPECT_EQ(LUpper, "NAME");
  EXPECT_EQ(d.GetAction(), eaNone);
  I.FindProperty("Hits")->SetOrdinal(d, 4); // written directly
  EXPECT_EQ(d.GetHits(), 4);
  EXPECT_EQ(d.GetAction(), eaNone);
}

TEST(QuilData, SetIDResetsTheHashButNotTheState) {
  TSampleItem a, b;
  a.SetID("{aa}");
  b.SetID("{AA}");
  EXPECT_TRUE(a.Equals(b));
  // IDs equal but for case make the records equal, so their hashes must agree as well.
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  // Reading the hash before the ID changes matters: a value kept from this call would be returned
  // again below.
  const auto h = a.GetHashCode();
  a.SetID("{AA}"); // differs only in case: nothing changes
  EXPECT_EQ(a.GetID(), "{aa}");
  a.SetID("{bb}");
  EXPECT_NE(a.GetHashCode(), h);
  EXPECT_EQ(a.GetAction(), eaNone);
}

TEST(QuilData, UpdateBracketSilencesAndDoesNotReplay) {
  TSampleItem d;
  TChangeCounter n(d);
  d.BeginUpdate();
  // Brackets nest. After the first EndUpdate one level is still open, so the description set next
  // is silenced too.
  d.BeginUpdate();
  d.SetName("x");
  d.SetAction(eaDelete);
  d.EndUpdate();
  EXPECT_TRUE(d.IsUpdatePending());
  d.SetDescription("y");
  d.EndUpdate();
  d.EndUpdate(); // without a matching BeginUpdate: stays at 0
  EXPECT_FALSE(d.IsUpdatePending());
  // Inside the bracket the action is not recorded either: neither the new name nor the requested
  // eaDelete left a mark, and nothing is made up for at the end.
  EXPECT_EQ(d.GetAction(), eaNone);
  EXPECT_TRUE(n.Senders.empty());
  d.ForceAction(eaDelete);
  EXPECT_TRUE(d.IsDeleted());
  EXPECT_FALSE(d.IsModified() && d.GetAction() == eaAddedButDeleted);
  // A record added and deleted before it was stored counts as deleted but not as modified.
  d.ForceAction(eaAddedButDeleted);
  EXPECT_TRUE(d.IsDeleted());
  EXPECT_FALSE(d.IsModified());
}

TEST(QuilData, AssignAndClone) {
  TSampleItem s;
  s.SetID("{1}");
  s.SetName("n");
  s.SetDescription("d");
  // The setters alone would leave eaEdit. Forcing eaAdd shows that the clone takes the action from
  // its source instead of working it out by setting fields.
  s.ForceAction(eaAdd);
  auto c = s.Clone();
  ASSERT_EQ(c->ClassName(), "TSampleItem");
  EXPECT_TRUE(c->Equals(s));
  EXPECT_EQ(c->GetAction(), eaAdd);
  // The static cast relies on the class name asserted above.
  EXPECT_EQ(static_cast<TSampleItem&>(*c).GetDescription(), "d");
  EXPECT_TRUE(c->IsStateEqualTo(s));
  // other sources are ignored
  TObject o;
  c->Assign(o);
  EXPECT_EQ(c->GetID(), "{1}");
}

TEST(QuilData, RootRaisesForWhatClassesMustOverride) {
  TQuilData d;
  try {
    (void)d.IsStateEqualTo(d);
    FAIL();
  } catch (const ENotImplemented& e) {
    EXPECT_STREQ(e.what(), "TQuilData.IsStateEqualTo");
  }
  EXPECT_THROW(d.GetDeleteItemPermissionId(), ENotImplemented);
  // With no item kind the class name serves as the key. A record with a kind, like the one below,
  // gets the fixed key of that kind.
  EXPECT_EQ(d.GetDataVersionKey(), "TQuilData");
  TSampleItem k;
  k.Kind = TQuilItemKind::aiAgentTask;
  EXPECT_EQ(k.GetDataVersionKey(), "{B24A938A-F852-4D98-9756-532860E9C227}");
}

TEST(QuilData, ActionIsTheOnlyPersistedRootProperty) {
  const auto& I = TQuilData::StaticClassInfo();
  ASSERT_NE(I.FindProperty("Action"), nullptr);
  EXPECT_TRUE(I.FindProperty("Action")->HasAttribute<SerializationMappingAttribute>());
  EXPECT_FALSE(I.FindProperty("ID")->HasAttribute<MappingAttribute>());
  // the record's own properties come first, the root's last
  auto LProps = TSampleItem::StaticClassInfo().Properties();
  EXPECT_EQ(LProps.front()->Name(), "Description");
  // Indexes 0 to 2 are the sample's Description, Caption and Hits, so 3 is the first property of
  // the root.
  EXPECT_EQ(LProps[3]->Name(), "Action");
}

TEST(QuilHierarchyData, ChildrenKeepTheirParentLink) {
  auto LChild = std::make_unique<TSampleItem>();
  {
    TQuilHierarchyData h;
    EXPECT_FALSE(h.GetOwnsChildren());
    h.GetChildren().AddReference(LChild.get());
    EXPECT_EQ(LChild->GetParent(), &h);
    EXPECT_EQ(LChild->GetAction(), eaNone);
    h.GetChildren().RemoveObject(LChild.get());
    EXPECT_EQ(LChild->GetParent(), nullptr);
    // Added again so that the holder is destroyed with the child still in its list. Reading the
    // child after the block shows that a holder that does not own its children leaves them alone.
    h.GetChildren().AddReference(LChild.get());
  } // not owned: the child lives on
  EXPECT_EQ(LChild->GetID(), "");

  TQuilHierarchyData o;
  o.SetOwnsChildren(true);
  o.GetChildren().AddObject(std::make_unique<TSampleItem>());
  EXPECT_EQ(static_cast<TQuilData*>(o.GetChildren().ObjectAt(0))->GetParent(), &o);
  // The list takes data records only, because it sets a parent on what it is given and a plain
  // TObject has none.
  EXPECT_THROW(o.GetChildren().AddObject(std::make_unique<TObject>()), EListError);
}

TEST(QuilData, CloneKeepsParentButJoinsNoList) {
  TQuilHierarchyData h;
  TSampleItem c;
  h.GetChildren().AddReference(&c);
  auto LClone = c.Clone();
  // The clone names the same holder, but the holder's list still counts one child. Code that walks
  // the children will not meet the clone.
  EXPECT_EQ(LClone->GetParent(), &h);
  EXPECT_EQ(h.GetChildren().Count(), 1u);
}

TEST(QuilHierarchyData, ChildrenOfAHolderThatIsGoneHaveNoParent) {
  TSampleItem LChild, LSource;
  LChild.SetParentId("{H}");
  LSource.SetID("{S}");
  auto LHolder = std::make_unique<TQuilHierarchyData>();
  LHolder->SetID("{H}");
  LHolder->GetChildren().AddReference(&LChild);
  LHolder->GetChildren().AddReference(&LSource);
  // The clone is in no list, so clearing the parents of the listed children would not reach it.
  // Its link must still read as null once the holder is destroyed.
  auto LClone = LChild.Clone();
  ASSERT_EQ(LClone->GetParent(), LHolder.get());
  LHolder.reset();
  EXPECT_EQ(LChild.GetParent(), nullptr);
  EXPECT_EQ(LSource.GetParent(), nullptr);
  EXPECT_EQ(LClone->GetParent(), nullptr);
  // Copying from a record whose holder is gone must not bring a stale parent along.
  LChild.Assign(LSource);
  EXPECT_EQ(LChild.GetID(), "{S}");
  EXPECT_EQ(LChild.GetParent(), nullptr);
}

TEST(QuilItemKind, SetHoldsAllKindsIn64Bits) {
  TQUILItemKinds k{TQuilItemKind::aiHDQuery, TQuilItemKind::aiAsset, TQuilItemKind::aiAssetType, TQuilItemKind::aiNone};
  const auto v = QuilItemKindSetToInt(k);
  // Bits 32 and 54 do not fit in 32 bits, so each 1 is widened before the shift. Bit 31 is
  // included because it is the sign bit of a 32-bit number, where a narrow conversion would go
  // wrong.
  EXPECT_EQ(v, (std::int64_t{1} << 0) | (std::int64_t{1} << 31) | (std::int64_t{1} << 32) | (std::int64_t{1} << 54));
  EXPECT_EQ(IntToQuilItemKindSet(v), k);
  EXPECT_EQ(CalcDataVersionKey(TQuilItemKind::aiSpellCheck), "{CBDFEB60-BA89-4AEC-8B0D-28B3BEB230EA}");
  EXPECT_EQ(CalcDataVersionKey(TQuilItemKind::aiNone), "");
}

} // namespace

QUIL_DEFINE_CLASSES(TSampleItem);

} // namespace quil
