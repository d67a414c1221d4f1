/*
 * Tests the tree iterator, the typed data list and the path of a hidden hierarchy entry. The
 * iterator test builds a small tree with AddChild and compares the visited names in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resolvers/QuilDataCollections.h"
#include "core/resolvers/QuilDataIterator.h"

namespace quil {
namespace {

// The reference is taken before the item moves into the list, and stays valid only as long as the
// parent keeps the child.
template <class T = TQuilHierarchyData>
T& AddChild(TQuilHierarchyData& AParent, const std::string& AName) {
  auto LItem = std::make_unique<T>();
  LItem->SetName(AName);
  auto& LRef = *LItem;
  AParent.GetChildren().AddObject(std::move(LItem));
  return LRef;
}

std::vector<std::string> Names(TQuilDataIterator& AIterator) {
  std::vector<std::string> LNames;
  for (TQuilData* LItem : AIterator)
    LNames.push_back(LItem->GetName());
  return LNames;
}

TEST(QuilDataIterator, WalksTreesInPreOrder) {
  TQuilHierarchyData LRoot;
  LRoot.SetOwnsChildren(true);
  LRoot.SetName("root");
  auto& LA = AddChild(LRoot, "A");
  LA.SetOwnsChildren(true);
  AddChild<TQuilData>(LA, "A1");
  AddChild(LA, "A2");
  AddChild(LRoot, "B");
  TQuilData LOther;
  LOther.SetName("other");

  auto LIterator = CreateQuilDataIterator(LRoot);
  const std::vector<std::string> LExpected{"root", "A", "A1", "A2", "B"};
  EXPECT_EQ(Names(*LIterator), LExpected);
  // The first walk ran to the end, so this passes only if beginning a loop resets the position.
  EXPECT_EQ(Names(*LIterator), LExpected); // a second walk starts again
  EXPECT_EQ(Names(*LIterator->Clone()), LExpected);

  // Several roots are walked one after the other: the whole subtree of A comes before "other".
  auto LTwoRoots = CreateQuilDataIterator({&LA, &LOther});
  EXPECT_EQ(Names(*LTwoRoots), (std::vector<std::string>{"A", "A1", "A2", "other"}));
  TQuilDataIterator LEmpty(std::vector<TQuilData*>{});
  TQuilData* LCurrent;
  EXPECT_FALSE(LEmpty.TryMoveNext(LCurrent));
}

TEST(QuilDataList, KnowsItsElementClass) {
  TQuilDataList LList(true, TQuilHierarchyData::StaticClassInfo());
  EXPECT_EQ(&LList.GetElementType(), &TQuilHierarchyData::StaticClassInfo());
  LList.Add(std::make_unique<TQuilHierarchyData>());
  EXPECT_EQ(LList.Count(), 1u);
  // The base class is refused, because the list was created for TQuilHierarchyData.
  EXPECT_THROW(LList.Add(std::make_unique<TQuilData>()), Exception);
  // A class that is not TQuilData or derived from it is turned down at construction already, with
  // a different exception.
  EXPECT_THROW(TQuilDataList(false, TObject::StaticClassInfo()), EArgumentException);
}

TEST(HiddenHierarchyPath, FullPathIsItsOwnPath) {
  TQuilData LItem;
  LItem.SetName("Name");
  THiddenHierarchyPath LPath(LItem, false);
  LPath.SetPath("A\\B\\");
  // The trailing backslash is dropped, and the item's name is not appended to the path.
  EXPECT_EQ(LPath.GetFullPath(), "A\\B");
  LPath.SetFullPath("X\\Y");
  EXPECT_EQ(LPath.GetPath(), "X\\Y");
}

} // namespace
} // namespace quil
