/*
 * Exercises the TQuilDataUtils helpers on small trees of data items: asking whether items may be
 * removed, marking them as removed, filtering out deleted ones and indexing a list by ID. AddItem
 * and AddFolder build the trees and return references into them, so a test can check the state of
 * single items afterwards. Removal is all or nothing: one refusal anywhere in the tree leaves each
 * item as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/lists/QuilDataUtils.h"

namespace quil {
namespace {

using TData = TObjectList<TQuilData>;

// The action is forced after the ID is set, so the item ends in the requested state whatever the
// setter does to it. The reference is taken before the move and stays valid as long as the list
// keeps the item.
TQuilData& AddItem(TObjectListBase& AList, const std::string& AId, TElementAction AAction = TElementAction::eaNone) {
  auto LItem = std::make_unique<TQuilData>();
  LItem->SetID(AId);
  LItem->ForceAction(AAction);
  TQuilData& LRef = *LItem;
  AList.AddObject(std::move(LItem));
  return LRef;
}

TQuilHierarchyData& AddFolder(TObjectListBase& AList, const std::string& AId) {
  auto LItem = std::make_unique<TQuilHierarchyData>();
  LItem->SetID(AId);
  LItem->SetOwnsChildren(true);
  // Comes after the setters, so the folder starts out without a pending change.
  LItem->ResetAction();
  TQuilHierarchyData& LRef = *LItem;
  AList.AddObject(std::move(LItem));
  return LRef;
}

// Needs a non-empty ID, because front() on an empty string is undefined.
const TCanDeleteFunc RefuseIdsStartingWithX = [](const TQuilData& AItem) { return AItem.GetID().front() != 'x'; };

TEST(QuilDataUtils, CanRemoveAllItemsAsksChildrenOnlyWhileNothingWasRejected) {
  TData LList;
  AddItem(LList, "x1");
  TQuilHierarchyData& LFolder = AddFolder(LList, "f");
  AddItem(LFolder.GetChildren(), "x2");
  // Does not own its items; they still belong to LList and would otherwise be deleted twice.
  TData LRejected(false);
  // x1 is refused first, so the folder's child x2 is not asked and only one item is listed.
  EXPECT_FALSE(TQuilDataUtils::CanRemoveAllItems(LList, RefuseIdsStartingWithX, LRejected));
  ASSERT_EQ(LRejected.Count(), 1u);
  EXPECT_EQ(LRejected[0]->GetID(), "x1");

  TData LAll(false);
  EXPECT_TRUE(TQuilDataUtils::CanRemoveAllItems(LList, nullptr, LAll));
}

TEST(QuilDataUtils, MarkItemsForRemovalMarksTheWholeTree) {
  TData LList;
  TQuilData& LNew = AddItem(LList, "n", TElementAction::eaAdd);
  TQuilHierarchyData& LFolder = AddFolder(LList, "f");
  TQuilData& LChild = AddItem(LFolder.GetChildren(), "c");
  EXPECT_TRUE(TQuilDataUtils::MarkItemsForRemoval(LList));
  // A newly added item gets a state of its own, while the existing ones become eaDelete.
  EXPECT_EQ(LNew.GetAction(), TElementAction::eaAddedButDeleted);
  EXPECT_EQ(LFolder.GetAction(), TElementAction::eaDelete);
  EXPECT_EQ(LChild.GetAction(), TElementAction::eaDelete);
}

TEST(QuilDataUtils, RejectedItemChangesNothing) {
  TData LList;
  TQuilData& LFirst = AddItem(LList, "a");
  TQuilHierarchyData& LFolder = AddFolder(LList, "f");
  TQuilData& LRefused = AddItem(LFolder.GetChildren(), "x");
  std::unique_ptr<TData> LRejected;
  // The refusal sits in the folder, behind a, which is acceptable. That a is still unmarked shows
  // that asking finishes before marking begins.
  EXPECT_FALSE(TQuilDataUtils::MarkItemsForRemoval(LList, RefuseIdsStartingWithX, LRejected));
  ASSERT_EQ(LRejected->Count(), 1u);
  EXPECT_EQ((*LRejected)[0], &LRefused);
  EXPECT_FALSE(LRejected->OwnsObjects());
  for (const TQuilData* LItem : {&LFirst, static_cast<TQuilData*>(&LFolder), &LRefused})
    EXPECT_EQ(LItem->GetAction(), TElementAction::eaNone);

  struct TNotX : ISpecification<TQuilData> {
    bool IsSatisfiedBy(const TQuilData& AItem) const override { return AItem.GetID() != "x"; }
  } LSpec;
  // LRejected still holds the earlier result, and a count of 1 shows that it is not added to.
  EXPECT_FALSE(TQuilDataUtils::MarkItemsForRemoval(LList, LSpec, LRejected));
  EXPECT_EQ(LRejected->Count(), 1u);
}

TEST(QuilDataUtils, DeletedItemsFilter) {
  TQuilData LLive, LDeleted;
  LDeleted.ForceAction(TElementAction::eaDelete);
  TObject LOther;
  struct TCase {
    const TObject* Item;
    bool Before, After;
  };
  for (const TCase& c : {TCase{&LLive, true, true}, TCase{&LDeleted, true, false}, TCase{&LLive, false, false},
                         TCase{&LOther, false, false}, TCase{&LOther, true, true}}) {
    bool LAccept = c.Before;
    // The filter can only withdraw acceptance: a false stays false, and an object that is no data
    // item passes unchanged.
    TQuilDataUtils::DeletedItemsFilter(c.Item, LAccept);
    EXPECT_EQ(LAccept, c.After);
  }
}

TEST(QuilDataUtils, ToIdDictionaryKeysByUpperCaseAndRefusesDuplicates) {
  EXPECT_EQ(TQuilDataUtils::ToIdDictionary(nullptr, false).Count(), 0u);
  TData LList;
  TQuilData& LItem = AddItem(LList, "{ab-cd}");
  const auto LIndex = TQuilDataUtils::ToIdDictionary(&LList, false);
  EXPECT_EQ(LIndex.Find("{AB-CD}"), &LItem);
  // The lookup itself is exact, so callers must convert the ID to upper case first.
  EXPECT_EQ(LIndex.Find("{ab-cd}"), nullptr);
  AddItem(LList, "{AB-cd}");
  EXPECT_THROW(TQuilDataUtils::ToIdDictionary(&LList, false), EListError);
}

} // namespace
} // namespace quil
