/*
 * Tests the resolvers that turn an id into a name or an object by keeping an index over a list.
 * The index is built from the list and then follows its events, so the tests edit, add, move and
 * remove items and look them up again. Further tests cover custom keys, lookups from several
 * threads, and a provider that is loaded on the first lookup. Returned objects belong to the list,
 * so a pointer is good only while its item is in there.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/resolvers/ValueResolver.h"

namespace quil {
namespace {

TQuilData& AddItem(TObjectListBase& AList, const std::string& AID, const std::string& AName) {
  auto LItem = std::make_unique<TQuilData>();
  LItem->SetID(AID);
  LItem->SetName(AName);
  // The setters above left the item marked as edited. Clearing that makes the next edit count as
  // the first one, which notifies listeners at once.
  LItem->ResetAction();
  auto& LRef = *LItem;
  AList.AddObject(std::move(LItem));
  return LRef;
}

TEST(DefaultResolvers, AnswerWithoutAList) {
  TDefaultStringValueResolver LString;
  std::string LOut;
  EXPECT_EQ(LString.ResolveStringValue("x"), "x");
  EXPECT_TRUE(LString.TryResolveStringValue("y", LOut));
  EXPECT_EQ(LOut, "y");

  TDefaultStringPairResolver LPair;
  EXPECT_EQ(LPair.ResolveStringValue("a", "b"), "a b");
  EXPECT_TRUE(LPair.TryResolveStringValue("a", "b", LOut));
  EXPECT_EQ(LOut, "a b");

  TDefaultObjectIdValueResolver LObject;
  // A non-null marker that is never dereferenced: it shows that a failed lookup overwrites the
  // output with null.
  TQuilData* LItem = reinterpret_cast<TQuilData*>(1);
  EXPECT_EQ(LObject.ResolveObjectIdValue("a"), nullptr);
  EXPECT_FALSE(LObject.TryResolveObjectIdValue("a", LItem));
  EXPECT_EQ(LItem, nullptr);
}

TEST(NameValueResolver, FollowsTheListAndItsItems) {
  TObjectList<TQuilData> LList;
  auto& LFirst = AddItem(LList, "{A}", "First");
  auto LResolver = MakeResolver<TQuilDataNameValueResolver>(LList);
  // Keys are compared without regard to case.
  EXPECT_EQ(LResolver->ResolveStringValue("{a}"), "First");

  LFirst.SetName("Renamed"); // the first edit notifies
  EXPECT_EQ(LResolver->ResolveStringValue("{A}"), "Renamed");
  LFirst.SetName("Again"); // already edited: no event yet
  LFirst.TriggerChanged();
  EXPECT_EQ(LResolver->ResolveStringValue("{A}"), "Again");

  AddItem(LList, "{B}", "Second");
  std::string LName;
  EXPECT_TRUE(LResolver->TryResolveStringValue("{b}", LName));
  EXPECT_EQ(LName, "Second");

  // A move may reach the resolver as an event of its own and must not cost the item its entry.
  LList.Move(0, 1);
  EXPECT_EQ(LResolver->ResolveStringValue("{A}"), "Again");

  // Extract hands the item over instead of freeing it, so LFirst can still be edited below through
  // LTaken.
  auto LTaken = LList.Extract(&LFirst);
  EXPECT_FALSE(LResolver->TryResolveStringValue("{A}", LName));
  // The name held "Second" before, so the failed lookup has cleared it.
  EXPECT_EQ(LName, "");
  // no longer listened to
  LTaken->SetID("{A}");
  LTaken->TriggerChanged();
  EXPECT_EQ(LResolver->ResolveStringValue("{A}"), "");
}

TEST(ObjectIdValueResolver, FirstAddedWinsUntilTheOtherChanges) {
  TObjectList<TQuilData> LList;
  auto& LFirst = AddItem(LList, "{SAME}", "First");
  auto& LSecond = AddItem(LList, "{same}", "Second");
  auto LResolver = MakeResolver<TQuilDataObjectIdValueResolver>(LList);
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{Same}"), &LFirst);
  // The change enters the second item under the shared key again, and this time it replaces the
  // first.
  LSecond.TriggerChanged();
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{Same}"), &LSecond);
  TQuilData* LFound = nullptr;
  EXPECT_FALSE(LResolver->TryResolveObjectIdValue("{other}", LFound));
  EXPECT_EQ(LFound, nullptr);
}

TEST(ObjectIdValueResolver, ARemovedItemLeavesNoEntryAlsoUnderAnOldKey) {
  TObjectList<TQuilData> LList;
  auto& LItem = AddItem(LList, "{OLD}", "Item");
  auto LResolver = MakeResolver<TQuilDataObjectIdValueResolver>(LList);
  LItem.SetID("{NEW}");
  LItem.TriggerChanged();
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{OLD}"), &LItem); // kept under the old key as well
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{NEW}"), &LItem);
  // An entry left under either key would now point to freed memory, so the removal has to find the
  // old key as well as the current one.
  LList.Remove(&LItem); // frees it
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{OLD}"), nullptr);
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{NEW}"), nullptr);
}

class TNameKeyedResolver : public TQuilDataObjectIdValueResolverSynchronized {
public:
  using TQuilDataObjectIdValueResolverSynchronized::TQuilDataObjectIdValueResolverSynchronized;

protected:
  // A virtual call made while the base class is being constructed would not reach this override,
  // so the keys must be made after construction is complete.
  std::string GenerateKey(const TQuilData& AItem) const override { return AItem.GetName(); }
};

TEST(ObjectIdValueResolver, TheKeyComesFromAGeneratorOrAnOverride) {
  TObjectList<TQuilData> LList;
  auto& LItem = AddItem(LList, "{A}", "Alpha");
  auto LByGenerator = MakeResolver<TQuilDataObjectIdValueResolver>(
      LList, [](const TQuilData& AItem) { return "key-" + AItem.GetName(); });
  // The generated key "key-Alpha" is also found regardless of case, and it replaces the id as a
  // key.
  EXPECT_EQ(LByGenerator->ResolveObjectIdValue("KEY-ALPHA"), &LItem);
  EXPECT_EQ(LByGenerator->ResolveObjectIdValue("{A}"), nullptr);

  auto LByOverride = MakeResolver<TNameKeyedResolver>(LList);
  EXPECT_EQ(LByOverride->ResolveObjectIdValue("alpha"), &LItem);
}

TEST(ObjectIdValueResolverSynchronized, ServesReadersWhileTheOwnerChangesTheList) {
  TObjectList<TQuilData> LList;
  auto& LStable = AddItem(LList, "{STABLE}", "Stable");
  auto LResolver = MakeResolver<TQuilDataObjectIdValueResolverSynchronized>(LList);
  std::atomic<bool> LDone{false};
  std::atomic<int> LMisses{0};
  std::vector<std::thread> LReaders;
  for (int t = 0; t < 4; ++t)
    LReaders.emplace_back([&] {
      while (!LDone.load()) {
        // This item stays in the list throughout, so a single miss means that a reader saw the
        // index in a broken state.
        if (LResolver->ResolveObjectIdValue("{stable}") != &LStable)
          ++LMisses;
        // The answer is ignored, as the item may or may not be there. The pointer must not be
        // followed either, because the main thread may free the item at any moment.
        LResolver->ResolveObjectIdValue("{CHANGING}");
      }
    });
  // Each round adds, changes and removes one item, all on the main thread; the readers only look
  // things up.
  for (int i = 0; i < 2000; ++i) {
    auto& LItem = AddItem(LList, "{CHANGING}", "x");
    LItem.TriggerChanged();
    LList.Remove(&LItem);
  }
  // The readers refer to the resolver and the local counters, so they have to be stopped and
  // joined before these are checked or destroyed.
  LDone = true;
  for (auto& t : LReaders)
    t.join();
  EXPECT_EQ(LMisses.load(), 0);
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{CHANGING}"), nullptr);
}

class TTestProvider : public TCustomListProvider<TQuilData> {
public:
  TTestProvider() : TCustomListProvider<TQuilData>(true) {}
  int Loads = 0;
  std::int32_t Result = 0;

protected:
  // Counts each attempt and adds the item only when Result is 0, the code for success; any other
  // value leaves the list empty.
  std::int32_t InternalLoadData() override {
    ++Loads;
    if (Result == 0)
      AddItem(FItemList, "{LOADED}", "Loaded");
    return Result;
  }
};

TEST(ObjectIdValueResolverListProvider, LoadsAnEmptyProviderOnTheFirstLookupAndRetriesAfterAFailure) {
  auto LProvider = std::make_shared<TTestProvider>();
  LProvider->Result = 5;
  auto LResolver = MakeResolver<TQuilDataObjectIdValueResolverListProvider>(LProvider);
  // The first lookup triggers the load, which fails with 5. The resolver stays unloaded, so the
  // next lookup tries again.
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{LOADED}"), nullptr);
  EXPECT_FALSE(LResolver->IsDataLoaded());
  EXPECT_EQ(LProvider->Loads, 1);

  LProvider->Result = 0;
  EXPECT_NE(LResolver->ResolveObjectIdValue("{loaded}"), nullptr);
  EXPECT_TRUE(LResolver->IsDataLoaded());
  EXPECT_EQ(LProvider->Loads, 2);
  // After the successful second load the count stays at 2: no further lookup calls the provider.
  LResolver->ResolveObjectIdValue("{loaded}");
  EXPECT_EQ(LProvider->Loads, 2);
}

TEST(ObjectIdValueResolverListProvider, FillsNothingAtConstructionAndReadsAFilledListOnLookup) {
  auto LProvider = std::make_shared<TTestProvider>();
  // Filled before the resolver exists. The first lookup then only indexes what is there, and Loads
  // stays at 0.
  auto& LItem = AddItem(LProvider->GetItemList(), "{PRE}", "Pre");
  auto LResolver = MakeResolver<TQuilDataObjectIdValueResolverListProvider>(LProvider);
  EXPECT_FALSE(LResolver->IsDataLoaded());
  EXPECT_EQ(LResolver->ResolveObjectIdValue("{pre}"), &LItem);
  EXPECT_EQ(LProvider->Loads, 0);
  EXPECT_TRUE(LResolver->IsDataLoaded());
}

} // namespace
} // namespace quil
