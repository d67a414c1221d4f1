/*
 * Checks how TCollectionUpdater brings a target list in line with a source list, matching by ID or
 * by a comparison passed in. Lists are written as text: Fill builds them and Show turns the result
 * back into the same notation, so one string comparison covers membership, order and values. A
 * table runs UpdateSingleList through combinations of actions and refusals, and the single tests
 * cover object identity, copies of subclasses, UpdateEnumerable and UpdateListOrder. Ordering
 * expects a counterpart for each source item, so a full copy calls UpdateList first and
 * UpdateListOrder after it.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {
namespace {

class TUItem : public TQuilData {
  QUIL_RECORD(TUItem, TQuilData);
  QUIL_PROPERTY(std::string, Value, {});

public:
  // The inherited part is assigned first. Value follows only if the source is a TUItem as well;
  // for any other class this step leaves it alone.
  void Assign(const TObject& ASource) override {
    inherited::Assign(ASource);
    if (auto LSource = dynamic_cast<const TUItem*>(&ASource))
      AssignDeclaredFields(*LSource);
  }
};

// Extra exists only at this level, so a copy made as a plain TUItem would lose it. The subclass
// test relies on that.
class TUSubItem : public TUItem {
  QUIL_RECORD(TUSubItem, TUItem);
  QUIL_PROPERTY(int, Extra, 0);

public:
  void Assign(const TObject& ASource) override {
    inherited::Assign(ASource);
    if (auto LSource = dynamic_cast<const TUSubItem*>(&ASource))
      AssignDeclaredFields(*LSource);
  }
};

// Not a data item: equal only to itself unless a comparison says otherwise.
class TUPlain : public TObject {
  QUIL_RECORD(TUPlain, TObject);
  QUIL_PROPERTY(std::string, Value, {});

public:
  // Makes no inherited call: Value is all that is copied, and a source of another class changes
  // nothing.
  virtual void Assign(const TObject& ASource) {
    if (auto LSource = dynamic_cast<const TUPlain*>(&ASource))
      AssignDeclaredFields(*LSource);
  }
};

using TItems = TObjectList<TUItem>;

// "a=1,b=2": items with ID and value; "=1" has an empty ID.
void Fill(TItems& AList, const std::string& ASpec) {
  // Appends without clearing the list first. An empty text yields no items at all, which the rows
  // with an empty source or target use.
  std::stringstream LIn(ASpec);
  for (std::string LPart; std::getline(LIn, LPart, ',');) {
    auto& LItem = AList.Emplace();
    // Splits at the first equals sign, so a value may contain further ones. In a part without any,
    // find returns npos, and npos + 1 wraps to 0: the whole part becomes both ID and value.
    const auto LEq = LPart.find('=');
    LItem.SetID(LPart.substr(0, LEq));
    LItem.SetValue(LPart.substr(LEq + 1));
  }
}
std::string Show(const TItems& AList) {
  std::string LResult;
  for (const TUItem* LItem : AList)
    LResult += (LResult.empty() ? "" : ",") + LItem->GetID() + "=" + LItem->GetValue();
  return LResult;
}

using enum TUpdateAction;
// The empty set of actions; with it the target must come out exactly as it went in.
constexpr TUpdateActions None{};

struct TListCase {
  const char* Name;
  const char* Source;
  const char* Target;
  // The set decides which of adding, updating and deleting may happen; each works without the
  // other two.
  TUpdateActions Actions;
  const char* Refused; // ID of the target item the predicate refuses, or null
  const char* Expected;
};

class UpdateListByIdTest : public testing::TestWithParam<TListCase> {};

TEST_P(UpdateListByIdTest, BringsTargetInLine) {
  const TListCase& c = GetParam();
  TItems LSource, LTarget;
  Fill(LSource, c.Source);
  Fill(LTarget, c.Target);
  // Stays empty when the row refuses nothing, so those rows also cover a call without a predicate.
  // Otherwise it returns false for the one refused ID, ignoring case.
  TCanProcessFunc LCanProcess;
  if (c.Refused)
    LCanProcess = [&c](const TObject& AItem) {
      return !SameText(static_cast<const TUItem&>(AItem).GetID(), c.Refused);
    };
  TCollectionUpdater<TUItem>::UpdateSingleList(LSource, LTarget, LCanProcess, c.Actions);
  EXPECT_EQ(Show(LTarget), c.Expected);
}

// With all actions, "a=new,b=new" onto "a=old,z=old" deletes z, assigns a and appends b, giving
// "a=new,b=new". The rows with fewer actions use the same two lists, so each missing action shows
// up as a difference from that result. The row names become part of the test names, so they must
// be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateListByIdTest,
    testing::Values(
        // of several source items with one ID the last takes part, at its own place
        TListCase{"DuplicateSourceIds", "a=1,b=2,a=3", "", AllUpdateActions, nullptr, "b=2,a=3"},
        // of several target items with one ID the last is matched; the earlier stays untouched
        TListCase{"DuplicateTargetIds", "X=new", "x=old1,x=old2", AllUpdateActions, nullptr, "x=old1,X=new"},
        TListCase{"IdsIgnoreCase", "abc=new", "ABC=old", AllUpdateActions, nullptr, "abc=new"},
        // refused: neither deleted nor assigned, and its source item is not added either
        TListCase{"PredicateProtects", "p=new,r=new", "p=old,q=old", AllUpdateActions, "p", "p=old,r=new"},
        TListCase{"PredicateKeepsUnmatched", "r=new", "p=old,q=old", AllUpdateActions, "p", "p=old,r=new"},
        TListCase{"AddOnly", "a=new,b=new", "a=old,z=old", TUpdateActions{uaAddToTarget}, nullptr, "a=old,z=old,b=new"},
        TListCase{"UpdateOnly", "a=new,b=new", "a=old,z=old", TUpdateActions{uaUpdateTarget}, nullptr, "a=new,z=old"},
        TListCase{"DeleteOnly", "a=new,b=new", "a=old,z=old", TUpdateActions{uaDeleteTarget}, nullptr, "a=old"},
        TListCase{"AddAndUpdate", "a=new,b=new", "a=old,z=old", TUpdateActions{uaAddToTarget, uaUpdateTarget}, nullptr,
                  "a=new,z=old,b=new"},
        TListCase{"AllThree", "a=new,b=new", "a=old,z=old", AllUpdateActions, nullptr, "a=new,b=new"},
        TListCase{"NoActions", "a=new,b=new", "a=old,z=old", None, nullptr, "a=old,z=old"},
        // deleting from the last index down never skips one
        TListCase{"DeletesRuns", "c=1", "a=0,b=0,c=0,d=0,e=0", AllUpdateActions, nullptr, "c=1"},
        TListCase{"EmptySourceClears", "", "a=0,b=0", AllUpdateActions, nullptr, ""},
        // items without an ID never match each other: each new one is copied, in source order
        TListCase{"EmptyIdsAreEachTheirOwn", "=1,a=2,=3", "a=0", AllUpdateActions, nullptr, "a=2,=1,=3"},
        TListCase{"EmptyIdTargetHasNoCounterpart", "=new", "=old,a=old", AllUpdateActions, nullptr, "=new"},
        TListCase{"EmptyIdNotUpdated", "=new", "=old", TUpdateActions{uaAddToTarget, uaUpdateTarget}, nullptr,
                  "=old,=new"}),
    [](const testing::TestParamInfo<TListCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(CollectionUpdater, MatchedItemsAreUpdatedInPlaceAndKeepTheirEditState) {
  TItems LSource, LTarget;
  Fill(LSource, "a=new");
  Fill(LTarget, "a=old");
  // Kept to tell an update in place from a replacement by a new object with the same content.
  TUItem* LBefore = LTarget[0];
  LBefore->ForceAction(TElementAction::eaDelete); // edit states are not consulted
  TCollectionUpdater<TUItem>::UpdateSingleList(LSource, LTarget, AllUpdateActions);
  ASSERT_EQ(LTarget.Count(), 1u);
  EXPECT_EQ(LTarget[0], LBefore);
  EXPECT_EQ(LBefore->GetValue(), "new");
}

TEST(CollectionUpdater, SourceItemOfSubclassIsCopiedIntoItsOwnClass) {
  TItems LSource, LTarget;
  // The list takes ownership through the move, so the item is filled beforehand and reached
  // through LSource[0] afterwards.
  auto LSub = std::make_unique<TUSubItem>();
  LSub->SetID("s");
  LSub->SetValue("v");
  LSub->SetExtra(42);
  LSource.Add(std::move(LSub));
  TCollectionUpdater<TUItem>::UpdateSingleList(LSource, LTarget, AllUpdateActions);
  ASSERT_EQ(LTarget.Count(), 1u);
  // The cast gives null if the copy was made as the list's element type instead of the source
  // item's own class.
  auto* LCopy = dynamic_cast<TUSubItem*>(LTarget[0]);
  ASSERT_NE(LCopy, nullptr);
  EXPECT_NE(LCopy, LSource[0]);
  EXPECT_EQ(LCopy->GetExtra(), 42);
  EXPECT_EQ(LCopy->GetValue(), "v");
}

// With a comparison of its own the updater scans, and the scan sees items it appended.
TEST(CollectionUpdater, SpecificComparisonMatchesByItAndSeesAppendedItems) {
  // The first argument is the target item and the second the source item. IDs play no part in the
  // match, yet they are overwritten by the assignment that follows it.
  const TItemComparison LByValue = [](const TObject& ATarget, const TObject& ASource) {
    return static_cast<const TUItem&>(ATarget).GetValue() == static_cast<const TUItem&>(ASource).GetValue();
  };
  auto LUpdater = std::make_shared<TCollectionUpdater<TUItem>>(LByValue, AllUpdateActions);
  EXPECT_TRUE(LUpdater->HasSpecificComparison());

  TItems LSource, LTarget;
  Fill(LSource, "a=5,b=5,c=6");
  Fill(LTarget, "t=6,u=7");
  TUItem* LKept = LTarget[0];
  // Value 6 matches t with c, so t becomes c=6 in place. Value 5 has no match at first, so a=5 is
  // appended; b=5 then finds that new item and turns it into b=5.
  LUpdater->UpdateList(LSource, LTarget);
  // u has no value in the source and goes; a is appended and then updated from b
  EXPECT_EQ(Show(LTarget), "c=6,b=5");
  EXPECT_EQ(LTarget[0], LKept);
}

TEST(CollectionUpdater, ItemsThatAreNoDataItemsAreCopiedByTheirClass) {
  TObjectList<TUPlain> LSource, LTarget;
  LSource.Emplace().SetValue("one");
  LTarget.Emplace().SetValue("old");
  // equal only to themselves: the target item goes, the source item is copied
  TCollectionUpdater<TUPlain>::UpdateSingleList(LSource, LTarget, AllUpdateActions);
  ASSERT_EQ(LTarget.Count(), 1u);
  EXPECT_NE(LTarget[0], LSource[0]);
  EXPECT_EQ(LTarget[0]->GetValue(), "one");
}

TEST(CollectionUpdater, EnumerableUpdateAssignsOnlyAndMatchesIgnoringCase) {
  TItems LSource, LTarget;
  Fill(LSource, "abc=new,zzz=new");
  Fill(LTarget, "ABC=old,q=old");
  TCollectionUpdater<TUItem> LUpdater(AllUpdateActions);
  // Although all actions are set, zzz is not added and q is not deleted. The matched item also
  // takes over the source's spelling of the ID.
  LUpdater.UpdateEnumerable(LSource, LTarget);
  EXPECT_EQ(Show(LTarget), "abc=new,q=old");
}

TEST(CollectionUpdater, EnumerableUpdateWithEmptyIdMatchesOnlyItemsWithAnId) {
  TItems LSource, LTarget;
  Fill(LSource, "=1,=2,A=1");
  Fill(LTarget, "a=0,=0,=0");
  // The two target items without an ID are not treated as duplicates of each other, and they keep
  // 0 although the source also has items without an ID.
  TCollectionUpdater<TUItem>(AllUpdateActions).UpdateEnumerable(LSource, LTarget);
  EXPECT_EQ(Show(LTarget), "A=1,=0,=0");
}

TEST(CollectionUpdater, EnumerableUpdateRefusesTargetIdsEqualIgnoringCaseBeforeTouchingAny) {
  TItems LSource, LTarget;
  Fill(LSource, "a=new");
  Fill(LTarget, "a=old,A=old");
  // The source names only one of the two, but the clash within the target is enough to throw. Both
  // values are still old afterwards, so the check comes before the first assignment.
  EXPECT_THROW(TCollectionUpdater<TUItem>(AllUpdateActions).UpdateEnumerable(LSource, LTarget), EListError);
  EXPECT_EQ(Show(LTarget), "a=old,A=old");
}

TEST(CollectionUpdater, ListOrderFollowsTheSource) {
  TItems LSource, LTarget;
  Fill(LSource, "c=1,a=1,b=1");
  Fill(LTarget, "a=0,b=0,c=0");
  // Only positions change: the values stay 0 although the source holds 1.
  TCollectionUpdater<TUItem>(AllUpdateActions).UpdateListOrder(LSource, LTarget);
  EXPECT_EQ(Show(LTarget), "c=0,a=0,b=0");
}

// How an ordered record copies its list: update, then order.
TEST(CollectionUpdater, CopyingNewItemsWithoutIdKeepsEveryOneInSourceOrder) {
  TItems LSource, LTarget;
  Fill(LSource, "=x,b=1,=y,a=1,=z");
  Fill(LTarget, "a=0,b=0");
  // The item b. It starts and ends at index 1, while a moves from the front to index 3.
  TUItem* LKept = LTarget[1];
  TCollectionUpdater<TUItem> LUpdater(AllUpdateActions);
  LUpdater.UpdateList(LSource, LTarget);
  LUpdater.UpdateListOrder(LSource, LTarget);
  EXPECT_EQ(Show(LTarget), "=x,b=1,=y,a=1,=z");
  EXPECT_EQ(LTarget[1], LKept);
}

TEST(CollectionUpdater, AListUpdatedFromItselfKeepsItsItemsWithoutId) {
  TItems LItems;
  Fill(LItems, "=1,a=2,=3");
  TCollectionUpdater<TUItem> LUpdater(AllUpdateActions);
  // With one list on both sides, items without an ID are neither deleted nor copied again, unlike
  // such items in a separate target.
  LUpdater.UpdateList(LItems, LItems);
  LUpdater.UpdateListOrder(LItems, LItems);
  EXPECT_EQ(Show(LItems), "=1,a=2,=3");
}

TEST(CollectionUpdater, ListOrderWithoutCounterpartRaisesAndKeepsEarlierMoves) {
  // Both blocks share this instance, so the second also shows that it still works after an
  // exception.
  TCollectionUpdater<TUItem> LUpdater(AllUpdateActions);
  {
    TItems LSource, LTarget;
    Fill(LSource, "b=1,x=1");
    Fill(LTarget, "a=0,b=0");
    // b is moved to the front first; x then finds nothing and throws. The move already made is not
    // undone.
    EXPECT_THROW(LUpdater.UpdateListOrder(LSource, LTarget), EArgumentOutOfRangeException);
    EXPECT_EQ(Show(LTarget), "b=0,a=0");
  }
  {
    // the source is the longer list: the match lies beyond the target's end
    TItems LSource, LTarget;
    Fill(LSource, "a=1,a=1");
    Fill(LTarget, "a=0");
    EXPECT_THROW(LUpdater.UpdateListOrder(LSource, LTarget), EArgumentOutOfRangeException);
  }
}

TEST(CollectionUpdater, OneInstanceServesSuccessiveUpdates) {
  std::shared_ptr<ICollectionUpdater<TUItem>> LUpdater = std::make_shared<TCollectionUpdater<TUItem>>(AllUpdateActions);
  TItems LSource1, LSource2, LTarget;
  Fill(LSource1, "a=1,b=1");
  Fill(LSource2, "b=2,c=2");
  LUpdater->UpdateList(LSource1, LTarget);
  // The second call deletes a, updates b to 2 and appends c. Anything remembered from LSource1
  // would show in this result.
  LUpdater->UpdateList(LSource2, LTarget);
  EXPECT_EQ(Show(LTarget), "b=2,c=2");
}

// Each action has a bit of its own, and the full set is their sum, 1 + 2 + 4 = 7. Renumbering the
// actions would fail here.
TEST(CollectionUpdater, ActionsHaveTheirStoredBits) {
  EXPECT_EQ(TUpdateActions{uaAddToTarget}.ToBits(), 1u);
  EXPECT_EQ(TUpdateActions{uaUpdateTarget}.ToBits(), 2u);
  EXPECT_EQ(TUpdateActions{uaDeleteTarget}.ToBits(), 4u);
  EXPECT_EQ(AllUpdateActions.ToBits(), 7u);
}

} // namespace

// Stands outside the unnamed namespace but inside quil, where the classes can still be named
// without qualification.
QUIL_DEFINE_CLASSES(TUItem, TUSubItem, TUPlain);

} // namespace quil
