/*
 * Checks that record classes can be looked up by name and that list copies go through one updater
 * shared per owner and item type. No test calls a setup routine first, so lookups and updaters
 * must work without one. The template helper fills a source section, copies it to several targets
 * in parallel, then edits the source and copies again one target at a time, so adding, updating
 * and deleting are all exercised.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "datamodel/config/assetsections/AssetSections.h"
#include "datamodel/config/furthersections/FurtherSections.h"
#include "datamodel/repos/DistribFileRepo.h"
#include "datamodel/startup/QuilDataStartup.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {
namespace {

TEST(QuilDataStartup, RecordsAreFoundByTheirNames) {
  for (const char* LName : {"TDistribFileRepo", "TDistribFileRepoConfig", "TDistribFileRepoItem",
                            "TDistribFileRepoStatus", "TDistribFileRepoSyncTimeFrame"}) {
    const TClassInfo* LClass = FindClass(LName);
    ASSERT_NE(LClass, nullptr) << LName;
    EXPECT_EQ(LClass->Name(), LName);
    EXPECT_NE(LClass->Create(), nullptr);
  }
}

TEST(QuilDataStartup, SharedUpdatersAreOnePerOwnerAndItemWithEveryAction) {
  auto& a = SharedCollectionUpdater<TDistribFileRepo, TDistribFileRepoSyncTimeFrame>();
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ(&a, &(SharedCollectionUpdater<TDistribFileRepo, TDistribFileRepoSyncTimeFrame>()));
  EXPECT_NE(static_cast<void*>(&a),
            static_cast<void*>(&SharedCollectionUpdater<TDistribFileRepoStatus, TDistribFileRepoSyncTimeFrame>()));
  EXPECT_EQ(a.UpdateActions(), AllUpdateActions);
}

// Copies between sections run through the one updater of their class: many instances, and
// copies from several threads at once, leave it with nothing of theirs.
template <class TOwner, class TItem>
void CopiesThroughTheSharedUpdater(TObjectList<TItem>& (TOwner::*AList)()) {
  SCOPED_TRACE(TOwner::StaticClassInfo().Name());
  const auto& LUpdater = SharedCollectionUpdater<TOwner, TItem>();
  EXPECT_EQ(LUpdater.UpdateActions(), AllUpdateActions);
  TOwner LSource;
  for (const char* LId : {"{A}", "{B}", "{C}"}) {
    auto LItem = std::make_unique<TItem>();
    LItem->SetID(LId);
    LItem->SetName(std::string("item ") + LId);
    (LSource.*AList)().Add(std::move(LItem));
  }
  std::vector<std::unique_ptr<TOwner>> LTargets;
  for (int i = 0; i < 4; ++i)
    LTargets.push_back(std::make_unique<TOwner>());
  std::vector<std::thread> LThreads;
  // LTargets is already full, so the references the threads capture stay valid; the joins must
  // finish before LSource is edited.
  for (auto& LTarget : LTargets)
    LThreads.emplace_back([&] { LTarget->Assign(LSource); });
  for (auto& LThread : LThreads)
    LThread.join();
  // added, then updated and deleted on a second copy
  (LSource.*AList)()[1]->SetName("renamed");
  (LSource.*AList)().Delete(0);
  for (auto& LTarget : LTargets) {
    // Taken before the second copy: {B} sits at index 1 of {A}, {B}, {C} and moves to index 0 once
    // {A} is deleted.
    TItem* LKept = ((*LTarget).*AList)()[1];
    LTarget->Assign(LSource);
    auto& LItems = ((*LTarget).*AList)();
    // A wrong count ends only this helper call, before the indexing below; the other sections
    // still run.
    ASSERT_EQ(LItems.Count(), 2u);
    EXPECT_EQ(LItems[0], LKept); // matched by ID and updated in place
    EXPECT_EQ(LItems[0]->GetName(), "renamed");
    EXPECT_EQ(LItems[1]->GetID(), "{C}");
  }
  EXPECT_EQ(&LUpdater, &(SharedCollectionUpdater<TOwner, TItem>()));
}

TEST(QuilDataStartup, SectionsCopyTheirListsThroughTheSharedUpdaters) {
  CopiesThroughTheSharedUpdater(&TAssetManagementConfig::GetAssetStates);
  CopiesThroughTheSharedUpdater(&TInventoryConfig::GetvSphereServers);
  CopiesThroughTheSharedUpdater(&TContractConfig::GetContractTypes);
}

} // namespace
} // namespace quil
